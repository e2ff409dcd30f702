// Where a parameter of a header value (Content-Type's "boundary" or "charset") is named. A bare text search for
// the name also stops inside another parameter's name ("x-boundary") or inside a quoted value, and a part read
// with another boundary or charset than the one a mail program reads is a part the filter never saw as sent.
#pragma once

#include <cstddef>
#include <string_view>

namespace mimeletter {

// Whether `name` (lower case) stands at `at` in `text`, ASCII case ignored.
bool NameAt(std::string_view text, size_t at, std::string_view name);

// The position of the first `name` (lower case) at or after `from` in `text` that names a parameter: ASCII case
// ignored, outside a quoted string, with ";" or white space in front of it and "=" behind it (an RFC 2231 "*"
// and blanks may come between). `from` must lie outside any quoted string. npos when there is none.
size_t FindParameterName(std::string_view text, size_t from, std::string_view name);

}  // namespace mimeletter
