// The blacklist page's working copy: the blacklisted domains, e-mail addresses and IPv4 prefixes keyed by
// their lower-cased text, and the blacklist exclusions, with the page's duplicate rules and the import
// from a text file. Nothing here touches the configuration: the page writes Domains() and Exclusions()
// back on apply.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "family/sysconfig/BlackListExclusion.h"
#include "family/sysconfig/BlackListedDomain.h"
#include "monitor/connections/ImportDuplicateAnswer.h"
#include "platform/afx/CString.h"

class BlacklistEntries {
 public:
  using Map = std::map<std::wstring, BlackListedDomain>;

  // Copies of the configuration's lists; each domain is lower-cased in the copy only. A later entry with
  // the same lower-cased domain replaces an earlier one.
  void Load(const std::vector<BlackListedDomain>& domains, const std::vector<BlackListExclusion>& exclusions);

  // Adds the lower-cased address with its comment; false (nothing changed) when it is listed already.
  bool Add(const CString& address, const CString& comment);
  // The entry under `oldKey` becomes the lower-cased address with the comment; false (nothing changed)
  // when another entry holds that address.
  bool Edit(const CString& oldKey, const CString& address, const CString& comment);
  bool Remove(const CString& key);
  bool Contains(const CString& address) const;

  // Imports "Type;Address;Comment" lines (types 0, 1 and 3 blacklist the address, any other type excludes
  // it as sender and recipient). At the first invalid line the import stops and false is returned with
  // `badLine` set; what the lines before it added or replaced stays. No lines at all is invalid.
  bool Import(const std::vector<CString>& lines, ImportDuplicateAnswer& answer, CString* badLine = nullptr);

  // Whether one import line is well formed, and its trimmed fields.
  static bool ParseLine(const CString& line, CString& type, CString& address, CString& comment);
  // Type 3 addresses: an IPv4 address or its one to three leading groups.
  static bool IsIPv4Prefix(const CString& address);

  std::vector<BlackListedDomain> Domains() const;  // in key order
  const Map& DomainMap() const { return m_domains; }
  std::vector<BlackListExclusion>& Exclusions() { return m_exclusions; }
  const std::vector<BlackListExclusion>& Exclusions() const { return m_exclusions; }

 private:
  static std::wstring Key(const CString& address);

  Map m_domains;
  std::vector<BlackListExclusion> m_exclusions;
};
