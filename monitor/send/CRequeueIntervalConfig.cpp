// The send service's requeuing scheme page.
#include "monitor/send/CRequeueIntervalConfig.h"

#include "Common/Gui/GuiResources.h"
#include <algorithm>

#include "monitor/CSendServiceParams.h"
#include "monitor/core/PageProtocol.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/DataExchange.h"
#include "monitor/core/SettingsPageRegistry.h"

using enum CRequeueIntervalConfig::Control;

namespace {

struct StageControls {
  int interval;
  int count;
  int check;
  int notifyAfter;
  int retries;
};
const StageControls kControls[CRequeueIntervalConfig::kStages] = {
    {kInterval1, kCount1, kNotify1, kNotifyAfter1, kRetries1},
    {kInterval2, kCount2, kNotify2, kNotifyAfter2, kRetries2},
    {kInterval3, kCount3, kNotify3, kNotifyAfter3, kRetries3},
    {kInterval4, kCount4, kNotify4, kNotifyAfter4, kRetries4}};

int StageOf(UINT id, int StageControls::*field) {
  for (int i = 0; i < CRequeueIntervalConfig::kStages; ++i) {
    if (kControls[i].*field == static_cast<int>(id)) return i;
  }
  return -1;
}

// A duration in minutes as the summary's strings show it: "%d days, %02d hours, %02d minutes" with a day
// count that may pass 32 bits.
CString Duration(UINT stringId, uint64_t minutes) {
  CString format = LoadResString(stringId);
  format.Replace(L"%d days", L"%llu days");
  CString text;
  text.Format(format, static_cast<unsigned long long>(minutes / 1440), static_cast<int>(minutes % 1440 / 60),
              static_cast<int>(minutes % 60));
  return text;
}

bool IsEmptyText(const CWnd& page, int id) {
  CString text;
  page.GetDlgItemText(id, text);
  return text.IsEmpty();
}

}  // namespace

IMPLEMENT_DYNCREATE(CRequeueIntervalConfig, CSettingsPage)

static SettingsPageRegistration<CRequeueIntervalConfig> registration("CRequeueIntervalConfig", &CRequeueIntervalConfig::SetData);

BEGIN_MESSAGE_MAP(CRequeueIntervalConfig, CSettingsPage)
  // The ranges span the stages' ids from the lowest to the highest.
  ON_CONTROL_RANGE(EN_CHANGE, kCount2, kInterval1, OnStageEditChange)
  ON_CONTROL_RANGE(EN_KILLFOCUS, kCount2, kInterval1, OnFieldLeft)
  ON_CONTROL_RANGE(BN_CLICKED, kNotify2, kNotify1, OnNotifySwitch)
  ON_CONTROL_RANGE(EN_CHANGE, kNotifyAfter1, kNotifyAfter4, OnNotifyAfterChange)
  ON_BN_CLICKED(kDeleteDead, OnDeleteSwitch)
END_MESSAGE_MAP()

CRequeueIntervalConfig::CRequeueIntervalConfig(CWnd* parent) : CSettingsPage(IDD, parent) {}

void CRequeueIntervalConfig::SetData(CSendServiceParams* params) {
  m_params = params;
  if (params == nullptr) {
    return;
  }
  const SendServiceConfig& config = params->getConfig();
  for (int i = 0; i < kStages; ++i) {
    const SendRetryParameters& retry = config.getSendRetryParameters(i);
    m_stages[i].count = retry.getRetries();
    m_stages[i].interval = retry.getInterval();
    m_stages[i].notify = FALSE;
    if (m_stages[i].count != 0) {
      m_stages[i].notify = retry.isNotifyEnabled() ? TRUE : FALSE;
      m_stages[i].notifyAfter = static_cast<int>(retry.getNotifyAfter());
    }
  }
  m_bDeleteDead = config.isDeletionOfDeadMessagesEnabled() ? TRUE : FALSE;
}

void CRequeueIntervalConfig::DoDataExchange(CDataExchange* dx) {
  // Fields put into their controls report their changes, and a refusal's message box takes the focus from
  // a field: neither may start another exchange over the half-done one.
  struct Exchanging {
    bool& flag;
    explicit Exchanging(bool& f) : flag(f) { flag = true; }
    ~Exchanging() { flag = false; }
  } exchanging(m_exchanging);
  CDialog::DoDataExchange(dx);
  for (int i = 0; i < kStages; ++i) {
    const StageControls& c = kControls[i];
    Stage& s = m_stages[i];
    DDX_Text(dx, c.interval, s.interval);
    DDV_MinMaxUInt(dx, s.interval, 0, 999999);
    DDX_Text(dx, c.count, s.count);
    DDV_MinMaxUInt(dx, s.count, 0, 999999);
    DDX_Check(dx, c.check, s.notify);
    DDX_Text(dx, c.notifyAfter, s.notifyAfter);
    if (dx->m_bSaveAndValidate && GetDlgItem(c.check)->IsWindowEnabled() && s.notify == 1 &&
        (s.notifyAfter < 1 || static_cast<UINT>(s.notifyAfter) > s.count)) {
      CString text;
      text.Format(LoadResString(1644), static_cast<int>(s.count));
      AfxMessageBox(text, MB_ICONEXCLAMATION);
      dx->PrepareEditCtrl(c.notifyAfter);
      dx->Fail();
    }
  }
  DDX_Check(dx, kDeleteDead, m_bDeleteDead);
}

BOOL CRequeueIntervalConfig::OnInitDialog() {
  CDialog::OnInitDialog();
  for (int i = 0; i < kStages; ++i) {
    for (int id : {kControls[i].interval, kControls[i].count, kControls[i].notifyAfter}) {
      GetDlgItem(id)->SendMessage(EM_LIMITTEXT, 6);
    }
    EnableStage(i);
  }
  ShowSummary();
  m_bModified = false;
  return TRUE;
}

void CRequeueIntervalConfig::EnableStage(int stage) {
  const StageControls& c = kControls[stage];
  const bool retries = ReadPageInt(*this, c.count) > 0;
  GetDlgItem(c.check)->EnableWindow(retries);
  const bool notify = retries && IsDlgButtonChecked(c.check) == BST_CHECKED;
  GetDlgItem(c.notifyAfter)->EnableWindow(notify);
  GetDlgItem(c.retries)->EnableWindow(notify);
}

CString CRequeueIntervalConfig::Summary(const std::array<Stage, kStages>& stages, int& lines) {
  uint64_t total = 0;
  for (const Stage& s : stages) total += static_cast<uint64_t>(s.interval) * s.count;
  CString text = Duration(1529, total) + L"\n\n";
  lines = 2;
  uint64_t elapsed = 0;
  for (const Stage& s : stages) {
    if (s.notify == 1) {
      text += Duration(3, elapsed + static_cast<uint64_t>(s.notifyAfter > 0 ? s.notifyAfter : 0) * s.interval);
      ++lines;
    }
    elapsed += static_cast<uint64_t>(s.interval) * s.count;
  }
  return text;
}

// Drawn from the members, so the fields are read into them first; fields that do not pass (a notification
// count beyond its stage's count) are refused there with their message, and the summary keeps its text.
void CRequeueIntervalConfig::ShowSummary() {
  if (m_exchanging || UpdateData(TRUE) == FALSE) return;
  int lines = 0;
  const CString text = Summary(m_stages, lines);
  FitSummary(lines);
  SetDlgItemText(kSummary, text);
}

// The summary keeps the width and top of the area it starts in and is as tall as its lines, so that a
// notification line added below the others is never cut off.
void CRequeueIntervalConfig::FitSummary(int lines) {
  CWnd* summary = GetDlgItem(kSummary);
  if (summary == nullptr) return;
  // Taken before the first fit: data exchange at start-up already redraws the summary.
  if (m_summaryArea.right == m_summaryArea.left) {
    summary->GetWindowRect(&m_summaryArea);
    ScreenToClient(&m_summaryArea);
  }
  CClientDC dc(summary);
  CFont* previous = dc.SelectObject(summary->GetFont());
  TEXTMETRICW tm{};
  dc.GetTextMetrics(&tm);
  dc.SelectObject(previous);
  // Never below the area it starts in: the text ends with a line break, whose empty last line the count of
  // lines leaves out, and the few lines of a scheme without notifications must not be cut.
  const int height = std::max<int>(m_summaryArea.bottom - m_summaryArea.top,
                                   (lines - 1) * (tm.tmHeight + tm.tmExternalLeading) + tm.tmHeight);
  summary->MoveWindow(m_summaryArea.left, m_summaryArea.top, m_summaryArea.right - m_summaryArea.left, height);
}

void CRequeueIntervalConfig::OnStageEditChange(UINT id) {
  const int stage = StageOf(id, &StageControls::count);
  if (stage >= 0) EnableStage(stage);
  if (stage >= 0 || StageOf(id, &StageControls::interval) >= 0) m_bModified = true;
}

void CRequeueIntervalConfig::OnFieldLeft(UINT id) {
  if (StageOf(id, &StageControls::interval) >= 0 || StageOf(id, &StageControls::count) >= 0) ShowSummary();
}

void CRequeueIntervalConfig::OnNotifySwitch(UINT id) {
  const int stage = StageOf(id, &StageControls::check);
  if (stage < 0) {
    return;
  }
  m_stages[stage].notify = IsDlgButtonChecked(static_cast<int>(id)) == BST_CHECKED ? TRUE : FALSE;
  ShowSummary();
  for (int i = 0; i < kStages; ++i) EnableStage(i);
  m_bModified = true;
}

void CRequeueIntervalConfig::OnNotifyAfterChange(UINT id) {
  const int stage = StageOf(id, &StageControls::notifyAfter);
  if (stage < 0) {
    return;
  }
  const int value = ReadPageInt(*this, kControls[stage].notifyAfter);
  const int count = ReadPageInt(*this, kControls[stage].count);
  if (!IsEmptyText(*this, kControls[stage].notifyAfter) && !IsEmptyText(*this, kControls[stage].count) &&
      value >= 1 && value <= count) {
    ShowSummary();
  }
  m_bModified = true;
}

void CRequeueIntervalConfig::OnDeleteSwitch() { m_bModified = true; }

LRESULT CRequeueIntervalConfig::OnApply(WPARAM, LPARAM) {
  if (!UpdateData(TRUE)) {
    return 0;
  }
  if (m_params == nullptr || !m_bModified) {
    return 1;
  }
  SendServiceConfig& config = m_params->getConfig();
  config.setIsDeletionOfDeadMessagesEnabled(m_bDeleteDead == 1);
  UINT total = 0;
  for (const Stage& s : m_stages) total += s.count;
  config.setMaxRetries(total);
  for (int i = 0; i < kStages; ++i) {
    const Stage& s = m_stages[i];
    const unsigned notifyAfter = UnsignedOrKept(s.notifyAfter, config.getSendRetryParameters(i).getNotifyAfter());
    config.setSendRetryParameters(i, SendRetryParameters(notifyAfter, s.notify == 1, s.count, s.interval));
  }
  m_params->SetConfigChanged(1);
  return 1;
}
