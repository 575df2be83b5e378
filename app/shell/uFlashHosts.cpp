/*
 * Adapts the shell's movie-player and rank-movie ports to the Flash control, turning UTF-8 text
 * into the UTF-16 the control takes. TFlashMoviePlayer forwards to its player. TRankMovie gives
 * its control a read rule built from the module folders when it is made, and logs each refusal the
 * control reports against that rule.
 */
#include "app/shell/uFlashHosts.h"

#include "app/flash/uGxFlashInvoke.h"
#include "app/host/uModuleRefusals.h"
#include "platform/text/TextCodec.h"

#include <memory>

namespace {

// Narrow text is UTF-8; what is not valid text reaches the control as nothing.
std::u16string Wide(const std::string& text) { return talvic::text::Utf8ToUtf16(text).value_or(std::u16string()); }

}  // namespace

void TFlashMoviePlayer::OpenMovie(const std::string& file) { player_.OpenMovie(Wide(file)); }

void TFlashMoviePlayer::StopPlaying() {
    // Stop is asked for only while the player is playing.
    if (player_.Playing()) player_.Stop();
}

void TFlashMoviePlayer::SetLoaderMovie(const std::string& file) { player_.SetLoaderMovie(Wide(file)); }

TRankMovie::TRankMovie(TFlashPlayerControl& control, const TModuleFolders& folders) : control_(control) {
    auto rule = std::make_shared<TModuleReadRule>(folders);
    control_.SetReadRule(rule);
    // Refusals are logged under the name TRankMovie, with the same rule that judged them.
    control_.OnRefused = [rule = rule.get()](const std::string& kind, const std::string& address) {
        LogModuleRefusal(*rule, "TRankMovie", kind, address);
    };
}

void TRankMovie::LoadMovie(const std::string& file) { control_.LoadMovie(0, Wide(file)); }

void TRankMovie::SetFlashVars(const std::string& vars) { control_.SetFlashVars(Wide(vars)); }

void TRankMovie::CallFunction(const std::string& name, const std::string& text) {
    control_.CallFunction(Wide(FlashTextRequest(name, text)));
}
