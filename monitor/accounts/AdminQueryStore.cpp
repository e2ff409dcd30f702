// The administrator pick's stored directory queries.
#include "monitor/accounts/AdminQueryStore.h"

#include <algorithm>

#include "family/propstore/DataManager.h"
#include "family/qelplatform/Tracer.h"
#include "family/qelregistry/ConfigConnection.h"
#include "monitor/DataStoreReaders.h"
#include "platform/afx/AfxList.h"

namespace adminqueries {

namespace {

constexpr const wchar_t* kNode = L"LDAPConnections";
constexpr const wchar_t* kKey = L"LDAPServer";
constexpr const wchar_t* kDataSection = L"[ConfigData]";
constexpr int kPrefix = 6;

// The length is tested before the characters are indexed, so values shorter than six characters
// are dropped rather than read past their end.
bool Prefixed(const CString& value) { return value.GetLength() >= kPrefix && value[2] == L':' && value[5] == L':'; }

CString Prefix(int row, int column) {
  CString prefix;
  prefix.Format(L"%02d:%02d:", row, column);
  return prefix;
}

bool Open(DataManager& manager) {
  const CString connection(GetConfigConnectionString());
  if (manager.LoadConfigData(connection, kDataSection, L"[ConfigDataMap]", 270)) return true;
  Tracer::TraceError("directory queries: the configuration store cannot be read\n");
  return false;
}

}  // namespace

std::vector<Row> RowsOfStored(const std::vector<CString>& values) {
  std::vector<CString> kept;
  std::copy_if(values.begin(), values.end(), std::back_inserter(kept), Prefixed);
  // Sorting puts each row's two values side by side: "01:01:" comes before "01:02:", which comes
  // before "02:01:". That lets the loop read the values two at a time.
  std::sort(kept.begin(), kept.end());
  std::vector<Row> rows;
  if (kept.empty() || kept.size() % 2 != 0) return rows;
  for (size_t i = 0; i < kept.size(); i += 2) {
    const int n = static_cast<int>(i / 2) + 1;
    // Row numbers come from the pair's position, not from the value. If row 02 is missing, the
    // "03:01:"/"03:02:" pair sits where "02" is expected and is skipped, and so is every later
    // pair.
    if (kept[i].Left(kPrefix) != Prefix(n, 1) || kept[i + 1].Left(kPrefix) != Prefix(n, 2)) continue;
    rows.push_back({kept[i].Mid(kPrefix).Left(queryrows::kMaxCell), kept[i + 1].Mid(kPrefix).Left(queryrows::kMaxCell)});
  }
  return rows;
}

bool Load(std::vector<Row>& rows) {
  rows.clear();
  DataManager manager(false);
  if (!Open(manager)) return false;
  IDataStore* node = nullptr;
  // A store without the node holds no queries yet, which counts as a successful load of zero rows.
  if (!manager.GetDataStore(kNode, node)) return true;
  CStringList stored;
  ReadDataStoreStringList(node, kKey, stored);
  std::vector<CString> values;
  for (POSITION pos = stored.GetHeadPosition(); pos != nullptr;) values.push_back(stored.GetNext(pos));
  rows = RowsOfStored(values);
  return true;
}

bool Save(const std::vector<Row>& rows) {
  DataManager manager(false);
  if (!Open(manager)) return false;
  CStringList values;
  for (const CString& value : queryrows::StoredList(rows, queryrows::kServerColumns)) values.AddTail(value);
  // The stored values are replaced first and then the whole configuration is written back. A
  // failed update returns before any save.
  if (!manager.UpdateData(kNode, kKey, values)) return false;
  if (manager.SaveConfigData(CString(GetConfigConnectionString()), kDataSection)) return true;
  Tracer::TraceError("directory queries: the configuration store cannot be saved\n");
  return false;
}

}  // namespace adminqueries
