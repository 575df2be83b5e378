#pragma once
// The program's own binding of the engine library and the encoder: each is loaded from the
// program's folder (bin) when one of its functions is first called, and kept until the process
// ends. A library that is missing there is then a failure of that call, which the program
// reports, instead of the loader refusing to start the program.
#include <stdexcept>

// The engine library or the encoder could not be loaded (the message is the loader's reason,
// which names the file), or lacks a function (the message names it).
class EEvaLibraryException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
