// The protected domains page's "Anti-Spoof properties": deny spoofed From addresses of the protected
// domains, and deny bang, quoted, source routing and the percent hack in recipients. It only keeps the
// five boxes; the page writes them into the configuration when it applies.
#pragma once

#include "platform/ui/CDialog.h"

class CReceiveServiceParams;
class ReceiveServiceConfig;

class CDlgSmtpAdvanced : public CDialog {
 public:
  enum { IDD = 177 };
  enum Control { kSpoofedFrom = 1333, kBang = 1334, kQuoted = 1335, kPercent = 1336, kSource = 1337, kOk = 1123,
                 kCancel = 1124 };
  explicit CDlgSmtpAdvanced(CWnd* parent = nullptr);

  void SetData(CReceiveServiceParams* params);
  // Writes the five switches (each on when its box is checked).
  void WriteSwitches(ReceiveServiceConfig& config) const;

  CReceiveServiceParams* m_params = nullptr;
  int m_bDenySpoofedFrom = FALSE;
  int m_bDenyBangRouting = FALSE;
  int m_bDenyQuotedRouting = FALSE;
  int m_bDenySourceRouting = FALSE;
  int m_bDenyPercentHack = FALSE;
  bool m_bModified = false;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnBoxClicked();
  void OnOkButton();
  void OnCancelButton();
  BOOL OnHelpInfo(HELPINFO* info);
  BOOL OnToolTipText(UINT, NMHDR* header, LRESULT*);
  DECLARE_MESSAGE_MAP()
};
