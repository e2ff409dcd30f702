// "Edit Server Address" of the reputation service: the address (Reset puts the default back); a change
// away from both the address at opening and the default must be confirmed.
#pragma once

#include "platform/ui/CDialog.h"

class CMRVEditServerAddress : public CDialog {
 public:
  enum { IDD = 5 };
  enum Control { kAddress = 1204, kReset = 1206 };
  explicit CMRVEditServerAddress(CWnd* parent = nullptr);

  CString m_strAddress;
  CString m_strDefaultAddress;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  void OnReset();
  DECLARE_MESSAGE_MAP()

 private:
  void SelectAddress();
  CString m_strOpeningAddress;
};
