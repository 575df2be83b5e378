#pragma once
// A movie host's read rule: what module content may read (TPageConfinement), opened for each
// movie the control loads, so that every movie reads by its own rules.
#include <string>

#include "app/shell/core/uPageConfinement.h"
#include "outside/flashplayer/FlashPlayerControl.h"

class TMovieConfinement : public TMovieReadRule {
public:
    explicit TMovieConfinement(const TPageFolders& folders) : confinement_(folders) {}

    void OpenMovie(const std::string& movie) override { confinement_.OpenPage(movie); }
    bool MayRead(const std::string& path) const override { return confinement_.MayRead(path); }
    // A folder handed to the playing movie with its content, readable until the next movie loads.
    void Grant(const std::string& folder) { confinement_.Grant(folder); }

private:
    TPageConfinement confinement_;
};
