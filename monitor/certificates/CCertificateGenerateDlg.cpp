// The certificate generation dialog.
#include "monitor/certificates/CCertificateGenerateDlg.h"

#include "Common/Gui/GuiResources.h"
#include "family/certstore/CCertificateGenerator.h"
#include "family/qelplatform/Tracer.h"
#include "monitor/core/CFolderDialog.h"
#include "monitor/core/FolderField.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/DataExchange.h"
#include "platform/win/Utf8.h"

namespace {

// Ids of message strings read with LoadResString: an empty subject field, a failed generation, and
// the success text that takes the output folder.
constexpr UINT kFillInAll = 61580, kNotCreated = 61581, kCreated = 61582;

// Less than 2048 bits cannot be served by OpenSSL at its default security level.
const wchar_t* const kKeyStrengths[] = {L"2048 bits", L"3072 bits", L"4096 bits"};

// The generator takes its folders as UTF-8 but the subject fields as wide strings.
std::string Utf8(const CString& text) { return amwin::ToUtf8(text.GetString()); }

}  // namespace

BEGIN_MESSAGE_MAP(CCertificateGenerateDlg, CDialog)
  ON_BN_CLICKED(kRequest, OnMode)
  ON_BN_CLICKED(kSelfSigned, OnMode)
  ON_BN_CLICKED(kBrowse, OnBrowse)
  ON_CBN_SELCHANGE(kKeyStrength, OnKeyStrength)
  ON_CBN_SELCHANGE(kFormat, OnFormat)
END_MESSAGE_MAP()

CCertificateGenerateDlg::CCertificateGenerateDlg(CWnd* parent) : CDialog(static_cast<UINT>(IDD), parent) {
  // Same template module as the other certificate dialogs, so the dialog's resources come from the
  // GUI resource module.
  SetTemplateModule(amGuiResources());
}

void CCertificateGenerateDlg::SetCertificateFolder(LPCWSTR folder) {
  // A null folder is traced and leaves the previously set folder as it was.
  if (folder == nullptr) {
    Tracer::TraceError(L"ASSERT(%s) false at %s:%d", L"lpszFolder", L"CertificateGenerateDlg", 60);
    return;
  }
  m_strCertificateFolder = folder;
  // Adds one slash only when missing: "/var/certs" becomes "/var/certs/", "/var/certs/" stays, an
  // empty folder becomes "/".
  if (m_strCertificateFolder.IsEmpty() || m_strCertificateFolder.Right(1) != L"/") m_strCertificateFolder += L"/";
}

void CCertificateGenerateDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  // Binds the combo boxes to their controls; CDialog::OnInitDialog runs this exchange, so the
  // combos can be filled right after it.
  DDX_Control(dx, kKeyStrength, m_keyStrength);
  DDX_Control(dx, kFormat, m_format);
}

BOOL CCertificateGenerateDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Start state matches the members' defaults: request mode, the first key strength, and the
  // PKCS#10 format with PEM off.
  CheckRadioButton(kRequest, kSelfSigned, kRequest);
  m_bCSR = true;
  for (const wchar_t* strength : kKeyStrengths) m_keyStrength.AddString(strength);
  m_keyStrength.SetCurSel(0);
  // The number in the first entry, as OnKeyStrength would derive it from "2048 bits".
  m_strKeyStrength = L"2048";
  FillFormatList();
  // The country takes two characters; the other subject fields take up to 80.
  SendDlgItemMessage(kCountry, EM_LIMITTEXT, 2);
  for (int id : {kCommonName, kProvince, kTown, kOrgName, kOrgUnit, kContactEmail}) {
    SendDlgItemMessage(id, EM_LIMITTEXT, 80);
  }
  return TRUE;
}

// The formats of the mode, the first selected: the PEM flag follows it, so it is off after every refill.
void CCertificateGenerateDlg::FillFormatList() {
  m_format.ResetContent();
  // The first entry names the non-PEM format of the current mode, which is why a refill clears
  // m_bPEM.
  m_format.AddString(m_bCSR ? L"PKCS#10" : L"PKCS#12");
  m_format.AddString(L"PEM");
  m_format.SetCurSel(0);
  m_bPEM = false;
}

void CCertificateGenerateDlg::OnMode() {
  // Both radio buttons route here, so the mode is read from the button state rather than from
  // which one was clicked.
  m_bCSR = IsDlgButtonChecked(kRequest) == BST_CHECKED;
  FillFormatList();
}

void CCertificateGenerateDlg::OnKeyStrength() {
  const int selected = m_keyStrength.GetCurSel();
  // With no selection (-1) the previous key strength is kept.
  if (selected < 0) return;
  CString text;
  m_keyStrength.GetLBText(selected, text);
  const int blank = text.Find(L' ');
  // Keeps the text up to the first blank: "3072 bits" gives "3072"; a text without a blank is
  // taken whole.
  m_strKeyStrength = blank < 0 ? text : text.Left(blank);
}

void CCertificateGenerateDlg::OnFormat() {
  const int selected = m_format.GetCurSel();
  CString text;
  // With no selection the text stays empty, so m_bPEM ends false.
  if (selected >= 0) m_format.GetLBText(selected, text);
  m_bPEM = text.CompareNoCase(L"PEM") == 0;
}

void CCertificateGenerateDlg::OnBrowse() {
  CString start;
  GetDlgItemText(kFolder, start);
  // The picker starts at whatever folder is typed in the field.
  CFolderDialog dialog(start, BIF_RETURNONLYFSDIRS, this);
  if (dialog.DoModal() != IDOK) return;
  CString chosen = dialog.GetFolderPath();
  // The picked folder is kept only when the field check accepts it; otherwise the focus goes back
  // to the folder field.
  if (CheckOutputFolderField(*this, kFolder, chosen)) {
    m_strOutputFolder = chosen;
  } else if (CWnd* edit = GetDlgItem(kFolder)) {
    edit->SetFocus();
  }
}

// The subject fields in the form's order, trimmed; the first empty one is refused.
bool CCertificateGenerateDlg::ReadSubjectFields() {
  const std::pair<int, CString*> fields[] = {
      {kCommonName, &m_strCommonName}, {kCountry, &m_strCountry},   {kProvince, &m_strProvince},
      {kTown, &m_strTown},             {kOrgName, &m_strOrgName},   {kOrgUnit, &m_strOrgUnit},
      {kContactEmail, &m_strContactEmail}};
  // Stops at the first empty field, so the fields after it are neither read nor trimmed on that
  // attempt.
  for (const auto& [id, member] : fields) {
    // The trimmed text is stored in the member, so the generator gets the subject without
    // surrounding blanks.
    GetDlgItemText(id, *member);
    member->Trim();
    if (member->IsEmpty()) {
      AfxMessageBox(LoadResString(kFillInAll), MB_ICONEXCLAMATION);
      if (CWnd* field = GetDlgItem(id)) field->SetFocus();
      return false;
    }
  }
  return true;
}

bool CCertificateGenerateDlg::Generate() {
  CCertificateGenerator generator;
  generator.SetCertificateDirectory(Utf8(m_strCertificateFolder));
  generator.SetOutputDirectory(Utf8(m_strOutputFolder));
  generator.SetKeyStrength(m_strKeyStrength.GetString());
  generator.SetCommonName(m_strCommonName.GetString());
  generator.SetCountry(m_strCountry.GetString());
  generator.SetProvince(m_strProvince.GetString());
  generator.SetTown(m_strTown.GetString());
  generator.SetOrgName(m_strOrgName.GetString());
  generator.SetOrgUnit(m_strOrgUnit.GetString());
  generator.SetContactEmail(m_strContactEmail.GetString());
  bool made = false;
  // Mode and format choose one of four generator calls: request or self-signed, each as PEM or in
  // its binary format.
  if (m_bCSR) {
    made = m_bPEM ? generator.GenPEMCertificateSigningRequest() : generator.GenPKCS10CertificateSigningRequest();
  } else {
    made = m_bPEM ? generator.GenPEMSelfSignedCertificate() : generator.GenPKCS12SelfSignedCertificate();
  }
  // The generator's own error text goes only to the trace; the administrator sees the generic
  // message.
  if (!made) Tracer::TraceError("certificate generation failed: %s", generator.GetLastErrorText().c_str());
  return made;
}

void CCertificateGenerateDlg::OnOK() {
  // Order of checks: folder, then subject fields, then generation; each refusal returns with the
  // dialog still open.
  GetDlgItemText(kFolder, m_strOutputFolder);
  if (!CheckOutputFolderField(*this, kFolder, m_strOutputFolder)) return;
  if (!ReadSubjectFields()) return;
  if (!Generate()) {
    AfxMessageBox(LoadResString(kNotCreated), MB_ICONEXCLAMATION);
    return;
  }
  CString done;
  done.Format(LoadResString(kCreated), m_strOutputFolder.GetString());
  AfxMessageBox(done, MB_OK);
  // The dialog closes only after the files were made and the success message was acknowledged.
  EndDialog(IDOK);
}
