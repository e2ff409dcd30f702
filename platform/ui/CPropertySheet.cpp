// Property sheets: the window with its tab control, pages and buttons, and the page protocol of leaving,
// applying and cancelling.
#include "platform/ui/CPropertySheet.h"

#include <algorithm>

#include "platform/resources/ResourceApi.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/WindowClasses.h"
#include "platform/win/ErrorTrace.h"

IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

BEGIN_MESSAGE_MAP(CPropertySheet, CWnd)
  ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
  ON_COMMAND(IDOK, OnOK)
  ON_COMMAND(IDCANCEL, OnCancel)
  ON_COMMAND(ID_APPLY_NOW, OnApplyNow)
  ON_COMMAND(IDHELP, OnHelp)
  ON_WM_SIZE()
  ON_NOTIFY(TCN_SELCHANGING, AFX_IDC_TAB_CONTROL, OnTabChanging)
  ON_NOTIFY(TCN_SELCHANGE, AFX_IDC_TAB_CONTROL, OnTabChanged)
  ON_MESSAGE(PSM_CHANGED, OnPageChanged)
  ON_MESSAGE(PSM_UNCHANGED, OnPageUnchanged)
  ON_MESSAGE(PSM_CANCELTOCLOSE, OnCancelToClose)
  ON_MESSAGE(PSM_QUERYSIBLINGS, OnQuerySiblings)
  ON_MESSAGE(PSM_SETCURSEL, OnSetCurSel)
  ON_MESSAGE(PSM_PRESSBUTTON, OnPressButton)
END_MESSAGE_MAP()

namespace {
// Margins, button sizes and gaps, in the same pixel units as the page sizes read from the
// templates.
const int kMargin = 7;
const int kButtonWidth = 75;
const int kButtonHeight = 23;
const int kButtonGap = 6;
// WS_VISIBLE is stripped when the window is built; Create shows it only after WM_INITDIALOG has
// put the first page in place.
const DWORD kDefaultStyle = WS_SYSMENU | WS_POPUP | WS_CAPTION | DS_MODALFRAME | WS_VISIBLE;
}  // namespace

CPropertySheet::CPropertySheet() : m_psh{} { m_psh.dwSize = sizeof(m_psh); }

CPropertySheet::CPropertySheet(UINT captionId, CWnd* parent, UINT selectPage) : m_psh{} {
  Construct(captionId, parent, selectPage);
}

CPropertySheet::CPropertySheet(LPCTSTR caption, CWnd* parent, UINT selectPage) : m_psh{} {
  Construct(caption, parent, selectPage);
}

CPropertySheet::~CPropertySheet() {
  if (m_hWnd != nullptr) {
    DestroyWindow();
  }
}

void CPropertySheet::Construct(UINT captionId, CWnd* parent, UINT selectPage) {
  std::wstring caption;
  amres::LoadStringText(AfxGetResourceHandle(), captionId, caption);
  Construct(caption.c_str(), parent, selectPage);
}

void CPropertySheet::Construct(LPCTSTR caption, CWnd* parent, UINT selectPage) {
  m_psh.dwSize = sizeof(m_psh);
  // pszCaption points into m_caption, so whatever changes m_caption must also reset it, as
  // SetTitle does.
  m_caption = caption != nullptr ? caption : L"";
  m_psh.pszCaption = m_caption.GetString();
  m_psh.nStartPage = selectPage;
  m_pParentWnd = parent;
}

// A null page is ignored. On a live sheet only a tab is added at the end; the page's window is
// made when it is first shown.
void CPropertySheet::AddPage(CPropertyPage* page) {
  if (page == nullptr) return;
  m_pages.push_back(page);
  m_psh.nPages = static_cast<UINT>(m_pages.size());
  if (m_hWnd != nullptr) {
    CString text;
    SIZE size{};
    LOGFONTW font{};
    page->GetTemplateInfo(text, size, font);
    m_tab.InsertItem(static_cast<int>(m_pages.size()) - 1, text);
  }
}

void CPropertySheet::RemovePage(CPropertyPage* page) { RemovePage(GetPageIndex(page)); }

void CPropertySheet::RemovePage(int index) {
  if (index < 0 || index >= GetPageCount()) return;
  CPropertyPage* page = m_pages[static_cast<size_t>(index)];
  // Removing the shown page first shows a neighbour: the next page, or the previous one when it is
  // the last. Example: with three pages and page 2 shown, ShowPage(1).
  if (m_hWnd != nullptr && index == m_active && GetPageCount() > 1) {
    ShowPage(index + 1 < GetPageCount() ? index + 1 : index - 1);
  }
  // m_changed is keyed by the page's window, so the entry is erased while that handle is still
  // known.
  if (page->m_hWnd != nullptr) {
    m_changed.erase(page->m_hWnd);
    page->DestroyWindow();
  }
  m_pages.erase(m_pages.begin() + index);
  m_psh.nPages = static_cast<UINT>(m_pages.size());
  // Later indices shift down: with page 3 shown, removing page 1 makes it page 2. If the removed
  // page is still the shown one (only page, or its neighbour refused), nothing is shown: -1.
  if (m_active > index) --m_active;
  else if (m_active == index) m_active = -1;
  if (m_tab.m_hWnd != nullptr) {
    m_tab.DeleteItem(index);
    if (m_active >= 0) m_tab.SetCurSel(m_active);
  }
  UpdateApplyButton();
}

int CPropertySheet::GetPageCount() const { return static_cast<int>(m_pages.size()); }

CPropertyPage* CPropertySheet::GetPage(int index) const {
  return index >= 0 && index < GetPageCount() ? m_pages[static_cast<size_t>(index)] : nullptr;
}

int CPropertySheet::GetPageIndex(CPropertyPage* page) const {
  auto it = std::find(m_pages.begin(), m_pages.end(), page);
  return it == m_pages.end() ? -1 : static_cast<int>(it - m_pages.begin());
}

CPropertyPage* CPropertySheet::GetActivePage() const {
  // Before the window exists, the active page is the one that will be shown first.
  return m_hWnd != nullptr ? GetPage(m_active) : GetPage(static_cast<int>(m_psh.nStartPage));
}

int CPropertySheet::GetActiveIndex() const {
  return m_hWnd != nullptr ? m_active : static_cast<int>(m_psh.nStartPage);
}

BOOL CPropertySheet::SetActivePage(int index) {
  if (index < 0 || index >= GetPageCount()) return FALSE;
  if (m_hWnd == nullptr) {
    m_psh.nStartPage = static_cast<UINT>(index);
    return TRUE;
  }
  // Selecting the shown page again succeeds without asking it anything.
  if (index == m_active) return TRUE;
  CPropertyPage* current = GetPage(m_active);
  // If the current page lets go but the new page then refuses, the old page stays shown and its
  // data has already been exchanged.
  if (current != nullptr && current->m_hWnd != nullptr && !current->OnKillActive()) return FALSE;
  return ShowPage(index) ? TRUE : FALSE;
}

BOOL CPropertySheet::SetActivePage(CPropertyPage* page) { return SetActivePage(GetPageIndex(page)); }

CTabCtrl* CPropertySheet::GetTabControl() const {
  return m_tab.m_hWnd != nullptr ? const_cast<CTabCtrl*>(&m_tab) : nullptr;
}

void CPropertySheet::SetTitle(LPCTSTR text, UINT style) {
  m_caption = text != nullptr ? text : L"";
  m_psh.pszCaption = m_caption.GetString();
  // Only the PSH_PROPTITLE bit of style is taken, and it replaces the previous one.
  m_psh.dwFlags = (m_psh.dwFlags & ~PSH_PROPTITLE) | (style & PSH_PROPTITLE);
  if (m_hWnd != nullptr) {
    SetWindowText((style & PSH_PROPTITLE) ? CString(L"Properties for ") + m_caption : m_caption);
  }
}

INT_PTR CPropertySheet::DoModal() {
  if (amui::GetWindowSystem() == nullptr) {
    amwin::TraceError(L"CPropertySheet::DoModal without a display\n");
    return -1;
  }
  // Without a parent the active window becomes the owner.
  HWND parent = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : ::GetActiveWindow();
  if (!BuildWindow(parent, kDefaultStyle & ~WS_VISIBLE, 0, true)) return -1;
  INT_PTR result = amui::RunModalWindow(m_hWnd);
  // After the modal loop, Forget drops the run's active index, modified marks, tab handle and
  // font.
  Forget();
  return result;
}

BOOL CPropertySheet::Create(CWnd* parent, DWORD style, DWORD exStyle) {
  // -1 stands for the default style, visible and top-level.
  if (style == static_cast<DWORD>(-1)) style = kDefaultStyle;
  if (parent != nullptr) m_pParentWnd = parent;
  bool child = (style & WS_CHILD) != 0;
  HWND parentWindow = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : nullptr;
  // A child sheet gets no buttons; only a top-level sheet has OK, Cancel, Apply and Help.
  if (!BuildWindow(parentWindow, style & ~WS_VISIBLE, exStyle, !child)) return FALSE;
  // Peers are made for a top-level sheet, and for a child sheet only when its parent already has a
  // peer.
  if (!child || (amui::IsLiveWindow(parentWindow) && parentWindow->peer != nullptr)) amui::CreatePeers(m_hWnd);
  amui::Send(m_hWnd, WM_INITDIALOG, 0, 0);
  if ((style & WS_VISIBLE) && m_hWnd != nullptr) ShowWindow(SW_SHOW);
  return m_hWnd != nullptr;
}

void CPropertySheet::AddButton(int id, LPCWSTR text, DWORD style, const RECT& rect) {
  // The font is set before WM_CREATE so the button is created with the sheet's font.
  HWND button = amui::CreateRecord(L"Button", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 0, rect, m_hWnd, id);
  button->font = m_font;
  amui::Send(button, WM_CREATE, 0, 0);
}

// The tab control is as large as the largest page needs; a sheet with buttons puts them in a row below it.
BOOL CPropertySheet::BuildWindow(HWND parent, DWORD style, DWORD exStyle, bool withButtons) {
  // Starting at 1 by 1 keeps the display area non-empty when no page template can be read.
  SIZE display{1, 1};
  // Only the first page's template font is used for the sheet; if it cannot be read, this default
  // stays.
  LOGFONTW sheetFont = amui::TemplateFont(L"MS Shell Dlg", 8, 400, false);
  std::vector<CString> texts;
  for (size_t i = 0; i < m_pages.size(); ++i) {
    CString text;
    SIZE size{};
    LOGFONTW font{};
    if (m_pages[i]->GetTemplateInfo(text, size, font)) {
      display.cx = std::max(display.cx, size.cx);
      display.cy = std::max(display.cy, size.cy);
      if (i == 0) sheetFont = font;
    }
    // The text is kept even when the template fails, so each tab index stays equal to its page
    // index.
    texts.push_back(text);
  }
  m_font.CreateFontIndirect(&sheetFont);
  bool child = (style & WS_CHILD) != 0;
  CString caption = (m_psh.dwFlags & PSH_PROPTITLE) ? CString(L"Properties for ") + m_caption : m_caption;
  HWND h = amui::CreateRecord(L"#32770", caption.GetString(), style, exStyle | WS_EX_CONTROLPARENT,
                              RECT{0, 0, 1, 1}, child ? parent : nullptr, 0);
  // A top-level sheet has no parent window; the given window becomes its owner only if it is
  // alive.
  if (!child) h->owner = amui::IsLiveWindow(parent) ? parent : nullptr;
  h->font = m_font;
  Attach(h);

  HWND tab = amui::CreateRecord(L"SysTabControl32", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS, 0,
                                RECT{0, 0, 1, 1}, h, AFX_IDC_TAB_CONTROL);
  tab->font = m_font;
  m_tab.Attach(tab);
  for (size_t i = 0; i < texts.size(); ++i) m_tab.InsertItem(static_cast<int>(i), texts[i]);
  int origin = withButtons ? kMargin : 0;
  RECT tabRect{0, 0, display.cx, display.cy};
  // AdjustRect with TRUE grows the display area to the whole tab control; the shift then moves its
  // top-left corner to the margin. Example: left -2, top -20 with a margin of 7 gives dx 9 and dy
  // 27.
  m_tab.AdjustRect(TRUE, &tabRect);
  LONG dx = origin - tabRect.left, dy = origin - tabRect.top;
  tabRect = RECT{tabRect.left + dx, tabRect.top + dy, tabRect.right + dx, tabRect.bottom + dy};

  int width = tabRect.right + origin;
  int height = tabRect.bottom + origin;
  if (withButtons) {
    bool apply = !(m_psh.dwFlags & PSH_NOAPPLYNOW);
    bool help = (m_psh.dwFlags & PSH_HASHELP) != 0;
    // OK and Cancel always appear, Apply unless PSH_NOAPPLYNOW, Help with PSH_HASHELP. Example:
    // three buttons give a row of 3*75 + 2*6 = 237.
    int count = 2 + (apply ? 1 : 0) + (help ? 1 : 0);
    int row = count * kButtonWidth + (count - 1) * kButtonGap;
    // A button row wider than the tabs widens the tab control; the row is then aligned to the tab
    // control's right edge.
    tabRect.right = std::max<LONG>(tabRect.right, origin + row);
    width = tabRect.right + kMargin;
    int top = tabRect.bottom + kMargin;
    int x = tabRect.right - row;
    auto next = [&]() {
      RECT r{x, top, x + kButtonWidth, top + kButtonHeight};
      x += kButtonWidth + kButtonGap;
      return r;
    };
    AddButton(IDOK, L"OK", BS_DEFPUSHBUTTON, next());
    AddButton(IDCANCEL, L"Cancel", BS_PUSHBUTTON, next());
    // Apply starts disabled; UpdateApplyButton enables it once a page is marked modified.
    if (apply) AddButton(ID_APPLY_NOW, L"&Apply", BS_PUSHBUTTON | WS_DISABLED, next());
    if (help) AddButton(IDHELP, L"Help", BS_PUSHBUTTON, next());
    h->defaultId = IDOK;
    height = top + kButtonHeight + kMargin;
  }
  m_tab.MoveWindow(&tabRect);
  // The window's rectangle is written directly rather than moved, so no size message is sent while
  // building.
  h->rect = RECT{0, 0, width, height};
  return TRUE;
}

LRESULT CPropertySheet::HandleInitDialog(WPARAM, LPARAM) {
  BOOL focusDefault = OnInitDialog();
  // Focus is set only when OnInitDialog returns TRUE and nothing else holds it: the shown page's
  // first tab stop, or else the tab control.
  if (focusDefault && m_hWnd != nullptr && amui::GetFocusWindow() == nullptr) {
    CPropertyPage* page = GetPage(m_active);
    CWnd* first = page != nullptr && page->m_hWnd != nullptr ? page->GetNextDlgTabItem(nullptr) : nullptr;
    (first != nullptr ? first : static_cast<CWnd*>(&m_tab))->SetFocus();
  }
  return focusDefault;
}

BOOL CPropertySheet::OnInitDialog() {
  if (!m_pages.empty()) {
    // An out-of-range start page is clamped to the last one: a start of 5 with three pages shows
    // page 2.
    int start = std::min(static_cast<int>(m_psh.nStartPage), GetPageCount() - 1);
    ShowPage(start);
  }
  return TRUE;
}

RECT CPropertySheet::DisplayRect() const {
  // Only valid once the tab control exists; AdjustRect with FALSE shrinks its rectangle to the
  // area pages fill.
  RECT r = m_tab.m_hWnd->rect;
  const_cast<CTabCtrl&>(m_tab).AdjustRect(FALSE, &r);
  return r;
}

void CPropertySheet::PlacePages() {
  if (m_tab.m_hWnd == nullptr) return;
  RECT r = DisplayRect();
  for (CPropertyPage* page : m_pages) {
    if (page->m_hWnd != nullptr) page->MoveWindow(&r);
  }
}

// Makes the page's window on its first showing, asks it (OnSetActive may refuse), then shows it in place of
// the shown one. The focus leaves a page being hidden for the tabs.
bool CPropertySheet::ShowPage(int index) {
  CPropertyPage* page = GetPage(index);
  if (page == nullptr) return false;
  // A new page is placed once here; later size changes of a buttonless sheet move it through
  // PlacePages.
  if (page->m_hWnd == nullptr) {
    if (!page->CreatePage(this)) return false;
    RECT r = DisplayRect();
    page->MoveWindow(&r);
  }
  // On a refusal, m_active and the shown page stay as they were, but a window made just now is
  // kept.
  if (!page->OnSetActive()) return false;
  CPropertyPage* old = GetPage(m_active);
  m_active = index;
  m_tab.SetCurSel(index);
  page->ShowWindow(SW_SHOW);
  if (old != nullptr && old != page && old->m_hWnd != nullptr) {
    HWND focus = amui::GetFocusWindow();
    // The focus is checked before hiding, while the old page still holds it.
    bool focusInside = focus != nullptr && (focus == old->m_hWnd || ::IsChild(old->m_hWnd, focus));
    old->ShowWindow(SW_HIDE);
    if (focusInside) m_tab.SetFocus();
  }
  return true;
}

// The shown page is left first; then each page made so far applies, in order. A refusal shows that page.
bool CPropertySheet::ApplyAll() {
  CPropertyPage* current = GetPage(m_active);
  if (current != nullptr && current->m_hWnd != nullptr && !current->OnKillActive()) return false;
  for (int i = 0; i < GetPageCount(); ++i) {
    CPropertyPage* page = m_pages[static_cast<size_t>(i)];
    // Pages never shown have no window and are neither applied nor unmarked.
    if (page->m_hWnd == nullptr) continue;
    if (!page->OnApply()) {
      // The refusing page is shown so the user sees why the sheet stayed open.
      if (i != m_active && m_hWnd != nullptr) ShowPage(i);
      return false;
    }
    // Each page that applied loses its modified mark, so Apply is disabled once every mark is
    // gone.
    if (page->m_hWnd != nullptr) m_changed.erase(page->m_hWnd);
  }
  UpdateApplyButton();
  return true;
}

void CPropertySheet::UpdateApplyButton() {
  // With no Apply button (no window, PSH_NOAPPLYNOW, or a child sheet) nothing happens.
  if (CWnd* apply = m_hWnd != nullptr ? GetDlgItem(ID_APPLY_NOW) : nullptr) apply->EnableWindow(!m_changed.empty());
}

void CPropertySheet::OnOK() {
  if (ApplyAll()) EndDialog(IDOK);
}

void CPropertySheet::OnCancel() {
  CPropertyPage* current = GetPage(m_active);
  // Only the shown page may veto; once it agrees, every page with a window is reset, shown or not.
  if (current != nullptr && current->m_hWnd != nullptr && !current->OnQueryCancel()) return;
  for (CPropertyPage* page : m_pages) {
    if (page->m_hWnd != nullptr) page->OnReset();
  }
  EndDialog(IDCANCEL);
}

void CPropertySheet::OnApplyNow() { ApplyAll(); }

void CPropertySheet::OnHelp() {
  CPropertyPage* page = GetPage(m_active);
  // Help reaches the shown page as a click command on IDHELP.
  if (page != nullptr && page->m_hWnd != nullptr) page->SendMessage(WM_COMMAND, MAKEWPARAM(IDHELP, BN_CLICKED), 0);
}

void CPropertySheet::EndDialog(int result) { amui::EndModalWindow(m_hWnd, result); }

BOOL CPropertySheet::PressButton(int button) {
  // Indexed by PSBTN values; back, next and finish map to 0 and are turned away by the range check
  // below.
  static const int ids[] = {0, 0, 0, IDOK, ID_APPLY_NOW, IDCANCEL, IDHELP};
  if (button < PSBTN_OK || button > PSBTN_HELP || m_hWnd == nullptr) return FALSE;
  int id = ids[button];
  CWnd* control = GetDlgItem(id);
  // A disabled button refuses the press; a missing one does not, so a press of PSBTN_APPLYNOW
  // without an Apply button still sends the command.
  if (control != nullptr && !control->IsWindowEnabled()) return FALSE;
  SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control != nullptr ? control->m_hWnd : nullptr));
  return TRUE;
}

void CPropertySheet::OnSize(UINT, int cx, int cy) {
  // A sheet without buttons is all tabs: the tab control and the pages follow its size.
  if (m_tab.m_hWnd == nullptr || GetDlgItem(IDOK) != nullptr) return;
  m_tab.MoveWindow(0, 0, cx, cy);
  PlacePages();
}

void CPropertySheet::OnTabChanging(NMHDR*, LRESULT* result) {
  CPropertyPage* current = GetPage(m_active);
  *result = current != nullptr && current->m_hWnd != nullptr && !current->OnKillActive() ? TRUE : FALSE;
}

void CPropertySheet::OnTabChanged(NMHDR*, LRESULT* result) {
  *result = 0;
  // The tab has already moved by now; if the new page refuses, the selection goes back to the
  // shown one.
  if (!ShowPage(m_tab.GetCurSel()) && m_active >= 0) m_tab.SetCurSel(m_active);
}

LRESULT CPropertySheet::OnPageChanged(WPARAM wParam, LPARAM) {
  // The set ignores duplicates, so one page marked twice still needs only one unmark.
  m_changed.insert(reinterpret_cast<HWND>(wParam));
  UpdateApplyButton();
  return 0;
}

LRESULT CPropertySheet::OnPageUnchanged(WPARAM wParam, LPARAM) {
  m_changed.erase(reinterpret_cast<HWND>(wParam));
  UpdateApplyButton();
  return 0;
}

LRESULT CPropertySheet::OnCancelToClose(WPARAM, LPARAM) {
  // Cancel is disabled, so only OK, now reading Close, ends the sheet.
  if (CWnd* ok = GetDlgItem(IDOK)) ok->SetWindowText(L"Close");
  if (CWnd* cancel = GetDlgItem(IDCANCEL)) cancel->EnableWindow(FALSE);
  return 0;
}

// Each page made so far, in order, until one answers non-zero.
LRESULT CPropertySheet::OnQuerySiblings(WPARAM wParam, LPARAM lParam) {
  for (CPropertyPage* page : m_pages) {
    if (page->m_hWnd == nullptr) continue;
    if (LRESULT answer = page->SendMessage(PSM_QUERYSIBLINGS, wParam, lParam)) return answer;
  }
  return 0;
}

LRESULT CPropertySheet::OnSetCurSel(WPARAM wParam, LPARAM lParam) {
  // A page window in lParam takes precedence over the index in wParam; an unknown window fails.
  if (lParam != 0) {
    for (int i = 0; i < GetPageCount(); ++i) {
      if (m_pages[static_cast<size_t>(i)]->m_hWnd == reinterpret_cast<HWND>(lParam)) return SetActivePage(i);
    }
    return FALSE;
  }
  return SetActivePage(static_cast<int>(wParam));
}

LRESULT CPropertySheet::OnPressButton(WPARAM wParam, LPARAM) { return PressButton(static_cast<int>(wParam)); }

void CPropertySheet::Forget() {
  m_active = -1;
  m_changed.clear();
  if (m_tab.m_hWnd != nullptr) m_tab.Detach();
  m_font.DeleteObject();
}
