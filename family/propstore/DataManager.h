// A loaded configuration: named nodes, each a data store, and the configuration map from node name to node
// number. Loaded from and saved to a data source: an ODBC connection string or a text file.
//
// Data sources
//   "DSN=<name>;[UID=..;PWD=..;]"  a data source defined in odbc.ini is used as it stands (PostgreSQL through
//       its ODBC driver, say). A name that odbc.ini does not define is the embedded store: the SQLite ODBC
//       driver on <root>/data/<name>.sqlite, created when missing.
//   "Driver=...;..." or "FileDSN=...;..."  used as it stands.
//   anything else  a path of a configuration file (the text form below).
// In a database the sections are names of configuration sets: one database can hold several. Saving is one
// transaction, so a reader sees the configuration before or after a save, never a mix; loading checks the
// set's version before and after reading and reads again when a save came between.
//
// Text form (UTF-8; one entry per line; leading and trailing blanks ignored; '#' starts a comment line):
//     [ConfigDataMap]                          the map section, as named by the caller
//     "SMTPReceiver" = 1                       node name (quoted, or bare) = node number
//     [ConfigData]                             the data section, as named by the caller
//     node 1                                   the values that follow belong to node 1
//     "EnableDomainSubLookup" int 1            key (quoted, or bare), type, items
//     "DomainSubList" string "a.com;b.com" "c.com"      several items: a list; none: an empty list
//     "Ratio" float 0.25
//     "Since" date 2024-02-29T12:30:15         or @<variant date> when not a whole second; null; invalid
//     "Param" object DataStore:<base64>        class name, then the object's own serialised bytes
// Strings escape \\ \" \n \r \t and other control characters as \u{hex} (see ValueText.h). Section names
// compare without regard to case. Sections other than the two named are ignored when loading; saving writes
// the file anew (through a temporary file and a rename) with the map section and the data section only.
//
// Ownership: the manager owns every node; GetDataStore hands out borrowed pointers, valid until the node is
// replaced, the manager is loaded again, reset or destroyed. Not thread-safe: one thread at a time.
#pragma once

#include <memory>
#include <vector>

#include "family/propstore/IDataStore.h"

struct ConfigContent;

class DataManager : public CObject {
  DECLARE_SERIAL(DataManager)

 public:
  // With autoRefresh, GetDataStore first reloads the configuration when its source has been saved since it
  // was loaded (one version query per call); node pointers stay valid across a refresh while the node exists.
  explicit DataManager(bool autoRefresh = false);
  ~DataManager() override;

  // Loads the configuration of source, replacing what this manager holds; nonzero on success. On failure the
  // manager keeps what it held and GetLastErrorText says why. Every value of nFlags loads the whole
  // configuration (callers pass 270).
  int LoadConfigData(LPCWSTR source, LPCWSTR dataSection, LPCWSTR mapSection, int nFlags);
  // Saves the whole configuration (nodes under dataSection, the map under the map section it was loaded
  // with, "[ConfigDataMap]" when never loaded); nonzero on success.
  int SaveConfigData(LPCWSTR source, LPCWSTR dataSection);

  // Nonzero with the node's store when the named node exists; the store stays owned by the manager.
  BOOL GetDataStore(LPCWSTR node, IDataStore*& out) const;
  // Stores one value of a node, replacing that key's value; a node missing from the map is created.
  BOOL UpdateData(LPCWSTR node, LPCWSTR key, int value);
  BOOL UpdateData(LPCWSTR node, LPCWSTR key, LPCWSTR value);
  BOOL UpdateData(LPCWSTR node, LPCWSTR key, const CStringList& value);
  // The number of the named node in the configuration map; FALSE when the map does not name it.
  BOOL LookupConfigMap(LPCWSTR name, LONG& number) const;
  // Replaces node number's store with pStore. Takes ownership in every case (pStore is deleted on failure).
  // FALSE for a null store or a number that the map does not hold.
  BOOL SetNodeData(LONG number, IDataStore* pStore);

  // The node of that name, created empty (with the next free number) when the map does not name it yet.
  BOOL AddNode(LPCWSTR name, IDataStore*& out);
  BOOL GetNodeData(LONG number, IDataStore*& out) const;
  // Every node's number in ascending order, whether the map names it or not (some readers go by number).
  std::vector<LONG> GetNodeNumbers() const;
  // Map entries in the order they were added.
  int GetConfigMapCount() const;
  BOOL EnumConfigMap(int index, CString& name, LONG& number) const;
  // Forgets every node and map entry.
  void Reset();
  // Deep copy of another manager's configuration; FALSE (this unchanged) when an object value cannot be copied.
  BOOL Copy(const DataManager& source);
  // Reloads from the source of the last load when it has been saved since; nonzero when the configuration in
  // memory is current afterwards.
  int RefreshIfChanged();

  // Why the last load or save failed.
  const CString& GetLastErrorText() const { return m_strLastError; }

  // The whole configuration (map and nodes) in the archive form of DataStore; loading throws
  // CArchiveException on malformed input and leaves the manager unchanged.
  void Serialize(CArchive& ar) override;

 private:
  struct LoadedFrom;

  std::unique_ptr<ConfigContent> m_pContent;
  std::unique_ptr<LoadedFrom> m_pLoadedFrom;
  bool m_bAutoRefresh;
  CString m_strMapSection;
  CString m_strLastError;
};
