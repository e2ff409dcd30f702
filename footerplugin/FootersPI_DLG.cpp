// The footer text page: fields, switches, the import of a text or HTML file, Ctrl+A in the text.
#include "footerplugin/FootersPI_DLG.h"

#include "footerplugin/FooterResources.h"
#include "footerplugin/FooterTextFile.h"
#include "platform/afx/CFileException.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CFileDialog.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/InputState.h"

namespace {
// Control ids in dialog 540, shared by DoDataExchange, the message map and OnImport.
constexpr int kDomain = 542, kText = 544, kBanner = 546, kImport = 548, kOverride = 549, kLDAP = 560;
}  // namespace

IMPLEMENT_DYNAMIC(FootersPI_DLG, CConfigDialog)

BEGIN_MESSAGE_MAP(FootersPI_DLG, CConfigDialog)
  ON_BN_CLICKED(kImport, OnImport)
END_MESSAGE_MAP()

FootersPI_DLG::FootersPI_DLG() : CConfigDialog(static_cast<UINT>(IDD)) {
  // The page's dialog template is looked up in the footer resources, with the page's built-in
  // template set as well.
  SetTemplateModule(amFooterResources());
  SetBuiltInTemplate(BuiltInFooterTemplate(IDD));
}

FootersPI_DLG::~FootersPI_DLG() = default;

// The record's values are copied into the members that DDX binds. The controls are refreshed only
// when the page window exists; otherwise OnInitDialog shows the values later.
int FootersPI_DLG::LoadSettings(IDataStore* pStore) {
  if (pStore == nullptr) return 0;
  const int result = m_footer.Load(pStore);
  m_strDomain = m_footer.GetDomainName();
  m_strText = m_footer.GetFooterText();
  m_strLoadedText = m_strText;
  m_bBanner = m_footer.IsAddAsBanner() ? 1 : 0;
  m_bOverride = m_footer.IsOverrideFooters() ? 1 : 0;
  m_bLDAP = m_footer.IsLDAPEnabled() ? 1 : 0;
  if (m_hWnd != nullptr) UpdateData(FALSE);
  return result;
}

// The controls are read only if the page was created. An unopened page saves the values exactly as
// loaded.
int FootersPI_DLG::SaveSettings(IDataStore* pStore) {
  if (pStore == nullptr) return 0;
  if (m_hWnd != nullptr) {
    UpdateData(TRUE);
    // The edit ends typed lines with a lone LF; a text left as it was keeps the line ends it was stored with.
    if (m_strText != m_strLoadedText) m_strText = amui::WithCrLf(m_strText);
  }
  m_footer.SetDomainName(m_strDomain);
  m_footer.SetFooterText(m_strText);
  // Each checkbox maps to one flag bit and unchecked boxes add 0. For example, banner plus LDAP
  // gives kAddAsBanner | kLDAPEnabled.
  m_footer.SetFlags((m_bOverride ? CFooter::kOverrideFooters : 0u) | (m_bBanner ? CFooter::kAddAsBanner : 0u) |
                    (m_bLDAP ? CFooter::kLDAPEnabled : 0u));
  return m_footer.Save(pStore);
}

BOOL FootersPI_DLG::OnInitDialog() {
  CConfigDialog::OnInitDialog();
  UpdateData(FALSE);
  return TRUE;
}

void FootersPI_DLG::DoDataExchange(CDataExchange* dx) {
  CConfigDialog::DoDataExchange(dx);
  DDX_Text(dx, kDomain, m_strDomain);
  DDX_Text(dx, kText, m_strText);
  DDX_Check(dx, kBanner, m_bBanner);
  DDX_Check(dx, kOverride, m_bOverride);
  DDX_Check(dx, kLDAP, m_bLDAP);
}

// The high bit of GetKeyState means Ctrl is down. Ctrl+A counts only in the text edit; returning
// TRUE keeps the key from reaching the edit after the whole text is selected.
BOOL FootersPI_DLG::PreTranslateMessage(MSG* msg) {
  CWnd* text = GetDlgItem(kText);
  if (msg->message == WM_KEYDOWN && msg->wParam == 'A' && (GetKeyState(VK_CONTROL) & 0x8000) != 0 &&
      text != nullptr && msg->hwnd == text->m_hWnd) {
    text->SendMessage(EM_SETSEL, 0, -1);
    text->SendMessage(EM_SCROLLCARET);
    return TRUE;
  }
  return CConfigDialog::PreTranslateMessage(msg);
}

// The filter alternates description and pattern and ends with "||". The title follows the banner
// checkbox as it is now, not m_bBanner. The text control changes only when ReadText succeeds; each
// kind of failure shows one message box instead.
void FootersPI_DLG::OnImport() {
  const CString filter = LoadFooterString(6308) + L"|*.txt|" + LoadFooterString(6309) +
                         L"|*.htm;*.html|All Files (*.*)|*.*||";
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, filter, this);
  const CString title = LoadFooterString(IsDlgButtonChecked(kBanner) ? 6306 : 6301);
  dialog.m_ofn.lpstrTitle = title;
  if (dialog.DoModal() != IDOK) return;
  const CString path = dialog.GetPathName();
  try {
    SetDlgItemText(kText, textfile::ReadText(path, true));
  } catch (const CFileException& e) {
    AfxMessageBox(footerfile::FileErrorText(e.m_cause, path), MB_ICONEXCLAMATION);
  } catch (const textfile::ImportRefused& refused) {
    AfxMessageBox(refused.NotRegularFileText(), MB_ICONEXCLAMATION);
  }
}
