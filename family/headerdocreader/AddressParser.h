// Reading and writing RFC 5322 address lists as real mail carries them: display names, comments, quoted strings,
// groups, obsolete routes and phrases, ';' as a list separator (the envelope lists use it) and ESMTP parameters
// after an angle-bracketed address. Parsing never fails: what cannot be an address is kept as best it can be.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "family/headerdocreader/CRecipient.h"

namespace headerdoc {

// Appends the recipients of `value` (folded or not) to `out`.
void ParseAddressList(std::string_view value, std::vector<CRecipient>& out);

// The list as header text. A recipient without delimiter that is followed by another is separated from it by
// `fallbackDelimiter`, so that addresses never run together.
std::string FormatAddressList(const std::vector<CRecipient>& recipients, char fallbackDelimiter = ',');

// Whether `name` can stand unquoted as a phrase (atoms, encoded words, 8-bit text and single spaces).
bool IsPlainPhrase(std::string_view name);
// The name as a phrase: unchanged when plain, else as a quoted string (line breaks dropped).
std::string FormatPhrase(std::string_view name);

}  // namespace headerdoc
