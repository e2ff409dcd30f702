// Property pages: what a page answers its sheet, and its window made from the template.
#include "platform/ui/CPropertyPage.h"

#include "platform/afx/CString.h"
#include "platform/resources/ResourceApi.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/WindowClasses.h"
#include "platform/win/ErrorTrace.h"

IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)

CPropertyPage::CPropertyPage() : m_psp{} { m_psp.dwSize = sizeof(m_psp); }

// Construct also sets dwSize, so this constructor needs no line of its own for it.
CPropertyPage::CPropertyPage(UINT templateId, UINT captionId) : m_psp{} { Construct(templateId, captionId); }

// Unlike the id form, a page built by name leaves m_nIDHelp unset.
CPropertyPage::CPropertyPage(LPCTSTR templateName, UINT captionId) : m_psp{} {
  m_psp.dwSize = sizeof(m_psp);
  m_lpszTemplateName = templateName;
  m_psp.pszTemplate = templateName;
  m_captionId = captionId;
}

CPropertyPage::~CPropertyPage() = default;

void CPropertyPage::Construct(UINT templateId, UINT captionId) {
  m_psp.dwSize = sizeof(m_psp);
  // The numeric id travels as a pointer value in the template name, and the same id serves as the
  // help id.
  m_lpszTemplateName = MAKEINTRESOURCEW(templateId);
  m_psp.pszTemplate = m_lpszTemplateName;
  m_nIDHelp = templateId;
  m_captionId = captionId;
}

BOOL CPropertyPage::OnSetActive() {
  if (m_bFirstSetActive) {
    m_bFirstSetActive = false;  // OnInitDialog filled the controls
  } else {
    // Each showing after the first reloads the members into the controls, discarding any unsaved
    // edits.
    UpdateData(FALSE);
  }
  return TRUE;
}

// A failed exchange or validation returns FALSE, and the sheet then keeps this page shown.
BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }

BOOL CPropertyPage::OnApply() {
  OnOK();
  return TRUE;
}

void CPropertyPage::OnOK() {}
void CPropertyPage::OnCancel() {}
BOOL CPropertyPage::OnQueryCancel() { return TRUE; }
void CPropertyPage::OnReset() { OnCancel(); }

void CPropertyPage::SetModified(BOOL changed) {
  CWnd* sheet = GetParent();
  // Without a window or a parent sheet nothing is sent, so the sheet's Apply state does not
  // change.
  if (m_hWnd != nullptr && sheet != nullptr) {
    sheet->SendMessage(changed ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(m_hWnd));
  }
}

LRESULT CPropertyPage::QuerySiblings(WPARAM wParam, LPARAM lParam) {
  CWnd* sheet = GetParent();
  return sheet != nullptr ? sheet->SendMessage(PSM_QUERYSIBLINGS, wParam, lParam) : 0;
}

void CPropertyPage::CancelToClose() {
  if (CWnd* sheet = GetParent()) sheet->SendMessage(PSM_CANCELTOCLOSE);
}

BOOL CPropertyPage::GetTemplateInfo(CString& tabText, SIZE& size, LOGFONTW& font) const {
  amui::DialogTemplate dlg;
  if (!LoadTemplate(dlg)) return FALSE;
  std::wstring text;
  if ((m_psp.dwFlags & PSP_USETITLE) && m_psp.pszTitle != nullptr) {
    tabText = m_psp.pszTitle;
  } else if (m_captionId != 0 && amres::LoadStringText(GetTemplateModule(), m_captionId, text)) {
    tabText = text.c_str();
  } else {
    tabText = dlg.caption.c_str();
  }
  font = amui::TemplateFont(dlg.fontFace, dlg.pointSize, dlg.weight, dlg.italic);
  // The template's size is in dialog units; the base units of the template's own font turn them
  // into pixels, so a larger font gives a larger page.
  RECT r = amui::DialogUnitsToPixels(0, 0, dlg.cx, dlg.cy, amui::DialogBaseUnits(font));
  size = SIZE{r.right - r.left, r.bottom - r.top};
  return TRUE;
}

BOOL CPropertyPage::CreatePage(CWnd* sheet) {
  // Resetting the flag makes the first OnSetActive after creation skip the reload, since
  // OnInitDialog has just filled the controls.
  m_bChildFromTemplate = true;
  m_pParentWnd = sheet;
  m_bFirstSetActive = true;
  // sheet must not be null: its window is read before anything is checked.
  if (!CreateFromTemplate(sheet->m_hWnd)) {
    return FALSE;
  }
  amui::Send(m_hWnd, WM_INITDIALOG, 0, 0);
  // The window is checked again because the WM_INITDIALOG handler runs in between and may leave
  // the page without one.
  return m_hWnd != nullptr;
}
