// CPropertySheet: pages on tabs, run modally with OK, Cancel and Apply (and Help with PSH_HASHELP), or created
// as a child window with the tabs alone (a page of another dialog). The sheet owns none of its pages. A page's
// window is made the first time the page is shown. Leaving a page asks its OnKillActive (FALSE keeps it); OK
// and Apply ask the shown page to be left, then OnApply of every page made so far, in order, stopping at the
// first FALSE; OK then closes with IDOK. Cancel asks the shown page's OnQueryCancel, then every page made gets
// OnReset, and the sheet closes with IDCANCEL. Apply is enabled while a page is marked modified.
#pragma once

#include <memory>
#include <set>
#include <vector>

#include "platform/ui/CPropertyPage.h"
#include "platform/ui/CTabCtrl.h"
#include "platform/ui/Gdi.h"

struct PROPSHEETHEADERW {
  DWORD dwSize;
  DWORD dwFlags;
  HWND hwndParent;
  HINSTANCE hInstance;
  LPCWSTR pszCaption;
  UINT nPages;
  UINT nStartPage;
};
typedef PROPSHEETHEADERW PROPSHEETHEADER;

#define PSH_DEFAULT 0x0u
#define PSH_PROPTITLE 0x1u
#define PSH_NOAPPLYNOW 0x80u
#define PSH_HASHELP 0x200u
#define PSH_MODELESS 0x400u
#define PSBTN_BACK 0
#define PSBTN_NEXT 1
#define PSBTN_FINISH 2
#define PSBTN_OK 3
#define PSBTN_APPLYNOW 4
#define PSBTN_CANCEL 5
#define PSBTN_HELP 6
#define ID_APPLY_NOW 0x3021
#define AFX_IDC_TAB_CONTROL 0x3020

class CPropertySheet : public CWnd {
 public:
  DECLARE_DYNAMIC(CPropertySheet)
  CPropertySheet();
  explicit CPropertySheet(UINT captionId, CWnd* parent = nullptr, UINT selectPage = 0);
  explicit CPropertySheet(LPCTSTR caption, CWnd* parent = nullptr, UINT selectPage = 0);
  ~CPropertySheet() override;
  void Construct(UINT captionId, CWnd* parent = nullptr, UINT selectPage = 0);
  void Construct(LPCTSTR caption, CWnd* parent = nullptr, UINT selectPage = 0);

  PROPSHEETHEADERW m_psh;
  CWnd* m_pParentWnd = nullptr;

  void AddPage(CPropertyPage* page);
  void RemovePage(CPropertyPage* page);
  void RemovePage(int index);
  int GetPageCount() const;
  CPropertyPage* GetPage(int index) const;
  int GetPageIndex(CPropertyPage* page) const;
  CPropertyPage* GetActivePage() const;
  int GetActiveIndex() const;
  // Before the window exists: the page shown first. Afterwards: the shown page is left (it may refuse: FALSE)
  // and the other shown.
  BOOL SetActivePage(int index);
  BOOL SetActivePage(CPropertyPage* page);
  CTabCtrl* GetTabControl() const;
  void SetTitle(LPCTSTR text, UINT style = 0);

  virtual INT_PTR DoModal();
  // A modeless sheet; with WS_CHILD in the style a child of `parent` that is all tabs, no buttons.
  BOOL Create(CWnd* parent = nullptr, DWORD style = static_cast<DWORD>(-1), DWORD exStyle = 0);
  // Shows the start page; derived sheets call it first.
  virtual BOOL OnInitDialog();
  void EndDialog(int result);
  BOOL PressButton(int button);

 protected:
  LRESULT HandleInitDialog(WPARAM wParam, LPARAM lParam);
  void OnOK();
  void OnCancel();
  void OnApplyNow();
  void OnHelp();
  void OnSize(UINT type, int cx, int cy);
  void OnTabChanging(NMHDR* header, LRESULT* result);
  void OnTabChanged(NMHDR* header, LRESULT* result);
  LRESULT OnPageChanged(WPARAM wParam, LPARAM lParam);
  LRESULT OnPageUnchanged(WPARAM wParam, LPARAM lParam);
  LRESULT OnCancelToClose(WPARAM wParam, LPARAM lParam);
  LRESULT OnQuerySiblings(WPARAM wParam, LPARAM lParam);
  LRESULT OnSetCurSel(WPARAM wParam, LPARAM lParam);
  LRESULT OnPressButton(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  BOOL BuildWindow(HWND parent, DWORD style, DWORD exStyle, bool withButtons);
  void AddButton(int id, LPCWSTR text, DWORD style, const RECT& rect);
  bool ShowPage(int index);
  bool ApplyAll();
  void UpdateApplyButton();
  void PlacePages();
  RECT DisplayRect() const;
  void Forget();

  std::vector<CPropertyPage*> m_pages;
  int m_active = -1;
  std::set<HWND> m_changed;
  CTabCtrl m_tab;
  CFont m_font;
  CString m_caption;
};
