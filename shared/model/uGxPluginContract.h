#pragma once
// The binary contract between the program and the module libraries it loads at run time:
// script plug-ins (a Flash movie's or a web page's library), form plug-ins, and the further
// module libraries that come with the course content. Libraries built apart rely on every
// name, argument order and layout here; never change one. With shared/model/uGxModelBase.h
// this is all a plug-in needs (plugins/README.md); the argument types are plain C, so a
// plug-in that leaves the model alone may be written in C (C11).
//
// Loading: the host loads a library by path (dlopen) and frees it with dlclose; a non-zero
// result is the system refusing, and the library then stays bound. A library that cannot be
// loaded (the loader's reason, or an initialiser that raises) or lacks an export is not
// bound; the host logs why. Each visit of a module loads its library afresh, so a library
// must really unmap at dlclose: build it with talvic_script_plugin or talvic_module_library
// (cmake/Talvic.cmake), or with -fvisibility=hidden and -fno-gnu-unique; the host warns of a
// library still mapped after it was freed. Every library keeps its own copy of what it links;
// only the exports below are visible.
//
// Exports are extern "C", looked up by the names in GxExportName and return nothing:
//   script plug-in: AttachModel, AttachControl, AttachCall, AttachInvoke, OnScriptInvoke;
//   form plug-in:   AttachModel, AttachControl, OpenForm.
// The host calls AttachModel, AttachControl, then AttachCall and AttachInvoke (script) or
// OpenForm (form), once each, right after loading; each may be repeated and replaces what it
// set. Everything, the exports and the callbacks alike, runs on the user-interface thread.
//
// Values that cross:
// - wide text: zero-terminated UTF-16, owned by the caller for the call; the callee copies
//   what it keeps;
// - the model: the host's one TGxModelBase, lent; a library never frees it;
// - a method (the host's request handler): two pointer-sized halves, the code address of a
//   plain function that takes the object address first, and the object address;
// - a module call's arguments (OnScriptInvoke): a pointer to the first of a run of TVariant
//   and the index of the last one, -1 for none. The host passes type codes varInteger,
//   varDouble, varString, varBoolean and varOleStr; the run and the texts it points to stay
//   valid and unchanged until the export returns (the callee copies what it keeps);
// - the arguments of the host's invoke-script callback and of the model's log operations: a
//   pointer to the first of a run of TVarRec and the index of the last one, -1 for none,
//   owned by the caller for the call; the host renders them by type code and skips codes it
//   does not render.
// All libraries of the process share one C++ runtime and one heap.
//
// Failures cross as C++ exceptions (one runtime, so unwinding passes through the extern "C"
// frames of either side):
// - an exception leaving OnScriptInvoke reaches the host, which takes its message (what() of
//   a std::exception) and raises an error of its own with that text to the module call's
//   caller, after the library function has returned; so nothing of the library (its
//   exception class, its code) is needed once the library may be unloaded. Throw classes
//   derived from std::exception: a class of a library's own has its own type information
//   there and is caught by the host as std::exception only;
// - an exception leaving an attach export makes the bind fail (the library stays loaded);
//   one leaving OpenForm is swallowed (and logged);
// - the host's request callback may raise (a navigation that cannot load its module); a
//   library lets it pass back to the host;
// - the host's script callbacks never raise; they give false.
// No library is unloaded while one of its functions runs: a navigation requested from inside
// a library (its OnScriptInvoke or OpenForm) defers the unload until that call has returned.
#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#else
#include <assert.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <uchar.h>
#endif

// ---- A module call's arguments: 24-byte variants --------------------------------------

typedef uint16_t TVarType;

// Type codes of a TVariant.
enum {
    varEmpty = 0x0000,
    varNull = 0x0001,
    varSmallint = 0x0002,
    varInteger = 0x0003,
    varSingle = 0x0004,
    varDouble = 0x0005,
    varCurrency = 0x0006,  // VCurrency: the amount times 10000
    varDate = 0x0007,      // VDate: days since 1899-12-30, the fraction the time of day
    varOleStr = 0x0008,    // wide text: VOleStr, VLength UTF-16 units
    varBoolean = 0x000B,   // VBoolean: -1 true, 0 false
    varShortInt = 0x0010,
    varByte = 0x0011,
    varWord = 0x0012,
    varLongWord = 0x0013,
    varInt64 = 0x0014,
    varUInt64 = 0x0015,
    varString = 0x0100,  // narrow text: VString, VLength bytes of UTF-8
};

// One value of a module call: the type code, three unused words, the payload that the code
// names, and the length of a text. A text is a pointer and a length (the pointer may be null
// when the length is 0); the host's texts are zero-terminated as well.
typedef struct TVariant {
    TVarType VType;
    uint16_t Reserved1;
    uint16_t Reserved2;
    uint16_t Reserved3;
    union {
        int16_t VSmallint;
        int32_t VInteger;
        float VSingle;
        double VDouble;
        int64_t VCurrency;
        double VDate;
        const char16_t* VOleStr;
        int16_t VBoolean;
        int8_t VShortInt;
        uint8_t VByte;
        uint16_t VWord;
        uint32_t VLongWord;
        int64_t VInt64;
        uint64_t VUInt64;
        const char* VString;
    };
    size_t VLength;
} TVariant;

// ---- Typed values: the host's invoke-script callback and the model's log operations ----

// Type codes of a TVarRec.
enum {
    vrInteger = 0,      // VInteger (VUnsigned: read it as uint32_t)
    vrBoolean = 1,      // VBoolean: 0 or 1
    vrFloat = 3,        // VFloat
    vrShortString = 4,  // VShortString: a length byte, then the characters
    vrPointer = 5,      // VPointer: untyped
    vrObject = 7,       // VObject: an object reference
    vrText = 11,        // VText, VLength bytes of UTF-8
    vrWideText = 15,    // VWideText, VLength UTF-16 units
    vrInt64 = 16,       // VInt64 (VUnsigned: read it as uint64_t)
};

// One typed value: the value (64 bits wide, so a float and a 64-bit integer are held in
// place), the one-byte type code and unused bytes, of which the first tells an unsigned
// integer; then the length of a text.
typedef struct TVarRec {
    union {
        int32_t VInteger;
        uint8_t VBoolean;
        double VFloat;
        const unsigned char* VShortString;
        const void* VPointer;
        const void* VObject;
        const char* VText;
        const char16_t* VWideText;
        int64_t VInt64;
    };
    uint8_t VType;
    uint8_t VUnsigned;
    uint8_t Reserved[6];
    size_t VLength;

#ifdef __cplusplus
    // C++ builds a value from what it holds, so a braced list makes a run in place; texts are
    // held by reference, so a run must not outlive the values it was built from.
    enum class Kind : uint8_t {
        Integer = vrInteger,
        Boolean = vrBoolean,
        Float = vrFloat,
        ShortString = vrShortString,
        Pointer = vrPointer,
        Object = vrObject,
        Text = vrText,
        WideText = vrWideText,
        Int64 = vrInt64,
    };

    TVarRec() = default;
    TVarRec(int v) : VInteger(v), VType(vrInteger), VUnsigned(0), Reserved{}, VLength(0) {}
    TVarRec(unsigned v)
        : VInteger(static_cast<int32_t>(v)), VType(vrInteger), VUnsigned(1), Reserved{}, VLength(0) {}
    TVarRec(long v) : VInt64(v), VType(vrInt64), VUnsigned(0), Reserved{}, VLength(0) {}
    TVarRec(unsigned long v)
        : VInt64(static_cast<int64_t>(v)), VType(vrInt64), VUnsigned(1), Reserved{}, VLength(0) {}
    TVarRec(long long v) : VInt64(v), VType(vrInt64), VUnsigned(0), Reserved{}, VLength(0) {}
    TVarRec(unsigned long long v)
        : VInt64(static_cast<int64_t>(v)), VType(vrInt64), VUnsigned(1), Reserved{}, VLength(0) {}
    TVarRec(double v) : VFloat(v), VType(vrFloat), VUnsigned(0), Reserved{}, VLength(0) {}
    TVarRec(bool v) : VBoolean(v ? 1 : 0), VType(vrBoolean), VUnsigned(0), Reserved{}, VLength(0) {}
    TVarRec(const char* s)
        : VText(s), VType(vrText), VUnsigned(0), Reserved{}, VLength(s ? std::char_traits<char>::length(s) : 0) {}
    TVarRec(const std::string& s) : TVarRec(std::string_view(s)) {}
    TVarRec(std::string_view s) : VText(s.data()), VType(vrText), VUnsigned(0), Reserved{}, VLength(s.size()) {}
    TVarRec(const char16_t* s)
        : VWideText(s),
          VType(vrWideText),
          VUnsigned(0),
          Reserved{},
          VLength(s ? std::char_traits<char16_t>::length(s) : 0) {}
    TVarRec(const std::u16string& s) : TVarRec(std::u16string_view(s)) {}
    TVarRec(std::u16string_view s)
        : VWideText(s.data()), VType(vrWideText), VUnsigned(0), Reserved{}, VLength(s.size()) {}
    // Any other pointer is an untyped pointer, never a Boolean.
    TVarRec(const void* p) : VPointer(p), VType(vrPointer), VUnsigned(0), Reserved{}, VLength(0) {}

    // An object reference (code 7).
    static TVarRec Object(const void* object) {
        TVarRec r(object);
        r.VType = vrObject;
        return r;
    }
    // A short string: `counted` points at the length byte, the characters follow.
    static TVarRec ShortString(const unsigned char* counted) {
        TVarRec r(static_cast<const void*>(counted));
        r.VType = vrShortString;
        return r;
    }

    Kind kind() const { return static_cast<Kind>(VType); }
    uint8_t TypeCode() const { return VType; }
    bool IsInteger() const { return VType == vrInteger || VType == vrInt64; }
    bool IsUnsigned() const { return VUnsigned != 0; }  // of an integer
    bool IsText() const { return VType == vrText || VType == vrShortString; }
    // Signed integers (an unsigned one as its value), Boolean (0 or 1).
    int64_t SignedValue() const {
        switch (VType) {
            case vrInteger: return VUnsigned ? static_cast<int64_t>(static_cast<uint32_t>(VInteger)) : VInteger;
            case vrInt64: return VInt64;
            case vrBoolean: return VBoolean ? 1 : 0;
            default: return 0;
        }
    }
    // Unsigned integers (a signed one as its two's complement).
    uint64_t UnsignedValue() const {
        if (VType == vrInteger && VUnsigned) return static_cast<uint32_t>(VInteger);
        return static_cast<uint64_t>(SignedValue());
    }
    double FloatValue() const { return VType == vrFloat ? VFloat : 0; }
    // Pointer, object, short string.
    const void* PointerValue() const {
        return VType == vrPointer || VType == vrObject || VType == vrShortString ? VPointer : nullptr;
    }
    // Narrow text or a short string's characters.
    std::string_view TextValue() const {
        if (VType == vrText) return VText ? std::string_view(VText, VLength) : std::string_view();
        if (VType == vrShortString && VShortString)
            return std::string_view(reinterpret_cast<const char*>(VShortString + 1), VShortString[0]);
        return std::string_view();
    }
    std::u16string_view WideValue() const {
        return VType == vrWideText && VWideText ? std::u16string_view(VWideText, VLength) : std::u16string_view();
    }
#endif
} TVarRec;

// The layouts, as every library sees them (64-bit systems).
static_assert(sizeof(void*) != 8 || (sizeof(TVariant) == 24 && offsetof(TVariant, VInteger) == 8 &&
                                     offsetof(TVariant, VLength) == 16),
              "TVariant layout");
static_assert(sizeof(void*) != 8 || (sizeof(TVarRec) == 24 && offsetof(TVarRec, VType) == 8 &&
                                     offsetof(TVarRec, VUnsigned) == 9 && offsetof(TVarRec, VLength) == 16),
              "TVarRec layout");

// ---- Callbacks and exports --------------------------------------------------------------

#ifdef __cplusplus
class TGxModelBase;
#else
typedef struct TGxModelBase TGxModelBase;  // opaque in C
#endif

// The host's request handler as it crosses: Code(Data, EventName, EventArgs).
typedef void (*TGxRequestCode)(void* Data, const char16_t* EventName, const char16_t* EventArgs);

// Host callbacks a script plug-in answers its module through; true when the call reached the
// movie or page without a failure.
typedef bool (*TGxCallScript)(const char16_t* Name, const char16_t* Value);
typedef bool (*TGxInvokeScript)(const char16_t* Name, const TVarRec* Args, int32_t ArgsHigh);

// The exports.
typedef void (*TGxAttachModel)(TGxModelBase* Model);
typedef void (*TGxAttachControl)(TGxRequestCode Code, void* Data);
typedef void (*TGxAttachCall)(TGxCallScript Fn);
typedef void (*TGxAttachInvoke)(TGxInvokeScript Fn);
typedef void (*TGxOnScriptInvoke)(const char16_t* Name, const TVariant* Args, int32_t ArgsHigh);
// Container: the host's module area; AppWindow: the window that owns the main window. Both
// are opaque here; a form plug-in built with Qt reads them as QWidget*. Returns when the
// form has closed.
typedef void (*TGxOpenForm)(void* Container, void* AppWindow);

// Marks a function as one of a library's exports.
#ifdef __cplusplus
#define GX_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define GX_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
// The host's request handler, held as one value.
struct TGxRequestMethod {
    TGxRequestCode Code = nullptr;
    void* Data = nullptr;

    explicit operator bool() const { return Code != nullptr; }
    void operator()(const char16_t* EventName, const char16_t* EventArgs) const { Code(Data, EventName, EventArgs); }
};

// A TGxRequestMethod that calls Object->*Member(EventName, EventArgs); a null text arrives empty.
template <class T, void (T::*Member)(std::u16string_view, std::u16string_view)>
TGxRequestMethod GxRequestMethodOf(T* Object) {
    TGxRequestCode code = [](void* data, const char16_t* name, const char16_t* args) {
        (static_cast<T*>(data)->*Member)(name ? std::u16string_view(name) : std::u16string_view(),
                                         args ? std::u16string_view(args) : std::u16string_view());
    };
    return {code, Object};
}

namespace GxExportName {
inline constexpr char AttachModel[] = "AttachModel";
inline constexpr char AttachControl[] = "AttachControl";
inline constexpr char AttachCall[] = "AttachCall";
inline constexpr char AttachInvoke[] = "AttachInvoke";
inline constexpr char OnScriptInvoke[] = "OnScriptInvoke";
inline constexpr char OpenForm[] = "OpenForm";
}  // namespace GxExportName
#endif
