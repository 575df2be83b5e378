#pragma once
// Folders for the sockets and shared files of the user's running programs.
#include <string>
#include <string_view>

namespace talvic::runtime {

// $XDG_RUNTIME_DIR/<name> when that runtime folder is set, else /tmp/<name>-<uid>; created
// 0700 when missing. Empty when the folder is not a real folder of this user closed to others.
std::string PrivateRuntimeFolder(std::string_view name);

}  // namespace talvic::runtime
