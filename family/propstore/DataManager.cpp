// A loaded configuration: nodes and map in memory, loaded from and saved to a database or a text file.
#include "family/propstore/DataManager.h"

#include <algorithm>
#include <unordered_set>

#include "family/propstore/ConfigContent.h"
#include "family/propstore/ConfigDatabase.h"
#include "family/propstore/ConfigFile.h"
#include "family/propstore/DataStore.h"
#include "family/propstore/OdbcSource.h"
#include "family/qelplatform/Tracer.h"
#include "platform/afx/CArchive.h"
#include "platform/win/Utf8.h"

IMPLEMENT_SERIAL(DataManager, CObject, 1)

namespace {

// Loading checks both values: a wrong magic throws genericException, the right magic with another
// version throws badSchema.
constexpr DWORD kManagerMagic = 0x314D4441u;  // "ADM1"
constexpr WORD kManagerVersion = 1;
// Carries its brackets because section names are compared with whole header lines.
constexpr const wchar_t* kDefaultMapSection = L"[ConfigDataMap]";

// Where a configuration lives, as far as loading and saving are concerned.
struct Source {
  bool bDatabase = false;
  std::string location;  // connection string or file path (UTF-8)
};

// ODBC strings go to ResolveOdbcSource, which fills location; anything else is taken as a file
// path and converted to UTF-8.
bool ResolveSource(LPCWSTR text, Source& source, CString& error) {
  if (text == nullptr || *text == L'\0') {
    error = L"no data source given";
    return false;
  }
  CString given(text);
  source.bDatabase = IsOdbcSource(given);
  if (source.bDatabase) {
    return ResolveOdbcSource(given, source.location, error);
  }
  source.location = amwin::ToUtf8(given.GetStdString());
  return true;
}

// For a file this never fails: a missing file gives an empty stamp, which differs from the stored
// one, so the caller tries a reload and that read reports the error.
bool CurrentStamp(const Source& source, const CString& dataSection, std::string& stamp, CString& error) {
  if (!source.bDatabase) {
    stamp = ConfigFileStamp(source.location);
    return true;
  }
  return ConfigDatabaseVersion(source.location, dataSection, stamp, error);
}

// Linear scan with an exact, case-sensitive comparison; a null name finds nothing.
const ConfigMapEntry* FindName(const ConfigContent& content, LPCWSTR name) {
  if (name == nullptr) {
    return nullptr;
  }
  auto found = std::find_if(content.map.begin(), content.map.end(),
                            [name](const ConfigMapEntry& entry) { return entry.name.GetStdString() == name; });
  return found != content.map.end() ? &*found : nullptr;
}

}  // namespace

// Set only by a successful LoadConfigData and cleared by an archive load; RefreshIfChanged
// compares stamp with the source's current stamp.
struct DataManager::LoadedFrom {
  Source source;
  CString dataSection;
  std::string stamp;
};

// m_pContent is never null: it starts empty and is only ever replaced by another allocated
// content, so members dereference it without checks.
DataManager::DataManager(bool autoRefresh)
    : m_pContent(std::make_unique<ConfigContent>()), m_bAutoRefresh(autoRefresh), m_strMapSection(kDefaultMapSection) {}

DataManager::~DataManager() = default;

// The configuration is read into a fresh content and swapped in only on success, so a failed load
// keeps the old nodes. A null section name short-circuits before ResolveSource, leaving error
// empty, so the fallback message applies.
int DataManager::LoadConfigData(LPCWSTR source, LPCWSTR dataSection, LPCWSTR mapSection, int /*nFlags*/) {
  Source where;
  CString error;
  auto content = std::make_unique<ConfigContent>();
  std::string stamp;
  bool bLoaded = dataSection != nullptr && mapSection != nullptr && ResolveSource(source, where, error);
  if (bLoaded && where.bDatabase) {
    bLoaded = LoadConfigDatabase(where.location, dataSection, mapSection, *content, stamp, error);
  } else if (bLoaded) {
    stamp = ConfigFileStamp(where.location);  // before reading, so that a change during the read is seen later
    bLoaded = ReadConfigFile(where.location, dataSection, mapSection, *content, error);
  } else if (error.IsEmpty()) {
    error = L"no section names given";
  }
  if (!bLoaded) {
    m_strLastError = error;
    Tracer::TraceError(L"DataManager::LoadConfigData failed: %s\n", error.GetString());
    return 0;
  }
  m_pContent = std::move(content);
  m_strMapSection = mapSection;
  m_pLoadedFrom = std::make_unique<LoadedFrom>(LoadedFrom{where, dataSection, stamp});
  m_strLastError.Empty();
  return 1;
}

// The map goes under the map section of the last load. For a file, the stamp is taken after the
// write, so it describes the file this save produced.
int DataManager::SaveConfigData(LPCWSTR source, LPCWSTR dataSection) {
  Source where;
  CString error;
  std::string stamp;
  bool bSaved = dataSection != nullptr && ResolveSource(source, where, error);
  if (bSaved && where.bDatabase) {
    bSaved = SaveConfigDatabase(where.location, dataSection, m_strMapSection, *m_pContent, stamp, error);
  } else if (bSaved) {
    bSaved = WriteConfigFile(where.location, dataSection, m_strMapSection, *m_pContent, error);
    stamp = ConfigFileStamp(where.location);
  } else if (error.IsEmpty()) {
    error = L"no section name given";
  }
  if (!bSaved) {
    m_strLastError = error;
    Tracer::TraceError(L"DataManager::SaveConfigData failed: %s\n", error.GetString());
    return 0;
  }
  // Our own save is no change to refresh from.
  if (m_pLoadedFrom != nullptr && m_pLoadedFrom->source.location == where.location &&
      m_pLoadedFrom->dataSection == dataSection) {
    m_pLoadedFrom->stamp = stamp;
  }
  m_strLastError.Empty();
  return 1;
}

// A failed refresh is not reported here; the lookup then serves the content already held, and
// GetLastErrorText gives the reason.
BOOL DataManager::GetDataStore(LPCWSTR node, IDataStore*& out) const {
  if (m_bAutoRefresh) {
    // Refreshing changes what the manager holds, not what it is; callers see a const manager.
    const_cast<DataManager*>(this)->RefreshIfChanged();
  }
  const ConfigMapEntry* pEntry = FindName(*m_pContent, node);
  return pEntry != nullptr && GetNodeData(pEntry->number, out);
}

// Looks up by number alone, so nodes the map does not name are reachable here.
BOOL DataManager::GetNodeData(LONG number, IDataStore*& out) const {
  auto found = m_pContent->nodes.find(number);
  if (found == m_pContent->nodes.end()) {
    return FALSE;
  }
  out = found->second.get();
  return TRUE;
}

std::vector<LONG> DataManager::GetNodeNumbers() const {
  std::vector<LONG> numbers;
  for (const auto& node : m_pContent->nodes) numbers.push_back(node.first);
  return numbers;
}

BOOL DataManager::UpdateData(LPCWSTR node, LPCWSTR key, int value) {
  IDataStore* pStore = nullptr;
  return AddNode(node, pStore) && pStore->SetData(key, value);
}

BOOL DataManager::UpdateData(LPCWSTR node, LPCWSTR key, LPCWSTR value) {
  IDataStore* pStore = nullptr;
  return AddNode(node, pStore) && pStore->SetData(key, value);
}

BOOL DataManager::UpdateData(LPCWSTR node, LPCWSTR key, const CStringList& value) {
  IDataStore* pStore = nullptr;
  return AddNode(node, pStore) && pStore->SetData(key, value);
}

BOOL DataManager::LookupConfigMap(LPCWSTR name, LONG& number) const {
  const ConfigMapEntry* pEntry = FindName(*m_pContent, name);
  if (pEntry == nullptr) {
    return FALSE;
  }
  number = pEntry->number;
  return TRUE;
}

// Without this early return, owned and the node's current unique_ptr would hold the same store,
// and the assignment below would delete it. Ownership is taken before the checks so that pStore is
// freed on every failure.
BOOL DataManager::SetNodeData(LONG number, IDataStore* pStore) {
  auto& nodes = m_pContent->nodes;
  auto current = nodes.find(number);
  if (pStore != nullptr && current != nodes.end() && current->second.get() == pStore) {
    return TRUE;  // already this node
  }
  std::unique_ptr<IDataStore> owned(pStore);
  bool bMapped = std::any_of(m_pContent->map.begin(), m_pContent->map.end(),
                             [number](const ConfigMapEntry& entry) { return entry.number == number; });
  if (owned == nullptr || !bMapped) {
    return FALSE;
  }
  nodes[number] = std::move(owned);
  return TRUE;
}

// A new name gets one more than the greatest number in the map or among the nodes; for example,
// map numbers 1 and 4 with an unmapped node 7 give 8, and an empty manager gives 1.
BOOL DataManager::AddNode(LPCWSTR name, IDataStore*& out) {
  if (name == nullptr || *name == L'\0') {
    return FALSE;
  }
  LONG number = 0;
  if (!LookupConfigMap(name, number)) {
    for (const ConfigMapEntry& entry : m_pContent->map) {
      number = std::max(number, entry.number);
    }
    if (!m_pContent->nodes.empty()) {
      number = std::max(number, m_pContent->nodes.rbegin()->first);
    }
    ++number;
    m_pContent->map.push_back(ConfigMapEntry{CString(name), number});
  }
  // A mapped name may have no node yet; operator[] then inserts an empty pointer, which gets a new
  // store.
  std::unique_ptr<IDataStore>& node = m_pContent->nodes[number];
  if (node == nullptr) {
    node = std::make_unique<DataStore>();
  }
  out = node.get();
  return TRUE;
}

int DataManager::GetConfigMapCount() const { return static_cast<int>(m_pContent->map.size()); }

BOOL DataManager::EnumConfigMap(int index, CString& name, LONG& number) const {
  if (index < 0 || index >= GetConfigMapCount()) {
    return FALSE;
  }
  name = m_pContent->map[index].name;
  number = m_pContent->map[index].number;
  return TRUE;
}

// Keeps m_pLoadedFrom and the map section, so a later refresh still watches the last source;
// pointers handed out before become invalid.
void DataManager::Reset() { m_pContent = std::make_unique<ConfigContent>(); }

// Built aside and swapped in only when every node copied, so a failure leaves this manager
// unchanged; each copy is a DataStore whatever the source node's type.
BOOL DataManager::Copy(const DataManager& source) {
  if (&source == this) {
    return TRUE;
  }
  auto content = std::make_unique<ConfigContent>();
  content->map = source.m_pContent->map;
  for (const auto& [number, pNode] : source.m_pContent->nodes) {
    auto copy = std::make_unique<DataStore>();
    if (!copy->Copy(*pNode)) {
      return FALSE;
    }
    content->nodes[number] = std::move(copy);
  }
  m_pContent = std::move(content);
  m_strMapSection = source.m_strMapSection;
  return TRUE;
}

// With no recorded load, the content counts as current. For a file, the stamp kept is the one
// taken before reading; for a database, it is the version the load returns.
int DataManager::RefreshIfChanged() {
  if (m_pLoadedFrom == nullptr) {
    return 1;
  }
  CString error;
  std::string stamp;
  if (!CurrentStamp(m_pLoadedFrom->source, m_pLoadedFrom->dataSection, stamp, error)) {
    m_strLastError = error;
    return 0;
  }
  if (stamp == m_pLoadedFrom->stamp) {
    return 1;
  }
  auto fresh = std::make_unique<ConfigContent>();
  bool bLoaded = m_pLoadedFrom->source.bDatabase
                     ? LoadConfigDatabase(m_pLoadedFrom->source.location, m_pLoadedFrom->dataSection, m_strMapSection,
                                          *fresh, stamp, error)
                     : ReadConfigFile(m_pLoadedFrom->source.location, m_pLoadedFrom->dataSection, m_strMapSection,
                                      *fresh, error);
  if (!bLoaded) {
    m_strLastError = error;
    return 0;
  }
  // Nodes that are still there keep their store objects, so that pointers handed out stay good.
  for (auto& [number, pNode] : fresh->nodes) {
    auto old = m_pContent->nodes.find(number);
    if (old != m_pContent->nodes.end()) {
      // The old store is emptied, receives the fresh data through TransferAllData and takes the
      // fresh store's place; nodes absent from fresh are destroyed with the old content below.
      old->second->Reset();
      pNode->TransferAllData(*old->second);
      pNode = std::move(old->second);
    }
  }
  m_pContent = std::move(fresh);
  m_pLoadedFrom->stamp = stamp;
  return 1;
}

// Storing writes magic, version, map section, map count and entries, then the node count and, per
// node, its number and DataStore archive form. Loading reads that order into a fresh content and
// throws on a duplicate name or node number before this manager changes.
void DataManager::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << kManagerMagic << kManagerVersion << m_strMapSection << static_cast<DWORD>(m_pContent->map.size());
    for (const ConfigMapEntry& entry : m_pContent->map) {
      ar << entry.name << entry.number;
    }
    ar << static_cast<DWORD>(m_pContent->nodes.size());
    for (const auto& [number, pNode] : m_pContent->nodes) {
      ar << number;
      if (auto* pStore = dynamic_cast<DataStore*>(pNode.get())) {
        pStore->Serialize(ar);
        continue;
      }
      // Nodes of another store type are written through a DataStore copy, so the archive always
      // holds the form that loading reads back.
      DataStore copy;
      if (!copy.Copy(*pNode)) {
        AfxThrowArchiveException(CArchiveException::genericException);
      }
      copy.Serialize(ar);
    }
    return;
  }
  DWORD magic = 0;
  WORD version = 0;
  CString mapSection;
  DWORD nMap = 0;
  ar >> magic >> version;
  if (magic != kManagerMagic || version != kManagerVersion) {
    AfxThrowArchiveException(magic != kManagerMagic ? CArchiveException::genericException
                                                    : CArchiveException::badSchema);
  }
  auto content = std::make_unique<ConfigContent>();
  std::unordered_set<std::wstring> names;
  ar >> mapSection >> nMap;
  for (DWORD i = 0; i < nMap; ++i) {
    ConfigMapEntry entry{{}, 0};
    ar >> entry.name >> entry.number;
    if (!names.insert(entry.name.GetStdString()).second) {
      AfxThrowArchiveException(CArchiveException::genericException);
    }
    content->map.push_back(entry);
  }
  DWORD nNodes = 0;
  ar >> nNodes;
  for (DWORD i = 0; i < nNodes; ++i) {
    LONG number = 0;
    ar >> number;
    auto store = std::make_unique<DataStore>();
    store->Serialize(ar);
    if (!content->nodes.emplace(number, std::move(store)).second) {
      AfxThrowArchiveException(CArchiveException::genericException);
    }
  }
  m_pContent = std::move(content);
  m_strMapSection = mapSection;
  // Archived content has no source to refresh from, so any recorded source is forgotten.
  m_pLoadedFrom.reset();
}
