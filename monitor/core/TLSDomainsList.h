// The list of domains mail is exchanged with over TLS (domain, description), as the mail relays page and
// the MX lookup properties embed it. The list owns the working copy of the entries and a changed flag the
// hosting page reads when it applies; the page owns the buttons and calls AddDomain, EditSelectedDomain
// and RemoveSelectedDomains. Domains are unique in the list (compared exactly, stored lower-cased).
// TLSDomainsWithPolicyList adds each domain's TLS policy.
#pragma once

#include <vector>

#include "family/sysconfig/TLSDomain.h"
#include "platform/ui/CListCtrl.h"

class DataManager;

class TLSDomainsList : public CListCtrl {
 public:
  TLSDomainsList() = default;

  // Copies the entries; `dataManager` (may be null) serves the certificate test of Add.
  void SetDomains(const std::vector<TLSDomain>& domains, const DataManager* dataManager);
  void AddDomain();
  void EditSelectedDomain();
  void RemoveSelectedDomains();

  const std::vector<TLSDomain>& GetDomains() const { return m_domains; }
  bool IsChanged() const { return m_bChanged; }

 protected:
  void PreSubclassWindow() override;
  virtual void FillRow(int row, const TLSDomain& entry);
  virtual void InsertColumns();
  virtual INT_PTR EditEntry(TLSDomain& entry);

 private:
  void Refill();
  void InsertRow(const TLSDomain& entry);
  // The shared edit loop: true when `entry` took a domain no other entry has.
  bool RunEditLoop(TLSDomain& entry);

  std::vector<TLSDomain> m_domains;
  bool m_bChanged = false;
  const DataManager* m_dataManager = nullptr;
};
