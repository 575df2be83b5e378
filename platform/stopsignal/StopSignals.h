#pragma once
// The system's requests that the program stop (SIGTERM from a session that ends, a service
// manager or kill; SIGINT; SIGHUP), caught for the rest of the process and handed to the
// user-interface loop as a readable descriptor, so that the program ends in its own order.
// The first request waits to be taken. A request that comes while the program stops (after
// that first one, or once ShutdownBegins was called) ends the process at once, by the
// signal's default action, after a last line: a program that hangs while it stops can still
// be ended. A SIGHUP while it stops is let pass: an ending session sends one right behind its
// SIGTERM.
#include <cstddef>
#include <string>
#include <vector>

namespace talvic::stopsignal {

// Writes the last line of a process that a stop signal ends at once. Runs inside the signal
// handler: async-signal-safe calls only (no allocation, no locks).
using TLastLineWriter = void (*)(const char* text, size_t length);

// Blocks the stop signals in the calling thread and so in every thread it starts from now on
// (threads inherit the mask). Call it first in main, before any thread starts: until Catch
// unblocks them in its own thread, a request waits, and from then on that thread alone takes
// them. A thread started later that takes one passes it on to that thread.
void BlockInThreadsToCome();
// Catches the stop signals from now on, served by the calling thread; a later call only
// replaces the writer (which may be null). False when they cannot be caught (error says why);
// the system's default then stays.
bool Catch(TLastLineWriter writer, std::string* error = nullptr);
// The program has begun to stop by other means: the next request ends it at once.
void ShutdownBegins();
// Readable while a caught request waits to be taken; -1 before Catch.
int Descriptor();
// The signals caught since the last call, oldest first; never blocks.
std::vector<int> Take();
// "SIGTERM", "SIGINT", "SIGHUP", else "signal <number>".
std::string Name(int signal);
// The last line for a request that ends the process at once:
// "Stop signal SIGINT while the program stops: ending at once", cut to `size`; gives its
// length. Async-signal-safe.
size_t FormatLastLine(int signal, char* buffer, size_t size);

}  // namespace talvic::stopsignal
