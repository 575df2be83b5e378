#include "platform/process/Process.h"

TALVIC_STAMP_FILE_VERSION(1, 2, 3, 4);

extern "C" __attribute__((visibility("default"))) TModuleHandle fixture_module() {
    return talvic::process::CurrentModule();
}
