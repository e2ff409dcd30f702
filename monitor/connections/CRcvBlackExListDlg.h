// The entry dialog of one blacklist exclusion: an e-mail address and whether it is exempted as sender,
// recipient or both. An address that another exclusion already has is refused.
#pragma once

#include <vector>

#include "family/sysconfig/BlackListExclusion.h"
#include "platform/ui/CDialog.h"

class CRcvBlackExListDlg : public CDialog {
 public:
  enum { IDD = 1061 };
  enum Control { kAddress = 1017, kSender = 1169, kRecipient = 1170, kBoth = 1171 };
  // `exclusion` is edited in place on OK; `current` are the exclusions listed (the edited one included).
  CRcvBlackExListDlg(BlackListExclusion& exclusion, const std::vector<BlackListExclusion>& current, UINT helpId,
                     CWnd* parent = nullptr);

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnType();
  BOOL OnHelpInfo(HELPINFO* info);
  DECLARE_MESSAGE_MAP()

 private:
  BlackListExclusion& m_exclusion;
  const std::vector<BlackListExclusion>& m_current;
  std::wstring m_original;  // the address the entry had when the dialog opened
  UINT m_helpId;
  int m_type = BlackListExclusion::BOTH;
};
