// Domain and e-mail syntax checks; see AddressValidation.h.
#include "family/kyr/AddressValidation.h"

#include <cwchar>

namespace {

// Limits on the whole text and on each label; both are checked before any character is looked at.
constexpr size_t kMaxDomainLength = 253;
constexpr size_t kMaxLabelLength = 63;

bool IsAsciiLetterOrDigit(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
}

// The c != 0 test is needed because wcschr also finds the terminating null of its set, so an
// embedded L'\0' would otherwise count as an atom character.
bool IsAtomChar(wchar_t c) {
  return IsAsciiLetterOrDigit(c) || (c != 0 && std::wcschr(L"!#$%&'*+-/=?^_`{|}~", c) != nullptr);
}

bool IsValidLabel(const std::wstring& label) {
  if (label.empty() || label.size() > kMaxLabelLength) return false;
  if (label.front() == L'-' || label.back() == L'-') return false;
  for (wchar_t c : label) {
    if (!IsAsciiLetterOrDigit(c) && c != L'-') return false;
  }
  return true;
}

// Pieces of `text` between dots; an empty piece (leading, trailing or double dot) fails `check`.
template <typename Check>
size_t CountDotSeparated(const std::wstring& text, Check check) {
  size_t count = 0;
  size_t start = 0;
  for (;;) {
    // When no dot remains, substr with npos takes the rest of the text as the last piece. Any
    // failing piece makes the whole count 0, so callers read 0 as a rejection.
    const size_t dot = text.find(L'.', start);
    const std::wstring piece = text.substr(start, dot == std::wstring::npos ? std::wstring::npos : dot - start);
    if (!check(piece)) return 0;
    ++count;
    if (dot == std::wstring::npos) return count;
    start = dot + 1;
  }
}

bool IsDotAtom(const std::wstring& text) {
  return CountDotSeparated(text, [](const std::wstring& atom) {
           if (atom.empty()) return false;
           for (wchar_t c : atom) {
             if (!IsAtomChar(c)) return false;
           }
           return true;
         }) > 0;
}

}  // namespace

bool IsValidDomain(const std::wstring& text) {
  if (text.empty() || text.size() > kMaxDomainLength) return false;
  // A failing label also lands here, since CountDotSeparated then returns 0: "mail" counts 1 and
  // fails, and "a..b" fails at the empty middle piece.
  if (CountDotSeparated(text, IsValidLabel) < 2) return false;
  // The top label is alphabetic (RFC 1123 2.1), so a dotted address never passes as a name.
  const std::wstring top = text.substr(text.rfind(L'.') + 1);
  return top.find_first_not_of(L"0123456789") != std::wstring::npos;
}

int ValidateEmailAddress(const std::wstring& text) {
  // The last '@' splits the text. An earlier '@' stays in the local part and fails IsDotAtom,
  // since '@' is not an atom character; an empty local part fails too.
  const size_t at = text.rfind(L'@');
  if (at == std::wstring::npos) return 0;
  return IsDotAtom(text.substr(0, at)) && IsValidDomain(text.substr(at + 1)) ? 1 : 0;
}
