// The in-memory file-type table: every group and file type with the maps classification and the COM methods
// read. The table owns all entries; the maps point into it. Later entries for the same key replace earlier ones,
// so a user file loaded after the built-in table overrides it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fileclassify/CFileType.h"
#include "fileclassify/CMagicNumber.h"
#include "fileclassify/CTypeGroup.h"
#include "fileclassify/NoCaseLess.h"

class FileTypeTable {
 public:
  typedef std::map<std::wstring, CFileClassification*, NoCaseLess> NameMap;

  // A new entry, put into the name map (replacing an entry of that name there).
  CFileType* AddFileType(const std::wstring& name);
  CTypeGroup* AddGroup(const std::wstring& name, bool decomposition);

  // Lookups; null when absent. A table shared by classifier objects is read through const lookups only, so
  // classifying never writes into it.
  const CFileClassification* Find(const std::wstring& name) const;
  const CFileType* FindFileType(const std::wstring& name) const;
  const CTypeGroup* FindGroup(const std::wstring& name) const;
  // The same for the parser that fills the table.
  CFileType* FindFileType(const std::wstring& name);
  CTypeGroup* FindGroup(const std::wstring& name);
  // Keys: the extension with its dot, compared lower-cased.
  const CFileType* FindByExtension(const std::wstring& extension) const;
  const CFileType* FindByCriticalExtension(const std::wstring& extension) const;
  // Key: the braced class identifier text, compared without regard to case.
  const CFileType* FindByClsid(const std::wstring& clsid) const;
  // Key: the MIME type as given (the map is stored in lower case).
  const CFileType* FindByMimeType(const std::wstring& mimeType) const;
  // The type name an engine file ID maps to; empty when none.
  std::wstring FindFileIdType(int32_t fileId) const;
  // The first extension (in key order) registered for the type; empty when none.
  std::wstring FindExtensionOf(const CFileType* type) const;

  void MapExtension(const std::wstring& extension, CFileType* type);
  void MapCriticalExtension(const std::wstring& extension, CFileType* type);
  void MapClsid(const std::wstring& clsid, CFileType* type);
  void MapMimeType(const std::wstring& mimeType, CFileType* type);
  void MapFileId(int32_t fileId, const std::wstring& typeName);
  void AddMagicNumber(std::unique_ptr<CMagicNumber> magic);
  void AddLogicType(CFileType* type);

  const NameMap& Names() const { return m_names; }
  const std::vector<CMagicNumber*>& MagicNumbers() const { return m_magicNumbers; }
  const std::vector<CFileType*>& LogicTypes() const { return m_logicTypes; }
  bool Empty() const { return m_entries.empty(); }

 private:
  std::vector<std::unique_ptr<CFileClassification>> m_entries;  // owns every type and group
  NameMap m_names;
  std::map<std::wstring, CFileType*> m_extensions;
  std::map<std::wstring, CFileType*> m_criticalExtensions;
  std::map<std::wstring, CFileType*> m_clsids;
  std::map<std::wstring, CFileType*> m_mimeTypes;
  std::map<int32_t, std::wstring> m_fileIds;
  std::vector<CMagicNumber*> m_magicNumbers;  // table order; owned by their types
  std::vector<CFileType*> m_logicTypes;
};
