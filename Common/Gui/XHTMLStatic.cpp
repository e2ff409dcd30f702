// The HTML static: tag walk, word layout, links, hover and app commands.
#include "Common/Gui/XHTMLStatic.h"

#include <algorithm>

#include "Common/Gui/GuiResources.h"
#include "Common/Gui/XNamedColors.h"
#include "family/qelplatform/Tracer.h"
#include "platform/registry/Registry.h"
#include "platform/ui/AfxWin.h"
#include "platform/win/NameChars.h"
#include "platform/win/CommandLine.h"
#include "platform/win/WinProcess.h"

// STN_CLICKED is reflected with the _EX form, so when OnClicked returns FALSE the parent still
// receives the notification.
BEGIN_MESSAGE_MAP(CXHTMLStatic, CStatic)
  ON_WM_PAINT()
  ON_WM_TIMER()
  ON_WM_SETCURSOR()
  ON_WM_DESTROY()
  ON_CONTROL_REFLECT_EX(STN_CLICKED, OnClicked)
END_MESSAGE_MAP()

namespace {

// Marks an entity already replaced in the text. The marker is followed by one code unit holding
// the entity's index plus 2, so that unit can never be 0 or the marker itself.
constexpr wchar_t kMarker = 1;
constexpr COLORREF kLinkBlue = RGB(0, 0, 255);

struct Entity {
  const wchar_t* name;
  int code;
};
// Names are matched exactly, case included. &nbsp; shows as 32, a plain space, but because it is
// still encoded while words are split, it does not end a word.
const Entity kEntities[] = {{L"&amp;", 38},   {L"&bull;", 149}, {L"&copy;", 169}, {L"&euro;", 128},  {L"&gt;", 62},
                            {L"&iquest;", 191}, {L"&lt;", 60},    {L"&nbsp;", 32},  {L"&para;", 182},  {L"&pound;", 163},
                            {L"&quot;", 34},  {L"&reg;", 174},  {L"&trade;", 153}};
constexpr int kEntityCount = sizeof kEntities / sizeof kEntities[0];

// Entity codes 128 to 191 are Windows-1252 positions: the characters they stand for.
wchar_t EntityCharacter(int code) {
  // For example, &euro; (128) gives U+20AC. Codes without a case here map straight to the same
  // character, so &copy; (169) gives U+00A9.
  switch (code) {
    case 128: return L'\u20AC';
    case 149: return L'\u2022';
    case 153: return L'\u2122';
    default: return static_cast<wchar_t>(code);
  }
}

// Only the text's side is upper-cased, so the prefix must be written in upper case: "<b>" matches
// "<B>". Running past the end of the text counts as a mismatch.
bool StartsNoCase(const std::wstring& text, size_t at, const wchar_t* prefix) {
  for (size_t i = 0; prefix[i] != L'\0'; ++i) {
    if (at + i >= text.size() || namechars::ToUpper(text[at + i]) != prefix[i]) return false;
  }
  return true;
}

// The value of NAME="value" (or NAME=value) inside a tag, empty when missing.
std::wstring Attribute(const std::wstring& tag, const wchar_t* name) {
  // The upper-case copy has the same length, so a position found in it is valid in tag.
  std::wstring upper(tag);
  for (auto& c : upper) c = namechars::ToUpper(c);
  size_t at = upper.find(L" " + std::wstring(name) + L"=");  // a whole name: COLOR is not BGCOLOR's tail
  if (at == std::wstring::npos) return L"";
  // start is just past the blank, the name and the '='. For "<FONT COLOR=red>", " COLOR=" is found
  // at 5, so start is 5 + 5 + 2 = 12, the 'r'.
  size_t start = at + std::wcslen(name) + 2;
  // A quoted value runs to the next quote, or to the end of the tag when none follows. An unquoted
  // value stops at a blank or '>'.
  if (start < tag.size() && tag[start] == L'"') {
    size_t end = tag.find(L'"', start + 1);
    return tag.substr(start + 1, end == std::wstring::npos ? std::wstring::npos : end - start - 1);
  }
  size_t end = tag.find_first_of(L" >", start);
  return tag.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
}

// Moves the height away from zero whatever its sign, so a positive step always enlarges the font.
// For example, -13 with step 1 gives -14, and 13 gives 14. A negative step shrinks the font.
void Grow(LOGFONTW& lf, int step) {
  if (lf.lfHeight < 0) lf.lfHeight -= step;
  else lf.lfHeight += step;
}

}  // namespace

CXHTMLStatic::CXHTMLStatic()
    : m_crBk(GetSysColor(COLOR_WINDOW)), m_crText(GetSysColor(COLOR_WINDOWTEXT)), m_hHand(LoadCursorW(nullptr, IDC_HAND)) {
  // Reset also clears the counters and the links before the first paint.
  Reset();
}

CXHTMLStatic::~CXHTMLStatic() {
  Reset();
  m_font.DeleteObject();
}

// Clears the state that tags leave in members from one paint to the next, and restores the system
// colours. Colours set before SetWindowText are therefore lost, so they must be set after it.
void CXHTMLStatic::Reset() {
  m_crBk = GetSysColor(COLOR_WINDOW);
  m_crText = GetSysColor(COLOR_WINDOWTEXT);
  m_nUnderline = m_nBold = m_nItalic = m_nStrikeout = m_nSubscript = m_nSuperscript = 0;
  m_nPendingRules = 0;
  m_nRuleSize = 2;
  m_bInLink = FALSE;
  m_links.clear();
}

void CXHTMLStatic::PreSubclassWindow() {
  // Without SS_NOTIFY, the static sends no STN_CLICKED, and links could not be followed.
  ModifyStyle(0, SS_NOTIFY);
  LOGFONTW lf{};
  CFont* font = GetFont();
  if (font != nullptr && font->m_hObject != nullptr) font->GetLogFont(&lf);
  else ::GetObject(GetStockObject(SYSTEM_FONT), sizeof lf, &lf);
  m_font.DeleteObject();
  if (!m_font.CreateFontIndirect(&lf)) Tracer::Assert("m_font.CreateFontIndirect(&lf)", __FILE__, __LINE__);
  CStatic::PreSubclassWindow();
}

// A named colour goes through CXNamedColors. Both setters return the previous colour and do not
// redraw.
COLORREF CXHTMLStatic::SetBkColor(LPCTSTR name) { return SetBkColor(CXNamedColors(name).GetRGB()); }
COLORREF CXHTMLStatic::SetBkColor(COLORREF color) {
  COLORREF old = m_crBk;
  m_crBk = color;
  return old;
}
COLORREF CXHTMLStatic::SetTextColor(LPCTSTR name) { return SetTextColor(CXNamedColors(name).GetRGB()); }
COLORREF CXHTMLStatic::SetTextColor(COLORREF color) {
  COLORREF old = m_crText;
  m_crText = color;
  return old;
}

void CXHTMLStatic::SetWindowText(LPCTSTR text) {
  // Reset comes first, so counters and links of the old text do not carry into the new one.
  Reset();
  CStatic::SetWindowText(text);
  RedrawWindow();
}

// A null pointer goes back to the window's font. The font is read only while painting, so no
// redraw happens here.
void CXHTMLStatic::SetLogFont(const LOGFONTW* font) {
  if (font == nullptr) {
    m_bLogFont = FALSE;
    return;
  }
  m_lf = *font;
  m_bLogFont = TRUE;
}

void CXHTMLStatic::SetMargins(int left, int right) {
  m_nLeftMargin = left;
  m_nRightMargin = right;
}

// A null name is stored as empty. ProcessAppCommand matches names ignoring case, in the order they
// were added.
void CXHTMLStatic::AddAppCommand(HWND window, UINT message, WPARAM value, LPCTSTR name) {
  m_appCommands.push_back(AppCommand{window, message, value, name != nullptr ? name : L""});
}

void CXHTMLStatic::OnPaint() {
  CPaintDC dc(this);
  CString windowText;
  GetWindowText(windowText);
  std::wstring text = windowText.GetString();
  // Entities are replaced before the tag walk, so &lt; and &gt; are never read as tag brackets.
  // Each entity becomes the marker plus its index plus 2; &lt;, index 6, becomes the marker
  // followed by code unit 8.
  for (int i = 0; i < kEntityCount; ++i) {
    std::wstring name = kEntities[i].name;
    std::wstring code{kMarker, static_cast<wchar_t>(i + 2)};
    // The search resumes after the two inserted units. Since &amp; is replaced first, "&amp;lt;"
    // becomes the marker plus "lt;" and shows "&lt;" literally.
    for (size_t at = text.find(name); at != std::wstring::npos; at = text.find(name, at + code.size())) {
      text.replace(at, name.size(), code);
    }
  }
  dc.SelectObject(&m_font);
  CRect client;
  GetClientRect(&client);
  // Mode 2 fills the client area and later draws text opaque in the background colour. Any other
  // mode leaves what lies behind the control.
  if (m_nBkMode == 2) dc.FillSolidRect(&client, m_crBk);
  else dc.SetBkMode(TRANSPARENT);
  CRect rect(client);
  rect.left += m_nLeftMargin;
  rect.right -= m_nRightMargin;

  // The starting font is the one given to SetLogFont, else the window's font. </FONT> and </CODE>
  // return lf to it.
  LOGFONTW start{};
  if (m_bLogFont) start = m_lf;
  else m_font.GetLogFont(&start);
  LOGFONTW lf = start;
  const COLORREF startText = m_crText, startBk = m_crBk;
  COLORREF text_ = m_crText, bk = m_crBk, savedLinkColor = m_crText;
  std::wstring linkTarget;
  // Link rectangles are rebuilt on every paint. The timer and clicks test against the last paint's
  // set.
  m_links.clear();
  int x = rect.left;
  int y = rect.top;
  int lineHeight = 0;

  // Steps down by the height of the last run drawn, so a line is as tall as its last font, not its
  // tallest.
  auto newLine = [&]() {
    y += lineHeight;
    x = rect.left;
  };

  auto drawRun = [&](const std::wstring& run) {
    LOGFONTW runFont = lf;
    // Style comes only from the counters, so nested <B><B> stays bold until both are closed. lf
    // supplies the face and the height.
    runFont.lfWeight = m_nBold ? FW_BOLD : FW_NORMAL;
    runFont.lfItalic = m_nItalic ? 1 : 0;
    runFont.lfUnderline = m_nUnderline ? 1 : 0;
    runFont.lfStrikeOut = m_nStrikeout ? 1 : 0;
    CFont font;
    if (!font.CreateFontIndirect(&runFont)) Tracer::TraceError(L"CreateFontIndirect failed\n");
    CFont* previous = dc.SelectObject(&font);
    TEXTMETRICW tm{};
    dc.GetTextMetrics(&tm);
    lineHeight = tm.tmHeight;
    // Sub- and superscript move the run half its font height down or up, and subscript wins when
    // both are open. With a 16-pixel font, subscript text moves 8 pixels down.
    int shift = m_nSubscript ? tm.tmHeight / 2 : m_nSuperscript ? -(tm.tmHeight / 2) : 0;
    dc.SetTextColor(text_);
    dc.SetBkColor(bk);
    dc.SetBkMode(m_nBkMode == 2 ? OPAQUE : TRANSPARENT);
    // Words with their following blanks; a line feed ends the line; carriage returns are skipped.
    std::wstring word;
    auto flush = [&]() {
      if (word.empty()) return;
      std::wstring shown;
      for (size_t i = 0; i < word.size(); ++i) {
        // Turns the marker and its index back into the entity's character. An index out of range
        // shows as a blank.
        if (word[i] == kMarker && i + 1 < word.size()) {
          int index = static_cast<int>(word[++i]) - 2;
          shown += index >= 0 && index < kEntityCount ? EntityCharacter(kEntities[index].code) : L' ';
        } else {
          shown += word[i];
        }
      }
      int width = dc.GetTextExtent(shown.c_str(), static_cast<int>(shown.size())).cx;
      // A word moves to the next line when it would reach within 2 pixels of the right edge,
      // unless it is already first on its line.
      if (x > rect.left && x + width > rect.right - 2) newLine();
      // Words below the last full line are measured and advanced but not drawn, and no link
      // rectangle is recorded for them.
      if (y <= rect.bottom - lineHeight) {
        // A word wider than the line stands alone on it, clipped at the right edge.
        std::wstring visible = shown;
        while (visible.size() > 1 && x + dc.GetTextExtent(visible.c_str(), static_cast<int>(visible.size())).cx > rect.right) {
          visible.pop_back();
        }
        dc.TextOut(x, y + shift, visible.c_str(), static_cast<int>(visible.size()));
        if (m_bInLink) {
          // Each word of a link gets its own rectangle, cut at the right edge. The hover timer
          // starts with the first link that is drawn.
          m_links.push_back(Link{RECT{x, y + shift, std::min<LONG>(x + width, rect.right), y + shift + lineHeight}, linkTarget});
          Tracer::TraceLocation(L"added anchor:  <%s>\n", linkTarget.c_str());
          if (!m_bHoverTimer) m_bHoverTimer = SetTimer(1, 80, nullptr) != 0;
        }
      }
      // x advances by the full width even when the word was cut, so the next word goes to a new
      // line.
      x += width;
      word.clear();
    };
    // A blank ends a word and stays at its end, so measured widths include the trailing blank and
    // a wrapped line never begins with it.
    for (size_t i = 0; i < run.size(); ++i) {
      wchar_t c = run[i];
      if (c == L'\r') continue;
      if (c == L'\n') {
        flush();
        newLine();
        continue;
      }
      // The marker and its following unit go into the word together, so no break can fall between
      // them.
      if (c == kMarker && i + 1 < run.size()) {
        word += c;
        word += run[++i];
        continue;
      }
      word += c;
      if (c == L' ') flush();
    }
    flush();
    dc.SelectObject(previous);
    // One pending rule after each run, at the top of the current line.
    if (m_nPendingRules > 0) {
      // The rule uses the run's text colour and the width from the last <HR SIZE>, and the lines
      // below move down by that width.
      CPen pen(PS_SOLID, m_nRuleSize, text_);
      CPen* old = dc.SelectObject(&pen);
      dc.MoveTo(client.left, y);
      dc.LineTo(client.right, y);
      dc.SelectObject(old);
      y += m_nRuleSize;
      --m_nPendingRules;
    }
  };

  // Each pass either consumes one known tag or draws the text up to the next '<'.
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == L'<') {
      size_t close = text.find(L'>', i);
      // Set to false for a tag not listed below, which is then drawn as plain text.
      bool known = close != std::wstring::npos;
      if (known) {
        std::wstring tag = text.substr(i, close - i + 1);
        auto is = [&](const wchar_t* name) { return StartsNoCase(text, i, name); };
        // Closing tags never drop a counter below zero, so a stray </B> does nothing.
        if (is(L"<B>")) ++m_nBold;
        else if (is(L"</B>")) m_nBold = std::max(0, m_nBold - 1);
        else if (is(L"<I>")) ++m_nItalic;
        else if (is(L"</I>")) m_nItalic = std::max(0, m_nItalic - 1);
        else if (is(L"<U>")) ++m_nUnderline;
        else if (is(L"</U>")) m_nUnderline = std::max(0, m_nUnderline - 1);
        else if (is(L"<STRIKE>")) ++m_nStrikeout;
        else if (is(L"</STRIKE>")) m_nStrikeout = std::max(0, m_nStrikeout - 1);
        else if (is(L"<BIG>") || is(L"</SMALL>")) Grow(lf, 1);
        else if (is(L"</BIG>") || is(L"<SMALL>")) Grow(lf, -1);
        else if (is(L"<SUB>")) ++m_nSubscript;
        else if (is(L"</SUB>")) m_nSubscript = std::max(0, m_nSubscript - 1);
        else if (is(L"<SUP>")) ++m_nSuperscript;
        else if (is(L"</SUP>")) m_nSuperscript = std::max(0, m_nSuperscript - 1);
        else if (is(L"<FONT")) {
          std::wstring value;
          // Each attribute is applied independently, and a missing one leaves its setting
          // unchanged.
          if (!(value = Attribute(tag, L"BGCOLOR")).empty()) bk = CXNamedColors(value.c_str()).GetRGB();
          if (!(value = Attribute(tag, L"COLOR")).empty()) text_ = CXNamedColors(value.c_str()).GetRGB();
          if (!(value = Attribute(tag, L"FACE")).empty()) wcsncpy(lf.lfFaceName, value.c_str(), LF_FACESIZE - 1);
          // SIZE is subtracted from the height. With the usual negative height, SIZE=2 turns -13
          // into -15, a larger font.
          if (!(value = Attribute(tag, L"SIZE")).empty()) lf.lfHeight -= static_cast<LONG>(std::wcstol(value.c_str(), nullptr, 10));
        } else if (is(L"</FONT>")) {
          // This returns to the starting colours and font, not to an enclosing <FONT>, and also
          // undoes any <BIG>, <SMALL> or <CODE>.
          text_ = startText;
          bk = startBk;
          lf = start;
        } else if (is(L"<CODE>")) {
          wcscpy(lf.lfFaceName, L"Courier New");
        } else if (is(L"</CODE>")) {
          lf = start;
        } else if (is(L"<A HREF=")) {
          // The target is everything after "<A HREF=" (8 units) up to '>', quotes included. For
          // example, <A HREF=x.htm> gives "x.htm".
          linkTarget = text.substr(i + 8, close - i - 8);
          m_bInLink = TRUE;
          ++m_nUnderline;
          // Link blue is used only when no <FONT COLOR> has changed the text colour. At </A>, the
          // earlier colour comes back only if the text is still blue.
          if (text_ == m_crText) {
            savedLinkColor = text_;
            text_ = kLinkBlue;
          }
        } else if (is(L"</A>")) {
          m_bInLink = FALSE;
          m_nUnderline = std::max(0, m_nUnderline - 1);
          if (text_ == kLinkBlue) text_ = savedLinkColor;
        } else if (is(L"<HR")) {
          std::wstring size = Attribute(tag, L"SIZE");
          if (!size.empty()) m_nRuleSize = static_cast<int>(std::wcstol(size.c_str(), nullptr, 10));
          ++m_nPendingRules;
        } else if (is(L"<BR>")) {
          // A <BR> before any run has no line height yet, so the current font's metrics supply
          // one. Otherwise the last run's height is used.
          if (lineHeight == 0) {
            TEXTMETRICW tm{};
            dc.GetTextMetrics(&tm);
            lineHeight = tm.tmHeight;
          }
          newLine();
        } else {
          known = false;
        }
      }
      if (known) {
        i = close + 1;
        continue;
      }
      // Not a tag (or no '>' follows): ordinary text up to the next '<'.
      size_t next = text.find(L'<', i + 1);
      // The search starts from i + 1, so this '<' is drawn as text and the walk moves past it.
      drawRun(text.substr(i, next == std::wstring::npos ? std::wstring::npos : next - i));
      i = next == std::wstring::npos ? text.size() : next;
      continue;
    }
    size_t next = text.find(L'<', i);
    drawRun(text.substr(i, next == std::wstring::npos ? std::wstring::npos : next - i));
    i = next == std::wstring::npos ? text.size() : next;
  }
}

// The timer stops itself while the control is hidden. The next paint that draws a link starts it
// again.
void CXHTMLStatic::OnTimer(UINT_PTR id) {
  if (id != 1) return;
  if (!IsWindowVisible()) {
    KillTimer(1);
    m_bHoverTimer = FALSE;
    return;
  }
  POINT p;
  GetCursorPos(&p);
  ScreenToClient(&p);
  // The cursor is polled against the last paint's link rectangles. Only the first cursor replaced
  // is kept, so leaving restores the one shown before the hand.
  bool over = std::any_of(m_links.begin(), m_links.end(), [&](const Link& l) { return ::PtInRect(&l.rect, p) != FALSE; });
  if (over) {
    HCURSOR previous = ::SetCursor(m_hHand);
    if (m_hPrevCursor == nullptr && previous != m_hHand) m_hPrevCursor = previous;
    m_bOverLink = TRUE;
  } else {
    m_bOverLink = FALSE;
    if (m_hPrevCursor != nullptr) {
      ::SetCursor(m_hPrevCursor);
      m_hPrevCursor = nullptr;
      RedrawWindow();
    }
  }
}

// While over a link, this swallows the message so the default handler cannot replace the hand.
BOOL CXHTMLStatic::OnSetCursor(CWnd* window, UINT hitTest, UINT message) {
  if (m_bOverLink) return TRUE;
  return CStatic::OnSetCursor(window, hitTest, message);
}

void CXHTMLStatic::OnDestroy() {
  if (m_bHoverTimer) {
    KillTimer(1);
    m_bHoverTimer = FALSE;
  }
  CStatic::OnDestroy();
}

// Uses the cursor's position now, not at the click, against the last paint's links. Only the first
// link containing it is followed.
BOOL CXHTMLStatic::OnClicked() {
  POINT p;
  GetCursorPos(&p);
  ScreenToClient(&p);
  for (const Link& link : m_links) {
    if (::PtInRect(&link.rect, p)) {
      GotoURL(link.target.c_str(), SW_SHOW);
      break;
    }
  }
  return FALSE;  // the parent may listen too
}

// A null or empty target is reported and refused.
BOOL CXHTMLStatic::GotoURL(LPCTSTR url, int showCommand) {
  if (url == nullptr || url[0] == L'\0') Tracer::Assert("url[0] != _T('\\0')", __FILE__, __LINE__);
  if (url == nullptr || url[0] == L'\0') return FALSE;
  std::wstring target(url);
  if (StartsNoCase(target, 0, L"APP:") || StartsNoCase(target, 0, L"\"APP:")) {
    // Drops APP: or "APP: and one quote at each end, so "APP:Open" with its quotes gives Open.
    std::wstring command = target.substr(target[0] == L'"' ? 5 : 4);
    if (target[0] == L'"' && !command.empty() && command.back() == L'"') command.pop_back();
    if (!command.empty() && command.front() == L'"') command.erase(0, 1);
    if (!command.empty() && command.back() == L'"') command.pop_back();
    Tracer::TraceLocation(L"in CXHTMLStatic::ProcessAppCommand:  %s\n", command.c_str());
    return ProcessAppCommand(command);
  }
  // ShellExecute returns above 32 on success. Otherwise the registry's .htm handler gets the
  // target.
  INT_PTR result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", url, nullptr, nullptr, showCommand));
  if (result > 32) return TRUE;
  return OpenWithHtmHandler(target, showCommand);
}

BOOL CXHTMLStatic::ProcessAppCommand(const std::wstring& command) {
  // The first entry whose name matches and whose window still exists receives its message, and
  // later entries are never tried.
  for (const AppCommand& entry : m_appCommands) {
    if (CString(entry.name.c_str()).CompareNoCase(command.c_str()) == 0 && IsWindow(entry.window)) {
      Tracer::TraceLocation(L"found app command %s\n", command.c_str());
      ::SendMessageW(entry.window, entry.message, entry.value, 0);
      return TRUE;
    }
  }
  return FALSE;
}

// The .htm handler of our registry: HKEY_CLASSES_ROOT\.htm names a class whose shell\open\command is the
// program; it runs without a shell, with the target as its one argument.
BOOL CXHTMLStatic::OpenWithHtmHandler(const std::wstring& target, int) {
  // Reads a key's default value under HKEY_CLASSES_ROOT into a MAX_PATH buffer, leaving room for a
  // terminator. It fails when the key is missing, the read fails or the value is empty.
  auto readDefault = [](const std::wstring& key, std::wstring& value) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    wchar_t buffer[MAX_PATH] = {};
    DWORD size = sizeof buffer - sizeof(wchar_t);
    DWORD type = 0;
    LONG rc = RegQueryValueExW(h, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
    RegCloseKey(h);
    value = buffer;
    return rc == ERROR_SUCCESS && !value.empty();
  };
  std::wstring htmClass, command;
  if (!readDefault(L".htm", htmClass) || !readDefault(htmClass + L"\\shell\\open\\command", command)) return FALSE;
  // The command is cut before its "%1", trying the quoted form first so no quote stays behind;
  // anything after it is dropped. For example, prog.exe -nohome "%1" leaves prog.exe -nohome.
  size_t cut = command.find(L"\"%1\"");
  if (cut == std::wstring::npos) cut = command.find(L"%1");
  if (cut != std::wstring::npos) command.resize(cut);
  // The target is added as one argument after the split, so blanks inside it are not split again.
  std::vector<std::wstring> args = amwin::SplitCommandLine(command);
  if (args.empty()) return FALSE;
  args.push_back(target);
  return amui::SpawnDetachedProgram(args) ? TRUE : FALSE;
}

// The assert only reports a null control or a zero id; the values are stored and the string is
// loaded anyway.
void CamHtmlStaticAppUrl::Init(CXHTMLStatic* control, UINT stringId, int value) {
  if (control == nullptr || stringId == 0) Tracer::Assert("pCtrlHtmlStatic && iUrlAppIDS != 0", __FILE__, __LINE__);
  m_pCtrl = control;
  m_nStringId = stringId;
  m_nValue = value;
  m_text = LoadResString(stringId).GetString();
}
