// Parses a private-profile INI file once and answers lookups from memory.
#include "Tools/hotfix_setup/ProfileFile.h"

#include <climits>
#include <fstream>
#include <iterator>

#include "platform/win/CodePage.h"
#include "platform/win/NameChars.h"

namespace {

// Which characters are blank is decided by namechars::IsBlank; an all-blank text gives "".
std::wstring Trim(const std::wstring& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && namechars::IsBlank(text[begin])) ++begin;
  while (end > begin && namechars::IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Both ends must hold the same quote mark: "'a\"" and a lone quote stay as they are.
std::wstring Unquote(const std::wstring& value) {
  if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

}  // namespace

ProfileFile::ProfileFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // An unreadable file leaves no sections and Loaded false; a readable empty file is Loaded with
  // no sections.
  if (!in) return;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  m_bLoaded = true;
  Parse(DecodeText(bytes));
}

std::wstring ProfileFile::DecodeText(const std::string& bytes) {
  std::wstring text;
  // Checked in order: an FF FE mark (UTF-16LE after it), an EF BB BF mark (UTF-8 after it), then
  // unmarked even-length text whose first byte is non-zero and second zero ("[\0" …) as UTF-16LE.
  // Anything else, odd lengths included, goes through the ANSI code page.
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
    amwin::CharsetToWide(std::string_view(bytes).substr(2), "utf-16le", text);
  } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    amwin::CharsetToWide(std::string_view(bytes).substr(3), "utf-8", text);
  } else if (bytes.size() >= 2 && bytes.size() % 2 == 0 && bytes[0] != '\0' && bytes[1] == '\0') {
    // No mark, but an ASCII first character in 16-bit form: UTF-16LE as the profile functions take it.
    amwin::CharsetToWide(bytes, "utf-16le", text);
  } else {
    text = amwin::NarrowToWide(bytes, CP_ACP);
  }
  return text;
}

// '\r' and '\n' each end a line, so "\r\n" leaves an empty line between that is skipped. The <=
// lets a last line without a break be parsed; pos then passes the size. Lines before any section
// are ignored.
void ProfileFile::Parse(const std::wstring& text) {
  Section* current = nullptr;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find_first_of(L"\r\n", pos);
    if (end == std::wstring::npos) end = text.size();
    const std::wstring line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == L';') continue;
    if (line[0] == L'[') {
      const size_t close = line.find(L']');
      // The name runs to the first ']', or to the end of the line without one: "[ a ]x" names "a".
      const std::wstring name = Trim(line.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1));
      // A repeated section adds nothing: lookups stop at the first one.
      current = FindSection(name) != nullptr ? nullptr : &m_sections.emplace_back(Section{name, {}});
      continue;
    }
    if (current == nullptr) continue;
    // A line without '=' is a key with an empty value. Repeated keys are all stored, but lookups
    // stop at the first.
    const size_t eq = line.find(L'=');
    Entry entry;
    entry.key = Trim(line.substr(0, eq));
    if (eq != std::wstring::npos) entry.value = Unquote(Trim(line.substr(eq + 1)));
    current->entries.push_back(std::move(entry));
  }
}

// Case-insensitive linear search; Parse never stores a second section of the same name, so the
// first is the only one.
const ProfileFile::Section* ProfileFile::FindSection(const std::wstring& name) const {
  for (const Section& section : m_sections) {
    if (namechars::EqualNoCase(section.name, name)) return &section;
  }
  return nullptr;
}

std::wstring ProfileFile::GetString(const std::wstring& section, const std::wstring& key,
                                    const std::wstring& fallback) const {
  const Section* found = FindSection(section);
  if (found != nullptr) {
    for (const Entry& entry : found->entries) {
      // The fallback is cut to kMaxValue as well, so both paths return at most 259 characters.
      if (namechars::EqualNoCase(entry.key, key)) return entry.value.substr(0, kMaxValue);
    }
  }
  return fallback.substr(0, kMaxValue);
}

int ProfileFile::GetInt(const std::wstring& section, const std::wstring& key, int fallback) const {
  const Section* found = FindSection(section);
  if (found != nullptr) {
    for (const Entry& entry : found->entries) {
      // A key that is present but holds no number gives 0, not fallback.
      if (namechars::EqualNoCase(entry.key, key)) return ParseLeadingInt(entry.value);
    }
  }
  return fallback;
}

// Each name costs its length plus one terminator, on top of the one final terminator. With
// bufferChars 10 and keys "ab", "cdef", "x": 1+3=4 and 4+5=9, then 9+2=11 exceeds 10. So the list
// stops there, even if a later shorter name would fit. A buffer of 0 gives none.
std::vector<std::wstring> ProfileFile::GetKeyNames(const std::wstring& section, size_t bufferChars) const {
  std::vector<std::wstring> names;
  const Section* found = FindSection(section);
  if (found == nullptr) return names;
  size_t used = 1;  // the list's final terminator
  for (const Entry& entry : found->entries) {
    if (used + entry.key.size() + 1 > bufferChars) break;
    used += entry.key.size() + 1;
    names.push_back(entry.key);
  }
  return names;
}

// A sign with no digits, or no digits at all, gives 0; " 12ab" gives 12.
int ProfileFile::ParseLeadingInt(const std::wstring& text) {
  size_t i = 0;
  while (i < text.size() && namechars::IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  long long value = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    value = value * 10 + (text[i] - L'0');
    // Holding the value at INT_MAX+1 after each digit keeps long digit runs from overflowing long
    // long. That cap negated is exactly INT_MIN, so "-99999999999" gives INT_MIN. The positive
    // case is cut to INT_MAX below.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) return static_cast<int>(-value);
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}
