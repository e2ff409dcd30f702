// The SPF check's settings page.
#include "family/amsenderauth/ui/CSPFCheckDlg.h"

#include "Common/Gui/ContextHelp.h"
#include "Common/Gui/GuiResources.h"
#include "Common/Gui/PageMessages.h"
#include "family/amsenderauth/amEmailAuthManager.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/DataExchange.h"

namespace {
constexpr UINT kCaption = 21072;      // "SPF Check"
constexpr UINT kDescription = 21073;  // the link's second line
constexpr UINT kFirstAction = 21074;  // "Accept", "Accept and log", "Reject (550)", "Defer (451)"
constexpr UINT kIcon = 21071;
}  // namespace

// Page messages from the settings dialog go to OnQueryLeave and OnApply. Clicking a check box
// marks the page modified, and the main switch also re-enables the other controls first. The range
// sends every combo box from IDC_SPF_ACTION_FIRST to IDC_SPF_ACTION_LAST, one per SPF result, to
// OnActionChanged.
BEGIN_MESSAGE_MAP(CSPFCheckDlg, CDialog)
  ON_MESSAGE(WM_PAGE_QUERYLEAVE, OnQueryLeave)
  ON_MESSAGE(WM_PAGE_APPLY, OnApply)
  ON_BN_CLICKED(CSPFCheckDlg::IDC_SPF_ENABLED, OnEnabledClicked)
  ON_BN_CLICKED(CSPFCheckDlg::IDC_SPF_TRUE_SOURCE, OnModified)
  ON_BN_CLICKED(CSPFCheckDlg::IDC_SPF_HEADER, OnModified)
  ON_CONTROL_RANGE(CBN_SELCHANGE, CSPFCheckDlg::IDC_SPF_ACTION_FIRST,
                   CSPFCheckDlg::IDC_SPF_ACTION_LAST, OnActionChanged)
  ON_WM_HELPINFO()
END_MESSAGE_MAP()

CSPFCheckDlg::CSPFCheckDlg(const EmailAuthenticationObjects& objects, Store store)
    : CDialog(IDD), m_objects(objects), m_store(std::move(store)) {
  // The settings are read once, into the plain members that DoDataExchange binds to the controls.
  SPFSettings settings = m_objects.getSPFSettings();
  m_bEnabled = settings.enabled ? 1 : 0;
  m_bTrueSource = settings.checkTrueSource ? 1 : 0;
  m_bHeader = settings.addHeader ? 1 : 0;
  // Each action value is kept as a combo-box index; OnInitDialog adds the action strings in order,
  // so index and value match.
  for (int i = 0; i < SPFSettings::RESULT_COUNT; ++i) m_nActions[i] = settings.actions[i];
  m_hIcon = LoadIconW(amGuiResources(), MAKEINTRESOURCEW(kIcon));
}

CSPFCheckDlg::~CSPFCheckDlg() {
  // The window goes first, while the icon the page shows is still valid.
  if (m_hWnd != nullptr) DestroyWindow();
  if (m_hIcon != nullptr) DestroyIcon(m_hIcon);
}

CString CSPFCheckDlg::GetCaption() const { return LoadResString(kCaption); }
CString CSPFCheckDlg::GetDescription() const { return LoadResString(kDescription); }

BOOL CSPFCheckDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Every result's combo gets the same four strings in resource order, so list index n stands for
  // action n.
  for (int i = 0; i < SPFSettings::RESULT_COUNT; ++i) {
    CWnd* combo = GetDlgItem(IDC_SPF_ACTION_FIRST + i);
    if (combo == nullptr) continue;
    for (UINT action = 0; action < 4; ++action) {
      CString text = LoadResString(kFirstAction + action);
      combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.GetString()));
    }
  }
  // The members must be in the controls before EnableActions, which reads the main switch's check
  // state from the control itself.
  UpdateData(FALSE);
  EnableActions();
  // The page starts unmodified, so opening and leaving it untouched makes OnApply store nothing.
  m_bModified = false;
  return TRUE;
}

void CSPFCheckDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Check(dx, IDC_SPF_ENABLED, m_bEnabled);
  DDX_Check(dx, IDC_SPF_TRUE_SOURCE, m_bTrueSource);
  DDX_Check(dx, IDC_SPF_HEADER, m_bHeader);
  for (int i = 0; i < SPFSettings::RESULT_COUNT; ++i) DDX_CBIndex(dx, IDC_SPF_ACTION_FIRST + i, m_nActions[i]);
}

// Everything but the main switch follows it.
void CSPFCheckDlg::EnableActions() {
  CWnd* main = GetDlgItem(IDC_SPF_ENABLED);
  // Reading the control rather than m_bEnabled reflects a click that has not been exchanged yet; a
  // missing switch counts as off.
  bool on = main != nullptr && main->SendMessage(BM_GETCHECK, 0, 0) == BST_CHECKED;
  for (int id : {IDC_SPF_TRUE_SOURCE, IDC_SPF_HEADER}) {
    if (CWnd* control = GetDlgItem(id)) control->EnableWindow(on);
  }
  for (int i = 0; i < SPFSettings::RESULT_COUNT; ++i) {
    if (CWnd* control = GetDlgItem(IDC_SPF_ACTION_FIRST + i)) control->EnableWindow(on);
  }
}

void CSPFCheckDlg::OnEnabledClicked() {
  EnableActions();
  OnModified();
}

void CSPFCheckDlg::OnModified() { m_bModified = true; }

void CSPFCheckDlg::OnActionChanged(UINT) { OnModified(); }

// Returns 0 to let the page be left and 1 when the controls' values cannot be exchanged back.
LRESULT CSPFCheckDlg::OnQueryLeave(WPARAM, LPARAM) { return UpdateData(TRUE) ? 0 : 1; }

LRESULT CSPFCheckDlg::OnApply(WPARAM, LPARAM) {
  // A failed exchange returns 0; an unchanged page returns 1 without touching the stored objects.
  if (!UpdateData(TRUE)) return 0;
  if (!m_bModified) return 1;
  // Starting from the current settings keeps any field this page does not edit.
  SPFSettings settings = m_objects.getSPFSettings();
  settings.enabled = m_bEnabled != 0;
  settings.checkTrueSource = m_bTrueSource != 0;
  settings.addHeader = m_bHeader != 0;
  for (int i = 0; i < SPFSettings::RESULT_COUNT; ++i) {
    // A combo with no selection gives index -1, which leaves that result's action as it was.
    if (m_nActions[i] >= 0) settings.actions[i] = static_cast<SPFSettings::Action>(m_nActions[i]);
  }
  m_objects.setSPFSettings(settings);
  // With an empty store only the page's own copy of the objects changes.
  if (m_store) m_store(m_objects);
  m_bModified = false;
  return 1;
}

BOOL CSPFCheckDlg::OnHelpInfo(HELPINFO*) {
  ShowHelpTopic(static_cast<int>(GetHelpID()));
  return TRUE;
}

int amEmailAuthManager::CreateAuthDlgs(const EmailAuthenticationObjects& objects, std::vector<IAuthPIDlg*>& pages,
                                       const std::function<void(const EmailAuthenticationObjects&)>& store) {
  // One page, allocated here; by IAuthPIDlg's contract the page builder deletes it after the
  // dialog ends, and the return value counts the pages added.
  pages.push_back(new CSPFCheckDlg(objects, store));
  return 1;
}
