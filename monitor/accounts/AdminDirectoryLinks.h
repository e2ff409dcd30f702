// Which directory connection each console administrator was taken over from. The rules service keeps, per
// directory connection, entries of administrator names each followed by ";" ("ann;bob;"); the accounts page
// reads them into links when it loads, keeps the links through renames and deletions, and writes the entries
// back from the links when it applies. Names are whole ";"-separated names compared as stored: "bob" is not
// in "jimbob;".
#pragma once

#include <map>
#include <vector>

#include "monitor/CRulesServiceParams.h"
#include "platform/afx/CString.h"

class AdminDirectoryLinks {
 public:
  static constexpr int kMaxEntry = 200;

  // Links each administrator to every connection whose entries hold its name.
  void Load(const std::vector<CString>& adminNames, const CRulesServiceParams::AccountMap& accounts);
  void Link(const CString& admin, const CString& connection);
  // The links of `from` go to `to` (nothing when `from` has none).
  void Rename(const CString& from, const CString& to);
  void Forget(const CString& admin);
  // The connections linked with an administrator, in the order they were linked.
  std::vector<CString> ConnectionsOf(const CString& admin) const;

  // Empties every list of `accounts` (a connection that had one keeps it, empty, so the store's old entries are
  // overwritten), then, administrator by administrator in the given order, appends "name;" to the first entry of
  // each linked connection's list that stays within 200 characters with it, or as a new entry.
  void Write(const std::vector<CString>& adminNames, CRulesServiceParams::AccountMap& accounts) const;

  // Whether an entry names the administrator.
  static bool EntryNames(const CString& entry, const CString& admin);

 private:
  std::map<CString, std::vector<CString>> m_links;
};
