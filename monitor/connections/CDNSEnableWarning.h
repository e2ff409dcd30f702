// The one-time warning shown when the client name DNS lookup is switched on, with "Do not show me this
// dialog again.".
#pragma once

#include "platform/ui/CDialog.h"

class CDNSEnableWarning : public CDialog {
 public:
  enum { IDD = 221 };
  enum Control { kDontShow = 1083 };
  explicit CDNSEnableWarning(CWnd* parent = nullptr);
  int m_bDontShow = FALSE;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
};
