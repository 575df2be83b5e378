#include "shared/speech/uSpeechBase.h"

int32_t TSpeechBase::GetStatus() { return Status->GetValue(); }

void TSpeechBase::Reserved4() {}

void TSpeechBase::Create(TUiWindow*) { Status = std::make_unique<TThreadSafeFlag>(); }

TSpeechBase::~TSpeechBase() = default;
