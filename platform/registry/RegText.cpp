// Reading and writing the regedit export format; see RegText.h.
#include "platform/registry/RegText.h"

#include <cstring>

#include "platform/registry/Registry.h"
#include "platform/win/Utf8.h"

namespace amreg {

namespace {

// Compared whole and case-sensitively against the first non-blank trimmed line, so only this
// version of the format is read; FormatRegText writes it as the text's first line.
constexpr std::wstring_view kHeader = L"Windows Registry Editor Version 5.00";
// AppendHex counts this width from the start of the value line, the name included.
constexpr size_t kHexLineWidth = 80;  // regedit keeps hex lines within this, continuing with "\"

// Strips only spaces and tabs; SplitLines has already dropped a line's trailing '\r'.
std::wstring_view Trim(std::wstring_view s) {
  while (!s.empty() && (s.front() == L' ' || s.front() == L'\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == L' ' || s.back() == L'\t')) s.remove_suffix(1);
  return s;
}

// Case-insensitive through FoldRegName, the folding used for key and value names, so "DWORD:" and
// "Hex(" are accepted too.
bool StartsWithNoCase(std::wstring_view s, std::wstring_view prefix) {
  return s.size() >= prefix.size() && FoldRegName(s.substr(0, prefix.size())) == FoldRegName(prefix);
}

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// Hex number of 1..maxDigits digits making up all of `s`.
bool ParseHexNumber(std::wstring_view s, size_t maxDigits, uint32_t& out) {
  // No sign, prefix or spaces are allowed, so callers trim first. The limit of 8 digits keeps the
  // shifts within 32 bits. For example, "12c" gives 0x12C = 300.
  if (s.empty() || s.size() > maxDigits) return false;
  out = 0;
  for (wchar_t c : s) {
    const int d = HexDigit(c);
    if (d < 0) return false;
    out = (out << 4) | static_cast<uint32_t>(d);
  }
  return true;
}

// UTF-16LE bytes to wchar_t units; pairs join, a lone surrogate stays a unit of its own.
std::wstring Utf16LeToUnits(const std::vector<BYTE>& bytes) {
  std::wstring out;
  // Steps by 16-bit units, so a trailing odd byte would be dropped; both callers reject odd sizes
  // before calling.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const char32_t u = bytes[i] | (bytes[i + 1] << 8);
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      const char32_t v = bytes[i + 2] | (bytes[i + 3] << 8);
      if (v >= 0xDC00 && v <= 0xDFFF) {
        // A high surrogate followed by a low one becomes one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600.
        out += static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
        i += 2;
        continue;
      }
    }
    out += static_cast<wchar_t>(u);
  }
  return out;
}

void AppendUtf16Le(std::vector<BYTE>& out, char32_t u) {
  out.push_back(static_cast<BYTE>(u & 0xFF));
  out.push_back(static_cast<BYTE>((u >> 8) & 0xFF));
}

std::vector<BYTE> UnitsToUtf16Le(std::wstring_view units) {
  std::vector<BYTE> out;
  out.reserve(units.size() * 2);
  for (wchar_t wc : units) {
    char32_t c = static_cast<char32_t>(wc);
    if (c > 0x10FFFF) c = 0xFFFD;  // not a character; nothing in UTF-16 can carry it
    // Units above 0xFFFF are split back into a pair, the inverse of Utf16LeToUnits: 0x1F600 gives
    // D83D then DE00. A lone surrogate unit is below 0x10000 and goes out as itself.
    if (c >= 0x10000) {
      AppendUtf16Le(out, 0xD800 + ((c - 0x10000) >> 10));
      AppendUtf16Le(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      AppendUtf16Le(out, c);
    }
  }
  return out;
}

bool DecodeText(std::string_view bytes, std::wstring& text, std::string& error) {
  // Only the UTF-16LE byte-order mark FF FE selects UTF-16. Anything else, UTF-16 without a mark
  // included, is read as UTF-8, and that branch always succeeds.
  if (bytes.size() >= 2 && static_cast<BYTE>(bytes[0]) == 0xFF && static_cast<BYTE>(bytes[1]) == 0xFE) {
    if (bytes.size() % 2 != 0) {
      error = "UTF-16 text with an odd number of bytes";
      return false;
    }
    text = Utf16LeToUnits(std::vector<BYTE>(bytes.begin() + 2, bytes.end()));
    return true;
  }
  // The UTF-8 byte-order mark is dropped so it does not precede the header and spoil its
  // comparison.
  if (bytes.size() >= 3 && std::memcmp(bytes.data(), "\xEF\xBB\xBF", 3) == 0) bytes.remove_prefix(3);
  text = amwin::FromUtf8(bytes);
  return true;
}

std::vector<std::wstring_view> SplitLines(std::wstring_view text) {
  std::vector<std::wstring_view> lines;
  // Splits on '\n' and drops one '\r' before it. A final newline adds no empty line, and empty
  // text gives no lines: "a\r\nb\n" gives {"a", "b"}. The views point into `text`, which must
  // outlive them.
  while (!text.empty()) {
    size_t end = text.find(L'\n');
    std::wstring_view line = text.substr(0, end);
    if (!line.empty() && line.back() == L'\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::wstring_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Reads a .reg text line by line; each Parse* consumes what it understood or fails with a reason.
class Parser {
 public:
  Parser(std::vector<std::wstring_view> lines, std::vector<RegChange>& changes)
      : lines_(std::move(lines)), changes_(changes) {}

  bool Run(std::string& error) {
    bool headerSeen = false;
    // ParseHexData shares index_ and advances it over continuation lines. The loop therefore
    // resumes after them, and Fail reports the last line consumed.
    for (index_ = 0; index_ < lines_.size(); ++index_) {
      const std::wstring_view line = Trim(lines_[index_]);
      // Blank lines are skipped even before the header. A ';' line before the header fails, since
      // comments are recognised only after it.
      if (line.empty()) continue;
      if (!headerSeen) {
        if (line != kHeader) return Fail(error, "missing header \"Windows Registry Editor Version 5.00\"");
        headerSeen = true;
        continue;
      }
      if (line.front() == L';') continue;
      if (line.front() == L'[') {
        if (!ParseSection(line)) return Fail(error, reason_);
      } else if (line.front() == L'"' || line.front() == L'@') {
        if (!ParseValueLine(line)) return Fail(error, reason_);
      } else {
        return Fail(error, "neither a key nor a value");
      }
    }
    return true;
  }

 private:
  bool Fail(std::string& error, const std::string& reason) {
    error = "line " + std::to_string(index_ + 1) + ": " + reason;
    return false;
  }

  // Parse* helpers return this false up to Run, which turns reason_ into the message.
  bool Reject(const char* reason) {
    reason_ = reason;
    return false;
  }

  bool ParseSection(std::wstring_view line) {
    // `line` is trimmed and starts with '[', so it is never empty. "[" alone fails here, since its
    // last character is '['.
    if (line.back() != L']') return Reject("key line without closing ']'");
    std::wstring_view inner = line.substr(1, line.size() - 2);
    // A leading '-' inside the brackets, as in [-HKEY_CURRENT_USER\Foo], asks for the key's
    // deletion.
    const bool remove = !inner.empty() && inner.front() == L'-';
    if (remove) inner.remove_prefix(1);
    std::vector<std::wstring> path;
    if (!SplitRegPath(inner, path) || path.empty()) return Reject("malformed key path");
    // CanonicalHive rewrites path[0] in place, so the change carries the hive's listed spelling.
    if (!CanonicalHive(path[0])) return Reject("unknown hive");
    RegChange change;
    change.path = path;
    if (remove) {
      // Deletions thus always have at least two parts, which ApplyRegChanges relies on when it
      // takes the parent path.
      if (path.size() == 1) return Reject("a hive cannot be deleted");
      change.kind = RegChange::kDeleteKey;
      keyOpen_ = false;  // values under a deleted key are read and ignored, as regedit does
    } else {
      change.kind = RegChange::kCreateKey;
      keyOpen_ = true;
      currentKey_ = path;
    }
    changes_.push_back(std::move(change));
    // Also set on deletions, so values after a [-KEY] line are not rejected as coming before any
    // key.
    keySeen_ = true;
    return true;
  }

  static bool CanonicalHive(std::wstring& name) {
    for (const std::wstring& hive : RegHiveNames()) {
      // Replaces the name with the listed form: "hkey_current_user" becomes "HKEY_CURRENT_USER".
      // Short forms such as HKCU are not in the list and fail.
      if (FoldRegName(hive) == FoldRegName(name)) {
        name = hive;
        return true;
      }
    }
    return false;
  }

  // A quoted text at the start of `s` with \\ and \" escapes; `s` is left after the closing quote.
  bool ParseQuoted(std::wstring_view& s, std::wstring& out) {
    out.clear();
    for (size_t i = 1; i < s.size(); ++i) {
      if (s[i] == L'"') {
        s.remove_prefix(i + 1);
        return true;
      }
      if (s[i] == L'\\') {
        if (i + 1 >= s.size() || (s[i + 1] != L'\\' && s[i + 1] != L'"')) return Reject("unknown escape in a quoted text");
        ++i;
      }
      out += s[i];
    }
    return Reject("quoted text without closing quote");
  }

  bool ParseValueLine(std::wstring_view line) {
    if (!keySeen_) return Reject("value before the first key");
    RegChange change;
    change.path = currentKey_;
    // '@' is the default value, whose name stays empty; a quoted "" name yields the same empty
    // name.
    if (line.front() == L'@') {
      line.remove_prefix(1);
    } else if (!ParseQuoted(line, change.value.name)) {
      return false;
    }
    line = Trim(line);
    if (line.empty() || line.front() != L'=') return Reject("value name without '='");
    line = Trim(line.substr(1));
    if (!ParseData(line, change)) return false;
    // The data is fully parsed before this check, so a malformed value under a deleted key still
    // fails the text.
    if (keyOpen_) changes_.push_back(std::move(change));
    return true;
  }

  bool ParseData(std::wstring_view data, RegChange& change) {
    // Only a bare "-" after '=' deletes; the change then carries just the value's name.
    if (data == L"-") {
      change.kind = RegChange::kDeleteValue;
      return true;
    }
    change.kind = RegChange::kSetValue;
    if (!data.empty() && data.front() == L'"') {
      std::wstring text;
      if (!ParseQuoted(data, text)) return false;
      // Nothing but spaces and tabs may follow the closing quote. The text becomes a REG_SZ under
      // the name already parsed.
      if (!Trim(data).empty()) return Reject("text after a quoted value");
      change.value = MakeRegStringValue(std::move(change.value.name), REG_SZ, std::move(text));
      return true;
    }
    if (StartsWithNoCase(data, L"dword:")) {
      uint32_t number = 0;
      // Up to eight hex digits, stored little-endian: dword:0000012c gives bytes 2c 01 00 00.
      if (!ParseHexNumber(data.substr(6), 8, number)) return Reject("malformed dword");
      change.value.type = REG_DWORD;
      change.value.data.resize(4);
      for (int i = 0; i < 4; ++i) change.value.data[i] = static_cast<BYTE>(number >> (8 * i));
      return true;
    }
    // Both "hex:" and "hex(N):" are handed on with the three letters removed.
    if (StartsWithNoCase(data, L"hex")) return ParseHexData(data.substr(3), change.value);
    return Reject("unknown value type");
  }

  // "hex:..." or "hex(N):...", the bytes possibly continued over the following lines.
  bool ParseHexData(std::wstring_view rest, RegValue& value) {
    // Plain "hex:" means REG_BINARY. hex(N) takes N, in hex, as the type, so hex(7) is
    // REG_MULTI_SZ and hex(b) is REG_QWORD.
    value.type = REG_BINARY;
    if (!rest.empty() && rest.front() == L'(') {
      const size_t close = rest.find(L')');
      if (close == std::wstring_view::npos || !ParseHexNumber(rest.substr(1, close - 1), 8, value.type)) {
        return Reject("malformed hex(type)");
      }
      rest.remove_prefix(close + 1);
    }
    if (rest.empty() || rest.front() != L':') return Reject("hex value without ':'");
    std::wstring joined(Trim(rest.substr(1)));
    // A trailing backslash joins the next line: "hex:01,02,\" then "  03" gives "01,02,03". index_
    // moves on so that Run does not read that line again.
    while (!joined.empty() && joined.back() == L'\\') {
      joined.pop_back();
      if (index_ + 1 >= lines_.size()) return Reject("continued hex value at the end of the text");
      ++index_;
      joined += Trim(lines_[index_]);
    }
    std::vector<BYTE> bytes;
    if (!ParseHexBytes(joined, bytes)) return false;
    // String types are read as UTF-16LE and turned into wchar_t units, the form held in memory;
    // other types keep the raw bytes.
    if (IsRegStringType(value.type)) {
      if (bytes.size() % 2 != 0) return Reject("text value with an odd number of bytes");
      value = MakeRegStringValue(std::move(value.name), value.type, Utf16LeToUnits(bytes));
    } else {
      value.data = std::move(bytes);
    }
    return true;
  }

  bool ParseHexBytes(std::wstring_view s, std::vector<BYTE>& bytes) {
    s = Trim(s);
    // An empty list, as in "hex:", gives no bytes.
    if (s.empty()) return true;
    if (s.back() == L',') s.remove_suffix(1);  // regedit leaves one before a line break
    for (;;) {
      const size_t comma = s.find(L',');
      uint32_t byte = 0;
      // Each item is one or two hex digits, with spaces around it allowed; an empty item, as in
      // "01,,02", fails.
      if (!ParseHexNumber(Trim(s.substr(0, comma)), 2, byte)) return Reject("malformed hex byte");
      bytes.push_back(static_cast<BYTE>(byte));
      if (comma == std::wstring_view::npos) return true;
      s.remove_prefix(comma + 1);
    }
  }

  // Views into the decoded text, which ParseRegText keeps alive for the parser's whole run.
  std::vector<std::wstring_view> lines_;
  // The caller's list, filled in file order; ParseRegText empties it again on failure.
  std::vector<RegChange>& changes_;
  size_t index_ = 0;
  std::string reason_;
  bool keySeen_ = false;
  // False after a [-KEY] line, so the values under it are parsed but not recorded.
  bool keyOpen_ = false;
  // Path of the last [KEY] line, the key that every following value line applies to.
  std::vector<std::wstring> currentKey_;
};

// The inverse of ParseQuoted: only backslash and quote are escaped.
void AppendQuoted(std::wstring& out, std::wstring_view text) {
  out += L'"';
  for (wchar_t c : text) {
    if (c == L'\\' || c == L'"') out += L'\\';
    out += c;
  }
  out += L'"';
}

// Whether a REG_SZ can be written as "text": one terminator at the end and nothing that would break
// the line or fail to survive UTF-8.
bool IsQuotable(std::wstring_view units) {
  if (units.empty() || units.back() != L'\0') return false;
  units.remove_suffix(1);
  for (wchar_t wc : units) {
    const char32_t c = static_cast<char32_t>(wc);
    if (c == 0 || c == L'\r' || c == L'\n' || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  }
  return true;
}

void AppendHex(std::wstring& out, size_t lineStart, const std::vector<BYTE>& bytes) {
  static const wchar_t kDigits[] = L"0123456789abcdef";
  // Starts at the value line's beginning, name included, because `lineStart` is where AppendValue
  // began the line.
  size_t column = out.size() - lineStart;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Every byte but the last takes three characters ("2c,"), the last two. The extra 1 in the
    // test leaves room for the continuation backslash. At column 76 a non-last byte fits (ends at
    // 79, backslash at 80); at column 77 it goes to a new line.
    const size_t width = i + 1 < bytes.size() ? 3 : 2;
    // i > 0 keeps the first byte on the name's line, however long the name is. Continuation lines
    // begin with two spaces, hence column 2.
    if (i > 0 && column + width + 1 > kHexLineWidth) {
      out += L"\\\n  ";
      column = 2;
    }
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0xF];
    if (width == 3) out += L',';
    column += width;
  }
}

void AppendValue(std::wstring& out, const RegValue& value) {
  // Recorded before the name so that AppendHex counts the name toward the line width.
  const size_t lineStart = out.size();
  if (value.name.empty()) {
    out += L'@';
  } else {
    AppendQuoted(out, value.name);
  }
  out += L'=';
  // A quotable REG_SZ is written as "text" without its final terminator, which IsQuotable has
  // checked is its only NUL.
  if (value.type == REG_SZ && IsQuotable(RegValueUnits(value))) {
    std::wstring text = RegValueUnits(value);
    text.pop_back();
    AppendQuoted(out, text);
  } else if (value.type == REG_DWORD && value.data.size() == 4) {
    const uint32_t n = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) | (uint32_t{value.data[3]} << 24);
    wchar_t buf[16];
    swprintf(buf, 16, L"dword:%08x", n);
    out += buf;
  } else if (value.type == REG_BINARY) {
    out += L"hex:";
    AppendHex(out, lineStart, value.data);
  } else {
    wchar_t buf[24];
    swprintf(buf, 24, L"hex(%x):", value.type);
    out += buf;
    // Any other type is written as hex(type), the type in lowercase hex. String types are turned
    // back into UTF-16LE bytes, so an unquotable REG_SZ becomes hex(1) in the form ParseHexData
    // reads.
    AppendHex(out, lineStart, IsRegStringType(value.type) ? UnitsToUtf16Le(RegValueUnits(value)) : value.data);
  }
  out += L'\n';
}

void AppendKey(std::wstring& out, const RegKeyNode& node, const std::wstring& path, bool hive) {
  // A key with subkeys and no values is implied by its subkeys' sections.
  const bool section = !node.Values().empty() || (!hive && node.Subkeys().empty());
  // A hive gets a section only when it has values. Any other key gets one when it has values or no
  // subkeys, so an empty leaf key is kept in the text.
  if (section) {
    out += L'[' + path + L"]\n";
    for (const auto& entry : node.Values()) AppendValue(out, entry.second);
    out += L'\n';
  }
  // Depth-first, so each parent's section comes before its subkeys' sections. Paths are joined
  // with backslashes from the hive down.
  for (const auto& entry : node.Subkeys()) {
    AppendKey(out, *entry.second, path + L'\\' + entry.second->Name(), false);
  }
}

}  // namespace

const std::vector<std::wstring>& RegHiveNames() {
  // Built once on first call; CanonicalHive and AddRegHives both use these five names in this
  // order.
  static const std::vector<std::wstring> kHives = {L"HKEY_CLASSES_ROOT", L"HKEY_CURRENT_USER", L"HKEY_LOCAL_MACHINE",
                                                   L"HKEY_USERS", L"HKEY_CURRENT_CONFIG"};
  return kHives;
}

bool ParseRegText(std::string_view bytes, std::vector<RegChange>& changes, std::string& error) {
  // Cleared first and again on failure, so the caller never sees changes from a text that failed
  // part-way. `text` is declared before the parser because the lines are views into it.
  changes.clear();
  std::wstring text;
  if (!DecodeText(bytes, text, error)) return false;
  Parser parser(SplitLines(text), changes);
  if (parser.Run(error)) return true;
  changes.clear();
  return false;
}

void ApplyRegChanges(const std::vector<RegChange>& changes, RegKeyNode& root) {
  for (const RegChange& change : changes) {
    // A missing parent or subkey is ignored. Parsed deletions always have a parent, since
    // ParseSection refuses to delete a hive.
    if (change.kind == RegChange::kDeleteKey) {
      std::vector<std::wstring> parent(change.path.begin(), change.path.end() - 1);
      if (RegKeyNode* node = root.Find(parent)) node->RemoveSubkey(change.path.back());
      continue;
    }
    RegKeyNode* node = &root;
    // Every other kind first creates the whole path, so a value deletion also leaves its key in
    // place.
    for (const std::wstring& part : change.path) node = &node->CreateSubkey(part);
    if (change.kind == RegChange::kSetValue) node->SetValue(change.value);
    if (change.kind == RegChange::kDeleteValue) node->RemoveValue(change.value.name);
  }
}

void AddRegHives(RegKeyNode& root) {
  for (const std::wstring& hive : RegHiveNames()) root.CreateSubkey(hive);
}

std::string FormatRegText(const RegKeyNode& root) {
  // Header, a blank line, then each child of `root` as a hive; the wide text is converted to UTF-8
  // without a byte-order mark.
  std::wstring out(kHeader);
  out += L"\n\n";
  for (const auto& entry : root.Subkeys()) AppendKey(out, *entry.second, entry.second->Name(), true);
  return amwin::ToUtf8(out);
}

}  // namespace amreg
