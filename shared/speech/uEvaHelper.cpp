/*
 * Wraps the evaluation engine's C functions and the text encoder so that every nonzero result
 * becomes an EEvaException carrying the function's name and code. A TEvaHelper owns one engine
 * instance from construction until Destroy or destruction. Its SetParam and Input methods pass
 * straight to the engine calls of the same names, using that handle. CheckRecordFile works on its
 * own temporary instance, held by LocalInstance so it is released even when reading the file or
 * the check throws.
 */
#include "shared/speech/uEvaHelper.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

EEvaException::EEvaException(const std::string& Name, int32_t Code) : std::runtime_error(Name), Code(Code) {}

namespace {

void Check(const char* name, int32_t result) {
    // Zero is the only success value, and the function name becomes the exception message.
    if (result != 0) throw EEvaException(name, result);
}

// Releases a temporary instance on every path out of the recording check.
class LocalInstance {
public:
    LocalInstance() { Check("KsvCreateInstance", KsvCreateInstance(&handle_, nullptr, nullptr)); }
    // The result is ignored because a destructor must not throw. handle_ is zero after Destroy, so
    // the instance is never released twice.
    ~LocalInstance() {
        if (handle_) KsvDestroyInstance(&handle_);
    }
    LocalInstance(const LocalInstance&) = delete;
    LocalInstance& operator=(const LocalInstance&) = delete;
    KsvHandle handle() const { return handle_; }
    void Destroy() {
        // The handle is cleared before Check, so that if the release failed and Check throws, the
        // destructor does not try again.
        const int32_t result = KsvDestroyInstance(&handle_);
        handle_ = 0;
        Check("KsvDestroyInstance", result);
    }

private:
    KsvHandle handle_ = 0;
};

}  // namespace

void TEvaHelper::Initialize() { Check("KsvInitialize", KsvInitialize(nullptr)); }

void TEvaHelper::Uninitialize() { Check("KsvUninitialize", KsvUninitialize()); }

// A failure throws from the constructor, so no destructor runs for this object.
TEvaHelper::TEvaHelper() { Check("KsvCreateInstance", KsvCreateInstance(&Handle, nullptr, nullptr)); }

TEvaHelper::~TEvaHelper() {
    if (Handle) KsvDestroyInstance(&Handle);
}

void TEvaHelper::Destroy() {
    // A second call does nothing.
    if (!Handle) return;
    const int32_t result = KsvDestroyInstance(&Handle);
    Handle = 0;
    Check("KsvDestroyInstance", result);
}

void TEvaHelper::SetParam(const std::string& Name, const std::string& Value) {
    Check("KsvSetParam", KsvSetParam(Handle, Name.c_str(), Value.c_str(), static_cast<int32_t>(Value.size())));
}

int32_t TEvaHelper::EncodeCapacity(int32_t Len) {
    // Rounds Len down to whole 16-byte blocks and adds two more: Len 20 gives (1+2)*16 = 48, and
    // Len 32 gives 64. The product is formed in 64 bits because a Len near INT32_MAX would
    // overflow int32, and the result is clamped.
    const int64_t capacity = (static_cast<int64_t>(Len / 16) + 2) * 16;
    return capacity > INT32_MAX ? INT32_MAX : static_cast<int32_t>(capacity);
}

void TEvaHelper::InputBegin(const void* Data, int32_t Len, KsvCallback Callback, void* UserData) {
    const int32_t capacity = EncodeCapacity(Len);
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[capacity]);
    // size goes in as the buffer's capacity. Whatever value enc leaves in it is the length handed
    // to KsvInputBegin.
    int32_t size = capacity;
    Check("Enc", enc(Data, Len, buffer.get(), &size));
    Check("KsvInputBegin", KsvInputBegin(Handle, buffer.get(), size, Callback, UserData));
}

void TEvaHelper::InputAppend(const void* Data, int32_t Size) {
    Check("KsvInputAppend", KsvInputAppend(Handle, Data, Size));
}

void TEvaHelper::InputFinish() { Check("KsvInputFinish", KsvInputFinish(Handle, 0)); }

void TEvaHelper::FinalProcess() { Check("KsvFinalProcess", KsvFinalProcess(Handle, 0)); }

bool TEvaHelper::CheckRecordFile(const std::string& FileName, int32_t& Code) {
    std::error_code ec;
    // A filesystem error goes into ec instead of being thrown, and also counts as not a regular
    // file, giving false.
    if (!std::filesystem::is_regular_file(FileName, ec)) return false;
    LocalInstance instance;
    std::ifstream in(FileName, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot open file \"" + FileName + "\"");
    // The whole file is read into memory. KsvCheckRec takes its length as int32, hence the size
    // check that follows.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) throw std::runtime_error("File too large \"" + FileName + "\"");
    int32_t detail = 0;
    const int32_t result = KsvCheckRec(instance.handle(), bytes.data(), static_cast<int32_t>(bytes.size()), &detail, 0);
    // Only the low 16 bits of the result are kept: a result of 0x00030002 gives Code 2.
    Code = static_cast<int32_t>(static_cast<uint32_t>(result) & 0xFFFFu);
    // Destroyed explicitly so that a failed release throws here. On earlier throws, the destructor
    // releases the instance silently.
    instance.Destroy();
    return Code != 0;
}
