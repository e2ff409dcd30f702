// The blacklist working copy and its import.
#include "monitor/connections/BlacklistEntries.h"

#include <algorithm>

#include "Common/Gui/GuiResources.h"
#include "Common/Gui/ListFile.h"

std::wstring BlacklistEntries::Key(const CString& address) {
  CString key(address);
  key.MakeLower();
  return key.GetStdString();
}

void BlacklistEntries::Load(const std::vector<BlackListedDomain>& domains,
                            const std::vector<BlackListExclusion>& exclusions) {
  m_domains.clear();
  for (const BlackListedDomain& entry : domains) {
    std::wstring key = Key(entry.getDomain().c_str());
    m_domains[key] = BlackListedDomain(key, entry.getComment());
  }
  m_exclusions = exclusions;
}

bool BlacklistEntries::Contains(const CString& address) const { return m_domains.count(Key(address)) != 0; }

bool BlacklistEntries::Add(const CString& address, const CString& comment) {
  std::wstring key = Key(address);
  if (m_domains.count(key) != 0) {
    return false;
  }
  m_domains.emplace(key, BlackListedDomain(key, comment.GetStdString()));
  return true;
}

bool BlacklistEntries::Edit(const CString& oldKey, const CString& address, const CString& comment) {
  std::wstring key = Key(address);
  std::wstring old = Key(oldKey);
  if (key != old && m_domains.count(key) != 0) {
    return false;
  }
  m_domains.erase(old);
  m_domains[key] = BlackListedDomain(key, comment.GetStdString());
  return true;
}

bool BlacklistEntries::Remove(const CString& key) { return m_domains.erase(Key(key)) != 0; }

std::vector<BlackListedDomain> BlacklistEntries::Domains() const {
  std::vector<BlackListedDomain> out;
  out.reserve(m_domains.size());
  for (const auto& [key, entry] : m_domains) {
    out.push_back(entry);
  }
  return out;
}

bool BlacklistEntries::IsIPv4Prefix(const CString& address) {
  const std::wstring& text = address.GetStdString();
  if (text.empty() || text.size() > 15 || text.back() == L'.') {
    return false;
  }
  int groups = 0;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t dot = text.find(L'.', pos);
    std::wstring group = text.substr(pos, dot == std::wstring::npos ? std::wstring::npos : dot - pos);
    if (group.empty() || group.size() > 3 || !std::all_of(group.begin(), group.end(), iswdigit) || ++groups > 4) {
      return false;
    }
    int value = std::stoi(group);
    if (value > 255 || (groups == 1 && value == 0)) {
      return false;
    }
    if (dot == std::wstring::npos) {
      break;
    }
    pos = dot + 1;
  }
  return true;
}

bool BlacklistEntries::ParseLine(const CString& line, CString& type, CString& address, CString& comment) {
  int semicolons[2] = {0, 0};
  if (!FindSemicolons(line, semicolons, 2)) {
    return false;
  }
  type = line.Left(semicolons[0]);
  address = line.Mid(semicolons[0] + 1, semicolons[1] - semicolons[0] - 1);
  comment = line.Mid(semicolons[1] + 1);
  type.Trim();
  address.Trim();
  comment.Trim();
  if (type != L"0" && type != L"1" && type != L"2" && type != L"3") {
    return false;
  }
  if (address.IsEmpty() || address.FindOneOf(L"<>") >= 0 || address[0] == L'@' ||
      address[address.GetLength() - 1] == L'@') {
    return false;
  }
  return type != L"3" || IsIPv4Prefix(address);
}

bool BlacklistEntries::Import(const std::vector<CString>& lines, ImportDuplicateAnswer& answer, CString* badLine) {
  Map domains = m_domains;
  std::vector<BlackListExclusion> exclusions = m_exclusions;
  bool any = false;
  for (const CString& line : lines) {
    if (line.IsEmpty()) {
      continue;
    }
    any = true;
    CString type, address, comment;
    if (!ParseLine(line, type, address, comment)) {
      if (badLine != nullptr) {
        *badLine = line;
      }
      return false;
    }
    if (type == L"2") {
      auto same = [&](const BlackListExclusion& e) { return e.getAddress() == address.GetStdString(); };
      if (std::none_of(exclusions.begin(), exclusions.end(), same)) {
        exclusions.emplace_back(address.GetStdString(), BlackListExclusion::BOTH);
      }
      continue;
    }
    std::wstring key = Key(address);
    if (domains.count(key) != 0) {
      CString question;
      question.Format(LoadResString(61502), key.c_str());
      if (!answer.Replace(question)) {
        continue;
      }
    }
    domains[key] = BlackListedDomain(key, comment.GetStdString());
  }
  if (!any) {
    if (badLine != nullptr) {
      badLine->Empty();
    }
    return false;
  }
  m_domains = std::move(domains);
  m_exclusions = std::move(exclusions);
  return true;
}
