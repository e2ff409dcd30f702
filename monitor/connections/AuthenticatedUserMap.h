// The remote user authentication page's working copy: users keyed by their exact (case-sensitive) name,
// and the import of "KYRAUTH;username;password" lines. The page writes Users() back on apply.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "family/sysconfig/AuthenticatedUser.h"
#include "monitor/connections/ImportDuplicateAnswer.h"
#include "platform/afx/CString.h"

class AuthenticatedUserMap {
 public:
  using Map = std::map<std::wstring, AuthenticatedUser>;

  void Load(const std::vector<AuthenticatedUser>& users);
  std::vector<AuthenticatedUser> Users() const;  // in name order

  bool Contains(const CString& name) const { return m_users.count(name.GetStdString()) != 0; }
  const AuthenticatedUser* Find(const CString& name) const;
  // Stores the user under its name, replacing a user of that name.
  void Store(const AuthenticatedUser& user) { m_users[user.getUserName()] = user; }
  bool Remove(const CString& name) { return m_users.erase(name.GetStdString()) != 0; }
  const Map& All() const { return m_users; }

  // One import line, trimmed: exactly two ";", the keyword KYRAUTH in any case, a user name and a password
  // of at least 6 characters (both as written).
  static bool ParseLine(const CString& line, CString& name, CString& password);

  // All or nothing: every non-empty line must be well formed (false with `badLine` at the first that is
  // not, and nothing kept). A name already listed, or met earlier in the file, is replaced or kept as the
  // duplicate answer says. A file without any line fails.
  bool Import(const std::vector<CString>& lines, ImportDuplicateAnswer& answer, CString* badLine = nullptr);

 private:
  Map m_users;
};
