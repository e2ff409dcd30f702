// The TLS domain list with each domain's policy ("Required" or "If available").
#pragma once

#include "monitor/core/TLSDomainsList.h"

class TLSDomainsWithPolicyList : public TLSDomainsList {
 protected:
  void FillRow(int row, const TLSDomain& entry) override;
  void InsertColumns() override;
  INT_PTR EditEntry(TLSDomain& entry) override;
};
