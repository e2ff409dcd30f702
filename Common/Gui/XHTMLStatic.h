// CXHTMLStatic: a static text whose window text is a small HTML subset (bold, italic, underline, strike,
// big/small, sub/sup, FONT with COLOR/BGCOLOR/FACE/SIZE, CODE, BR, HR, entities and links). A link opens its
// target through the shell (or, failing that, the registry's .htm handler), or runs an "app:" command: a
// message sent to a window registered in the control's app-command table.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/CStatic.h"
#include "platform/ui/Gdi.h"

class CXHTMLStatic : public CStatic {
 public:
  CXHTMLStatic();
  ~CXHTMLStatic() override;

  virtual COLORREF SetBkColor(LPCTSTR name);
  virtual COLORREF SetBkColor(COLORREF color);
  virtual COLORREF SetTextColor(LPCTSTR name);
  virtual COLORREF SetTextColor(COLORREF color);

  void SetWindowText(LPCTSTR text);
  void SetLogFont(const LOGFONTW* font);
  void SetBkMode(int mode) { m_nBkMode = mode; }
  void SetMargins(int left, int right);
  // app: links named `name` (any letter case) send `message` with wParam `value` (lParam 0) to `window`.
  void AddAppCommand(HWND window, UINT message, WPARAM value, LPCTSTR name);
  // Opens a link target as a click would; TRUE when it was opened or the app command was sent.
  BOOL GotoURL(LPCTSTR url, int showCommand);

  // What the last paint laid out (for the hover timer, clicks and tests).
  struct Link {
    RECT rect;
    std::wstring target;
  };
  const std::vector<Link>& Links() const { return m_links; }
  int BoldCount() const { return m_nBold; }
  int UnderlineCount() const { return m_nUnderline; }

 protected:
  void PreSubclassWindow() override;
  void OnPaint();
  void OnTimer(UINT_PTR id);
  BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);
  void OnDestroy();
  BOOL OnClicked();
  DECLARE_MESSAGE_MAP()

 private:
  struct AppCommand {
    HWND window;
    UINT message;
    WPARAM value;
    std::wstring name;
  };
  void Reset();
  BOOL ProcessAppCommand(const std::wstring& command);
  BOOL OpenWithHtmHandler(const std::wstring& target, int showCommand);

  int m_nBkMode = 2;
  COLORREF m_crBk;
  COLORREF m_crText;
  LOGFONTW m_lf{};
  BOOL m_bLogFont = FALSE;
  int m_nUnderline = 0, m_nBold = 0, m_nItalic = 0, m_nStrikeout = 0, m_nSubscript = 0, m_nSuperscript = 0;
  int m_nPendingRules = 0;
  int m_nRuleSize = 2;
  CFont m_font;
  BOOL m_bInLink = FALSE;
  std::vector<Link> m_links;
  BOOL m_bHoverTimer = FALSE;
  BOOL m_bOverLink = FALSE;
  HCURSOR m_hHand;
  HCURSOR m_hPrevCursor = nullptr;
  int m_nLeftMargin = 0;
  int m_nRightMargin = 0;
  std::vector<AppCommand> m_appCommands;
};

// The link text of one app-command link, from a string resource.
class CamHtmlStaticAppUrl {
 public:
  CamHtmlStaticAppUrl() = default;
  ~CamHtmlStaticAppUrl() = default;
  void Init(CXHTMLStatic* control, UINT stringId, int value);
  CXHTMLStatic* m_pCtrl = nullptr;
  UINT m_nStringId = 0;
  int m_nValue = 0;
  std::wstring m_text;
};
