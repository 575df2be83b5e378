#pragma once
// The running program and the modules (program file and shared libraries) it is made of.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// A module: any address inside it (a function or object of the module); nullptr stands for
// the program file.
using TModuleHandle = const void*;

namespace talvic::process {

// A handle of the module that compiles this header's caller (each library gets its own).
static inline TModuleHandle CurrentModule() {
    static const char anchor = 0;
    return &anchor;
}

// Full path of the program file; empty if it cannot be found.
std::string ProgramPath();

// Full path of the file of `module` (the program for nullptr); empty when no loaded module
// contains the address.
std::string ModulePath(TModuleHandle module);

// Folder part of a path (no trailing "/"); "" for a bare name.
std::string FolderOf(std::string_view path);
// Name part of a path (after the last "/").
std::string FileNameOf(std::string_view path);

// Whether a path names its place on its own (absolute); such a path is used unchanged.
bool HasDrivePart(std::string_view path);

// The version stamped into a program or library file as "major.minor.release.build";
// empty when the file carries no stamp or cannot be read. Reads the file, never loads it.
std::string FileVersionText(const std::string& path);

// Whether standard output is a terminal (the program runs as a console program).
bool HasConsole();

// Whether a debugger (any tracer) is attached to this process.
bool IsDebuggerAttached();

// Sends a text to the debugger output channel: when a debugger is attached, the text is
// passed to talvic_debug_output(text, length), a function that exists for the debugger to
// break on or trace; nothing is sent otherwise.
void DebugOutput(std::string_view text);

// Replaces the debugger channel by `sink` (tests); an empty sink restores the channel.
void SetDebugOutputSink(std::function<void(std::string_view)> sink);

uint32_t CurrentProcessId();
uint32_t CurrentThreadId();

}  // namespace talvic::process

// Stamps a version into the file of the module that compiles it (use once per deliverable,
// at namespace scope). FileVersionText reads it back from the file.
#define TALVIC_STAMP_FILE_VERSION(major, minor, release, build)                              \
    extern "C" __attribute__((section(".talvic_version"), used, visibility("hidden")))     \
    const char talvic_file_version_stamp[] = "TALVIC-VERSION:" #major "." #minor "." #release \
                                             "." #build
