// The tree-of-pages settings dialog: a builder adds pages in tree order before the dialog runs; the dialog
// places them in its tree, creates a page's window the first time it is shown, asks the shown page whether it
// may be left (WM_PAGE_QUERYLEAVE) and every page with a window to apply on OK (WM_PAGE_APPLY), and routes help
// to the selected page's topic. Pages that were never shown are never asked to apply.
//
// Ownership: the dialog owns its page records; it deletes the page objects it created from a run-time class
// that are a CDialog or a CPropertySheet. Objects added with AddPageObject stay the caller's.
#pragma once

#include "monitor/core/CPrefsStatic.h"
#include "platform/afx/AfxColl.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CImageList.h"
#include "platform/ui/CTreeCtrl.h"

struct _PageInfo {
  BOOL bViewClass = FALSE;  // unused; kept for the record's shape
  BOOL bKeepObject = TRUE;
  UINT nTemplateID = 0;
  CWnd* pWnd = nullptr;
  CWnd* pWndParent = nullptr;
  CString csCaption;
  CString csParentCaption;
  int nImage = 0;
  UINT nHelpID = 0;
};

class CSettingsDialog : public CDialog {
 public:
  enum { IDD = 21007 };
  enum { IDC_PAGE_TREE = 1010, IDC_CAPTION_BAR = 1009, IDC_FRAME = 1004, IDC_HELP = 1011, IDC_APPLY_ALL = 1141 };

  explicit CSettingsDialog(CWnd* parent = nullptr);
  ~CSettingsDialog() override;

  // Each returns the new page object (null for a null class); refused (traced, nothing added, null) once the
  // dialog's window exists.
  CWnd* AddPage(CRuntimeClass* pWndClass, LPCTSTR pCaption, UINT nID, UINT nHelpID, CWnd* pDlgParent = nullptr,
                int nImage = 0);
  CWnd* AddRootPage(CRuntimeClass* pWndClass, LPCTSTR pCaption, UINT nID, UINT nHelpID, LPCTSTR pParentCaption,
                    int nImage = 0);
  // A page the caller built and keeps owning; FALSE when refused.
  BOOL AddPageObject(CWnd* pWnd, LPCTSTR pCaption, UINT nID, UINT nHelpID, CWnd* pDlgParent = nullptr, int nImage = 0);
  // The same, placed by a parent caption as AddRootPage places its page.
  BOOL AddRootPageObject(CWnd* pWnd, LPCTSTR pCaption, UINT nID, UINT nHelpID, LPCTSTR pParentCaption, int nImage = 0);
  void SetTitle(const CString& title) { m_csTitle = title; }
  // Before the tree exists the list is kept and set at initialisation; afterwards at once (the previous one
  // is returned).
  CImageList* SetImageList(CImageList* pImageList, int nImageListType);
  // Shows the page as if its tree item had been chosen; a page not in the tree is ignored.
  void ShowPage(CWnd* pWnd);
  // The modeless form: the dialog without a parent.
  BOOL Create();

  // The records in the order of adding (for the builders and their tests).
  int GetPageCount() const { return static_cast<int>(m_pInfo.GetSize()); }
  const _PageInfo* GetPageInfo(int index) const;
  CTreeCtrl& GetTreeCtrl() { return m_TreeCtrl; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnDestroy();
  void OnHelpButton();
  void OnApplyAll();
  BOOL OnHelpInfo(HELPINFO* info);
  void OnTreeSelChanging(NMHDR* header, LRESULT* result);
  void OnTreeGetDispInfo(NMHDR* header, LRESULT* result);
  void OnTreeDblClk(NMHDR* header, LRESULT* result);
  DECLARE_MESSAGE_MAP()

 private:
  bool RefuseAdding(int line);
  _PageInfo* Append(CWnd* page, BOOL keep, LPCTSTR caption, UINT templateId, UINT helpId, CWnd* parent,
                    LPCTSTR parentCaption, int image);
  CWnd* CreateFromClass(CRuntimeClass* pWndClass, BOOL& keep);
  void InitTreeCtrl();
  HTREEITEM FindItem(HTREEITEM start, const CString& caption);
  bool CreatePage(_PageInfo* info);
  void ShowPageInfo(_PageInfo* info, int nCmdShow = SW_SHOW);
  _PageInfo* InfoOf(HTREEITEM item);
  bool ApplyPages();
  void DestroyPages();

  CTypedPtrArray<CPtrArray, _PageInfo*> m_pInfo;
  CString m_csTitle;
  CMap<CWnd*, CWnd*, DWORD_PTR, DWORD_PTR> m_wndMap{10};
  RECT m_FrameRect{};
  CStatic m_PageFrame;
  CTreeCtrl m_TreeCtrl;
  CPrefsStatic m_CaptionBarCtrl;
  CWnd* m_pParent = nullptr;
  CImageList* m_pImageList = nullptr;
  bool m_bSwitching = false;  // a page is being shown for the tree's own selection change
};
