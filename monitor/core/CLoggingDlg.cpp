// The text log dialog: rows of log objects, level lists and the write-back on OK.
#include "monitor/core/CLoggingDlg.h"

#include "Common/Gui/GuiResources.h"
#include "family/ordalogging/CLogInfo.h"
#include "monitor/CServiceParameters.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/DataExchange.h"

using enum CLoggingDlg::Control;

namespace {

// This is one check-box row. levelList equals the row's Service value for a system log.
struct Row {
  CLoggingDlg::Service service;
  UINT logObject;
  int nameId;
  int checkId;
  int levelList;  // index into the level lists, -1 for a text log
};

// Log 1 and log 3 of the dialog are the services' log objects 0 and 2.
const Row kRowTable[] = {
    {CLoggingDlg::kReceive, 0, kReceiveName, kReceiveText, -1},
    {CLoggingDlg::kRules, 0, kRulesName, kRulesText, -1},
    {CLoggingDlg::kReceive, 2, kReceiveSystemName, kReceiveSystem, CLoggingDlg::kReceive},
    {CLoggingDlg::kRules, 2, kRulesSystemName, kRulesSystem, CLoggingDlg::kRules},
    {CLoggingDlg::kSend, 0, kSendName, kSendSystem, CLoggingDlg::kSend},
};

// The lists are in Service order, so a Service value indexes both this array and kLevels.
const int kLevelListId[] = {kReceiveLevel, kRulesLevel, kSendLevel};

// This holds the mask each level stores, one row per Service and one column per level. Level 0 is
// 10 for every service, the same value MaskOfLevel gives for no selection.
const int kLevels[3][4] = {
    {10, 0x1400001A, 0x3C00003A, 0x3C00007A},
    {10, 0x0128B00A, 0x0379F00A, 0x03F9F00A},
    {10, 0x0400008A, 0x0C00018A, 0x0C00038A},
};

CLogInfo* LogOf(CServiceParameters* params, UINT number) {
  return params == nullptr ? nullptr : params->GetLogInfo(number);
}

}  // namespace

CLoggingDlg::CLoggingDlg(CWnd* parent) : CDialog(static_cast<UINT>(IDD), parent) {
  SetTemplateModule(amGuiResources());
}

CServiceParameters* CLoggingDlg::RowParams(int row) const { return m_pParams[kRowTable[row].service]; }

void CLoggingDlg::SetServiceParams(CServiceParameters* pReceive, CServiceParameters* pRules,
                                   CServiceParameters* pSend) {
  m_pParams[kReceive] = pReceive;
  m_pParams[kRules] = pRules;
  m_pParams[kSend] = pSend;
  // The loaded copies get the same values as the edited ones, so a value the user leaves alone is
  // not written on OK. A row whose parameter object or log object is null keeps an empty name and
  // 0.
  for (int row = 0; row < kRows; ++row) {
    const CLogInfo* info = LogOf(RowParams(row), kRowTable[row].logObject);
    if (info == nullptr) continue;
    m_strName[row] = info->GetName();
    m_nEnable[row] = m_nEnableLoaded[row] = info->GetEnable();
    // Only system-log rows carry a mask, and each level list belongs to exactly one such row.
    if (kRowTable[row].levelList >= 0) m_nMask[kRowTable[row].levelList] = m_nMaskLoaded[kRowTable[row].levelList] = info->GetMask();
  }
}

int CLoggingDlg::LevelOfMask(Service service, int mask) {
  // For example, for kReceive a mask of 5 gives 0, 0x3C00003A gives 2, and anything above
  // 0x3C00007A gives 3. The comparisons are on signed int.
  if (mask <= kLevels[service][0]) return 0;
  for (int level = 1; level < 3; ++level) {
    if (mask <= kLevels[service][level]) return level;
  }
  return 3;
}

int CLoggingDlg::MaskOfLevel(Service service, int level) {
  return level < 0 || level > 3 ? 10 : kLevels[service][level];
}

BOOL CLoggingDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  for (int list = 0; list < 3; ++list) {
    // The lists are filled only when empty, so a repeated initialisation adds no duplicates.
    if (SendDlgItemMessage(kLevelListId[list], CB_GETCOUNT) == 0) {
      for (const wchar_t* level : {L"Level 0", L"Level 1", L"Level 2", L"Level 3"}) {
        SendDlgItemMessage(kLevelListId[list], CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(level));
      }
    }
    // m_nMask comes from SetServiceParams, so that call must come before DoModal. A null parameter
    // object leaves its list without a selection.
    m_nLevel[list] = m_pParams[list] == nullptr ? -1 : LevelOfMask(static_cast<Service>(list), m_nMask[list]);
  }
  UpdateData(FALSE);
  return TRUE;
}

void CLoggingDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  for (int row = 0; row < kRows; ++row) {
    DDX_Text(dx, kRowTable[row].nameId, m_strName[row]);
    DDX_Check(dx, kRowTable[row].checkId, m_nEnable[row]);
  }
  for (int list = 0; list < 3; ++list) DDX_CBIndex(dx, kLevelListId[list], m_nLevel[list]);
}

void CLoggingDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  // A loaded mask that matches no table value is replaced by its level's value. So it is written
  // back even if the list was not touched: a receive mask of 0x1000 shows level 1 and becomes
  // 0x1400001A.
  for (int list = 0; list < 3; ++list) m_nMask[list] = MaskOfLevel(static_cast<Service>(list), m_nLevel[list]);
  // Rules, receive, send, in this order.
  for (Service service : {kRules, kReceive, kSend}) {
    CServiceParameters* params = m_pParams[service];
    if (params == nullptr) continue;
    bool changed = false;
    for (int row = 0; row < kRows; ++row) {
      // Only the rows of this service are compared. Each row's switch and, for system logs, its
      // list's mask are written only when they differ from what was loaded.
      if (kRowTable[row].service != service) continue;
      CLogInfo* info = LogOf(params, kRowTable[row].logObject);
      if (info == nullptr) continue;
      if (m_nEnable[row] != m_nEnableLoaded[row]) {
        info->SetEnable(m_nEnable[row]);
        changed = true;
      }
      const int list = kRowTable[row].levelList;
      if (list >= 0 && m_nMask[list] != m_nMaskLoaded[list]) {
        info->SetMask(m_nMask[list]);
        changed = true;
      }
    }
    // The log-settings flag, so that the console writes the log objects back.
    if (changed) params->SetLogChanged(1);
  }
  CDialog::OnOK();
}
