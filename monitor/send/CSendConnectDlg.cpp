// The send service's connections page.
#include "monitor/send/CSendConnectDlg.h"

#include "Common/Gui/GuiResources.h"
#include "monitor/CSendServiceParams.h"
#include "monitor/core/PageProtocol.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/DataExchange.h"
#include "monitor/core/SettingsPageRegistry.h"

using enum CSendConnectDlg::Control;

namespace {

// Above this many outbound connections Check shows a one-time recommendation that quotes this
// number, and OnInitDialog switches that recommendation off for a page whose loaded value is
// already above it.
constexpr int kRecommendedMaximum = 1000;
// The value handed to KeepDisabledInRange for the messages field, next to its range of 0 to 100.
constexpr int kDefaultMessages = 10;

// Holds the spin control tied to an edit, the range that both AttachSpin and DDV_MinMaxInt use,
// and the edit's character limit.
struct Field {
  int edit;
  int spin;
  int low;
  int high;
  int chars;
};
// The order must match the values array in DoDataExchange (outbound, per domain, timeout,
// messages), because entries are paired by index; reordering one list alone exchanges a field into
// the wrong member.
const Field kFields[] = {
    {kMaxOut, kMaxOutSpin, 1, 9999, 4}, {kPerDomain, kPerDomainSpin, 1, 9999, 4}, {kTimeout, kTimeoutSpin, 1, 3600, 4},
    {kMessages, kMessagesSpin, 1, 100, 3}};

}  // namespace

IMPLEMENT_DYNCREATE(CSendConnectDlg, CSettingsPage)

static SettingsPageRegistration<CSendConnectDlg> registration("CSendConnectDlg", &CSendConnectDlg::SetData);

BEGIN_MESSAGE_MAP(CSendConnectDlg, CSettingsPage)
  ON_BN_CLICKED(kMessagesCheck, OnMessagesSwitch)
  ON_EN_CHANGE(kMaxOut, OnEditChange)
  ON_EN_CHANGE(kPerDomain, OnEditChange)
  ON_EN_CHANGE(kTimeout, OnEditChange)
  ON_EN_CHANGE(kMessages, OnEditChange)
END_MESSAGE_MAP()

CSendConnectDlg::CSendConnectDlg(CWnd* parent) : CSettingsPage(IDD, parent) {}

// With null params the members keep their defaults (100, 10, 0, off, 10), and OnApply then stores
// nothing.
void CSendConnectDlg::SetData(CSendServiceParams* params) {
  m_params = params;
  if (params == nullptr) {
    return;
  }
  const SendServiceConfig& c = params->getConfig();
  m_nMaxOut = static_cast<int>(c.getMaxOutConnects());
  m_nPerDomain = static_cast<int>(c.getMaxConnectsPerIP());
  m_nTimeout = static_cast<int>(c.getTimeout());
  m_bMessagesLimit = c.isMaxMessagesPerConnectEnabled() ? TRUE : FALSE;
  m_nMessages = static_cast<int>(c.getMaxMessagesPerConnect());
}

// A value outside its Field range, such as a timeout of 3601, fails DDV_MinMaxInt and stops the
// exchange at that field.
void CSendConnectDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Check(dx, kMessagesCheck, m_bMessagesLimit);
  int* values[] = {&m_nMaxOut, &m_nPerDomain, &m_nTimeout, &m_nMessages};
  for (size_t i = 0; i < std::size(kFields); ++i) {
    DDX_Text(dx, kFields[i].edit, *values[i]);
    DDV_MinMaxInt(dx, *values[i], kFields[i].low, kFields[i].high);
  }
}

BOOL CSendConnectDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  for (const Field& field : kFields) {
    AttachSpin(*this, field.spin, field.edit, field.low, field.high);
    GetDlgItem(field.edit)->SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(field.chars));
  }
  // A service that is already set above the recommendation, for example at 1500, is not warned
  // again every time its page is checked.
  if (m_nMaxOut > kRecommendedMaximum) m_bHighWarning = false;
  ShowMessagesState();
  // CDialog::OnInitDialog fills the edits through UpdateData(FALSE), which fires EN_CHANGE into
  // OnEditChange, so the flag is cleared again afterwards.
  m_bModified = false;
  return TRUE;
}

// The state is read from the checkbox rather than from m_bMessagesLimit, so it is also right when
// Check ticks the box just before calling here.
void CSendConnectDlg::ShowMessagesState() {
  const BOOL on = IsDlgButtonChecked(kMessagesCheck) == BST_CHECKED;
  GetDlgItem(kMessages)->EnableWindow(on);
  GetDlgItem(kMessagesSpin)->EnableWindow(on);
  // 0 stays: the checks tick the box again and point at the field.
  KeepDisabledInRange(*this, kMessages, 0, 100, kDefaultMessages);
}

// Reads the edits directly, ahead of UpdateData, in a fixed order: outbound, per domain, timeout,
// messages. The first failure shows its message, focuses its edit and returns false, while the
// recommendation never fails the check.
bool CSendConnectDlg::Check() {
  auto fail = [this](UINT message, int focus) {
    AfxMessageBox(LoadResString(message), MB_ICONEXCLAMATION);
    GetDlgItem(focus)->SetFocus();
    return false;
  };
  const int maxOut = ReadPageInt(*this, kMaxOut);
  if (maxOut == 0) return fail(61496, kMaxOut);
  const int perDomain = ReadPageInt(*this, kPerDomain);
  // A per-domain limit above the outbound limit is refused, for example 20 per domain with 10
  // outbound.
  if (perDomain == 0 || perDomain > maxOut) return fail(61497, kPerDomain);
  if (m_bHighWarning && maxOut > kRecommendedMaximum && !m_bWarned) {
    CString text;
    text.Format(LoadResString(61530), kRecommendedMaximum);
    AfxMessageBox(text, MB_ICONEXCLAMATION);
    m_bWarned = true;
  }
  if (ReadPageInt(*this, kTimeout) == 0) return fail(61494, kTimeout);
  // A zero count ticks the limit box and enables the field even when the limit was off, so the
  // focus can land in the field.
  if (ReadPageInt(*this, kMessages) == 0) {
    CheckDlgButton(kMessagesCheck, BST_CHECKED);
    ShowMessagesState();
    return fail(61495, kMessages);
  }
  return true;
}

void CSendConnectDlg::OnMessagesSwitch() {
  m_bMessagesLimit = IsDlgButtonChecked(kMessagesCheck) == BST_CHECKED ? TRUE : FALSE;
  ShowMessagesState();
  m_bModified = true;
}

void CSendConnectDlg::OnEditChange() { m_bModified = true; }

// Returns 0 to let the page be left and 1 to keep it. The && runs UpdateData only after Check has
// passed, so Check's messages come before DDV's range messages.
LRESULT CSendConnectDlg::OnQueryLeave(WPARAM, LPARAM) { return Check() && UpdateData(TRUE) ? 0 : 1; }

LRESULT CSendConnectDlg::OnApply(WPARAM, LPARAM) {
  if (!Check() || !UpdateData(TRUE)) {
    return 0;
  }
  // An untouched page or one without params reports success without writing anything.
  if (m_params != nullptr && m_bModified) {
    SendServiceConfig& c = m_params->getConfig();
    c.setMaxOutConnects(static_cast<unsigned>(m_nMaxOut));
    c.setMaxConnectsPerIP(static_cast<unsigned>(m_nPerDomain));
    c.setTimeout(static_cast<unsigned>(m_nTimeout));
    c.setIsMaxMessagesPerConnectEnabled(m_bMessagesLimit == 1);
    c.setMaxMessagesPerConnect(static_cast<unsigned>(m_nMessages));
    // Only the configuration is marked, because this page holds no log switches.
    m_params->SetConfigChanged(1);
  }
  return 1;
}
