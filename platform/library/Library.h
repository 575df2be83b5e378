#pragma once
// Loading shared libraries by path: a library whose initialiser raises fails to load (instead
// of ending the process), and every failure comes with its reason.
#include <string>

namespace talvic::library {

// Loads the library at Path, its symbols kept to itself and all bound at once. nullptr when it
// cannot be loaded, with the reason in Error: the system loader's own (a missing file or
// dependency, another architecture, an undefined symbol), or "<Path>: an initialiser raised:
// <text>" when a static initialiser of the library (or of a library it needs) let an
// exception go; such a library is unloaded again before Open returns. Where this platform
// cannot return from a raising initialiser the process ends, as C++ requires.
void* Open(const std::string& Path, std::string* Error = nullptr) noexcept;

// Frees a handle of Open; false when the system refuses (Error: its reason). StillMapped, when
// given, tells whether the library is still in the process afterwards: another handle holds
// it, or it can never be unmapped (GNU unique symbols).
bool Close(void* Handle, std::string* Error = nullptr, bool* StillMapped = nullptr);

// The export Name of a loaded library; nullptr when it has none.
void* Find(void* Handle, const char* Name);

}  // namespace talvic::library
