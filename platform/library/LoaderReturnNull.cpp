// No way back into the loader on this processor: a raising initialiser ends the process.
#include <dlfcn.h>

#include "platform/library/LoaderReturn.h"

namespace talvic::library {

void* OpenBeyondUnwinding(const char* Path, int Mode) { return dlopen(Path, Mode); }

bool ReturnToLoader(void (*)()) { return false; }

}  // namespace talvic::library
