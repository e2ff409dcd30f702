// Ownership and maps of the file-type table.
#include "fileclassify/FileTypeTable.h"

#include <algorithm>

namespace {

// The mapped type's default value stands for absence: a null pointer for the pointer maps, an
// empty string for the file-ID map.
template <class Map>
typename Map::mapped_type FindIn(const Map& map, const typename Map::key_type& key) {
  auto found = map.find(key);
  return found != map.end() ? found->second : typename Map::mapped_type();
}

}  // namespace

// The entry is owned through its unique_ptr, so the raw pointer handed to the maps stays valid
// when m_entries grows. A repeated name points the name map at the new entry; the earlier one
// stays owned, and any extension or other mapping to it is kept.
CFileType* FileTypeTable::AddFileType(const std::wstring& name) {
  auto type = std::make_unique<CFileType>(name);
  CFileType* raw = type.get();
  m_entries.push_back(std::move(type));
  m_names[name] = raw;
  return raw;
}

CTypeGroup* FileTypeTable::AddGroup(const std::wstring& name, bool decomposition) {
  auto group = std::make_unique<CTypeGroup>(name, decomposition);
  CTypeGroup* raw = group.get();
  m_entries.push_back(std::move(group));
  m_names[name] = raw;
  return raw;
}

const CFileClassification* FileTypeTable::Find(const std::wstring& name) const { return FindIn(m_names, name); }

const CFileType* FileTypeTable::FindFileType(const std::wstring& name) const {
  const CFileClassification* entry = Find(name);
  return entry != nullptr && entry->GetKind() == CFileClassification::kFileType
             ? static_cast<const CFileType*>(entry)
             : nullptr;
}

const CTypeGroup* FileTypeTable::FindGroup(const std::wstring& name) const {
  const CFileClassification* entry = Find(name);
  return entry != nullptr && entry->GetKind() == CFileClassification::kTypeGroup
             ? static_cast<const CTypeGroup*>(entry)
             : nullptr;
}

// Delegates to the const lookup; casting const away only removes what that overload added, since
// every entry is a non-const object owned by the table.
CFileType* FileTypeTable::FindFileType(const std::wstring& name) {
  return const_cast<CFileType*>(static_cast<const FileTypeTable&>(*this).FindFileType(name));
}

CTypeGroup* FileTypeTable::FindGroup(const std::wstring& name) {
  return const_cast<CTypeGroup*>(static_cast<const FileTypeTable&>(*this).FindGroup(name));
}

// Lower-cased here because MapExtension lower-cased the key, so ".JPG" finds the type mapped as
// ".jpg".
const CFileType* FileTypeTable::FindByExtension(const std::wstring& extension) const {
  return FindIn(m_extensions, ToLowerText(extension));
}

const CFileType* FileTypeTable::FindByCriticalExtension(const std::wstring& extension) const {
  return FindIn(m_criticalExtensions, ToLowerText(extension));
}

const CFileType* FileTypeTable::FindByClsid(const std::wstring& clsid) const {
  return FindIn(m_clsids, ToUpperText(clsid));
}

const CFileType* FileTypeTable::FindByMimeType(const std::wstring& mimeType) const {
  return FindIn(m_mimeTypes, mimeType);
}

std::wstring FileTypeTable::FindFileIdType(int32_t fileId) const { return FindIn(m_fileIds, fileId); }

// A linear scan over values; the keys are lower-cased and sorted, so a type mapped to both ".jpg"
// and ".jpeg" yields ".jpeg".
std::wstring FileTypeTable::FindExtensionOf(const CFileType* type) const {
  auto found =
      std::find_if(m_extensions.begin(), m_extensions.end(), [type](const auto& e) { return e.second == type; });
  return found != m_extensions.end() ? found->first : std::wstring();
}

void FileTypeTable::MapExtension(const std::wstring& extension, CFileType* type) {
  m_extensions[ToLowerText(extension)] = type;
}

void FileTypeTable::MapCriticalExtension(const std::wstring& extension, CFileType* type) {
  m_criticalExtensions[ToLowerText(extension)] = type;
}

void FileTypeTable::MapClsid(const std::wstring& clsid, CFileType* type) { m_clsids[ToUpperText(clsid)] = type; }

void FileTypeTable::MapMimeType(const std::wstring& mimeType, CFileType* type) {
  m_mimeTypes[ToLowerText(mimeType)] = type;
}

void FileTypeTable::MapFileId(int32_t fileId, const std::wstring& typeName) { m_fileIds[fileId] = typeName; }

// Owner and raw pointer are taken before the rule is moved into its owner's list; the type keeps
// ownership, and m_magicNumbers only records the order rules were added across all types.
void FileTypeTable::AddMagicNumber(std::unique_ptr<CMagicNumber> magic) {
  CFileType* owner = magic->GetOwner();
  m_magicNumbers.push_back(magic.get());
  owner->hasMagicNumbers = true;
  owner->magicNumbers.push_back(std::move(magic));
}

// The linear check lists a type once, however many Object lines it has.
void FileTypeTable::AddLogicType(CFileType* type) {
  if (std::find(m_logicTypes.begin(), m_logicTypes.end(), type) == m_logicTypes.end()) m_logicTypes.push_back(type);
}
