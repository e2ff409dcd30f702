// Resetting the store's values its earlier owner wrote; see StoreValues.h.
#include "family/certstore/StoreValues.h"

#include <string_view>

#include "family/propstore/DataManager.h"
#include "platform/win/Utf8.h"

namespace certstore {

namespace {

// Named in full: the folders of the services (the console lists and counts files in them), the log objects'
// names (a log file's base, the log database the installer passes to amsql), the queues with their folders,
// the installed certificate (whose key root would serve).
constexpr std::wstring_view kNames[] = {
    L"ReceivedPath", L"ProcessedPath", L"InDirectory", L"OutDirectory", L"WorkDirectory", L"TNEFFailedDir",
    L"BadFilesPath", L"SendSMTPPath", L"IsolateQueues", L"LogName", L"CertificateID", L"DSN",
};

// And by how a name ends, for values no reader is known to take yet.
constexpr std::wstring_view kEndings[] = {
    L"Path", L"Dir", L"Directory", L"Folder", L"File", L"DSN", L"Module", L"Program", L"DLL", L"Database",
};

// What resources/config/default-config.txt seeds of these, by node name; the others have none.
struct Seeded {
  std::wstring_view node;
  std::wstring_view key;
  const wchar_t* text;
};

constexpr Seeded kSeeded[] = {
    {L"SMTPReceiver", L"ReceivedPath", L"${AM_ROOT}/queue/received/"},
    {L"SMTPSender", L"ProcessedPath", L"${AM_ROOT}/queue/processed/"},
    {L"RulesControlThread", L"InDirectory", L"${AM_ROOT}/queue/pickup/"},
    {L"RulesControlThread", L"OutDirectory", L"${AM_ROOT}/queue/processed/"},
    {L"RulesControlThread", L"WorkDirectory", L"${AM_ROOT}/queue/work/"},
    {L"RulesControlThread", L"TNEFFailedDir", L"${AM_ROOT}/queue/failed/"},
    {L"KYRX2KSink", L"InDirectory", L"${AM_ROOT}/queue/pickup/"},
    {L"KYRX2KService", L"OutDirectory", L"${AM_ROOT}/queue/processed/"},
    {L"ReceiveLogObject1", L"LogName", L"receive"},
};

// A text the default configuration itself gives a value of that name, in any node: root's own choice.
bool SeededAnywhere(const CString& key, const std::wstring& text) {
  for (const Seeded& seeded : kSeeded) {
    if (seeded.key == key.GetString() && text == seeded.text) return true;
  }
  return false;
}

const wchar_t* SeededText(const CString& node, const CString& key) {
  for (const Seeded& seeded : kSeeded) {
    if (seeded.node == node.GetString() && seeded.key == key.GetString()) return seeded.text;
  }
  return nullptr;
}

// The value's items as text, for the line that says what was reset.
std::wstring Items(const IDataStoreData& value) {
  std::wstring text;
  for (int n = 0; n < value.GetCount(); ++n) {
    CString item;
    if (!value.ItemString(n, item)) continue;
    if (!text.empty()) text += L' ';
    text += item.GetString();
  }
  return text;
}

class NodeWalk {
 public:
  explicit NodeWalk(std::vector<std::string>& reset) : m_reset(reset) {}

  // Resets the store's values named `node` (a map name, or "node <number>"), and those of the stores nested in
  // its values; true when one was reset.
  bool Walk(IDataStore& store, const CString& node) {
    bool changed = false;
    std::vector<CString> leading;
    for (int n = 0; n < store.GetCount(); ++n) {
      CString key;
      IDataStoreData* value = nullptr;
      if (!store.EnumData(n, key, value) || value == nullptr) continue;
      if (StoreValues::LeadsSomewhere(key.GetString())) {
        leading.push_back(key);
      } else if (value->GetType() == IDataStoreData::dtObject) {
        changed = WalkNested(*value, node + L"\\" + key) || changed;
      }
    }
    for (const CString& key : leading) changed = ResetOne(store, node, key) || changed;
    return changed;
  }

 private:
  bool WalkNested(const IDataStoreData& value, const CString& where) {
    bool changed = false;
    for (int n = 0; n < value.GetCount(); ++n) {
      // The value owns the object; its nested values are changed in place and saved with the node.
      auto* nested = const_cast<CObject*>(value.ItemObject(n));
      if (nested != nullptr && nested->IsKindOf(RUNTIME_CLASS(IDataStore))) {
        changed = Walk(*static_cast<IDataStore*>(nested), where) || changed;
      }
    }
    return changed;
  }

  bool ResetOne(IDataStore& store, const CString& node, const CString& key) {
    IDataStoreData* value = nullptr;
    if (!store.GetData(key, value) || value == nullptr) return false;
    const std::wstring was = Items(*value);
    const wchar_t* seeded = SeededText(node, key);
    if (value->GetType() == IDataStoreData::dtString && value->GetCount() == 1 && SeededAnywhere(key, was)) return false;
    const bool done = seeded != nullptr ? store.SetData(key, seeded) : store.DeleteData(key);
    if (!done) return false;
    m_reset.push_back(amwin::ToUtf8(std::wstring(node.GetString()) + L"\\" + key.GetString() + L" (" + was +
                                    L"): " +
                                    (seeded != nullptr ? L"the default configuration's value applies"
                                                       : L"its default applies")));
    return true;
  }

  std::vector<std::string>& m_reset;
};

}  // namespace

bool StoreValues::LeadsSomewhere(const std::wstring& key) {
  const std::wstring_view name(key);
  for (const std::wstring_view full : kNames) {
    if (name == full) return true;
  }
  for (const std::wstring_view ending : kEndings) {
    if (name.size() >= ending.size() && name.substr(name.size() - ending.size()) == ending) return true;
  }
  return false;
}

bool StoreValues::Reset(const std::wstring& source, std::vector<std::string>& reset, std::string& error) {
  DataManager store(false);
  if (store.LoadConfigData(source.c_str(), L"[ConfigData]", L"[ConfigDataMap]", 270) == 0) {
    error = amwin::ToUtf8(store.GetLastErrorText().GetStdString());
    return false;
  }
  NodeWalk walk(reset);
  bool changed = false;
  for (const LONG number : store.GetNodeNumbers()) {
    CString node;
    node.Format(L"node %ld", static_cast<long>(number));
    for (int n = 0; n < store.GetConfigMapCount(); ++n) {
      CString name;
      LONG mapped = 0;
      if (store.EnumConfigMap(n, name, mapped) && mapped == number) node = name;
    }
    IDataStore* data = nullptr;
    if (store.GetNodeData(number, data) && data != nullptr) changed = walk.Walk(*data, node) || changed;
  }
  if (changed && store.SaveConfigData(source.c_str(), L"[ConfigData]") == 0) {
    error = amwin::ToUtf8(store.GetLastErrorText().GetStdString());
    return false;
  }
  return true;
}

}  // namespace certstore
