// The "Text Log Configuration" dialog of the administration page: switches the text and system logs of the
// receive, rules and send services on and off and sets the level of their system logs, editing the log
// objects of the three parameter objects (any may be null: its rows stay empty and unchanged). On OK each
// value that differs from what was loaded is written to its log object, and that parameter object's
// log-settings flag is set, so the console writes the log settings back.
#pragma once

#include "platform/ui/CDialog.h"

class CServiceParameters;

class CLoggingDlg : public CDialog {
 public:
  enum { IDD = 206 };
  // The three level lists.
  enum Service { kReceive = 0, kRules = 1, kSend = 2 };
  // Each row's log name, its switch, and the level list of each system log.
  enum Control { kReceiveName = 1071, kRulesName = 1072, kReceiveSystemName = 1073, kRulesSystemName = 1078,
                 kSendName = 1074, kReceiveText = 1047, kRulesText = 1048, kReceiveSystem = 1049, kRulesSystem = 1050,
                 kSendSystem = 1051, kReceiveLevel = 1077, kRulesLevel = 1076, kSendLevel = 1075 };

  explicit CLoggingDlg(CWnd* parent = nullptr);

  void SetServiceParams(CServiceParameters* pReceive, CServiceParameters* pRules, CServiceParameters* pSend);

  // The level a stored mask shows: up to 10 level 0, then the first level whose value is not below it,
  // above the last level 3 (a mask between two levels shows the higher).
  static int LevelOfMask(Service service, int mask);
  // The mask of a level; a list without a selection (-1) gives 10.
  static int MaskOfLevel(Service service, int level);

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;

 private:
  // The five rows: receive log 1, rules log 1, receive log 3, rules log 3, send log 1.
  static constexpr int kRows = 5;
  CServiceParameters* RowParams(int row) const;

  CServiceParameters* m_pParams[3] = {nullptr, nullptr, nullptr};
  CString m_strName[kRows];
  int m_nEnable[kRows] = {};
  int m_nEnableLoaded[kRows] = {};
  int m_nMask[3] = {};
  int m_nMaskLoaded[3] = {};
  int m_nLevel[3] = {-1, -1, -1};
};
