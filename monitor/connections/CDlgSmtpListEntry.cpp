// The address list entry dialog.
#include "monitor/connections/CDlgSmtpListEntry.h"

#include <cwchar>

#include "Common/Gui/ContextHelp.h"
#include "Common/Gui/GuiResources.h"
#include "family/qelplatform/Tracer.h"
#include "monitor/connections/DottedAddress.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/DataExchange.h"

namespace {


// The description lines of each mode (string ids), the default form and the caption code of radio 1037.
struct ModeInfo {
  UINT line1;
  UINT line2;  // 0: unchanged
  int defaultForm;
  int captionCode;
};
// Each row is indexed by mode. For example, row 2 (MODE_IP_ADDRESS) gives a single description
// line, opens a new entry on the IP control (form 1) and keeps the radio's own caption (code 0).
const ModeInfo kModes[] = {
    {24101, 24102, 0, 2},
    {24103, 24104, 1, 2},
    {24105, 0, 1, 0},
    {24106, 0, 0, 0},
};

}  // namespace

BEGIN_MESSAGE_MAP(CDlgSmtpListEntry, CDialog)
  ON_BN_CLICKED(kDomainRadio, OnDomainForm)
  ON_BN_CLICKED(kIPRadio, OnIPForm)
  ON_WM_HELPINFO()
END_MESSAGE_MAP()

CDlgSmtpListEntry::CDlgSmtpListEntry(CWnd* parent) : CDialog(static_cast<UINT>(IDD), parent) {
  SetTemplateModule(amGuiResources());
}

// Only stores the values; OnInitDialog reads them when the dialog opens.
void CDlgSmtpListEntry::SetEntry(int mode, int forms, const CString& initial) {
  m_mode = mode;
  m_forms = forms;
  m_entry = initial;
}

void CDlgSmtpListEntry::SetEntry(const DomainList& existing, int mode, int forms, const CString& initial) {
  SetEntry(mode, forms, initial);
  m_existing = existing;
}

void CDlgSmtpListEntry::SetEntry(const CStringList& existing, int mode, int forms, const CString& initial) {
  SetEntry(mode, forms, initial);
  // Each string is appended to whatever m_existing already holds, for the duplicate check in OnOK.
  for (POSITION p = existing.GetHeadPosition(); p != nullptr;) {
    m_existing.push_back(existing.GetNext(p).GetStdString());
  }
}

BOOL CDlgSmtpListEntry::GetEntry(CString& out) const {
  // OnCancel empties the entry, so a cancelled dialog gives FALSE here.
  if (m_entry.IsEmpty()) {
    return FALSE;
  }
  out = m_entry;
  return TRUE;
}

void CDlgSmtpListEntry::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, kIPControl, m_ipAddress);
  DDX_Control(dx, kText, m_text);
  DDX_Text(dx, kDescription1, m_description1);
  DDX_Text(dx, kDescription2, m_description2);
  DDX_Radio(dx, kDomainRadio, m_form);
}

// Shows one of the two inputs. m_form is set here so that the next UpdateData(FALSE) checks the
// matching radio.
void CDlgSmtpListEntry::ShowForm(int form) {
  m_form = form;
  GetDlgItem(kText)->ShowWindow(form == 0 ? SW_SHOW : SW_HIDE);
  GetDlgItem(kIPControl)->ShowWindow(form == 1 ? SW_SHOW : SW_HIDE);
}

BOOL CDlgSmtpListEntry::OnInitDialog() {
  CDialog::OnInitDialog();
  if (!m_entry.IsEmpty()) {
    if (!OnlyDigitsAndDots(m_entry)) {
      m_text.SetWindowText(m_entry);
      ShowForm(0);
    } else {
      const std::array<BYTE, 4> fields = DottedFields(m_entry);
      m_ipAddress.SetAddress(fields[0], fields[1], fields[2], fields[3]);
      ShowForm(1);
    }
  }
  // A mode outside 0..3 is traced, and its descriptions, default form and caption are skipped.
  if (m_mode < 0 || m_mode > 3) {
    Tracer::TraceError("ASSERT(%s) false at %s:%d", "0", "DlgSmtpListEntry", 177);
    Tracer::TraceLocation("%s(%d)", "DlgSmtpListEntry", 177);
  } else {
    const ModeInfo& mode = kModes[m_mode];
    m_description1 = LoadResString(mode.line1);
    if (mode.line2 != 0) m_description2 = LoadResString(mode.line2);
    // An initial entry has already chosen the form above, so the mode's default form applies only
    // to a new entry.
    if (m_entry.IsEmpty()) ShowForm(mode.defaultForm);
    static const wchar_t* const kCaptions[] = {nullptr, L"&Email", L"&Domain", L"&Domain/Email"};
    // Caption code 2 sets "&Domain"; code 0 leaves the template's caption.
    if (mode.captionCode >= 1 && mode.captionCode <= 3) {
      GetDlgItem(kDomainRadio)->SetWindowText(kCaptions[mode.captionCode]);
    }
  }
  GetDlgItem(kDomainRadio)->EnableWindow((m_forms & FORM_DOMAIN) != 0);
  GetDlgItem(kIPRadio)->EnableWindow((m_forms & FORM_IP) != 0);
  // Pushes the loaded descriptions and m_form into the controls.
  UpdateData(FALSE);
  return TRUE;
}

void CDlgSmtpListEntry::OnDomainForm() {
  ShowForm(0);
  // Reads the radio back so that m_form and the shown control agree.
  UpdateData(TRUE);
}

void CDlgSmtpListEntry::OnIPForm() {
  ShowForm(1);
  UpdateData(TRUE);
}

void CDlgSmtpListEntry::OnOK() {
  UpdateData(TRUE);
  if (m_form == 1) {
    BYTE f[4] = {0, 0, 0, 0};
    m_ipAddress.GetAddress(f[0], f[1], f[2], f[3]);
    // Up to the last non-zero field, a blank one counting as 0: counting only the filled fields would cut
    // "10.<blank>.<blank>.5" to the far wider "10.0.0.0".
    int count = 4;
    while (count > 0 && f[count - 1] == 0) --count;
    switch (count) {
      case 1: m_entry.Format(L"%d.0.0.0", f[0]); break;
      case 2: m_entry.Format(L"%d.%d.0.0", f[0], f[1]); break;
      case 3: m_entry.Format(L"%d.%d.%d.0", f[0], f[1], f[2]); break;
      case 4: m_entry.Format(L"%d.%d.%d.%d", f[0], f[1], f[2], f[3]); break;
      default: break;
    }
  } else {
    m_text.GetWindowText(m_entry);
  }
  // The duplicate check runs before the emptiness and syntax checks. It compares without regard to
  // case against the list given to SetEntry.
  if (m_existing.isValuePresenti(m_entry.GetStdString())) {
    AfxMessageBox(LoadResString(1409), MB_ICONEXCLAMATION);
    return;
  }
  if (m_entry.IsEmpty()) {
    AfxMessageBox(LoadResString(6), MB_ICONEXCLAMATION);
    return;
  }
  bool digits = OnlyDigitsAndDots(m_entry);
  bool valid = m_form == 1 ? digits : (m_entry.FindOneOf(L" ;:,") < 0 && !digits);
  if (!valid) {
    AfxMessageBox(LoadResString(1399), MB_ICONEXCLAMATION);
    return;
  }
  CDialog::OnOK();
}

void CDlgSmtpListEntry::OnCancel() {
  m_entry.Empty();
  CDialog::OnCancel();
}

BOOL CDlgSmtpListEntry::OnHelpInfo(HELPINFO*) {
  // m_helpId stays 0 unless SetHelpId was called.
  ShowHelpTopic(static_cast<int>(m_helpId));
  return TRUE;
}
