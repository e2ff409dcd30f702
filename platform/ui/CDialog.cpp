// Dialogs from templates: the window tree, the initial focus, modal runs and the OK/Cancel defaults.
#include "platform/ui/CDialog.h"

#include "platform/ui/AfxWin.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/WindowClasses.h"
#include "platform/win/ErrorTrace.h"

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, OnOK)
  ON_COMMAND(IDCANCEL, OnCancel)
  ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
END_MESSAGE_MAP()

CDialog::CDialog() = default;

// The integer template id becomes the resource-style template name and also the help id, so both
// constructors can load the template the same way later.
CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_lpszTemplateName(MAKEINTRESOURCEW(templateId)), m_pParentWnd(parent) {
  m_nIDHelp = templateId;
}

CDialog::CDialog(LPCTSTR templateName, CWnd* parent) : m_lpszTemplateName(templateName), m_pParentWnd(parent) {}

// A modeless dialog made with Create still owns its window here, so the window is destroyed before
// the object goes away.
CDialog::~CDialog() {
  if (m_hWnd != nullptr) {
    DestroyWindow();
  }
}

HINSTANCE CDialog::GetTemplateModule() const {
  return m_hTemplateModule != nullptr ? m_hTemplateModule : AfxGetResourceHandle();
}

// The module's template wins and the built-in text is only a fallback. Both error texts are joined
// with "; " so the trace shows why each source failed.
bool CDialog::LoadTemplate(amui::DialogTemplate& dlg) const {
  std::wstring error;
  if (amui::LoadDialogTemplate(GetTemplateModule(), m_lpszTemplateName, dlg, error)) return true;
  if (m_builtInTemplate != nullptr) {
    std::wstring builtInError;
    if (amui::ParseDialogTemplate(m_builtInTemplate, L"built-in template", dlg, builtInError)) return true;
    error += L"; " + builtInError;
  }
  amwin::TraceError(L"dialog template: %s\n", error.c_str());
  return false;
}

// Builds the dialog window and its controls, but sends no WM_INITDIALOG. Create sends it directly;
// DoModal leaves it to RunModalWindow.
BOOL CDialog::CreateFromTemplate(HWND parent) {
  amui::DialogTemplate dlg;
  if (!LoadTemplate(dlg)) return FALSE;
  HINSTANCE module = GetTemplateModule();
  LOGFONTW lf = amui::TemplateFont(dlg.fontFace, dlg.pointSize, dlg.weight, dlg.italic);
  // This one font handle is given to the dialog and to every control. DoModal deletes it only
  // after RunModalWindow has destroyed the window.
  m_templateFont.CreateFontIndirect(&lf);
  SIZE base = amui::DialogBaseUnits(lf);
  // Property pages force a child at the origin and strip the frame and popup styles, whatever the
  // template asks for.
  if (m_bChildFromTemplate) {
    dlg.style = (dlg.style | WS_CHILD) & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_DISABLED | DS_MODALFRAME);
    dlg.x = 0;
    dlg.y = 0;
  }
  bool child = (dlg.style & WS_CHILD) != 0;
  // Only a child keeps the template position; a top-level frame starts at 0,0.
  RECT frame = amui::DialogUnitsToPixels(child ? dlg.x : 0, child ? dlg.y : 0, dlg.cx, dlg.cy, base);
  // Created hidden: RunModalWindow sets WS_VISIBLE after WM_INITDIALOG. A top-level dialog gets no
  // parent record, only an owner, and only when the parent is still live.
  HWND h = amui::CreateRecord(L"#32770", dlg.caption, dlg.style & ~WS_VISIBLE, dlg.exStyle, frame,
                              child ? parent : nullptr, 0);
  if (!child) {
    h->owner = amui::IsLiveWindow(parent) ? parent : nullptr;
  }
  h->font = m_templateFont;
  Attach(h);
  for (const amui::DialogItem& item : dlg.items) {
    RECT r = amui::DialogUnitsToPixels(item.x, item.y, item.cx, item.cy, base);
    std::wstring text = item.text;
    // For an icon or bitmap Static, the text names a resource rather than a caption, so the
    // control is created with empty text.
    bool image = item.className == L"Static" &&
                 ((item.style & SS_TYPEMASK) == SS_ICON || (item.style & SS_TYPEMASK) == SS_BITMAP);
    if (image) {
      text.clear();
    }
    HWND control = amui::CreateRecord(item.className, text, item.style, item.exStyle, r, h, item.id);
    control->font = m_templateFont;
    amui::Send(control, WM_CREATE, 0, 0);
    // When several buttons are default push buttons, the last one in the template sets defaultId.
    if ((item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && item.className == L"Button") {
      h->defaultId = item.id;
    }
    if (image && !item.text.empty()) {
      // "#123" and "123" both become integer resource 123; any other text is used as a resource
      // name.
      std::wstring name = item.text[0] == L'#' ? item.text.substr(1) : item.text;
      LPCWSTR resource = name.find_first_not_of(L"0123456789") == std::wstring::npos && !name.empty()
                             ? MAKEINTRESOURCEW(std::stoi(name))
                             : name.c_str();
      bool bitmap = (item.style & SS_TYPEMASK) == SS_BITMAP;
      control->image = bitmap ? static_cast<HGDIOBJ>(LoadBitmapW(module, resource))
                              : reinterpret_cast<HGDIOBJ>(LoadIconW(module, resource));
      control->imageType = bitmap ? IMAGE_BITMAP : IMAGE_ICON;
      control->ownsImage = true;
    }
  }
  if (child && amui::IsLiveWindow(parent) && parent->peer != nullptr) {
    amui::CreatePeers(h);
  }
  return TRUE;
}

// If OnInitDialog returns nonzero and nothing took focus during it, focus goes to the first tab
// item. The return value is passed back as the message result.
LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) {
  BOOL focusDefault = OnInitDialog();
  if (focusDefault && m_hWnd != nullptr && amui::GetFocusWindow() == nullptr) {
    CWnd* first = GetNextDlgTabItem(nullptr);
    if (first != nullptr) {
      first->SetFocus();
    }
  }
  return focusDefault;
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

// Returns -1 with no window system or no loadable template. With no parent object, the active
// window is used as the owner.
INT_PTR CDialog::DoModal() {
  if (amui::GetWindowSystem() == nullptr) {
    amwin::TraceError(L"CDialog::DoModal without a display\n");
    return -1;
  }
  HWND parent = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : ::GetActiveWindow();
  if (!CreateFromTemplate(parent)) {
    return -1;
  }
  INT_PTR result = amui::RunModalWindow(m_hWnd);
  m_templateFont.DeleteObject();
  return result;
}

namespace amui {

// Focus is cleared before WM_INITDIALOG so that HandleInitDialog finds none and can focus the
// first tab item. If EndDialog ran during initialisation, modalEnded skips the loop, and the
// result still comes from modalResult.
INT_PTR RunModalWindow(HWND h) {
  WindowSystem* system = GetWindowSystem();
  h->inModal = true;
  CreatePeers(h);
  HWND previousFocus = GetFocusWindow();
  MoveFocus(nullptr, true);
  Send(h, WM_INITDIALOG, 0, 0);
  INT_PTR result = -1;
  if (IsLiveWindow(h) && !h->modalEnded && system != nullptr) {
    h->style |= WS_VISIBLE;
    result = system->RunModal(h);
  }
  if (IsLiveWindow(h)) {
    // The stored modalResult replaces the loop's return value whenever the window survived.
    result = h->modalResult;
    h->inModal = false;
    ::DestroyWindow(h);
  }
  if (IsLiveWindow(previousFocus)) {
    MoveFocus(previousFocus, false);
  }
  return result;
}

// Inside a modal run this stops the system loop. A modeless dialog is only hidden, not destroyed.
void EndModalWindow(HWND h, INT_PTR result) {
  if (!IsLiveWindow(h)) {
    return;
  }
  h->modalResult = result;
  h->modalEnded = true;
  if (h->inModal) {
    if (WindowSystem* system = GetWindowSystem()) {
      system->EndModal(h);
    }
  } else {
    CWnd::FromHandle(h)->ShowWindow(SW_HIDE);
  }
}

}  // namespace amui

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
  m_lpszTemplateName = MAKEINTRESOURCEW(templateId);
  return Create(m_lpszTemplateName, parent);
}

BOOL CDialog::Create(LPCTSTR templateName, CWnd* parent) {
  m_lpszTemplateName = templateName;
  if (parent != nullptr) {
    m_pParentWnd = parent;
  }
  if (!CreateFromTemplate(m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : nullptr)) {
    return FALSE;
  }
  amui::Send(m_hWnd, WM_INITDIALOG, 0, 0);
  return TRUE;
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) {
    return;
  }
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::EndDialog(int result) { amui::EndModalWindow(m_hWnd, result); }

void CDialog::SetDefID(UINT id) {
  if (amui::IsLiveWindow(m_hWnd)) {
    m_hWnd->defaultId = static_cast<int>(id);
  }
}

DWORD CDialog::GetDefID() const {
  // The id is in the low word; the result is 0 when there is no live window.
  return amui::IsLiveWindow(m_hWnd) ? MAKELONG(m_hWnd->defaultId, 0x534B) : 0;
}

void CDialog::NextDlgCtrl() const {
  if (CWnd* next = GetNextDlgTabItem(GetFocus())) next->SetFocus();
}

void CDialog::PrevDlgCtrl() const {
  if (CWnd* previous = GetNextDlgTabItem(GetFocus(), TRUE)) previous->SetFocus();
}

void CDialog::GotoDlgCtrl(CWnd* control) {
  if (control != nullptr) control->SetFocus();
}

namespace amui {
namespace {
// WM_CLOSE is turned into an IDCANCEL click, so closing the window goes through OnCancel in the
// message map. Other messages stay unhandled.
LRESULT DialogProc(HWND h, UINT message, WPARAM, LPARAM, bool& handled) {
  handled = true;
  switch (message) {
    case WM_CLOSE:
      Send(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      return 0;
    case WM_GETDLGCODE:
      return 0;
    default:
      handled = false;
      return 0;
  }
}
// This static object registers the "#32770" procedure when the program starts, before any dialog
// record is created.
struct Registration {
  Registration() { RegisterClassProcedure(L"#32770", DialogProc); }
} registration;
}  // namespace

LOGFONTW TemplateFont(const std::wstring& face, int pointSize, int weight, bool italic) {
  LOGFONTW lf{};
  // Points become pixels at 96 per inch, and the negative value asks for character height. For
  // example, 8 pt gives MulDiv(8,96,72)=11, so the height is -11.
  lf.lfHeight = -MulDiv(pointSize, 96, 72);
  lf.lfWeight = weight == 0 ? FW_NORMAL : weight;
  lf.lfItalic = italic ? 1 : 0;
  // At most LF_FACESIZE-1 characters are copied, so the last element stays zero from lf{}.
  wcsncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  return lf;
}

SIZE DialogBaseUnits(const LOGFONTW& font) {
  static const std::wstring sample = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  WindowSystem* system = GetWindowSystem();
  SIZE extent = system != nullptr ? system->MeasureText(font, sample) : FixedPitchExtent(font, sample);
  TEXTMETRICW tm = system != nullptr ? system->FontMetrics(font) : FixedPitchMetrics(font);
  // The average width is the extent of 52 letters divided by 26, then halved with rounding. For
  // example, cx=312 gives 12, and (12+1)/2=6.
  return SIZE{(extent.cx / 26 + 1) / 2, tm.tmHeight};
}

}  // namespace amui
