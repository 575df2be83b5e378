#pragma once
// The callbacks a script plug-in answers its module through (given by TGxView's bind):
// the "_swf" pair reaches the main window's Flash player, the "_htm" pair its web browser.
// Each passes the callee's result back; without a main window, or when the callee fails,
// the result is false. They never raise into the plug-in.
#include <cstdint>

class TGxMainWindowBase;
struct TVarRec;

bool CallScript_swf(const char16_t* Name, const char16_t* Value);
bool InvokeScript_swf(const char16_t* Name, const TVarRec* Args, int32_t ArgsHigh);
bool CallScript_htm(const char16_t* Name, const char16_t* Value);
bool InvokeScript_htm(const char16_t* Name, const TVarRec* Args, int32_t ArgsHigh);

// The program's one main window, which the callbacks reach (nullptr: none).
void SetCallbackWindow(TGxMainWindowBase* Window);
