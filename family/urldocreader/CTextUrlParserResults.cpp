// The URL finder's scan.
#include "family/urldocreader/CTextUrlParserResults.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace {

bool EndsUrl(unsigned char c) {
  return c <= ' ' || c == '"' || c == '\'' || c == '<' || c == '>' || c == 0x7f;
}

bool IsTrailingPunctuation(char c) {
  return std::string_view(".,;:!?)]").find(c) != std::string_view::npos;
}

bool StartsWithNoCase(std::string_view text, size_t at, std::string_view prefix) {
  // The first byte (of a lower-case prefix) is compared here: most words start with none of the prefixes.
  if (text.size() - at < prefix.size()) return false;
  const char first = text[at], wanted = prefix[0];
  if (first != wanted && !(wanted >= 'a' && wanted <= 'z' && first == wanted - ('a' - 'A'))) return false;
  return strncasecmp(text.data() + at, prefix.data(), prefix.size()) == 0;
}

// Every locale agrees on ASCII letters and digits: only other bytes need its tables (a call each).
inline bool IsAlpha(unsigned char c) {
  return c < 0x80 ? ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') : std::isalpha(c) != 0;
}

// The ASCII bytes a scheme is made of, looked up once per byte of every text.
constexpr std::array<bool, 128> kAsciiSchemeChars = [] {
  std::array<bool, 128> scheme{};
  for (int c = 0; c < 128; ++c)
    scheme[size_t(c)] = ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                        c == '-' || c == '.';
  return scheme;
}();

inline bool IsSchemeChar(unsigned char c) { return c < 0x80 ? kAsciiSchemeChars[c] : std::isalnum(c) != 0; }

char LowerInLocale(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Where the URL starting a run at `at` would begin its body past the prefix, or npos when no URL starts there.
size_t PrefixEnd(std::string_view text, size_t at) {
  // Every prefix begins with a letter: most run starts are passed over here.
  if (!IsAlpha(static_cast<unsigned char>(text[at]))) return std::string_view::npos;
  if (StartsWithNoCase(text, at, "www.")) return at + 4;
  if (StartsWithNoCase(text, at, "mailto:")) return at + 7;
  size_t i = at;
  while (i < text.size() && IsSchemeChar(static_cast<unsigned char>(text[i]))) ++i;
  if (StartsWithNoCase(text, i, "://")) return i + 3;
  return std::string_view::npos;
}

}  // namespace

CTextUrlParserResults::CTextUrlParserResults() : m_urls(&LowerInLocale) {}

void CTextUrlParserResults::AddToURLText(const CBufferEx<char>& text) {
  AddToURLText(text.GetData(), text.GetLength());
}

void CTextUrlParserResults::AddToURLText(const char* data, int length) {
  if (data == nullptr || length <= 0) return;
  std::string_view text(data, static_cast<size_t>(length));
  size_t i = 0;
  while (i < text.size()) {
    bool runStart = i == 0 || EndsUrl(static_cast<unsigned char>(text[i - 1])) ||
                    !IsSchemeChar(static_cast<unsigned char>(text[i - 1]));
    size_t body = runStart ? PrefixEnd(text, i) : std::string_view::npos;
    if (body == std::string_view::npos) {
      ++i;
      continue;
    }
    size_t end = body;
    while (end < text.size() && !EndsUrl(static_cast<unsigned char>(text[end]))) ++end;
    size_t last = end;
    while (last > body && IsTrailingPunctuation(text[last - 1])) --last;
    if (last > body) m_urls.Add(text.substr(i, last - i));
    i = std::max(end, i + 1);
  }
}

int CTextUrlParserResults::GetURLCount() const { return static_cast<int>(m_urls.Size()); }

CBufferEx<char> CTextUrlParserResults::GetURL(int index) const {
  if (index < 0 || index >= GetURLCount()) return {};
  return CBufferEx<char>(std::string_view(m_urls[static_cast<size_t>(index)]));
}
