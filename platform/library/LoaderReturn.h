#pragma once
// One back end per processor: leaving a library initialiser that cannot go on, by returning
// into the system loader that called it. Used only by Library.cpp.

namespace talvic::library {

// Finds the system loader's frame beneath the running code and, when there is one, calls
// BeforeReturn and then resumes that frame as if the library initialiser it had called had
// returned: every frame above it is dropped without running. Returns (false) only when it
// cannot: no loader frame, or no back end for this processor.
bool ReturnToLoader(void (*BeforeReturn)());

}  // namespace talvic::library
