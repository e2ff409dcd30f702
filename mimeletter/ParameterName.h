// Where a parameter of a header value (Content-Type's "boundary" or "charset") is named. A bare text search for
// the name also stops inside another parameter's name ("x-boundary") or inside a quoted value, and a part read
// with another boundary or charset than the one a mail program reads is a part the filter never saw as sent.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mimeletter {

// Whether `name` (lower case) stands at `at` in `text`, ASCII case ignored.
bool NameAt(std::string_view text, size_t at, std::string_view name);

// The position of the first `name` (lower case) at or after `from` in `text` that names a parameter: ASCII case
// ignored, outside a quoted string, with ";" or white space in front of it and "=" behind it (an RFC 2231 "*"
// and blanks may come between). `from` must lie outside any quoted string. npos when there is none.
size_t FindParameterName(std::string_view text, size_t from, std::string_view name);

// The parameter `name` (lower case) of a header value as RFC 2231 gives it: "name*=charset'language'value" with
// %-escapes, or the continuations "name*0", "name*1*", ... joined in number order (a gap ends them), the escaped
// ones decoded and the whole converted from the charset the first one names (UTF-8 when it names none). False
// when the value gives the parameter in none of these forms.
bool FindExtendedParameter(std::string_view text, std::string_view name, std::wstring& value);

}  // namespace mimeletter
