// CPropertyPage: one tab of a property sheet, a child dialog made from its template when the sheet first shows
// it. The sheet asks the page through the virtual operations below: leaving it (OnKillActive: the data
// exchange must succeed), showing it again (OnSetActive), applying (OnApply, from OK and Apply), cancelling
// (OnQueryCancel, then OnReset). SetModified tells the sheet that the page has changes, which enables Apply.
#pragma once

#include "platform/ui/CDialog.h"

struct PROPSHEETPAGEW {
  DWORD dwSize;
  DWORD dwFlags;
  HINSTANCE hInstance;
  LPCWSTR pszTemplate;
  LPCWSTR pszTitle;
  LPARAM lParam;
};
typedef PROPSHEETPAGEW PROPSHEETPAGE;

#define PSP_DEFAULT 0x0u
#define PSP_USETITLE 0x8u
#define PSP_HASHELP 0x20u

// Messages a page sends its sheet (wParam: the page's window).
#define PSM_SETCURSEL (WM_USER + 101u)
#define PSM_CHANGED (WM_USER + 104u)
#define PSM_CANCELTOCLOSE (WM_USER + 107u)
#define PSM_QUERYSIBLINGS (WM_USER + 108u)
#define PSM_UNCHANGED (WM_USER + 109u)
#define PSM_PRESSBUTTON (WM_USER + 112u)

class CPropertySheet;

class CPropertyPage : public CDialog {
 public:
  DECLARE_DYNAMIC(CPropertyPage)
  CPropertyPage();
  explicit CPropertyPage(UINT templateId, UINT captionId = 0);
  explicit CPropertyPage(LPCTSTR templateName, UINT captionId = 0);
  ~CPropertyPage() override;
  void Construct(UINT templateId, UINT captionId = 0);

  PROPSHEETPAGEW m_psp;

  // FALSE refuses to show the page. Each showing after the first puts the members back into the controls.
  virtual BOOL OnSetActive();
  // FALSE keeps the page: the members take the controls' values first (a failed check keeps it).
  virtual BOOL OnKillActive();
  // OK or Apply: FALSE keeps the sheet open on this page. Calls OnOK.
  virtual BOOL OnApply();
  // The page's part of OK and of Cancel; the sheet closes itself, so neither ends anything here.
  void OnOK() override;
  void OnCancel() override;
  // Cancel pressed: FALSE keeps the sheet open. Then every page made gets OnReset, which calls OnCancel.
  virtual BOOL OnQueryCancel();
  virtual void OnReset();
  void SetModified(BOOL changed = TRUE);
  LRESULT QuerySiblings(WPARAM wParam, LPARAM lParam);
  void CancelToClose();

  // Our own: the tab's text (the title of m_psp with PSP_USETITLE, else the caption string from the template's
  // bundle, else the template's caption), the page's size in pixels and its font, read from the template
  // (FALSE when it cannot be read); and the page's window made as a child of the sheet.
  BOOL GetTemplateInfo(CString& tabText, SIZE& size, LOGFONTW& font) const;
  BOOL CreatePage(CWnd* sheet);

 private:
  UINT m_captionId = 0;
  bool m_bFirstSetActive = true;
  friend class CPropertySheet;
};
