// The remote users working copy and its import.
#include "monitor/connections/AuthenticatedUserMap.h"

#include "Common/Gui/ListFile.h"

// The map is cleared first and each user is stored in turn, so when two users share a name the
// later one wins.
void AuthenticatedUserMap::Load(const std::vector<AuthenticatedUser>& users) {
  m_users.clear();
  for (const AuthenticatedUser& user : users) {
    Store(user);
  }
}

// Map order, so the users come out sorted by name.
std::vector<AuthenticatedUser> AuthenticatedUserMap::Users() const {
  std::vector<AuthenticatedUser> out;
  out.reserve(m_users.size());
  for (const auto& [name, user] : m_users) {
    out.push_back(user);
  }
  return out;
}

const AuthenticatedUser* AuthenticatedUserMap::Find(const CString& name) const {
  auto it = m_users.find(name.GetStdString());
  return it == m_users.end() ? nullptr : &it->second;
}

// Only the keyword is left-trimmed; the name and password keep their spaces. For example,
// "KYRAUTH;bob;secret1" gives the name "bob" and the password "secret1".
bool AuthenticatedUserMap::ParseLine(const CString& line, CString& name, CString& password) {
  int semicolons[2] = {0, 0};
  if (!FindSemicolons(line, semicolons, 2)) {
    return false;
  }
  CString keyword = line.Left(semicolons[0]);
  keyword.TrimLeft();
  name = line.Mid(semicolons[0] + 1, semicolons[1] - semicolons[0] - 1);
  password = line.Mid(semicolons[1] + 1);
  return keyword.CompareNoCase(L"KYRAUTH") == 0 && !name.IsEmpty() && password.GetLength() >= 6;
}

bool AuthenticatedUserMap::Import(const std::vector<CString>& lines, ImportDuplicateAnswer& answer,
                                  CString* badLine) {
  // Accepted users are gathered here and merged into m_users only after every line has passed, so
  // a bad line leaves the list untouched.
  Map taken;
  bool any = false;
  for (CString line : lines) {
    line.Trim();
    if (line.IsEmpty()) {
      continue;
    }
    any = true;
    CString name, password;
    if (!ParseLine(line, name, password)) {
      if (badLine != nullptr) {
        *badLine = line;
      }
      return false;
    }
    // A name counts as a duplicate when it is already listed or was met earlier in the file. A
    // "no" skips the line and keeps the earlier value.
    if (Contains(name) || taken.count(name.GetStdString()) != 0) {
      CString question;
      question.Format(L"The Remote User %s already exist. Do you want to replace it?", name.GetString());
      if (!answer.Replace(question)) {
        continue;
      }
    }
    taken[name.GetStdString()] = AuthenticatedUser(name.GetStdString(), password.GetStdString());
  }
  // Lines that are all blank fail, and badLine is left as it was.
  if (!any) {
    return false;
  }
  for (auto& [name, user] : taken) {
    m_users[name] = user;
  }
  return true;
}
