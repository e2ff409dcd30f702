// Right-to-left override runs in plain UTF-8 text (U+202E ... U+202C) shown in the order a reader sees them:
// each outermost run is reversed character by character (never byte by byte, so the text stays valid UTF-8) and
// every override and pop mark is removed.
#pragma once

#include <string>
#include <string_view>

namespace mimeletter {

std::string ReverseBidiRuns(std::string_view text);
// Whether the text holds an override or a pop mark (otherwise ReverseBidiRuns gives it back unchanged).
bool HasBidiMarks(std::string_view text);

}  // namespace mimeletter
