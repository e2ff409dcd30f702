// The text grammar of the file-type table.
#include "fileclassify/FileTypeTableParser.h"

#include <cwchar>
#include <cwctype>

#include "family/qelplatform/Tracer.h"
#include "fileclassify/FileProbe.h"
#include "platform/win/CodePage.h"

namespace {

// Only lower-case letters are needed, as ParseMagicValue lower-cases the value first; -1 marks a
// non-digit.
int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  return -1;
}

// Decimal number at the start of the value (a trailing remark is ignored); 0 when there is none.
uint32_t NumberOf(const std::wstring& value) { return static_cast<uint32_t>(std::wcstoul(value.c_str(), nullptr, 10)); }

// The search resumes at the erase point because the text after it shifted left; "0x0x41" loses
// both prefixes.
std::wstring EraseAll(std::wstring text, const std::wstring& what) {
  for (size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at)) text.erase(at, what.size());
  return text;
}

}  // namespace

FileTypeTableParser::FileTypeTableParser(FileTypeTable& table, FileIdSink sink)
    : m_table(table), m_sink(std::move(sink)) {}

void FileTypeTableParser::Parse(const std::vector<std::wstring>& lines) {
  for (size_t i = 0; i < lines.size(); ++i) ParseLine(lines[i], static_cast<int>(i + 1));
  // Ends the last record so its pending magic number is stored and its file IDs reach the sink.
  EndFileType();
}

void FileTypeTableParser::ParseLine(const std::wstring& raw, int lineNumber) {
  // Everything from the first ';' is dropped, including a ';' inside a quoted magic value.
  std::wstring line = raw.substr(0, raw.find(L';'));
  const size_t first = line.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return;
  line.erase(0, first);
  if (TrimText(line).empty()) return;
  if (line[0] == L'[') {
    StartSection(line);
    return;
  }
  const size_t equals = line.find(L'=');
  // A line without '=' gets an empty tag and value and so is traced; both parts are trimmed, so
  // "Type = A " gives "Type" and "A".
  const std::wstring tag = equals == std::wstring::npos ? std::wstring() : TrimText(line.substr(0, equals));
  const std::wstring value = equals == std::wstring::npos ? std::wstring() : TrimText(line.substr(equals + 1));
  if (tag.empty() || value.empty()) {
    Tracer::TraceError(L"Tag/value pair not found, line %d\n", lineNumber);
    return;
  }
  switch (m_section) {
    case kGroups:
      GroupTag(tag, value, false);
      break;
    case kDecompositionGroups:
      GroupTag(tag, value, true);
      break;
    case kFileTypes:
      FileTypeTag(tag, value, lineNumber);
      break;
    case kClsids:
      break;
    case kNone:
      Tracer::TraceError(L"ERROR: Unknown tag found: %s\n", tag.c_str());
      break;
  }
}

void FileTypeTableParser::StartSection(const std::wstring& heading) {
  // "[FileTypes]" gives "FileTypes"; when ']' is missing, the rest of the line is taken as the
  // name.
  std::wstring name = TrimText(heading.substr(1));
  const size_t close = name.find(L']');
  if (close != std::wstring::npos) name = TrimText(name.substr(0, close));
  Section next = kNone;
  if (EqualNoCase(name, L"GROUPS")) {
    next = kGroups;
  } else if (EqualNoCase(name, L"FILETYPES")) {
    next = kFileTypes;
  } else if (EqualNoCase(name, L"CLSIDS")) {
    next = kClsids;
  } else if (EqualNoCase(name, L"DOCUMENTDECOMPOSITIONGROUPS")) {
    next = kDecompositionGroups;
  } else {
    Tracer::TraceError(L"ERROR: Unknown section heading: %s\n", name.c_str());
    // An unknown heading changes nothing, so the lines after it are read in the previous section
    // and record.
    return;
  }
  // A known heading closes the open record and group, so their tags cannot carry over into the new
  // section.
  EndFileType();
  m_group = nullptr;
  m_section = next;
}

void FileTypeTableParser::GroupTag(const std::wstring& tag, const std::wstring& value, bool decomposition) {
  // m_group stays set until the next Type line or heading, so each later Description line
  // overwrites that group's description; a Description before any Type is traced.
  if (EqualNoCase(tag, L"Type")) {
    m_group = m_table.AddGroup(value, decomposition);
  } else if (EqualNoCase(tag, L"Description") && m_group != nullptr) {
    m_group->SetDescription(value);
  } else {
    Tracer::TraceError(L"ERROR: Unknown tag found: %s\n", tag.c_str());
  }
}

void FileTypeTableParser::FileTypeTag(const std::wstring& tag, const std::wstring& value, int lineNumber) {
  if (EqualNoCase(tag, L"Type")) {
    StartFileType(value);
    return;
  }
  if (m_type == nullptr) {
    Tracer::TraceError(L"ERROR: Unknown tag found: %s\n", tag.c_str());
    return;
  }
  // Each helper returns false only when the tag is not one of its own, so the first helper that
  // claims a tag handles it.
  if (DescriptiveTag(tag, value) || ListTag(tag, value) || MagicTag(tag, value, lineNumber)) return;
  Tracer::TraceError(L"ERROR: Unknown tag found: %s\n", tag.c_str());
}

bool FileTypeTableParser::DescriptiveTag(const std::wstring& tag, const std::wstring& value) {
  if (EqualNoCase(tag, L"Description")) {
    m_type->SetDescription(value);
  } else if (EqualNoCase(tag, L"CommonExtension")) {
    m_type->commonExtension = value;
  } else if (EqualNoCase(tag, L"ToolTip")) {
    m_type->toolTip = value;
  } else if (EqualNoCase(tag, L"Group")) {
    // The group must be declared earlier, in this text or the built-in table, and be of the
    // matching kind; its stored name is copied, so the case is the declaration's.
    CTypeGroup* group = m_table.FindGroup(value);
    if (group == nullptr || group->IsDecompositionGroup()) {
      Tracer::TraceError(L"ERROR: Group [%s] not found in map\n", value.c_str());
    } else {
      group->AddMember(m_type);
      m_type->groupName = group->GetName();
    }
  } else if (EqualNoCase(tag, L"DDGroup")) {
    CTypeGroup* group = m_table.FindGroup(value);
    if (group == nullptr || !group->IsDecompositionGroup()) {
      Tracer::TraceError(L"ERROR: Document Decomposition Group [%s] not found in map\n", value.c_str());
    } else {
      group->AddMember(m_type);
      m_type->decompositionGroupName = group->GetName();
    }
  } else {
    return false;
  }
  return true;
}

bool FileTypeTableParser::ListTag(const std::wstring& tag, const std::wstring& value) {
  const bool critical = EqualNoCase(tag, L"CriticalExtension");
  // A critical extension is also mapped as an ordinary one; extensionList builds up as ".a; .b; ".
  if (critical || EqualNoCase(tag, L"Extension")) {
    if (critical) m_table.MapCriticalExtension(value, m_type);
    m_table.MapExtension(value, m_type);
    m_type->extensionList += value + L"; ";
  } else if (EqualNoCase(tag, L"Object")) {
    AddObject(value);
  } else if (EqualNoCase(tag, L"CLSID")) {
    m_table.MapClsid(value, m_type);
    m_type->hasClsid = true;
  } else if (EqualNoCase(tag, L"MimeType")) {
    m_table.MapMimeType(value, m_type);
    m_type->hasMimeType = true;
  } else if (EqualNoCase(tag, L"FileID")) {
    // A value that is not a number gives 0; a later type with the same ID takes that ID over in
    // the table's map.
    const int32_t id = static_cast<int32_t>(std::wcstol(value.c_str(), nullptr, 10));
    m_type->fileIds.push_back(id);
    m_table.MapFileId(id, m_type->GetName());
  } else if (EqualNoCase(tag, L"SecondaryType")) {
    m_type->secondaryTypes.push_back(value);
  } else {
    return false;
  }
  return true;
}

bool FileTypeTableParser::MagicTag(const std::wstring& tag, const std::wstring& value, int lineNumber) {
  if (EqualNoCase(tag, L"MagicNumberType")) {
    // Closes the previous rule first. On an unknown kind m_magic stays null, so that rule's size,
    // offset and value lines are then swallowed by the check below.
    EndMagicNumber();
    CMagicNumber::Kind kind;
    if (EqualNoCase(value, L"START")) {
      kind = CMagicNumber::kStart;
    } else if (EqualNoCase(value, L"END")) {
      kind = CMagicNumber::kEnd;
    } else if (EqualNoCase(value, L"TWO")) {
      kind = CMagicNumber::kTwo;
    } else {
      Tracer::TraceError(L"ERROR: Unknown magic number type %s, line %d\n", value.c_str(), lineNumber);
      return true;
    }
    m_magic = std::make_unique<CMagicNumber>(kind, m_type);
    m_magicSizes = m_magicValues = 0;
    return true;
  }
  const bool size = EqualNoCase(tag, L"MagicNumberSize");
  const bool offset = EqualNoCase(tag, L"MagicNumberOffset");
  const bool number = EqualNoCase(tag, L"MagicNumber");
  if (!size && !offset && !number) return false;
  if (m_magic == nullptr) return true;  // belongs to a dropped rule
  // The first size goes to the first part and every later one to the second. An offset goes to the
  // first part until a second size has been seen, so Size, Offset, Size, Offset fills both parts
  // in turn. Values, like sizes, fill the first part and then the second.
  if (size) {
    // A probe reads so much of each end of a file: a longer rule could never match, and its bytes would be
    // held for nothing (a huge size cost gigabytes at load).
    const unsigned long long bytes = std::wcstoull(value.c_str(), nullptr, 10);
    if (bytes > FileProbe::kBufferSize) {
      Tracer::TraceError(L"ERROR: MagicNumberSize %s out of range (at most %u, the bytes read of a file), line %d; "
                         L"magic number of %s dropped\n",
                         value.c_str(), FileProbe::kBufferSize, lineNumber, m_magic->GetOwner()->GetName().c_str());
      m_magic.reset();
      return true;
    }
    (m_magicSizes++ == 0 ? m_magic->First() : m_magic->Second()).size = static_cast<uint32_t>(bytes);
  } else if (offset) {
    (m_magicSizes < 2 ? m_magic->First() : m_magic->Second()).offset = NumberOf(value);
  } else {
    CMagicNumber::Part& part = m_magicValues++ == 0 ? m_magic->First() : m_magic->Second();
    part.valueText = value;
    part.hasValue = true;
  }
  return true;
}

bool FileTypeTableParser::ParseMagicValue(const std::wstring& value, uint32_t size, std::vector<uint8_t>& bytes) {
  // bytes is sized and zero-filled first, so a short value is padded, and a false return still
  // leaves size bytes.
  bytes.assign(size, 0);
  if (value.find(L'"') != std::wstring::npos) {
    // Quotes are removed and the rest trimmed, then converted to the ANSI code page at one byte
    // per character: "\"AB\"" with size 4 gives 41 42 00 00.
    const std::string text = amwin::WideToNarrow(TrimText(EraseAll(value, L"\"")), CP_ACP);
    for (size_t i = 0; i < text.size() && i < size; ++i) bytes[i] = static_cast<uint8_t>(text[i]);
    return true;
  }
  // "0x50 0x4B" becomes "504b" and then the bytes 50 4B; pairs past size are still checked but not
  // stored, and a lone last digit is never read.
  const std::wstring digits = EraseAll(EraseAll(EraseAll(ToLowerText(value), L"0x"), L" "), L"\t");
  QEL_ASSERT(digits.size() % 2 == 0);
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    const int high = HexDigit(digits[i]);
    const int low = HexDigit(digits[i + 1]);
    if (high < 0 || low < 0) return false;
    if (i / 2 < size) bytes[i / 2] = static_cast<uint8_t>(high * 16 + low);
  }
  return true;
}

void FileTypeTableParser::StartFileType(const std::wstring& name) {
  // Ending the previous record first stores its magic number and sends its file IDs before m_type
  // is replaced.
  EndFileType();
  m_type = m_table.AddFileType(name);
}

void FileTypeTableParser::AddObject(const std::wstring& object) {
  const size_t slash = m_type->GetName().find(L'\\');
  // Without a backslash the object is the type's own check, and the type joins the table's logic
  // types.
  if (slash == std::wstring::npos) {
    m_type->logicObjects.push_back(object);
    m_type->hasLogicObjects = true;
    m_table.AddLogicType(m_type);
    return;
  }
  // A sub-type's check runs on files of its parent; without a parent it stays unattached.
  CFileType* parent = m_table.FindFileType(m_type->GetName().substr(0, slash));
  if (parent != nullptr) parent->subTypeLogic.emplace_back(object, m_type->GetName());
}

void FileTypeTableParser::EndMagicNumber() {
  if (m_magic == nullptr) return;
  std::unique_ptr<CMagicNumber> magic = std::move(m_magic);
  const CMagicNumber::Part& first = magic->First();
  const CMagicNumber::Part& second = magic->Second();
  const bool two = magic->GetKind() == CMagicNumber::kTwo;
  const wchar_t* fault = nullptr;
  // The checks run in order and the first fault found is the one traced; only a rule that passes
  // them all has its values parsed.
  if (first.size == 0 || (two && second.size == 0)) {
    fault = L"size 0";
  } else if (!first.hasValue || (two && !second.hasValue)) {
    fault = L"no value";
  } else if (two && second.offset == 0) {
    fault = L"second offset 0";
  }
  if (fault == nullptr && (!ParseMagicValue(first.valueText, first.size, magic->First().bytes) ||
                           (two && !ParseMagicValue(second.valueText, second.size, magic->Second().bytes)))) {
    fault = L"not a hexadecimal number";
  }
  if (fault != nullptr) {
    Tracer::TraceError(L"ERROR: Magic number of %s dropped: %s\n", magic->GetOwner()->GetName().c_str(), fault);
    return;
  }
  m_table.AddMagicNumber(std::move(magic));
}

void FileTypeTableParser::EndFileType() {
  EndMagicNumber();
  // m_sink may be empty. m_type is cleared afterwards, so a tag that follows without a Type line
  // is traced.
  if (m_type != nullptr && m_sink) {
    for (int32_t id : m_type->fileIds) m_sink(id, m_type->commonExtension);
  }
  m_type = nullptr;
}
