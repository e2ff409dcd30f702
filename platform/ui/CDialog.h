// CDialog: a dialog made from a bundle template, run modally (DoModal) or created as a child page inside
// another window (Create). The template comes from the dialog's module (the resource module when not set).
#pragma once

#include <memory>

#include "platform/ui/CWnd.h"
#include "platform/ui/Gdi.h"

namespace amui {
struct DialogTemplate;
}

class CDialog : public CWnd {
 public:
  DECLARE_DYNAMIC(CDialog)
  CDialog();
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);
  CDialog(LPCTSTR templateName, CWnd* parent);
  ~CDialog() override;

  // Runs the dialog until EndDialog; -1 when it cannot be made (no template, no display).
  virtual INT_PTR DoModal();
  // A modeless dialog, or a child page when the template has WS_CHILD.
  BOOL Create(UINT templateId, CWnd* parent = nullptr);
  BOOL Create(LPCTSTR templateName, CWnd* parent = nullptr);
  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  void EndDialog(int result);
  void SetDefID(UINT id);
  DWORD GetDefID() const;
  void NextDlgCtrl() const;
  void PrevDlgCtrl() const;
  void GotoDlgCtrl(CWnd* control);
  // The bundle the template comes from (our own addition; the class library takes the module state's).
  void SetTemplateModule(HINSTANCE module) { m_hTemplateModule = module; }
  HINSTANCE GetTemplateModule() const;
  // Template text of the dialog's own, used when the module lacks the template (a plug-in whose bundle is
  // missing). The text is not copied: it must outlive the dialog (a string literal).
  void SetBuiltInTemplate(const wchar_t* text) { m_builtInTemplate = text; }

  UINT m_nIDHelp = 0;
  LPCTSTR m_lpszTemplateName = nullptr;
  CWnd* m_pParentWnd = nullptr;

 protected:
  LRESULT HandleInitDialog(WPARAM wParam, LPARAM lParam);
  BOOL CreateFromTemplate(HWND parent);
  // The template from the module, else the built-in one; false (traced) when neither is there.
  bool LoadTemplate(amui::DialogTemplate& dlg) const;
  // Set by property pages: the template becomes a child window at (0, 0) whatever its style says.
  bool m_bChildFromTemplate = false;
  DECLARE_MESSAGE_MAP()

 private:
  HINSTANCE m_hTemplateModule = nullptr;
  const wchar_t* m_builtInTemplate = nullptr;
  CFont m_templateFont;
};

namespace amui {
// The modal run shared by dialogs and property sheets, for a window built but not yet initialised: peers,
// WM_INITDIALOG, the loop until EndModalWindow, then the window destroyed and the focus given back.
INT_PTR RunModalWindow(HWND window);
void EndModalWindow(HWND window, INT_PTR result);
}  // namespace amui
