// Administrators' directory connections, read from and written into the rules service's account entries.
#include "monitor/accounts/AdminDirectoryLinks.h"

#include <algorithm>

bool AdminDirectoryLinks::EntryNames(const CString& entry, const CString& admin) {
  int position = 0;
  // Tokenize sets position to -1 after the last piece, which ends the loop before that final empty
  // result is compared.
  for (CString name = entry.Tokenize(L";", position); position >= 0; name = entry.Tokenize(L";", position)) {
    if (name == admin) return true;
  }
  return false;
}

void AdminDirectoryLinks::Load(const std::vector<CString>& adminNames,
                               const CRulesServiceParams::AccountMap& accounts) {
  // Load replaces all links; an administrator found in no entry ends up with no links.
  m_links.clear();
  for (const CString& admin : adminNames) {
    for (const auto& [connection, entries] : accounts) {
      if (entries == nullptr) continue;
      for (POSITION pos = entries->GetHeadPosition(); pos != nullptr;) {
        // One matching entry is enough for each connection; break skips the rest of that
        // connection's entries.
        if (EntryNames(entries->GetNext(pos), admin)) {
          Link(admin, connection);
          break;
        }
      }
    }
  }
}

void AdminDirectoryLinks::Link(const CString& admin, const CString& connection) {
  // operator[] creates an empty list for a new administrator; a connection already linked is not
  // added twice, which keeps the order of first linking.
  std::vector<CString>& connections = m_links[admin];
  if (std::find(connections.begin(), connections.end(), connection) == connections.end()) {
    connections.push_back(connection);
  }
}

void AdminDirectoryLinks::Rename(const CString& from, const CString& to) {
  auto found = m_links.find(from);
  if (found == m_links.end() || from == to) return;
  // The connections are moved out and the old key erased before relinking, so renaming onto an
  // administrator who already has links merges the two sets without duplicates.
  std::vector<CString> connections = std::move(found->second);
  m_links.erase(found);
  for (const CString& connection : connections) Link(to, connection);
}

void AdminDirectoryLinks::Forget(const CString& admin) { m_links.erase(admin); }

std::vector<CString> AdminDirectoryLinks::ConnectionsOf(const CString& admin) const {
  auto found = m_links.find(admin);
  return found == m_links.end() ? std::vector<CString>() : found->second;
}

void AdminDirectoryLinks::Write(const std::vector<CString>& adminNames,
                                CRulesServiceParams::AccountMap& accounts) const {
  // Every list is emptied first, so an administrator missing from adminNames, or one with no
  // links, no longer appears in any entry.
  for (auto& [connection, entries] : accounts) {
    if (entries != nullptr) entries->RemoveAll();
  }
  for (const CString& admin : adminNames) {
    const CString name = admin + L";";
    for (const CString& connection : ConnectionsOf(admin)) {
      std::unique_ptr<CStringList>& entries = accounts[connection];
      // A linked connection that has no list gets one created here.
      if (entries == nullptr) entries = std::make_unique<CStringList>();
      POSITION pos = entries->GetHeadPosition();
      while (pos != nullptr && entries->GetAt(pos).GetLength() + name.GetLength() > kMaxEntry) entries->GetNext(pos);
      if (pos != nullptr) {
        entries->GetAt(pos) += name;
      } else {
        entries->AddTail(name);
      }
    }
  }
}
