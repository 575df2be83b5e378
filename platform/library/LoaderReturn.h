#pragma once
// One back end per processor: leaving a library initialiser that cannot go on, by returning
// into the system loader that called it. Used only by Library.cpp.

namespace talvic::library {

// dlopen, called from a frame that the unwinder cannot pass. An exception that leaves an
// initialiser then finds no handler and reaches std::terminate where it was raised, with the
// loader's frames still in place for ReturnToLoader; without this, a build whose initialisers
// let exceptions go would unwind through the loader (which keeps its locks) to the caller.
void* OpenBeyondUnwinding(const char* Path, int Mode);

// Finds the system loader's frame beneath the running code and, when there is one, calls
// BeforeReturn and then resumes that frame as if the library initialiser it had called had
// returned: every frame above it is dropped without running. Returns (false) only when it
// cannot: no loader frame, or no back end for this processor.
bool ReturnToLoader(void (*BeforeReturn)());

}  // namespace talvic::library
