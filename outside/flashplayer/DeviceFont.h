#pragma once
// The font the player draws device text with. Its own font has Latin glyphs only, so Chinese
// text in "_sans" and the like would stay blank without one that has them.
#include <string>
#include <string_view>
#include <vector>

// The family names (every language) of the first face of a font file or font collection, in
// the order the file lists them; empty when the data is no such font.
std::vector<std::string> FontFamilyNames(std::string_view data);
