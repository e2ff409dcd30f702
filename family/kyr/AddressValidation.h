// Syntax checks of the domain names and e-mail addresses an administrator types into the settings pages.
// They look at the text only: nothing is resolved.
#pragma once

#include <string>

// A host or domain name as RFC 1123 allows it: at least two labels joined by single dots, each 1 to 63
// ASCII letters, digits and hyphens, neither starting nor ending with a hyphen, the last not all digits;
// at most 253 characters in all; no trailing dot.
bool IsValidDomain(const std::wstring& text);

// Non-zero when the text is local-part "@" domain: the local part an RFC 5322 dot-atom (atoms of letters,
// digits and !#$%&'*+-/=?^_`{|}~ joined by single dots), the domain as IsValidDomain accepts it.
int ValidateEmailAddress(const std::wstring& text);
