/*
 * Start logs, reads the model's word-study records and sends them to the movie as "receivewords";
 * Stop only logs; neither does anything while Model is null.
 */
#include "plugins/lexdrill/uLexdrillController.h"

#include <string>

#include "platform/text/TextCodec.h"
#include "shared/model/uGxModelBase.h"

void TLexdrillController::Start() {
    if (!Model) return;
    Model->LogInfo("TLexdrillController.Start", nullptr, -1);
    std::string json;
    Model->GetWordStudyRecords(json);
    // Records that fail UTF-8 decoding are sent as an empty text rather than skipped.
    if (OnCallScript) OnCallScript(u"receivewords", talvic::text::Utf8ToUtf16(json).value_or(u""));
}

void TLexdrillController::Stop() {
    if (!Model) return;
    Model->LogInfo("TLexdrillController.Stop", nullptr, -1);
}
