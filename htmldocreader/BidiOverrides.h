// Undoes right-to-left override spans in visible text, as a reader would see them: the text inside an
// outermost RIGHT-TO-LEFT OVERRIDE (U+202E) ... POP DIRECTIONAL FORMATTING (U+202C) span, or from an unclosed
// override to the end, is reversed, and every override and pop mark is removed. Reversal goes by UTF-8
// sequence (a byte that starts no valid sequence moves alone), so multi-byte characters stay whole.
#pragma once

#include <string>
#include <string_view>

namespace BidiOverrides {

std::string Strip(std::string_view text);
// Whether the text holds an override or pop mark, or a zero byte.
bool NeedsPass(std::string_view text);

}  // namespace BidiOverrides
