// Reads the text form of the file-type table into a FileTypeTable: sections of tag/value lines (Groups,
// DocumentDecompositionGroups, FileTypes; CLSIDS is recognised and skipped), ';' comments, records that begin
// with a Type line. Unknown headings, unknown tags, empty values and undeclared groups are traced and skipped;
// nothing stops a parse. Magic numbers are checked as they complete: a rule of size 0, without a value, or a
// TWO rule whose second offset is 0 is dropped with a trace, and values are cut to their size.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fileclassify/FileTypeTable.h"

class FileTypeTableParser {
 public:
  // Called at the end of each file-type record for each of its file IDs, in order, with the common extension.
  typedef std::function<void(int32_t fileId, const std::wstring& commonExtension)> FileIdSink;

  FileTypeTableParser(FileTypeTable& table, FileIdSink sink);

  // Parses lines in order; line numbers in traces count from 1 within `lines`.
  void Parse(const std::vector<std::wstring>& lines);

  // The bytes of a magic-number value (text in double quotes, else hexadecimal), cut or zero-filled to `size`.
  // False for hexadecimal with a character that is not a digit.
  static bool ParseMagicValue(const std::wstring& value, uint32_t size, std::vector<uint8_t>& bytes);

 private:
  enum Section { kNone, kGroups, kFileTypes, kClsids, kDecompositionGroups };

  void ParseLine(const std::wstring& raw, int lineNumber);
  void StartSection(const std::wstring& heading);
  void GroupTag(const std::wstring& tag, const std::wstring& value, bool decomposition);
  void FileTypeTag(const std::wstring& tag, const std::wstring& value, int lineNumber);
  bool DescriptiveTag(const std::wstring& tag, const std::wstring& value);
  bool ListTag(const std::wstring& tag, const std::wstring& value);
  bool MagicTag(const std::wstring& tag, const std::wstring& value, int lineNumber);
  void StartFileType(const std::wstring& name);
  void AddObject(const std::wstring& object);
  void EndFileType();
  void EndMagicNumber();

  FileTypeTable& m_table;
  FileIdSink m_sink;
  Section m_section = kNone;
  CTypeGroup* m_group = nullptr;
  CFileType* m_type = nullptr;
  std::unique_ptr<CMagicNumber> m_magic;
  int m_magicSizes = 0;   // sizes given to the magic number being read
  int m_magicValues = 0;  // values given to it
};
