// The configuration tables of an ODBC database: schema, load and save.
#include "family/propstore/ConfigDatabase.h"

#include <chrono>
#include <map>
#include <thread>
#include <utility>

#include "family/propstore/DataStore.h"
#include "family/propstore/OdbcConnection.h"
#include "family/propstore/OdbcSource.h"
#include "family/propstore/ValueText.h"
#include "platform/win/Utf8.h"

namespace {

// Five tables, each keyed first by set name: one version row per set, the map (node name to
// number, with ord keeping its order), one row per node, one per value (key and kind) and one per
// item of a value as text. IF NOT EXISTS lets two processes run these at once.
constexpr const char* kSchema[] = {
    "CREATE TABLE IF NOT EXISTS am_cfg_set (cfg_set TEXT NOT NULL PRIMARY KEY, version INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS am_cfg_map (cfg_set TEXT NOT NULL, node_name TEXT NOT NULL, node_no INTEGER NOT NULL,"
    " ord INTEGER NOT NULL, PRIMARY KEY (cfg_set, node_name))",
    "CREATE TABLE IF NOT EXISTS am_cfg_node (cfg_set TEXT NOT NULL, node_no INTEGER NOT NULL,"
    " PRIMARY KEY (cfg_set, node_no))",
    "CREATE TABLE IF NOT EXISTS am_cfg_value (cfg_set TEXT NOT NULL, node_no INTEGER NOT NULL,"
    " entry_no INTEGER NOT NULL, key_name TEXT NOT NULL, kind INTEGER NOT NULL,"
    " PRIMARY KEY (cfg_set, node_no, entry_no))",
    "CREATE TABLE IF NOT EXISTS am_cfg_item (cfg_set TEXT NOT NULL, node_no INTEGER NOT NULL,"
    " entry_no INTEGER NOT NULL, item_no INTEGER NOT NULL, item_text TEXT NOT NULL,"
    " PRIMARY KEY (cfg_set, node_no, entry_no, item_no))",
};

// A load that keeps meeting saves gives up after this many reads.
constexpr int kMaxReadAttempts = 50;

std::string Utf8(const CString& text) { return amwin::ToUtf8(text.GetStdString()); }

CString Failure(const std::string& what, const std::string& detail) {
  return CString(amwin::FromUtf8(what + ": " + detail));
}

// A write that failed: where, and, when the driver gave up waiting for a lock, that another process holds the
// store (a reader's open transaction, which the service's group may keep as long as it likes).
CString WriteFailure(const std::string& what, const std::string& connectionString, const std::string& detail) {
  // The message names the Database attribute of the connection string when it has one, and
  // otherwise the string as MaskPassword gives it.
  const std::string file = ConnectionAttribute(connectionString, "Database");
  // A driver message containing "locked" or "busy" is taken as a lock wait that ran out.
  const bool held = detail.find("locked") != std::string::npos || detail.find("busy") != std::string::npos;
  return Failure(what + " in " + (file.empty() ? MaskPassword(connectionString) : file),
                 detail + (held ? " (another process holds a transaction on it; nothing was written)" : ""));
}

bool Connect(OdbcConnection& connection, const std::string& connectionString, CString& error) {
  if (!connection.Connect(connectionString)) {
    error = Failure("cannot connect to " + MaskPassword(connectionString), connection.LastError());
    return false;
  }
  return true;
}

// Creates the tables when the catalog lists none, outside any transaction.
bool EnsureSchema(OdbcConnection& connection, CString& error) {
  bool bExists = false;
  // Only am_cfg_set is looked up; when it exists the other four tables are taken to exist too.
  if (!connection.TableExists("am_cfg_set", bExists)) {
    error = Failure("cannot look the configuration tables up", connection.LastError());
    return false;
  }
  if (bExists) {
    return true;
  }
  for (const char* sql : kSchema) {
    // After a failed CREATE, am_cfg_item, the last table in kSchema, is checked: if it exists, a
    // concurrent creator got through all five.
    if (!connection.Execute(sql)) {
      // Another process may have created them a moment ago.
      if (connection.TableExists("am_cfg_item", bExists) && bExists) {
        return true;
      }
      error = Failure("cannot create the configuration tables", connection.LastError());
      return false;
    }
  }
  return true;
}

// The set's row, so that concurrent first saves of a set only update it. Only saves do this: on SQLite any
// INSERT takes the write lock, which readers must not queue for.
void EnsureSetRow(OdbcConnection& connection, const std::string& dataSet) {
  // The set name is bound twice, once as the inserted value and once for the NOT EXISTS test. A
  // new set starts at version 0, so its first save commits version 1.
  OdbcStatement insert(connection);
  insert.AddText(dataSet);
  insert.AddText(dataSet);
  // Losing a race here is fine: the row exists either way, and the save checks that it does.
  if (insert.Prepare("INSERT INTO am_cfg_set (cfg_set, version) SELECT CAST(? AS TEXT), 0"
                     " WHERE NOT EXISTS (SELECT 1 FROM am_cfg_set WHERE cfg_set = ?)")) {
    insert.Execute();
  }
}

bool ReadVersion(OdbcConnection& connection, const std::string& dataSet, int64_t& version) {
  OdbcStatement select(connection);
  select.AddText(dataSet);
  bool bRow = false;
  if (!select.Prepare("SELECT version FROM am_cfg_set WHERE cfg_set = ?") || !select.Execute() ||
      !select.Fetch(bRow)) {
    return false;
  }
  // A set with no row succeeds with version -1, so a set never saved is reported as "-1".
  version = -1;
  return !bRow || select.GetInt(1, version);
}

// Runs a query with the set name as its only parameter and hands each row to onRow.
template <class OnRow>
bool ForEachRow(OdbcConnection& connection, const char* sql, const std::string& set, OnRow onRow) {
  OdbcStatement select(connection);
  select.AddText(set);
  if (!select.Prepare(sql) || !select.Execute()) {
    return false;
  }
  // A failing Fetch is an error, a fetch without a row ends the query with success, and onRow
  // returning false stops with failure.
  for (bool bRow = false;;) {
    if (!select.Fetch(bRow)) {
      return false;
    }
    if (!bRow) {
      return true;
    }
    if (!onRow(select)) {
      return false;
    }
  }
}

// The cast truncates and the comparison catches it: with a 32-bit LONG, 4294967296 becomes 0 and
// is refused.
bool ToLong(int64_t value, LONG& out) {
  out = static_cast<LONG>(value);
  return out == value;
}

struct PendingValue {
  CString key;
  std::unique_ptr<IDataStoreData> value;
};

bool ReadRows(OdbcConnection& connection, const std::string& dataSet, const std::string& mapSet,
              ConfigContent& content) {
  auto onMap = [&](OdbcStatement& row) {
    std::string name;
    bool bNull = false;
    int64_t number = 0;
    LONG n = 0;
    if (!row.GetText(1, name, bNull) || !row.GetInt(2, number) || !ToLong(number, n)) {
      return false;
    }
    content.map.push_back(ConfigMapEntry{CString(amwin::FromUtf8(name)), n});
    return true;
  };
  auto onNode = [&](OdbcStatement& row) {
    int64_t number = 0;
    LONG n = 0;
    if (!row.GetInt(1, number) || !ToLong(number, n)) {
      return false;
    }
    // Each listed node starts as an empty DataStore; its values are added only after all rows are
    // read.
    content.nodes[n] = std::make_unique<DataStore>();
    return true;
  };
  // Values are held by (node, entry) until their items arrive, because the item rows fill them
  // after the value rows are read.
  std::map<std::pair<int64_t, int64_t>, PendingValue> values;
  auto onValue = [&](OdbcStatement& row) {
    int64_t node = 0;
    int64_t entry = 0;
    int64_t kind = 0;
    std::string key;
    bool bNull = false;
    if (!row.GetInt(1, node) || !row.GetInt(2, entry) || !row.GetText(3, key, bNull) || !row.GetInt(4, kind)) {
      return false;
    }
    // The kind must lie from dtInteger to dtObject and the node must already be known, which holds
    // because the node query runs before this one.
    if (kind < IDataStoreData::dtInteger || kind > IDataStoreData::dtObject || content.nodes.count(node) == 0) {
      connection.SetError("a value row of node " + std::to_string(node) + " is damaged");
      return false;
    }
    auto value = std::make_unique<IDataStoreData>(static_cast<IDataStoreData::DataType>(kind));
    values[{node, entry}] = PendingValue{CString(amwin::FromUtf8(key)), std::move(value)};
    return true;
  };
  auto onItem = [&](OdbcStatement& row) {
    int64_t node = 0;
    int64_t entry = 0;
    std::string token;
    std::string why;
    bool bNull = false;
    if (!row.GetInt(1, node) || !row.GetInt(2, entry) || !row.GetText(3, token, bNull)) {
      return false;
    }
    auto found = values.find({node, entry});
    // An item whose value row was not read, or whose text DecodeItem rejects, fails the read; why
    // carries DecodeItem's reason.
    if (found == values.end() || !valuetext::DecodeItem(*found->second.value, token, why)) {
      connection.SetError("an item of node " + std::to_string(node) + " is damaged: " + why);
      return false;
    }
    return true;
  };
  // The order matters: onValue looks nodes up and onItem looks values up, so nodes come before
  // values and values before items.
  if (!ForEachRow(connection, "SELECT node_name, node_no FROM am_cfg_map WHERE cfg_set = ? ORDER BY ord", mapSet,
                  onMap) ||
      !ForEachRow(connection, "SELECT node_no FROM am_cfg_node WHERE cfg_set = ?", dataSet, onNode) ||
      !ForEachRow(connection,
                  "SELECT node_no, entry_no, key_name, kind FROM am_cfg_value WHERE cfg_set = ?"
                  " ORDER BY node_no, entry_no",
                  dataSet, onValue) ||
      !ForEachRow(connection,
                  "SELECT node_no, entry_no, item_text FROM am_cfg_item WHERE cfg_set = ?"
                  " ORDER BY node_no, entry_no, item_no",
                  dataSet, onItem)) {
    return false;
  }
  // Values are added in (node, entry) order; a key that appears twice in one node fails the read
  // rather than replacing the first value.
  for (auto& [where, pending] : values) {
    auto* pNode = static_cast<DataStore*>(content.nodes[static_cast<LONG>(where.first)].get());
    if (pNode->GetDataType(pending.key) != IDataStoreData::dtNone) {
      connection.SetError("node " + std::to_string(where.first) + " holds a key twice");
      return false;
    }
    pNode->SetValue(pending.key, std::move(pending.value));
  }
  return true;
}

bool DeleteSet(OdbcConnection& connection, const char* table, const std::string& set) {
  OdbcStatement del(connection);
  del.AddText(set);
  return del.Prepare(std::string("DELETE FROM ") + table + " WHERE cfg_set = ?") && del.Execute();
}

bool InsertNodes(OdbcConnection& connection, const std::string& dataSet, const ConfigContent& in, CString& error) {
  OdbcStatement node(connection);
  OdbcStatement value(connection);
  OdbcStatement item(connection);
  // Each statement is prepared once and executed per row after ClearParams.
  if (!node.Prepare("INSERT INTO am_cfg_node (cfg_set, node_no) VALUES (?, ?)") ||
      !value.Prepare("INSERT INTO am_cfg_value (cfg_set, node_no, entry_no, key_name, kind) VALUES (?, ?, ?, ?, ?)") ||
      !item.Prepare("INSERT INTO am_cfg_item (cfg_set, node_no, entry_no, item_no, item_text) VALUES (?, ?, ?, ?, ?)")) {
    return false;
  }
  std::string token;
  for (const auto& [number, pNode] : in.nodes) {
    node.ClearParams();
    node.AddText(dataSet);
    node.AddInt(number);
    if (!node.Execute()) {
      return false;
    }
    CString key;
    IDataStoreData* pValue = nullptr;
    // entry_no is the index EnumData gave the value, which the load's ORDER BY node_no, entry_no
    // follows.
    for (int entry = 0; pNode->EnumData(entry, key, pValue); ++entry) {
      value.ClearParams();
      value.AddText(dataSet);
      value.AddInt(number);
      value.AddInt(entry);
      value.AddText(Utf8(key));
      value.AddInt(pValue->GetType());
      if (!value.Execute()) {
        return false;
      }
      for (int i = 0; i < pValue->GetCount(); ++i) {
        // EncodeItem failing sets a message naming the key, which the save reports ahead of any
        // driver error.
        if (!valuetext::EncodeItem(*pValue, i, token)) {
          error = CString(L"the object under ") + key + L" cannot be serialised";
          return false;
        }
        item.ClearParams();
        item.AddText(dataSet);
        item.AddInt(number);
        item.AddInt(entry);
        item.AddInt(i);
        item.AddText(token);
        if (!item.Execute()) {
          return false;
        }
      }
    }
  }
  return true;
}

bool InsertMap(OdbcConnection& connection, const std::string& mapSet, const ConfigContent& in) {
  OdbcStatement insert(connection);
  if (!insert.Prepare("INSERT INTO am_cfg_map (cfg_set, node_name, node_no, ord) VALUES (?, ?, ?, ?)")) {
    return false;
  }
  for (size_t i = 0; i < in.map.size(); ++i) {
    insert.ClearParams();
    insert.AddText(mapSet);
    insert.AddText(Utf8(in.map[i].name));
    insert.AddInt(in.map[i].number);
    // ord is the entry's index in the map, so the load's ORDER BY ord gives back the same order.
    insert.AddInt(static_cast<int32_t>(i));
    if (!insert.Execute()) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool LoadConfigDatabase(const std::string& connectionString, const CString& dataSection, const CString& mapSection,
                        ConfigContent& out, std::string& version, CString& error) {
  OdbcConnection connection;
  std::string dataSet = Utf8(dataSection);
  if (!Connect(connection, connectionString, error) || !EnsureSchema(connection, error)) {
    return false;
  }
  // Where the database offers it, one transaction reads one snapshot; elsewhere the version check below
  // catches a save that came between two statements.
  connection.PreferSnapshotReads();
  // Each attempt reads in a fresh transaction; after a failed attempt the wait grows by 5 ms, so
  // 50 attempts wait at most 5 × (1 + … + 50) = 6375 ms in all.
  for (int attempt = 0; attempt < kMaxReadAttempts; ++attempt) {
    ConfigContent content;
    int64_t before = 0;
    int64_t after = 0;
    if (!connection.BeginTransaction()) {
      error = Failure("cannot start a transaction", connection.LastError());
      return false;
    }
    // The version is read before and after the rows; if both reads agree, no save was committed in
    // between.
    bool bBefore = ReadVersion(connection, dataSet, before);
    bool bRead = bBefore && ReadRows(connection, dataSet, Utf8(mapSection), content) &&
                 ReadVersion(connection, dataSet, after);
    std::string why = connection.LastError();
    connection.Rollback();  // nothing was written
    int64_t now = 0;
    // A failed read is a real error unless the version, read again after the rollback, differs
    // from the first read; in that case a concurrent save explains the mismatched rows and the
    // loop retries.
    if (!bRead && !(bBefore && ReadVersion(connection, dataSet, now) && now != before)) {
      error = Failure("cannot read the configuration", why);
      return false;
    }
    // Only a complete read with an unchanged version is handed out, e.g. version 7 before and
    // after gives "7".
    if (bRead && before == after) {
      out = std::move(content);
      version = std::to_string(before);
      return true;
    }
    // A save came between (rows of two saves do not fit together, or the version moved): read again.
    std::this_thread::sleep_for(std::chrono::milliseconds(5 * (attempt + 1)));
  }
  // Reached only after kMaxReadAttempts reads that were all interrupted by saves.
  error = L"the configuration kept changing while it was read";
  return false;
}

bool SaveConfigDatabase(const std::string& connectionString, const CString& dataSection, const CString& mapSection,
                        const ConfigContent& in, std::string& version, CString& error) {
  OdbcConnection connection;
  std::string dataSet = Utf8(dataSection);
  std::string mapSet = Utf8(mapSection);
  if (!Connect(connection, connectionString, error) || !EnsureSchema(connection, error)) {
    return false;
  }
  // The transaction starts before EnsureSetRow, so the set row, the version bump and the new rows
  // all commit together.
  if (!connection.BeginTransaction()) {
    error = WriteFailure("cannot start a transaction", connectionString, connection.LastError());
    return false;
  }
  // Inside the transaction: one commit, so a reader holding the store is waited for once, not per statement.
  EnsureSetRow(connection, dataSet);
  // Updating the set's row first also makes concurrent saves of the set wait for each other.
  OdbcStatement bump(connection);
  bump.AddText(dataSet);
  // The set's version goes up by one; zero rows updated means the row is still missing, because
  // EnsureSetRow's result is ignored.
  bool bSaved = bump.Prepare("UPDATE am_cfg_set SET version = version + 1 WHERE cfg_set = ?") && bump.Execute();
  if (bSaved && bump.RowCount() != 1) {
    connection.SetError("the configuration set's row is missing");
    bSaved = false;
  }
  CString itemError;
  int64_t number = 0;
  // The old rows of both set names are deleted, items before values before nodes, and then
  // replaced. Inside the transaction ReadVersion sees the bumped number (7 becomes 8), and that
  // number is returned only after Commit succeeds.
  bSaved = bSaved && DeleteSet(connection, "am_cfg_map", mapSet) && DeleteSet(connection, "am_cfg_item", dataSet) &&
           DeleteSet(connection, "am_cfg_value", dataSet) && DeleteSet(connection, "am_cfg_node", dataSet) &&
           InsertMap(connection, mapSet, in) && InsertNodes(connection, dataSet, in, itemError) &&
           ReadVersion(connection, dataSet, number) && connection.Commit();
  if (!bSaved) {
    std::string why = connection.LastError();
    connection.Rollback();
    // The serialisation message from InsertNodes takes precedence over the driver's error.
    error = !itemError.IsEmpty() ? itemError : WriteFailure("cannot save the configuration", connectionString, why);
    return false;
  }
  version = std::to_string(number);
  return true;
}

// Reads outside any transaction and creates no set row; a set never saved gives "-1".
bool ConfigDatabaseVersion(const std::string& connectionString, const CString& dataSection, std::string& version,
                           CString& error) {
  OdbcConnection connection;
  int64_t number = 0;
  if (!Connect(connection, connectionString, error) || !EnsureSchema(connection, error)) {
    return false;
  }
  if (!ReadVersion(connection, Utf8(dataSection), number)) {
    error = Failure("cannot read the configuration version", connection.LastError());
    return false;
  }
  version = std::to_string(number);
  return true;
}
