#pragma once
// The last words of a program that a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT)
// ends: one line naming the signal and the module library bound at that moment, handed to a
// writer inside the signal handler. Then the handler that was there before gets the signal,
// so the program ends as it would have without this (the default action, or a sanitizer's).
#include <cstddef>
#include <string_view>

namespace talvic::fatalsignal {

// Writes the line. Runs inside the signal handler: async-signal-safe calls only (no
// allocation, no locks).
using TLastLineWriter = void (*)(const char* text, size_t length);

// Installs the handlers (once; a later call only replaces the writer), on an alternate stack
// for the calling thread when it has none, so that a stack overflow there is reported too.
void Install(TLastLineWriter writer);

// The module library bound from now on ("" when none). Lock-free; call from one thread.
void SetBoundModule(std::string_view library);

// The line for `signal`: "Fatal signal SIGSEGV (11), bound module library: <library>" ("none"
// when nothing is bound), cut to `size`; gives its length. Async-signal-safe.
size_t FormatLastLine(int signal, char* buffer, size_t size);

}  // namespace talvic::fatalsignal
