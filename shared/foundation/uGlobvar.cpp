#include "shared/foundation/uGlobvar.h"
