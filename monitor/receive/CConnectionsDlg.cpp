// The receive connections page.
#include "monitor/receive/CConnectionsDlg.h"

#include "Common/Gui/GuiResources.h"
#include "monitor/CReceiveServiceParams.h"
#include "monitor/core/PageProtocol.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/DataExchange.h"
#include "monitor/core/SettingsPageRegistry.h"

using enum CConnectionsDlg::Control;

namespace {

// Each number: its edit, spin, range, edit limit, the switch that guards it (0 none) and the message of a
// switch cleared while the edit holds 0.
struct Limit {
  int edit;
  int spin;
  int low;
  int high;
  // Characters EM_LIMITTEXT allows in the edit, sized to the widest value in range: 4 for 9999 and
  // 3600, 3 for 500, 700 and 100.
  int chars;
  // The switch's control ID, matched by LimitOfCheck; 0 marks a number without a switch, for which
  // OnInitDialog skips EnableLimit.
  int check;
  // Resource string OnLimitSwitch shows when this switch is cleared while its edit reads 0.
  UINT clearedMessage;
};
const Limit kLimits[] = {
    {kActive, kActiveSpin, 1, 9999, 4, 0, 0},
    {kKnown, kKnownSpin, 1, 9999, 4, kKnownCheck, 61492},
    {kUnknown, kUnknownSpin, 1, 9999, 4, kUnknownCheck, 61493},
    {kTimeout, kTimeoutSpin, 1, 3600, 4, 0, 0},
    {kSize, kSizeSpin, 1, 500, 3, kSizeCheck, 61490},
    {kData, kDataSpin, 2, 700, 3, kDataCheck, 61489},
    {kMessages, kMessagesSpin, 1, 100, 3, kMessagesCheck, 61495},
};
// Active-connection count above which Check warns once, without failing.
constexpr int kRecommendedMaximum = 1500;

// Linear search of kLimits by switch ID; it returns nullptr for any button ID in the message map's
// range that is not in the table.
const Limit* LimitOfCheck(int check) {
  for (const Limit& limit : kLimits) {
    if (limit.check == check) return &limit;
  }
  return nullptr;
}

}  // namespace

IMPLEMENT_DYNCREATE(CConnectionsDlg, CSettingsPage)

static SettingsPageRegistration<CConnectionsDlg> registration("CConnectionsDlg", &CConnectionsDlg::SetData);

// The ranges span IDs 731 to 846, so they also take controls that are not switches; OnLimitSwitch
// drops those through LimitOfCheck.
BEGIN_MESSAGE_MAP(CConnectionsDlg, CSettingsPage)
  ON_CONTROL_RANGE(BN_CLICKED, 732, 845, OnLimitSwitch)
  ON_CONTROL_RANGE(EN_CHANGE, 731, 846, OnEditChange)
END_MESSAGE_MAP()

CConnectionsDlg::CConnectionsDlg(CWnd* parent) : CSettingsPage(IDD, parent) {}

// The pointer is kept even when null; then the members keep their defaults and OnApply writes
// nothing.
void CConnectionsDlg::SetData(CReceiveServiceParams* params) {
  m_params = params;
  if (params == nullptr) {
    return;
  }
  const ReceiveServiceConfig& c = params->getConfig();
  m_nTimeout = static_cast<int>(c.getSMTPTimeout());
  m_nMaxActive = static_cast<int>(c.getMaxActiveConnections());
  m_bKnownLimit = c.isMaxRelayConnectionsEnabled();
  m_nKnown = static_cast<int>(c.getMaxRelayConnections());
  m_bUnknownLimit = c.isMaxUnknownConnectionsEnabled();
  m_nUnknown = static_cast<int>(c.getMaxUnknownConnections());
  m_bSizeLimit = c.isMaxFileSizeLimited();
  m_nSize = static_cast<int>(c.getMaxMessageSize());
  m_bDataLimit = c.isMaxLimitPerConnectionEnabled();
  m_nData = static_cast<int>(c.getMaxDataPerConnection());
  m_bMessagesLimit = c.isMaxMessagesPerConnectionEnabled();
  m_nMessages = static_cast<int>(c.getMaxMessagesPerConnection());
}

// Switches go through DDX_Check, but the numbers bypass DDX_Text, so no range message comes from
// here and every range check is left to Check.
void CConnectionsDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Check(dx, kKnownCheck, m_bKnownLimit);
  DDX_Check(dx, kUnknownCheck, m_bUnknownLimit);
  DDX_Check(dx, kSizeCheck, m_bSizeLimit);
  DDX_Check(dx, kDataCheck, m_bDataLimit);
  DDX_Check(dx, kMessagesCheck, m_bMessagesLimit);
  // Binds each edit ID to a reference to its member, so one loop handles both directions of the
  // exchange.
  struct Field {
    int id;
    int& value;
  };
  Field fields[] = {{kActive, m_nMaxActive}, {kKnown, m_nKnown}, {kUnknown, m_nUnknown}, {kTimeout, m_nTimeout},
                    {kSize, m_nSize},        {kData, m_nData},   {kMessages, m_nMessages}};
  for (Field& f : fields) {
    if (dx->m_bSaveAndValidate) {
      f.value = ReadPageInt(*this, f.id);
    } else {
      SetDlgItemInt(f.id, static_cast<UINT>(f.value));
    }
  }
}

// CDialog::OnInitDialog runs the first exchange, so the edits hold the members before spins and
// text limits are attached.
BOOL CConnectionsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  for (const Limit& limit : kLimits) {
    AttachSpin(*this, limit.spin, limit.edit, limit.low, limit.high);
    GetDlgItem(limit.edit)->SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(limit.chars));
    if (limit.check != 0) EnableLimit(limit.check);
  }
  // When the loaded count already exceeds the maximum, m_bHighWarning is cleared and Check never
  // warns on this page.
  if (m_nMaxActive > kRecommendedMaximum) m_bHighWarning = false;
  // The first exchange writes every edit, which fires EN_CHANGE and OnEditChange; clearing here
  // keeps a page that was only opened unmodified.
  m_bModified = false;
  return TRUE;
}

// checkId must be a switch listed in kLimits, as the lookup result is used without a test; edit
// and spin are enabled only while the box is checked.
void CConnectionsDlg::EnableLimit(int checkId) {
  const Limit* limit = LimitOfCheck(checkId);
  const BOOL on = IsDlgButtonChecked(checkId) == BST_CHECKED;
  GetDlgItem(limit->edit)->EnableWindow(on);
  GetDlgItem(limit->spin)->EnableWindow(on);
}

// Reads the controls rather than the members, stops at the first failure and returns true only
// when every number passes.
bool CConnectionsDlg::Check() {
  // For a switched number the switch is set and EnableLimit run before the edit gets focus, so the
  // focused edit is never disabled.
  auto fail = [this](UINT message, int check, int focus) {
    AfxMessageBox(LoadResString(message), MB_ICONEXCLAMATION);
    if (check != 0) {
      CheckDlgButton(check, BST_CHECKED);
      EnableLimit(check);
    }
    GetDlgItem(focus)->SetFocus();
    return false;
  };
  auto on = [this](int check) { return IsDlgButtonChecked(check) == BST_CHECKED; };
  const int active = ReadPageInt(*this, kActive);
  if (active <= 0) return fail(61491, 0, kActive);  // a pasted sign would wrap in the unsigned setter
  // The warning is shown at most once per page instance and does not stop the checks.
  if (m_bHighWarning && active > kRecommendedMaximum && !m_bWarned) {
    CString text;
    text.Format(LoadResString(61530), kRecommendedMaximum);
    AfxMessageBox(text, MB_ICONEXCLAMATION);
    m_bWarned = true;
  }
  const int known = ReadPageInt(*this, kKnown);
  // Known and unknown limits may not exceed the active count: with 100 active, a known limit of
  // 150 fails here.
  if (on(kKnownCheck) && (known <= 0 || known > active)) return fail(61492, kKnownCheck, kKnown);
  const int unknown = ReadPageInt(*this, kUnknown);
  if (on(kUnknownCheck) && (unknown <= 0 || unknown > active)) return fail(61493, kUnknownCheck, kUnknown);
  const int timeout = ReadPageInt(*this, kTimeout);
  if (timeout < 1 || timeout > 3600) return fail(61494, 0, kTimeout);
  const int data = ReadPageInt(*this, kData);
  // Data is checked before size, so the cross check below sees both values already in range.
  if (on(kDataCheck) && (data < 2 || data > 700)) return fail(61525, kDataCheck, kData);
  const int size = ReadPageInt(*this, kSize);
  if (on(kSizeCheck) && (size <= 0 || size > 500)) return fail(61490, kSizeCheck, kSize);
  // With both switches on the size must stay below the data limit: size 20 with data 20 fails and
  // focuses the data edit.
  if (on(kSizeCheck) && on(kDataCheck) && size >= data) return fail(61489, kDataCheck, kData);
  const int messages = ReadPageInt(*this, kMessages);
  if (on(kMessagesCheck) && (messages <= 0 || messages > 100)) return fail(61495, kMessagesCheck, kMessages);
  return true;
}

void CConnectionsDlg::OnLimitSwitch(UINT id) {
  const Limit* limit = LimitOfCheck(static_cast<int>(id));
  if (limit == nullptr) {
    return;
  }
  // Clearing a switch whose edit reads 0 is refused: the box is checked again, its edit focused,
  // and the page is not marked modified.
  if (IsDlgButtonChecked(limit->check) != BST_CHECKED && ReadPageInt(*this, limit->edit) == 0) {
    AfxMessageBox(LoadResString(limit->clearedMessage), MB_ICONEXCLAMATION);
    CheckDlgButton(limit->check, BST_CHECKED);
    GetDlgItem(limit->edit)->SetFocus();
    return;
  }
  EnableLimit(limit->check);
  m_bModified = true;
}

void CConnectionsDlg::OnEditChange(UINT) { m_bModified = true; }

// 0 lets the page be left; UpdateData runs only after Check passes.
LRESULT CConnectionsDlg::OnQueryLeave(WPARAM, LPARAM) { return Check() && UpdateData(TRUE) ? 0 : 1; }

LRESULT CConnectionsDlg::OnApply(WPARAM, LPARAM) {
  if (!Check() || !UpdateData(TRUE)) {
    return 0;
  }
  // Writing happens only after a switch or edit event; values loaded by SetData and never touched
  // are not written back.
  if (m_params != nullptr && m_bModified) {
    ReceiveServiceConfig& c = m_params->getConfig();
    c.setSMTPTimeout(UnsignedOrKept(m_nTimeout, c.getSMTPTimeout()));
    c.setMaxActiveConnections(UnsignedOrKept(m_nMaxActive, c.getMaxActiveConnections()));
    // DDX_Check stores the box state, so only a checked box (1) turns a limit on.
    c.setIsMaxRelayConnectionsEnabled(m_bKnownLimit == 1);
    c.setMaxRelayConnections(UnsignedOrKept(m_nKnown, c.getMaxRelayConnections()));
    c.setIsMaxUnknownConnectionsEnabled(m_bUnknownLimit == 1);
    c.setMaxUnknownConnections(UnsignedOrKept(m_nUnknown, c.getMaxUnknownConnections()));
    c.setIsMaxFileSizeLimited(m_bSizeLimit == 1);
    c.setMaxMessageSize(UnsignedOrKept(m_nSize, c.getMaxMessageSize()));
    c.setIsMaxLimitPerConnectionEnabled(m_bDataLimit == 1);
    c.setMaxDataPerConnection(UnsignedOrKept(m_nData, c.getMaxDataPerConnection()));
    c.setIsMaxMessagesPerConnectionEnabled(m_bMessagesLimit == 1);
    c.setMaxMessagesPerConnection(UnsignedOrKept(m_nMessages, c.getMaxMessagesPerConnection()));
    m_params->SetConfigChanged(1);
  }
  return 1;
}
