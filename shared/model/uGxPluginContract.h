#pragma once
// The binary contract between the program and the module libraries it loads at run time:
// script plug-ins (a Flash movie's or a web page's library), form plug-ins, and the further
// module libraries that come with the course content. Libraries built apart rely on every
// name, argument order and layout here; never change one.
//
// Loading: the host loads a library by path (dlopen) and frees it with dlclose; a non-zero
// result is the system refusing, and the library then stays bound. Each visit of a module
// loads its library afresh, so a library must really unmap at dlclose (build it with
// talvic_script_plugin or talvic_module_library, see cmake/Talvic.cmake). Every library keeps
// its own copy of what it links; only the exports below are visible.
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
//   (platform/variant) and the index of the last one, -1 for none. The host passes type codes
//   3 (32-bit integer), 5 (double), 0x0100 (narrow text), 11 (Boolean) and 8 (wide text);
//   the run stays valid and unchanged until the export returns;
// - the arguments of the host's invoke-script callback: a pointer to the first of a run of
//   TVarRec (platform/format) and the index of the last one, -1 for none; the host renders
//   them by type code and skips codes it does not render.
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
//   one leaving OpenForm is swallowed;
// - the host's request callback may raise (a navigation that cannot load its module); a
//   library lets it pass back to the host;
// - the host's script callbacks never raise; they give false.
// No library is unloaded while one of its functions runs: a navigation requested from inside
// a library (its OnScriptInvoke or OpenForm) defers the unload until that call has returned.
#include <cstdint>
#include <string_view>

class TGxModelBase;
class TVariant;
class TVarRec;

// The host's request handler as it crosses: Code(Data, EventName, EventArgs).
using TGxRequestCode = void (*)(void* Data, const char16_t* EventName, const char16_t* EventArgs);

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

// Host callbacks a script plug-in answers its module through; true when the call reached the
// movie or page without a failure.
using TGxCallScript = bool (*)(const char16_t* Name, const char16_t* Value);
using TGxInvokeScript = bool (*)(const char16_t* Name, const TVarRec* Args, int32_t ArgsHigh);

// The exports.
using TGxAttachModel = void (*)(TGxModelBase* Model);
using TGxAttachControl = void (*)(TGxRequestCode Code, void* Data);
using TGxAttachCall = void (*)(TGxCallScript Fn);
using TGxAttachInvoke = void (*)(TGxInvokeScript Fn);
using TGxOnScriptInvoke = void (*)(const char16_t* Name, const TVariant* Args, int32_t ArgsHigh);
// Container: the host's module area; AppWindow: the window that owns the main window. Both
// are opaque here; a form plug-in built with Qt reads them as QWidget*. Returns when the
// form has closed.
using TGxOpenForm = void (*)(void* Container, void* AppWindow);

namespace GxExportName {
inline constexpr char AttachModel[] = "AttachModel";
inline constexpr char AttachControl[] = "AttachControl";
inline constexpr char AttachCall[] = "AttachCall";
inline constexpr char AttachInvoke[] = "AttachInvoke";
inline constexpr char OnScriptInvoke[] = "OnScriptInvoke";
inline constexpr char OpenForm[] = "OpenForm";
}  // namespace GxExportName

// Marks a function as one of a library's exports.
#define GX_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
