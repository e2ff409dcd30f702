// Parsing of the bundle table files: ids, the separator, escapes and strict UTF-8.
#include "platform/resources/BundleFile.h"

#include <cstdint>
#include <optional>

namespace amres {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decimal or 0x-hexadecimal, at most 32 bits.
std::optional<uint32_t> ParseId(std::string_view token) {
  // The prefix counts only with at least one character after it, so "0x" alone is parsed as
  // decimal and fails at 'x'.
  const bool hex = token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X');
  if (hex) token.remove_prefix(2);
  if (token.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : token) {
    const int digit = hex ? HexValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (digit < 0) return std::nullopt;
    value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    // Checked after every digit, so the value never grows past UINT32_MAX*16+15 and "4294967296"
    // fails at its last digit.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

// One UTF-8 sequence at `at`; advances `at`. Rejects overlong forms, surrogates and values past U+10FFFF.
std::optional<char32_t> DecodeUtf8(std::string_view text, size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  int extra = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  // The lead byte gives the length: 110xxxxx one continuation byte, 1110xxxx two, 11110xxx three;
  // a stray continuation byte or 11111xxx as lead is refused.
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07, min = 0x10000;
  } else {
    return std::nullopt;
  }
  // All continuation bytes text[at+1] to text[at+extra] must lie inside the text.
  if (at + extra >= text.size()) return std::nullopt;
  for (int i = 1; i <= extra; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (next & 0x3F);
  }
  // min rejects overlong forms: C0 80 decodes to 0, below 0x80, and fails.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  at += extra + 1;
  return cp;
}

// The text after the separator, escapes resolved. `reason` tells what is wrong when it returns false.
bool DecodeText(std::string_view text, std::wstring& out, std::string& reason) {
  out.clear();
  size_t at = 0;
  while (at < text.size()) {
    // A literal zero byte is refused outright rather than decoded.
    if (text[at] == '\0') {
      reason = "zero byte in the text";
      return false;
    }
    if (text[at] != '\\') {
      const std::optional<char32_t> cp = DecodeUtf8(text, at);
      if (!cp) {
        reason = "text is not valid UTF-8";
        return false;
      }
      out += static_cast<wchar_t>(*cp);
      continue;
    }
    // A backslash needs a following character to say which escape it is.
    if (at + 1 >= text.size()) {
      reason = "backslash at the end of the line";
      return false;
    }
    const char kind = text[at + 1];
    at += 2;
    switch (kind) {
      case 'n': out += L'\n'; continue;
      case 'r': out += L'\r'; continue;
      case 't': out += L'\t'; continue;
      case '\\': out += L'\\'; continue;
      case 'x':
      case 'u': {
        const size_t digits = kind == 'x' ? 2 : 4;
        uint32_t value = 0;
        for (size_t i = 0; i < digits; ++i) {
          const int d = at + i < text.size() ? HexValue(text[at + i]) : -1;
          if (d < 0) {
            reason = std::string("\\") + kind + " needs " + std::to_string(digits) + " hex digits";
            return false;
          }
          value = value * 16 + static_cast<uint32_t>(d);
        }
        at += digits;
        // Escapes may not produce a null or a lone surrogate.
        if (value == 0 || (value >= 0xD800 && value <= 0xDFFF)) {
          reason = "escape gives no character";
          return false;
        }
        out += static_cast<wchar_t>(value);
        continue;
      }
      default:
        reason = std::string("unknown escape \\") + kind;
        return false;
    }
  }
  return true;
}

// Leading blanks and tabs are skipped and the first other character decides: "  # x" is a comment,
// "5 #x" is not, and an all-blank line counts as blank.
bool IsBlankOrComment(std::string_view line) {
  for (char c : line) {
    if (c == ' ' || c == '\t') continue;
    return c == '#';
  }
  return true;
}

bool ParseLine(std::string_view line, TableKind kind, std::map<DWORD, std::wstring>& out, std::string& reason) {
  // Only the first blank or tab is the separator; any that follow belong to the text, so "5  a"
  // stores " a".
  const size_t sep = line.find_first_of(" \t");
  if (sep == std::string_view::npos) {
    // Tells an id with nothing after it, "42", apart from a line that is not an entry at all.
    reason = ParseId(line) ? "id without a text (a blank or tab must follow the id)" : "not an entry";
    return false;
  }
  const std::optional<uint32_t> id = ParseId(line.substr(0, sep));
  if (!id) {
    reason = "bad id \"" + std::string(line.substr(0, sep)) + "\"";
    return false;
  }
  if (kind == TableKind::kStrings && *id > 0xFFFF) {
    reason = "string id above 65535";
    return false;
  }
  std::wstring text;
  if (!DecodeText(line.substr(sep + 1), text, reason)) return false;
  // A duplicate id is refused and the first text for it is kept.
  if (!out.emplace(*id, std::move(text)).second) {
    reason = "id " + std::to_string(*id) + " given twice";
    return false;
  }
  return true;
}

}  // namespace

bool ParseTable(std::string_view text, TableKind kind, std::map<DWORD, std::wstring>& out, TableError& error) {
  // A UTF-8 byte order mark is skipped only at the very start of the text.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  int number = 0;
  while (!text.empty()) {
    // Every line is counted, blank and comment lines too, so error.line matches the line an editor
    // shows.
    ++number;
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline is still parsed, and a final newline ends the loop without an
    // extra empty line.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Drops the '\r' of CRLF line ends.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (IsBlankOrComment(line)) continue;
    std::string reason;
    if (!ParseLine(line, kind, out, reason)) {
      error.line = number;
      error.reason = reason;
      return false;
    }
  }
  return true;
}

}  // namespace amres
