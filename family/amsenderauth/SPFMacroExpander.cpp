// SPF macro expansion; see SPFMacroExpander.h.
#include "family/amsenderauth/SPFMacroExpander.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr size_t kMaxDomain = 253;
// Keeping more parts than a 253-octet name can hold changes nothing.
constexpr unsigned kMaxParts = 1000;
// How many macros are expanded between two looks at the clock.
constexpr unsigned kMacrosPerClockCheck = 64;
// A domain's expansion keeps only its last octets while it grows: more than a cut name needs (253 and a
// trailing dot), dropped in blocks so that each octet moves at most once.
constexpr size_t kDomainTail = 512;
constexpr size_t kDomainWindow = 16384;

bool IsDelimiter(char c) { return std::string_view(".-+,/_=").find(c) != std::string_view::npos; }

bool IsLetter(char c, SPFMacroExpander::Context context) {
  const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (std::string_view("slodiphv").find(lower) != std::string_view::npos) return true;
  return context == SPFMacroExpander::EXPLANATION && std::string_view("crt").find(lower) != std::string_view::npos;
}

bool IsLiteral(char c, SPFMacroExpander::Context context) {
  return (c >= 0x21 && c <= 0x7E) || (context == SPFMacroExpander::EXPLANATION && c == ' ');
}

bool IsAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// toplabel = ( *alphanum ALPHA *alphanum ) / ( 1*alphanum "-" *( alphanum / "-" ) alphanum )
bool IsTopLabel(std::string_view label) {
  if (label.empty()) return false;
  if (label.find('-') != std::string_view::npos) {
    return IsAlnum(label.front()) && IsAlnum(label.back()) &&
           std::all_of(label.begin(), label.end(), [](char c) { return IsAlnum(c) || c == '-'; });
  }
  return std::all_of(label.begin(), label.end(), IsAlnum) &&
         std::any_of(label.begin(), label.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
}

// The unreserved characters of RFC 3986 stay, every other octet is written %XX.
std::string UrlEscaped(const std::string& value) {
  std::string out;
  for (unsigned char c : value) {
    if (IsAlnum(static_cast<char>(c)) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string Nibbles(const unsigned char* address) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    if (i != 0) out += '.';
    out += kHex[address[i] >> 4];
    out += '.';
    out += kHex[address[i] & 0xF];
  }
  return out;
}

}  // namespace

struct SPFMacroExpander::Macro {
  char letter = 0;           // 0 for the escapes %%, %_ and %-
  std::string_view literal;  // what an escape stands for
  unsigned parts = 0;        // 0: all
  bool reverse = false;
  std::string_view delimiters;
};

SPFMacroExpander::SPFMacroExpander(const SPFRequest& request, std::function<std::string(const std::string&)> validatedName,
                                   Clock::time_point deadline)
    : m_Request(request), m_ValidatedName(std::move(validatedName)), m_Deadline(deadline), m_Address(AddressText()) {}

// The "i" macro's value, made once: a record may ask for it thousands of times.
std::string SPFMacroExpander::AddressText() const {
  if (m_Request.ipv6) return Nibbles(m_Request.address);
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", m_Request.address[0], m_Request.address[1], m_Request.address[2],
                m_Request.address[3]);
  return text;
}

// Reads the macro that starts at text[at] ('%'); leaves `at` after it.
bool SPFMacroExpander::ReadMacro(std::string_view text, size_t& at, Context context, Macro& macro) {
  if (at + 1 >= text.size()) return false;
  const char kind = text[at + 1];
  if (kind == '%' || kind == '_' || kind == '-') {
    macro.literal = kind == '%' ? "%" : kind == '_' ? " " : "%20";
    at += 2;
    return true;
  }
  if (kind != '{' || at + 2 >= text.size() || !IsLetter(text[at + 2], context)) return false;
  macro.letter = text[at + 2];
  size_t i = at + 3;
  bool digits = false;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    digits = true;
    macro.parts = std::min<unsigned>(macro.parts * 10 + static_cast<unsigned>(text[i] - '0'), kMaxParts);
  }
  if (digits && macro.parts == 0) return false;
  if (i < text.size() && (text[i] == 'r' || text[i] == 'R')) {
    macro.reverse = true;
    ++i;
  }
  const size_t delimiters = i;
  while (i < text.size() && IsDelimiter(text[i])) ++i;
  if (i >= text.size() || text[i] != '}') return false;
  macro.delimiters = text.substr(delimiters, i - delimiters);
  at = i + 1;
  return true;
}

bool SPFMacroExpander::IsMacroString(std::string_view text, Context context) {
  for (size_t at = 0; at < text.size();) {
    if (text[at] != '%') {
      if (!IsLiteral(text[at], context)) return false;
      ++at;
      continue;
    }
    Macro macro;
    if (!ReadMacro(text, at, context, macro)) return false;
  }
  return true;
}

bool SPFMacroExpander::IsDomainSpec(std::string_view text) {
  if (text.empty() || !IsMacroString(text, DOMAIN_SPEC)) return false;
  // The literal text after the last macro: it must end in "." toplabel [ "." ], unless a macro ends it.
  size_t literalStart = 0;
  for (size_t at = 0; at < text.size();) {
    if (text[at] != '%') {
      ++at;
      continue;
    }
    Macro macro;
    ReadMacro(text, at, DOMAIN_SPEC, macro);
    literalStart = at;
  }
  std::string_view tail = text.substr(literalStart);
  if (tail.empty()) return true;
  if (tail.back() == '.') tail.remove_suffix(1);
  const size_t dot = tail.rfind('.');
  return dot != std::string_view::npos && IsTopLabel(tail.substr(dot + 1));
}

std::string SPFMacroExpander::Value(char letter, const std::string& domain) const {
  switch (std::tolower(static_cast<unsigned char>(letter))) {
    case 's': return m_Request.sender;
    case 'l': return m_Request.localPart;
    case 'o': return m_Request.senderDomain;
    case 'd': return domain;
    case 'i': return m_Address;
    case 'p': return m_ValidatedName ? m_ValidatedName(domain) : std::string("unknown");
    case 'v': return m_Request.ipv6 ? "ip6" : "in-addr";
    case 'h': return m_Request.helo;
    case 'c': return m_Request.ipText;
    case 'r': return m_Request.receivingHost.empty() ? std::string("unknown") : m_Request.receivingHost;
    case 't': return std::to_string(static_cast<long long>(std::time(nullptr)));
    default: return std::string();
  }
}

// Splits on the delimiters, reverses when asked, keeps the right-hand parts and joins them with dots.
std::string SPFMacroExpander::Transform(const std::string& value, const Macro& macro) {
  if (macro.parts == 0 && !macro.reverse && (macro.delimiters.empty() || macro.delimiters == ".")) return value;
  const std::string_view delimiters = macro.delimiters.empty() ? std::string_view(".") : macro.delimiters;
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= value.size(); ++i) {
    if (i == value.size() || delimiters.find(value[i]) != std::string_view::npos) {
      parts.emplace_back(value.data() + start, i - start);
      start = i + 1;
    }
  }
  if (macro.reverse) std::reverse(parts.begin(), parts.end());
  const size_t keep = macro.parts == 0 ? parts.size() : std::min<size_t>(macro.parts, parts.size());
  std::string out;
  for (size_t i = parts.size() - keep; i < parts.size(); ++i) {
    if (i != parts.size() - keep) out += '.';
    out += parts[i];
  }
  return out;
}

bool SPFMacroExpander::Expand(std::string_view text, const std::string& domain, Context context, std::string& out,
                              size_t maxLength) const {
  return Expand(text, domain, context, out, maxLength, std::string::npos);
}

bool SPFMacroExpander::Expand(std::string_view text, const std::string& domain, Context context, std::string& out,
                              size_t maxLength, size_t keepTail) const {
  out.clear();
  if (Clock::now() > m_Deadline) return false;
  unsigned macros = 0;
  for (size_t at = 0; at < text.size();) {
    if (out.size() >= maxLength) {
      // The rest must still be well formed.
      out.resize(maxLength);
      return IsMacroString(text.substr(at), context);
    }
    if (text[at] != '%') {
      if (!IsLiteral(text[at], context)) return false;
      out += text[at++];
      continue;
    }
    Macro macro;
    if (!ReadMacro(text, at, context, macro)) return false;
    if (macro.letter == 0) {
      out += macro.literal;
      continue;
    }
    if (++macros % kMacrosPerClockCheck == 0 && Clock::now() > m_Deadline) return false;
    const std::string value = Transform(Value(macro.letter, domain), macro);
    out += std::isupper(static_cast<unsigned char>(macro.letter)) ? UrlEscaped(value) : value;
    if (out.size() > keepTail && out.size() > kDomainWindow) out.erase(0, out.size() - keepTail);
  }
  if (out.size() > maxLength) out.resize(maxLength);
  return true;
}

bool SPFMacroExpander::ExpandDomain(std::string_view text, const std::string& domain, std::string& out) const {
  if (!Expand(text, domain, DOMAIN_SPEC, out, std::string::npos, kDomainTail)) return false;
  if (!out.empty() && out.back() == '.') out.pop_back();
  TruncateDomain(out);
  return true;
}

// The longest tail of whole labels that fits: it starts after the first dot at or past size - 254, in one cut.
void SPFMacroExpander::TruncateDomain(std::string& name) {
  if (name.size() <= kMaxDomain) return;
  const size_t dot = name.find('.', name.size() - kMaxDomain - 1);
  if (dot == std::string::npos) {
    name.clear();
    return;
  }
  name.erase(0, dot + 1);
}
