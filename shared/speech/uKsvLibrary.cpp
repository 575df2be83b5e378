/*
 * Defines the engine and encoder functions declared in the interface headers as thin extern "C"
 * forwarders. Each forwarder looks up its real function once through Bound. Bound loads the
 * library beside the running program through Engine or Encoder on first need, and caches the
 * function pointer in a function-local static. A missing library or export throws
 * EEvaLibraryException from whichever call first needed it.
 */
#include "shared/speech/uKsvLibrary.h"

#include <string>
#include <type_traits>

#include "platform/library/Library.h"
#include "platform/process/Process.h"
#include "shared/speech/uKsvInterface.h"

namespace {

void* LoadBesideProgram(const char* fileName) {
    // The library is looked for only in the folder of the running program.
    const std::string path = talvic::process::FolderOf(talvic::process::ProgramPath()) + "/" + fileName;
    std::string error;
    void* library = talvic::library::Open(path, &error);
    if (!library) throw EEvaLibraryException(error);
    return library;
}

void* Engine() {
    // A function-local static is initialized once, even with concurrent callers. If loading
    // throws, initialization does not complete and the next call tries again.
    static void* const library = LoadBesideProgram("ksveng.so");
    return library;
}

void* Encoder() {
    static void* const library = LoadBesideProgram("Maskel.so");
    return library;
}

// The library's function that the declaration `Declared` names, looked up once.
template <auto& Declared>
auto* Bound(void* (*library)(), const char* name) {
    using Function = std::remove_reference_t<decltype(Declared)>;
    // Each declared function gets its own static, so each export is looked up only once. A throw
    // from the lookup leaves the static uninitialized, so a later call retries.
    static Function* const bound = [&] {
        void* symbol = talvic::library::Find(library(), name);
        if (!symbol) throw EEvaLibraryException(std::string(name) + ": no such export");
        return reinterpret_cast<Function*>(symbol);
    }();
    return bound;
}

}  // namespace

extern "C" {

// Bound<KsvInitialize> uses this forwarder only for its type. The call goes to the pointer found
// in the engine library, not back into this function.
int32_t KsvInitialize(const char* reserved) { return Bound<KsvInitialize>(Engine, "KsvInitialize")(reserved); }

int32_t KsvUninitialize(void) { return Bound<KsvUninitialize>(Engine, "KsvUninitialize")(); }

int32_t KsvCreateInstance(KsvHandle* handle, void* reserved1, void* reserved2) {
    return Bound<KsvCreateInstance>(Engine, "KsvCreateInstance")(handle, reserved1, reserved2);
}

int32_t KsvDestroyInstance(KsvHandle* handle) {
    return Bound<KsvDestroyInstance>(Engine, "KsvDestroyInstance")(handle);
}

int32_t KsvSetParam(KsvHandle handle, const char* name, const char* value, int32_t value_len) {
    return Bound<KsvSetParam>(Engine, "KsvSetParam")(handle, name, value, value_len);
}

int32_t KsvInputBegin(KsvHandle handle, const void* text, int32_t len, KsvCallback callback, void* user_data) {
    return Bound<KsvInputBegin>(Engine, "KsvInputBegin")(handle, text, len, callback, user_data);
}

int32_t KsvInputAppend(KsvHandle handle, const void* data, int32_t size) {
    return Bound<KsvInputAppend>(Engine, "KsvInputAppend")(handle, data, size);
}

int32_t KsvInputFinish(KsvHandle handle, int32_t reserved) {
    return Bound<KsvInputFinish>(Engine, "KsvInputFinish")(handle, reserved);
}

int32_t KsvFinalProcess(KsvHandle handle, int32_t reserved) {
    return Bound<KsvFinalProcess>(Engine, "KsvFinalProcess")(handle, reserved);
}

int32_t KsvCheckRec(KsvHandle handle, const void* wav, int32_t size, int32_t* detail, int32_t reserved) {
    return Bound<KsvCheckRec>(Engine, "KsvCheckRec")(handle, wav, size, detail, reserved);
}

int32_t enc(const void* data, int32_t len, void* out, int32_t* size) { return Bound<enc>(Encoder, "enc")(data, len, out, size); }

}  // extern "C"
