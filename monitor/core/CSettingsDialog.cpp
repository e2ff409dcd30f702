// The settings dialog: page records, the tree built from them, lazy page windows, the leave and apply
// requests of the page protocol, help and the banner.
#include "monitor/core/CSettingsDialog.h"

#include <cwchar>
#include <vector>

#include "Common/Gui/ContextHelp.h"
#include "Common/Gui/GuiResources.h"
#include "family/qelplatform/Tracer.h"
#include "monitor/core/PageProtocol.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CPropertySheet.h"

namespace {
constexpr UINT kCaptionFontName = 61534;  // "Arial Bold"
}

BEGIN_MESSAGE_MAP(CSettingsDialog, CDialog)
  ON_WM_DESTROY()
  ON_WM_HELPINFO()
  ON_BN_CLICKED(CSettingsDialog::IDC_HELP, OnHelpButton)
  ON_COMMAND(CSettingsDialog::IDC_APPLY_ALL, OnApplyAll)
  ON_NOTIFY(TVN_SELCHANGING, CSettingsDialog::IDC_PAGE_TREE, OnTreeSelChanging)
  ON_NOTIFY(TVN_GETDISPINFO, CSettingsDialog::IDC_PAGE_TREE, OnTreeGetDispInfo)
  ON_NOTIFY(NM_DBLCLK, CSettingsDialog::IDC_PAGE_TREE, OnTreeDblClk)
END_MESSAGE_MAP()

CSettingsDialog::CSettingsDialog(CWnd* parent) : CDialog(IDD, parent), m_pParent(parent) {}

// Records are owned by the dialog. Objects with bKeepObject FALSE are deleted here; DestroyPages
// nulls pWnd after deleting, so nothing is freed twice.
CSettingsDialog::~CSettingsDialog() {
  for (INT_PTR i = 0; i < m_pInfo.GetSize(); ++i) {
    _PageInfo* info = m_pInfo[i];
    // Objects the dialog made and never got to delete (its window never existed) go with it.
    if (!info->bKeepObject) delete info->pWnd;
    delete info;
  }
  m_pInfo.RemoveAll();
}

// Creates the dialog modeless with no owner, from the same template as the modal case.
BOOL CSettingsDialog::Create() { return CDialog::Create(IDD, nullptr); }

// Out-of-range indexes, negative ones included, give nullptr rather than failing.
const _PageInfo* CSettingsDialog::GetPageInfo(int index) const {
  return index >= 0 && index < GetPageCount() ? m_pInfo[index] : nullptr;
}

// The tree is built from the records only once, in OnInitDialog, so a record added after the
// window exists would never appear; such adds are traced and refused.
bool CSettingsDialog::RefuseAdding(int line) {
  if (m_hWnd == nullptr) return false;
  Tracer::TraceError("ASSERT(%s) false at %s:%d", "0", "SettingsDlg", line);
  return true;
}

// Null captions become empty strings. Records stay in the order added, which becomes the tree
// order and the order pages are applied.
_PageInfo* CSettingsDialog::Append(CWnd* page, BOOL keep, LPCTSTR caption, UINT templateId, UINT helpId,
                                   CWnd* parent, LPCTSTR parentCaption, int image) {
  auto* info = new _PageInfo;
  info->bKeepObject = keep;
  info->nTemplateID = templateId;
  info->pWnd = page;
  info->pWndParent = parent;
  info->csCaption = caption != nullptr ? caption : L"";
  info->csParentCaption = parentCaption != nullptr ? parentCaption : L"";
  info->nImage = image;
  info->nHelpID = helpId;
  m_pInfo.Add(info);
  return info;
}

// Only dialogs and property sheets that the dialog made itself are its to delete.
CWnd* CSettingsDialog::CreateFromClass(CRuntimeClass* pWndClass, BOOL& keep) {
  keep = TRUE;
  if (pWndClass == nullptr) return nullptr;
  // An object that is not a CWnd is deleted, and the record still gets added with a null page, so
  // it shows its caption only.
  CObject* object = pWndClass->CreateObject();
  auto* wnd = dynamic_cast<CWnd*>(object);
  if (wnd == nullptr) {
    delete object;
    return nullptr;
  }
  if (wnd->IsKindOf(RUNTIME_CLASS(CDialog)) || wnd->IsKindOf(RUNTIME_CLASS(CPropertySheet))) keep = FALSE;
  return wnd;
}

// Returns the new object so the caller can call SetData on it before the dialog runs. The parent
// is matched by object when the tree is built.
CWnd* CSettingsDialog::AddPage(CRuntimeClass* pWndClass, LPCTSTR pCaption, UINT nID, UINT nHelpID, CWnd* pDlgParent,
                               int nImage) {
  if (RefuseAdding(181)) return nullptr;
  BOOL keep = TRUE;
  CWnd* page = CreateFromClass(pWndClass, keep);
  Append(page, keep, pCaption, nID, nHelpID, pDlgParent, L"", nImage);
  return page;
}

// The parent is found by caption, ignoring case, anywhere in the tree; an empty or unmatched
// caption puts the row at the root.
CWnd* CSettingsDialog::AddRootPage(CRuntimeClass* pWndClass, LPCTSTR pCaption, UINT nID, UINT nHelpID,
                                   LPCTSTR pParentCaption, int nImage) {
  if (RefuseAdding(232)) return nullptr;
  BOOL keep = TRUE;
  CWnd* page = CreateFromClass(pWndClass, keep);
  Append(page, keep, pCaption, nID, nHelpID, nullptr, pParentCaption, nImage);
  return page;
}

// Object pages are always kept: the caller owns them and must outlive the dialog's use of them.
BOOL CSettingsDialog::AddPageObject(CWnd* pWnd, LPCTSTR pCaption, UINT nID, UINT nHelpID, CWnd* pDlgParent,
                                    int nImage) {
  if (RefuseAdding(282)) return FALSE;
  Append(pWnd, TRUE, pCaption, nID, nHelpID, pDlgParent, L"", nImage);
  return TRUE;
}

BOOL CSettingsDialog::AddRootPageObject(CWnd* pWnd, LPCTSTR pCaption, UINT nID, UINT nHelpID, LPCTSTR pParentCaption,
                                        int nImage) {
  if (RefuseAdding(282)) return FALSE;
  Append(pWnd, TRUE, pCaption, nID, nHelpID, nullptr, pParentCaption, nImage);
  return TRUE;
}

// Before the tree exists the list is only remembered, and nullptr is returned; OnInitDialog
// applies it as the normal image list.
CImageList* CSettingsDialog::SetImageList(CImageList* pImageList, int nImageListType) {
  if (m_TreeCtrl.m_hWnd == nullptr) {
    m_pImageList = pImageList;
    return nullptr;
  }
  return m_TreeCtrl.SetImageList(pImageList, nImageListType);
}

BOOL CSettingsDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  m_PageFrame.SubclassDlgItem(IDC_FRAME, this);
  m_TreeCtrl.SubclassDlgItem(IDC_PAGE_TREE, this);
  m_CaptionBarCtrl.SubclassDlgItem(IDC_CAPTION_BAR, this);
  // The frame is converted to client coordinates and shrunk by 2 on each side; for example, a
  // frame from 10,10 to 410,310 gives pages 396 by 296 at 12,12.
  m_PageFrame.GetWindowRect(&m_FrameRect);
  ScreenToClient(&m_FrameRect);
  m_FrameRect.left += 2;
  m_FrameRect.top += 2;
  m_FrameRect.right -= 2;
  m_FrameRect.bottom -= 2;
  SetWindowText(m_csTitle);
  m_CaptionBarCtrl.m_textClr = RGB(255, 255, 255);
  m_CaptionBarCtrl.m_fontWeight = 900;
  m_CaptionBarCtrl.m_fontSize = 18;
  m_CaptionBarCtrl.m_csFontName = LoadResString(kCaptionFontName);
  InitTreeCtrl();
  if (m_pImageList != nullptr) m_TreeCtrl.SetImageList(m_pImageList, TVSIL_NORMAL);
  // Every top-level branch open, the selection in view.
  std::vector<HTREEITEM> open;
  for (HTREEITEM item = m_TreeCtrl.GetRootItem(); item != nullptr; item = m_TreeCtrl.GetNextSiblingItem(item)) open.push_back(item);
  while (!open.empty()) {
    HTREEITEM item = open.back();
    open.pop_back();
    m_TreeCtrl.Expand(item, TVE_EXPAND);
    for (HTREEITEM child = m_TreeCtrl.GetChildItem(item); child != nullptr; child = m_TreeCtrl.GetNextSiblingItem(child)) open.push_back(child);
  }
  if (m_TreeCtrl.GetSelectedItem() != nullptr) m_TreeCtrl.EnsureVisible(m_TreeCtrl.GetSelectedItem());
  // The first record is shown only if it has an object; because m_bSwitching is false, its tree
  // item also becomes selected.
  if (m_pInfo.GetSize() > 0 && m_pInfo[0]->pWnd != nullptr) ShowPageInfo(m_pInfo[0]);
  return TRUE;
}

// A parent given by object must be added before its child, because m_wndMap is filled as items are
// inserted; an unknown parent is traced and the row goes to the root. Item text is a callback
// answered by OnTreeGetDispInfo, and lParam holds the record.
void CSettingsDialog::InitTreeCtrl() {
  for (INT_PTR i = 0; i < m_pInfo.GetSize(); ++i) {
    _PageInfo* info = m_pInfo[i];
    HTREEITEM parent = TVI_ROOT;
    if (info->pWndParent != nullptr) {
      DWORD_PTR found = 0;
      if (m_wndMap.Lookup(info->pWndParent, found)) {
        parent = reinterpret_cast<HTREEITEM>(found);
      } else {
        Tracer::TraceError("ASSERT(%s) false at %s:%d", "FALSE", "SettingsDlg", 386);
      }
    } else if (!info->csParentCaption.IsEmpty()) {
      HTREEITEM found = FindItem(m_TreeCtrl.GetRootItem(), info->csParentCaption);
      if (found != nullptr) parent = found;
    }
    HTREEITEM item = m_TreeCtrl.InsertItem(TVIF_PARAM | TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, LPSTR_TEXTCALLBACK,
                                           info->nImage, info->nImage, 0, 0, reinterpret_cast<LPARAM>(info), parent, TVI_LAST);
    // Only records with an object enter the map, so a caption-only row can be a parent only by
    // caption.
    if (info->pWnd != nullptr) m_wndMap.SetAt(info->pWnd, reinterpret_cast<DWORD_PTR>(item));
  }
}

// Depth first from `start` and its following siblings: the first item whose caption matches, ignoring case.
HTREEITEM CSettingsDialog::FindItem(HTREEITEM start, const CString& caption) {
  for (HTREEITEM item = start; item != nullptr; item = m_TreeCtrl.GetNextSiblingItem(item)) {
    if (m_TreeCtrl.GetItemText(item).CompareNoCase(caption) == 0) return item;
    // Children are searched before the next sibling, so the first match in depth-first order wins
    // when captions repeat.
    HTREEITEM below = FindItem(m_TreeCtrl.GetChildItem(item), caption);
    if (below != nullptr) return below;
  }
  return nullptr;
}

_PageInfo* CSettingsDialog::InfoOf(HTREEITEM item) {
  return item != nullptr ? reinterpret_cast<_PageInfo*>(m_TreeCtrl.GetItemData(item)) : nullptr;
}

// Windows are made lazily on first show: dialogs from their template without a caption, property
// sheets as children, and other windows as a plain AfxWnd child.
bool CSettingsDialog::CreatePage(_PageInfo* info) {
  CWnd* page = info->pWnd;
  // A page whose window the caller made already is shown where it is (the layer has no re-parenting).
  if (page->m_hWnd != nullptr && ::IsWindow(page->m_hWnd)) return true;
  if (auto* dialog = dynamic_cast<CDialog*>(page)) {
    if (!dialog->Create(info->nTemplateID, this)) return false;
    dialog->ModifyStyle(WS_CAPTION, 0);
  } else if (auto* sheet = dynamic_cast<CPropertySheet*>(page)) {
    if (!sheet->Create(this, WS_CHILD | WS_VISIBLE, 0)) return false;
    sheet->ModifyStyle(WS_BORDER | WS_THICKFRAME, 0);
    sheet->ModifyStyleEx(0, WS_EX_CONTROLPARENT);
  } else {
    if (!page->Create(L"AfxWnd", L"", WS_CHILD | WS_VISIBLE | WS_BORDER, RECT{0, 0, 0, 0}, this, 0)) {
      Tracer::TraceError("Warning: couldn't create wnd in CSettingsDialog.\n");
      return false;
    }
    page->ModifyStyle(WS_BORDER | WS_THICKFRAME, 0);
  }
  // Inserting after the tree control sets the page's place in the Z order, and it is sized to fill
  // the inset frame.
  page->SetWindowPos(&m_TreeCtrl, m_FrameRect.left, m_FrameRect.top, m_FrameRect.right - m_FrameRect.left,
                     m_FrameRect.bottom - m_FrameRect.top, SWP_NOACTIVATE);
  return true;
}

void CSettingsDialog::ShowPageInfo(_PageInfo* info, int nCmdShow) {
  if (info == nullptr) return;
  // The caption is cleared first, so hiding a page leaves the bar empty and only a shown page sets
  // it.
  m_CaptionBarCtrl.SetWindowText(L"");
  if (info->pWnd == nullptr) {
    if (nCmdShow == SW_SHOW) m_CaptionBarCtrl.SetWindowText(info->csCaption);
    return;
  }
  if (!CreatePage(info)) return;  // a page that cannot be made stays blank
  info->pWnd->ShowWindow(nCmdShow);
  if (nCmdShow != SW_SHOW) return;
  info->pWnd->SetFocus();
  DWORD_PTR item = 0;
  // While the tree changes its own selection, the item is selected already (as the tree sees it).
  if (!m_bSwitching && m_wndMap.Lookup(info->pWnd, item)) m_TreeCtrl.SelectItem(reinterpret_cast<HTREEITEM>(item));
  m_CaptionBarCtrl.SetWindowText(info->csCaption);
}

// Only pages that got a tree item in InitTreeCtrl can be shown this way; others are silently
// ignored.
void CSettingsDialog::ShowPage(CWnd* pWnd) {
  if (pWnd == nullptr) {
    Tracer::TraceError("ASSERT(%s) false at %s:%d", "pPage", "SettingsDlg", 606);
    return;
  }
  DWORD_PTR item = 0;
  if (!m_wndMap.Lookup(pWnd, item)) return;
  // As a choice in the tree: the shown page may refuse to be left.
  m_TreeCtrl.SelectItem(reinterpret_cast<HTREEITEM>(item));
}

// A result of 1 cancels the selection change. A target without a record is allowed but shows
// nothing.
void CSettingsDialog::OnTreeSelChanging(NMHDR* header, LRESULT* result) {
  *result = 0;
  auto* tv = reinterpret_cast<NMTREEVIEWW*>(header);
  _PageInfo* next = InfoOf(tv->itemNew.hItem);
  _PageInfo* old = InfoOf(tv->itemOld.hItem);
  if (next == nullptr) return;
  // A record without a window (its caption only, or a page never made) is simply left.
  if (old != nullptr && old->pWnd != nullptr && old->pWnd->m_hWnd != nullptr) {
    if (old->pWnd->SendMessage(WM_PAGE_QUERYLEAVE, 0, 0) != 0) {
      *result = 1;  // the page keeps the user
      return;
    }
    old->pWnd->ShowWindow(SW_HIDE);
  }
  // The flag stops ShowPageInfo from selecting the item again while the tree is already changing
  // to it.
  m_bSwitching = true;
  ShowPageInfo(next);
  m_bSwitching = false;
}

void CSettingsDialog::OnTreeGetDispInfo(NMHDR* header, LRESULT* result) {
  auto* info = reinterpret_cast<NMTVDISPINFOW*>(header);
  auto* page = reinterpret_cast<_PageInfo*>(info->item.lParam);
  if ((info->item.mask & TVIF_TEXT) && page != nullptr && info->item.pszText != nullptr && info->item.cchTextMax > 0) {
    // At most cchTextMax-1 characters are copied and the buffer is always terminated; with
    // cchTextMax 8, "Administration" shows as "Adminis".
    std::wcsncpy(info->item.pszText, page->csCaption.GetString(), static_cast<size_t>(info->item.cchTextMax - 1));
    info->item.pszText[info->item.cchTextMax - 1] = L'\0';
  }
  *result = 0;
}

// A nonzero result suppresses the tree's default double-click handling.
void CSettingsDialog::OnTreeDblClk(NMHDR*, LRESULT* result) { *result = 1; }

// Only pages whose windows were made (visited pages) get WM_PAGE_APPLY, in record order. The first
// refusal stops the loop, leaving earlier pages applied and later ones not.
bool CSettingsDialog::ApplyPages() {
  for (INT_PTR i = 0; i < m_pInfo.GetSize(); ++i) {
    CWnd* page = m_pInfo[i]->pWnd;
    if (page == nullptr || page->m_hWnd == nullptr) continue;
    if (page->SendMessage(WM_PAGE_APPLY, 0, 0) == 0) return false;
  }
  return true;
}

// The result is ignored: Apply All never closes the dialog.
void CSettingsDialog::OnApplyAll() { ApplyPages(); }

void CSettingsDialog::OnOK() {
  // A refusing page keeps the dialog open with every window intact.
  if (!ApplyPages()) return;
  DestroyPages();
  EndDialog(IDOK);
}

void CSettingsDialog::OnCancel() {
  DestroyPages();
  EndDialog(IDCANCEL);
}

void CSettingsDialog::OnDestroy() {
  DestroyPages();
  CDialog::OnDestroy();
}

// Runs from OK, Cancel and OnDestroy; repeating it is harmless, because dead windows are skipped
// and deleted objects are nulled. Kept objects lose only their window.
void CSettingsDialog::DestroyPages() {
  for (INT_PTR i = 0; i < m_pInfo.GetSize(); ++i) {
    _PageInfo* info = m_pInfo[i];
    if (info->pWnd == nullptr) continue;
    if (info->pWnd->m_hWnd != nullptr && ::IsWindow(info->pWnd->m_hWnd)) info->pWnd->DestroyWindow();
    if (!info->bKeepObject) {
      delete info->pWnd;
      info->pWnd = nullptr;
    }
  }
}

void CSettingsDialog::OnHelpButton() {
  _PageInfo* info = InfoOf(m_TreeCtrl.m_hWnd != nullptr ? m_TreeCtrl.GetSelectedItem() : nullptr);
  // Rows that show only a caption give no help.
  if (info != nullptr && info->pWnd != nullptr) ShowHelpTopic(static_cast<int>(info->nHelpID));
}

// F1 goes the same way as the Help button, for the selected row and not the focused control.
BOOL CSettingsDialog::OnHelpInfo(HELPINFO*) {
  OnHelpButton();
  return TRUE;
}
