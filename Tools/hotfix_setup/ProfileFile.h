// An INI file read by the private-profile rules: section and key names compare without regard to case,
// the first section and the first key of a name win, blanks around names and values are trimmed, one
// enclosing pair of quotes is removed, and a value keeps at most 259 characters. The file is UTF-16LE
// (with or without its byte-order mark), UTF-8 with its mark, or else Windows-1252. A file that cannot
// be read is an empty profile. Lines starting with ';' are comments.
#pragma once

#include <string>
#include <vector>

class ProfileFile {
 public:
  static constexpr size_t kMaxValue = 259;

  ProfileFile() = default;
  explicit ProfileFile(const std::string& path);

  bool Loaded() const { return m_bLoaded; }
  // The value, or fallback when the section or key is missing; truncated to kMaxValue characters.
  std::wstring GetString(const std::wstring& section, const std::wstring& key,
                         const std::wstring& fallback = std::wstring()) const;
  // The value's leading decimal number as atoi reads it; fallback when the key is missing.
  int GetInt(const std::wstring& section, const std::wstring& key, int fallback) const;
  // The section's key names in file order as a buffer of bufferChars characters would hold them
  // (each with its terminator, plus the list's final one): names that do not fit are left out.
  std::vector<std::wstring> GetKeyNames(const std::wstring& section, size_t bufferChars) const;

  // Decodes file bytes as described above.
  static std::wstring DecodeText(const std::string& bytes);
  // Leading blanks, an optional sign and decimal digits, clamped to the int range; 0 when there are none.
  static int ParseLeadingInt(const std::wstring& text);

 private:
  struct Entry {
    std::wstring key;
    std::wstring value;
  };
  struct Section {
    std::wstring name;
    std::vector<Entry> entries;
  };

  void Parse(const std::wstring& text);
  const Section* FindSection(const std::wstring& name) const;

  std::vector<Section> m_sections;
  bool m_bLoaded = false;
};
