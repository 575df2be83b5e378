#pragma once
// The system's requests that the program stop (SIGTERM from a session that ends, a service
// manager or kill; SIGINT; SIGHUP), caught for the rest of the process and handed to the
// user-interface loop as a readable descriptor, so that the program ends in its own order.
// Once caught, no further request ends the process abruptly: each one only waits to be taken.
#include <string>
#include <vector>

namespace talvic::stopsignal {

// Catches the stop signals from now on; later calls change nothing. False when they cannot
// be caught (error says why); the system's default then stays.
bool Catch(std::string* error = nullptr);
// Readable while a caught request waits to be taken; -1 before Catch.
int Descriptor();
// The signals caught since the last call, oldest first; never blocks.
std::vector<int> Take();
// "SIGTERM", "SIGINT", "SIGHUP", else "signal <number>".
std::string Name(int signal);

}  // namespace talvic::stopsignal
