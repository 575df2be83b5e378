// x86-64: the loader's frame is found with the unwinder, which also restores the registers
// that frame keeps across a call (rbx, rbp, r12 to r15) and its stack pointer after the call;
// resuming there is what a return from the initialiser would have done.
#include <dlfcn.h>
#include <sys/auxv.h>
#include <unwind.h>

#include <cstdint>

#include "platform/library/LoaderReturn.h"

// Present under AddressSanitizer: forgets the shadow of the frames about to be dropped.
extern "C" __attribute__((weak)) void __asan_handle_no_return();

// A frame without unwind information, so the unwinder's search for a handler ends here.
extern "C" void* TalvicLibraryOpenBeyondUnwinding(const char* path, int mode);
asm(R"(
    .text
    .p2align 4
    .globl TalvicLibraryOpenBeyondUnwinding
    .hidden TalvicLibraryOpenBeyondUnwinding
    .type TalvicLibraryOpenBeyondUnwinding, @function
TalvicLibraryOpenBeyondUnwinding:
    endbr64
    push %rbp
    mov %rsp, %rbp
    call dlopen@PLT
    pop %rbp
    ret
    .size TalvicLibraryOpenBeyondUnwinding, .-TalvicLibraryOpenBeyondUnwinding
)");

namespace talvic::library {
namespace {

// The resumed frame, in the order the jump below reads it.
struct TLoaderFrame {
    uintptr_t Rbx, Rbp, R12, R13, R14, R15, Rsp, Rip;
};

// DWARF register numbers of x86-64.
enum { kRbx = 3, kRbp = 6, kR12 = 12, kR13 = 13, kR14 = 14, kR15 = 15 };

struct TSearch {
    uintptr_t LoaderBase;
    bool Found;
    TLoaderFrame Frame;
};

bool InLoader(uintptr_t ip, uintptr_t loaderBase) {
    Dl_info info;
    return dladdr(reinterpret_cast<void*>(ip), &info) != 0 &&
           reinterpret_cast<uintptr_t>(info.dli_fbase) == loaderBase;
}

_Unwind_Reason_Code Visit(_Unwind_Context* context, void* argument) {
    auto* search = static_cast<TSearch*>(argument);
    const uintptr_t ip = _Unwind_GetIP(context);
    if (!InLoader(ip, search->LoaderBase)) return _URC_NO_REASON;
    // The context of the caller: its registers as they were at the call, and as stack pointer
    // the canonical frame address of the callee, where a return leaves it.
    search->Frame = {_Unwind_GetGR(context, kRbx), _Unwind_GetGR(context, kRbp), _Unwind_GetGR(context, kR12),
                     _Unwind_GetGR(context, kR13), _Unwind_GetGR(context, kR14), _Unwind_GetGR(context, kR15),
                     _Unwind_GetCFA(context),      ip};
    search->Found = true;
    return _URC_END_OF_STACK;
}

[[noreturn]] void Resume(const TLoaderFrame* frame) {
    asm volatile(
        "mov 0(%0), %%rbx\n\t"
        "mov 8(%0), %%rbp\n\t"
        "mov 16(%0), %%r12\n\t"
        "mov 24(%0), %%r13\n\t"
        "mov 32(%0), %%r14\n\t"
        "mov 40(%0), %%r15\n\t"
        "mov 56(%0), %%rax\n\t"
        "mov 48(%0), %%rsp\n\t"
        "jmp *%%rax\n\t"
        :
        : "c"(frame)
        : "memory");
    __builtin_unreachable();
}

}  // namespace

void* OpenBeyondUnwinding(const char* Path, int Mode) { return TalvicLibraryOpenBeyondUnwinding(Path, Mode); }

bool ReturnToLoader(void (*BeforeReturn)()) {
    TSearch search{static_cast<uintptr_t>(getauxval(AT_BASE)), false, {}};
    if (search.LoaderBase == 0) return false;
    _Unwind_Backtrace(Visit, &search);
    if (!search.Found) return false;
    // The frame lives on in storage of this thread while the stack beneath it is dropped.
    static thread_local TLoaderFrame frame;
    frame = search.Frame;
    BeforeReturn();
    if (__asan_handle_no_return) __asan_handle_no_return();
    Resume(&frame);
}

}  // namespace talvic::library
