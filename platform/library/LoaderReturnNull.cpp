// No way back into the loader on this processor: a raising initialiser ends the process.
#include "platform/library/LoaderReturn.h"

namespace talvic::library {

bool ReturnToLoader(void (*)()) { return false; }

}  // namespace talvic::library
