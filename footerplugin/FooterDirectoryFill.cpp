// Filling the footer text's "@@@tag@@@" tags from the sender's directory entry.
#include <string>
#include <vector>

#include "family/kyrldap/CLDAPProfile.h"
#include "family/kyrldap/CLDAPProfileManager.h"
#include "family/kyrldap/CLDAPProviderFactory.h"
#include "family/kyrldap/CLDAPResult.h"
#include "family/kyrldap/LDAPFilter.h"
#include "family/qelplatform/Tracer.h"
#include "footerplugin/CFooter.h"
#include "footerplugin/CFooterProfileSource.h"
#include "platform/win/Utf8.h"

namespace {

// Two are enough to tell one entry from several.
constexpr int kEntriesWanted = 2;

std::string Utf8(const CString& text) { return amwin::ToUtf8(text.GetStdString()); }

// The row's query with every "%e" replaced by the sender, escaped so that it can only ever match itself.
CString MakeFilter(const CString& query, const wchar_t* sender) {
  // A null sender is escaped as the empty string; escaping works on UTF-8, and the result is
  // turned back into wide text for the replacement.
  const std::string escaped = kyrldap::EscapeFilterValue(amwin::ToUtf8(sender != nullptr ? sender : L""));
  CString filter = query;
  // Every "%e" takes the escaped sender, so "(|(mail=%e)(proxy=%e))" gets it in both places.
  filter.Replace(L"%e", CString(amwin::FromUtf8(escaped).c_str()));
  return filter;
}

}  // namespace

void CFooter::ForgetDirectoryProfiles() {
  if (m_pProfileSource != nullptr) m_pProfileSource->Forget();
}

int CFooter::FillFooterTextWithLDAPData(const wchar_t* sender) {
  std::vector<DirectoryValue> values;
  // On failure the text is left exactly as it was.
  if (GetDirectoryValues(sender, values) == 0) return 0;
  // Rows are applied in table order, each tag replaced everywhere in the current text; a tag with
  // no row stays as written.
  for (const DirectoryValue& row : values) m_strFooterText.Replace(L"@@@" + row.tag + L"@@@", row.value);
  return 1;
}

int CFooter::GetDirectoryValues(const wchar_t* sender, std::vector<DirectoryValue>& values) {
  values.clear();
  // Made on first use and kept for later calls.
  if (m_pProviderFactory == nullptr) {
    m_pProviderFactory = std::make_unique<CLDAPProviderFactory>(CLDAPProviderFactory::TYPE_STATUS_PROBES, 1);
  }
  // Without a provider nothing is looked up, not even the query tables.
  if (m_pProviderFactory->GetProvider() == nullptr) return 0;
  // Its result is not checked: a malformed stored table keeps the previous list, which the size
  // checks below then judge.
  LoadQueryLists();
  // Servers must come in pairs and attributes in triples: five server cells or seven attribute
  // cells give 0.
  if (m_serverList.size() % 2 != 0 || m_attributeList.size() % 3 != 0) return 0;

  // One entry per attribute row, so found[row] is in range below.
  const std::vector<CString> found = LookUpSender(sender);
  for (size_t row = 0; row * 3 < m_attributeList.size(); ++row) {
    DirectoryValue value;
    value.tag = m_attributeList[row * 3 + 1];
    // An empty directory value counts as none, and the row's default is used.
    value.fromDirectory = !found[row].IsEmpty();
    value.value = value.fromDirectory ? found[row] : m_attributeList[row * 3 + 2];
    values.push_back(value);
  }
  return 1;
}

std::vector<CString> CFooter::LookUpSender(const wchar_t* sender) {
  const size_t rows = m_attributeList.size() / 3;
  std::vector<CString> found(rows);
  // With no attribute rows or no servers, no profiles are fetched and every row gets its default.
  if (rows == 0 || m_serverList.empty()) return found;
  if (m_pProfileSource == nullptr) m_pProfileSource = std::make_unique<CFooterProfileSource>();
  CLDAPProfileManager* profiles = m_pProfileSource->GetProfileManager();
  if (profiles == nullptr) return found;

  CString attributes;
  // Attribute names joined by ";", e.g. rows (title, T, ...) and (phone, P, ...) give
  // "title;phone;".
  for (size_t row = 0; row < rows; ++row) attributes += m_attributeList[row * 3] + L";";
  ILDAPProvider* provider = m_pProviderFactory->GetProvider();
  for (size_t pair = 0; pair + 1 < m_serverList.size(); pair += 2) {
    const CString& server = m_serverList[pair];
    const CString& query = m_serverList[pair + 1];
    // Queries without "%e" are skipped, so every filter used depends on the sender.
    if (query.Find(L"%e") < 0) continue;
    const CString filter = MakeFilter(query, sender);
    CLDAPProfile profile;
    profile.SetName(server);
    // The profile is named after the row's server and filled from the fetched configuration.
    profiles->LoadConnectionConfig(profile);
    if (!provider->Connect(profile)) {
      Tracer::TraceError("Fail to connect to directory server %s", Utf8(server).c_str());
      continue;
    }
    CamTypedPtrArray<CLDAPResult> results;
    // At most two entries are asked for; two means the sender is ambiguous.
    if (!provider->Search(profile, attributes, filter, results, kEntriesWanted)) {
      Tracer::TraceError("Fail to search directory users with filter \"%s\"", Utf8(filter).c_str());
      continue;
    }
    // Only a single person entry counts; anything else moves on to the next server.
    if (results.GetSize() != 1 || results.GetAt(0)->GetObjectType(&profile) != CLDAPResult::OBJECT_PERSON) continue;
    for (size_t row = 0; row < rows; ++row) {
      // Attributes the entry lacks stay empty and fall back to their defaults.
      if (const wchar_t* value = results.GetAt(0)->GetAttributeValue(m_attributeList[row * 3])) found[row] = value;
    }
    // The first matching server ends the search, even if some attributes were empty.
    break;
  }
  return found;
}
