#pragma once
// The form plug-in's hold on its host: the model and the host's request callback, both lent
// by the host (AttachModel, AttachControl) and never freed here.
#include "shared/model/uGxPluginContract.h"

class TGxFormDllDispatcher {
public:
    TGxModelBase* Model = nullptr;
    TGxRequestMethod OnRequest;
};

// The library's one dispatcher: made when the library is loaded, freed when it is unloaded.
extern TGxFormDllDispatcher* GxFormDllDispatcher;
