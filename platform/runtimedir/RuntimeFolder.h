#pragma once
// Folders for the sockets and shared files of the user's running programs.
#include <string>
#include <string_view>

namespace talvic::runtime {

// The first of $XDG_RUNTIME_DIR/<name> (when that runtime folder is set), /tmp/<name>-<uid> and
// <home>/.cache/talvic-runtime/<name> that is a real folder of this user with mode 0700 (made
// so when missing). A folder another user made, or one open to others, is passed over: the
// last is in the user's own home, where no other user can make it first. Empty when none is
// usable.
std::string PrivateRuntimeFolder(std::string_view name);

}  // namespace talvic::runtime
