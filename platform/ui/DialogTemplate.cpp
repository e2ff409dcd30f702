// The resource-script dialog parser: a small tokenizer and one statement per line group.
#include "platform/ui/DialogTemplate.h"

#include <cwctype>
#include <map>

#include "platform/resources/ResourceApi.h"
#include "platform/ui/UiConstants.h"
#include "platform/ui/WndRecord.h"
#include "platform/win/Utf8.h"

namespace amui {
namespace {

// A script's syntax is ASCII: the C library's classes would let the host's locale widen it.
bool IsScriptSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

// ASCII letters only, for the same reason as IsScriptSpace.
bool IsScriptLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

// Built once, on first use. Each entry maps a style constant's own spelling to its value, so a
// script can write any of these names, and only these, in a style expression.
const std::map<std::wstring, DWORD>& StyleTable() {
  static const std::map<std::wstring, DWORD> table = {
#define S(name) {L## #name, name}
      S(WS_OVERLAPPED), S(WS_POPUP), S(WS_CHILD), S(WS_MINIMIZE), S(WS_VISIBLE), S(WS_DISABLED),
      S(WS_CLIPSIBLINGS), S(WS_CLIPCHILDREN), S(WS_MAXIMIZE), S(WS_CAPTION), S(WS_BORDER), S(WS_DLGFRAME),
      S(WS_VSCROLL), S(WS_HSCROLL), S(WS_SYSMENU), S(WS_THICKFRAME), S(WS_GROUP), S(WS_TABSTOP),
      S(WS_MINIMIZEBOX), S(WS_MAXIMIZEBOX), S(WS_EX_DLGMODALFRAME), S(WS_EX_NOPARENTNOTIFY), S(WS_EX_TOPMOST),
      S(WS_EX_TRANSPARENT), S(WS_EX_TOOLWINDOW), S(WS_EX_CLIENTEDGE), S(WS_EX_CONTEXTHELP), S(WS_EX_STATICEDGE),
      S(WS_EX_CONTROLPARENT), S(DS_ABSALIGN), S(DS_SYSMODAL), S(DS_3DLOOK), S(DS_FIXEDSYS), S(DS_SETFONT),
      S(DS_MODALFRAME), S(DS_SETFOREGROUND), S(DS_CONTROL), S(DS_CENTER), S(DS_SHELLFONT),
      S(BS_PUSHBUTTON), S(BS_DEFPUSHBUTTON), S(BS_CHECKBOX), S(BS_AUTOCHECKBOX), S(BS_RADIOBUTTON),
      S(BS_3STATE), S(BS_AUTO3STATE), S(BS_GROUPBOX), S(BS_AUTORADIOBUTTON), S(BS_OWNERDRAW), S(BS_LEFTTEXT),
      S(BS_ICON), S(BS_BITMAP), S(BS_LEFT), S(BS_RIGHT), S(BS_CENTER), S(BS_TOP), S(BS_BOTTOM), S(BS_VCENTER),
      S(BS_PUSHLIKE), S(BS_MULTILINE), S(BS_NOTIFY), S(BS_FLAT),
      S(SS_LEFT), S(SS_CENTER), S(SS_RIGHT), S(SS_ICON), S(SS_BLACKRECT), S(SS_GRAYRECT), S(SS_WHITERECT),
      S(SS_BLACKFRAME), S(SS_GRAYFRAME), S(SS_WHITEFRAME), S(SS_SIMPLE), S(SS_LEFTNOWORDWRAP), S(SS_OWNERDRAW),
      S(SS_BITMAP), S(SS_ETCHEDHORZ), S(SS_ETCHEDVERT), S(SS_ETCHEDFRAME), S(SS_NOPREFIX), S(SS_NOTIFY),
      S(SS_CENTERIMAGE), S(SS_REALSIZEIMAGE), S(SS_SUNKEN),
      S(ES_LEFT), S(ES_CENTER), S(ES_RIGHT), S(ES_MULTILINE), S(ES_UPPERCASE), S(ES_LOWERCASE), S(ES_PASSWORD),
      S(ES_AUTOVSCROLL), S(ES_AUTOHSCROLL), S(ES_NOHIDESEL), S(ES_READONLY), S(ES_WANTRETURN), S(ES_NUMBER),
      S(CBS_SIMPLE), S(CBS_DROPDOWN), S(CBS_DROPDOWNLIST), S(CBS_AUTOHSCROLL), S(CBS_SORT), S(CBS_HASSTRINGS),
      S(LBS_NOTIFY), S(LBS_SORT), S(LBS_HASSTRINGS), S(LBS_NOINTEGRALHEIGHT),
      S(LVS_ICON), S(LVS_REPORT), S(LVS_SMALLICON), S(LVS_LIST), S(LVS_SINGLESEL), S(LVS_SHOWSELALWAYS),
      S(LVS_SORTASCENDING), S(LVS_SORTDESCENDING), S(LVS_NOLABELWRAP), S(LVS_AUTOARRANGE), S(LVS_EDITLABELS),
      S(LVS_NOCOLUMNHEADER), S(LVS_NOSORTHEADER),
      S(TVS_HASBUTTONS), S(TVS_HASLINES), S(TVS_LINESATROOT), S(TVS_EDITLABELS), S(TVS_DISABLEDRAGDROP),
      S(TVS_SHOWSELALWAYS), S(TVS_NOTOOLTIPS), S(TVS_CHECKBOXES), S(TVS_TRACKSELECT), S(TVS_SINGLEEXPAND),
      S(TVS_INFOTIP), S(TVS_FULLROWSELECT), S(TVS_NOSCROLL), S(TVS_NONEVENHEIGHT), S(TVS_NOHSCROLL),
      S(UDS_WRAP), S(UDS_SETBUDDYINT), S(UDS_ALIGNRIGHT), S(UDS_ALIGNLEFT), S(UDS_AUTOBUDDY), S(UDS_ARROWKEYS),
      S(UDS_HORZ), S(UDS_NOTHOUSANDS),
      S(DTS_UPDOWN), S(DTS_SHOWNONE), S(DTS_SHORTDATEFORMAT), S(DTS_LONGDATEFORMAT), S(DTS_TIMEFORMAT),
      S(DTS_APPCANPARSE), S(DTS_RIGHTALIGN), S(TCS_TABS), S(TCS_MULTILINE),
#undef S
  };
  return table;
}

// Only Name and String tokens fill `text` and only Number tokens fill `number`. End is the default
// kind, and Next returns it once the line is used up.
struct Token {
  enum Kind { Name, Number, String, Comma, Bar, End } kind = End;
  std::wstring text;
  long long number = 0;
};

// Splits one joined statement into tokens. It keeps a reference to the text, so that string must
// outlive the lexer.
class Lexer {
 public:
  Lexer(const std::wstring& text, int line) : m_text(text), m_line(line) {}
  // Returns false with `error` set on a character no token can start. Running out of text is not
  // an error: it yields an End token.
  bool Next(Token& token, std::wstring& error) {
    while (m_pos < m_text.size() && IsScriptSpace(m_text[m_pos])) ++m_pos;
    token = Token{};
    if (m_pos >= m_text.size()) return true;
    wchar_t c = m_text[m_pos];
    if (c == L',') { ++m_pos; token.kind = Token::Comma; return true; }
    if (c == L'|') { ++m_pos; token.kind = Token::Bar; return true; }
    if (c == L'"') return String(token, error);
    // A '-' always starts a number, so a lone or misplaced minus becomes a number error rather
    // than a name.
    if (std::iswdigit(c) || c == L'-') return Number(token, error);
    // Names may also hold digits after the first character, and '_' and '#', so resource symbols
    // such as IDC_NAME lex as one Name.
    if (IsScriptLetter(c) || c == L'_' || c == L'#') {
      size_t start = m_pos;
      while (m_pos < m_text.size() && (IsScriptLetter(m_text[m_pos]) || std::iswdigit(m_text[m_pos]) ||
                                       m_text[m_pos] == L'_' || m_text[m_pos] == L'#')) {
        ++m_pos;
      }
      token.kind = Token::Name;
      token.text = m_text.substr(start, m_pos - start);
      return true;
    }
    error = L"unexpected character '" + std::wstring(1, c) + L"'";
    return false;
  }

 private:
  bool String(Token& token, std::wstring& error) {
    ++m_pos;
    token.kind = Token::String;
    while (m_pos < m_text.size()) {
      wchar_t c = m_text[m_pos++];
      if (c == L'"') {
        if (m_pos < m_text.size() && m_text[m_pos] == L'"') { token.text += L'"'; ++m_pos; continue; }
        return true;
      }
      if (c == L'\\' && m_pos < m_text.size()) {
        wchar_t e = m_text[m_pos++];
        token.text += e == L'n' ? L'\n' : e == L't' ? L'\t' : e == L'r' ? L'\r' : e;
        continue;
      }
      token.text += c;
    }
    error = L"unterminated string";
    return false;
  }
  // Reads an optional '-', an optional 0x or 0X prefix, then digits of that base, and takes an
  // optional L suffix. Example: "-0x10L" gives -16.
  bool Number(Token& token, std::wstring& error) {
    size_t start = m_pos;
    bool negative = m_text[m_pos] == L'-';
    if (negative) ++m_pos;
    int base = 10;
    if (m_pos + 1 < m_text.size() && m_text[m_pos] == L'0' && (m_text[m_pos + 1] == L'x' || m_text[m_pos + 1] == L'X')) {
      base = 16;
      m_pos += 2;
    }
    size_t digits = m_pos;
    while (m_pos < m_text.size() && std::iswxdigit(m_text[m_pos]) && (base == 16 || std::iswdigit(m_text[m_pos]))) ++m_pos;
    // Nothing after the sign or prefix was a digit. The message shows one character more than was
    // consumed, so "-x" is reported as "-x".
    if (m_pos == digits) {
      error = L"bad number '" + m_text.substr(start, m_pos - start + 1) + L"'";
      return false;
    }
    token.kind = Token::Number;
    token.number = std::stoll(m_text.substr(digits, m_pos - digits), nullptr, base) * (negative ? -1 : 1);
    if (m_pos < m_text.size() && (m_text[m_pos] == L'L' || m_text[m_pos] == L'l')) ++m_pos;
    // A number that runs straight into a letter or '_', as in "12px", is refused instead of being
    // split into two tokens.
    if (m_pos < m_text.size() && (IsScriptLetter(m_text[m_pos]) || m_text[m_pos] == L'_')) {
      error = L"bad number '" + m_text.substr(start, m_pos - start + 1) + L"'";
      return false;
    }
    return true;
  }
  const std::wstring& m_text;
  [[maybe_unused]] int m_line;
  size_t m_pos = 0;
};

// One statement's arguments: strings, numbers and style expressions separated by commas.
struct Arg {
  // A quoted string was seen; `text` holds it.
  bool isString = false;
  std::wstring text;
  long long number = 0;
  // Bits ORed in from style names and plain numbers.
  DWORD add = 0;
  DWORD remove = 0;  // NOT names
  // A name that is neither a standard id nor a style, such as a resource symbol; its spelling is
  // in `text`.
  bool isName = false;
  bool isStyle = false;  // made of style names (or NOT)
};

// The standard control ids a template may name.
bool IdValue(const std::wstring& name, long long& value) {
  static const std::map<std::wstring, int> ids = {{L"IDOK", 1},    {L"IDCANCEL", 2}, {L"IDABORT", 3},
                                                  {L"IDRETRY", 4}, {L"IDIGNORE", 5}, {L"IDYES", 6},
                                                  {L"IDNO", 7},    {L"IDHELP", 9},   {L"IDC_STATIC", -1}};
  auto it = ids.find(name);
  if (it == ids.end()) return false;
  value = it->second;
  return true;
}

// Splits the text into comma-separated Args. '|' is skipped, so "WS_CHILD | WS_VISIBLE" ORs both
// into one Arg. An empty slot between commas still adds a default Arg, so "1,,2" gives three Args
// with 0 in the middle, while a trailing comma adds nothing.
bool ReadArgs(const std::wstring& rest, int line, std::vector<Arg>& args, std::wstring& error) {
  Lexer lexer(rest, line);
  Token t;
  Arg current;
  bool any = false;
  bool negate = false;
  for (;;) {
    if (!lexer.Next(t, error)) return false;
    if (t.kind == Token::End || t.kind == Token::Comma) {
      if (any || t.kind == Token::Comma) args.push_back(current);
      if (t.kind == Token::End) return true;
      current = Arg{};
      any = false;
      continue;
    }
    if (t.kind == Token::Bar) continue;
    any = true;
    if (t.kind == Token::String) {
      current.isString = true;
      current.text = t.text;
    } else if (t.kind == Token::Number) {
      // After NOT a number's bits are removed instead of added. Either way `number` keeps the
      // value, so a plain number still reads through Int.
      if (negate) current.remove |= static_cast<DWORD>(t.number); else current.add |= static_cast<DWORD>(t.number);
      current.number = t.number;
      negate = false;
    } else if (t.text == L"NOT") {
      negate = true;
      current.isStyle = true;
    } else if (IdValue(t.text, current.number)) {
      any = true;
    } else {
      DWORD v = 0;
      // An unknown name is kept as text for callers that take names, such as a class or a menu.
      // After NOT it is an error, since there are no bits to remove.
      if (!StyleValue(t.text, v)) {
        current.isName = true;
        current.text = t.text;
        if (negate) { error = L"unknown style " + t.text; return false; }
        continue;
      }
      if (negate) current.remove |= v; else current.add |= v;
      current.isStyle = true;
      negate = false;
    }
  }
}

// A short control statement: its keyword, the window class it creates, the style bits it starts
// from, and whether a text argument comes first.
struct Shorthand {
  const wchar_t* keyword;
  const wchar_t* className;
  DWORD style;
  bool hasText;
};

const Shorthand kShorthands[] = {
    {L"LTEXT", L"Static", SS_LEFT | WS_GROUP, true},
    {L"RTEXT", L"Static", SS_RIGHT | WS_GROUP, true},
    {L"CTEXT", L"Static", SS_CENTER | WS_GROUP, true},
    {L"PUSHBUTTON", L"Button", BS_PUSHBUTTON | WS_TABSTOP, true},
    {L"DEFPUSHBUTTON", L"Button", BS_DEFPUSHBUTTON | WS_TABSTOP, true},
    {L"CHECKBOX", L"Button", BS_CHECKBOX | WS_TABSTOP, true},
    {L"AUTOCHECKBOX", L"Button", BS_AUTOCHECKBOX | WS_TABSTOP, true},
    {L"RADIOBUTTON", L"Button", BS_RADIOBUTTON, true},
    {L"AUTORADIOBUTTON", L"Button", BS_AUTORADIOBUTTON, true},
    {L"STATE3", L"Button", BS_3STATE | WS_TABSTOP, true},
    {L"AUTO3STATE", L"Button", BS_AUTO3STATE | WS_TABSTOP, true},
    {L"GROUPBOX", L"Button", BS_GROUPBOX, true},
    {L"EDITTEXT", L"Edit", ES_LEFT | WS_BORDER | WS_TABSTOP, false},
    {L"COMBOBOX", L"ComboBox", CBS_SIMPLE | WS_TABSTOP, false},
    {L"LISTBOX", L"ListBox", LBS_NOTIFY | WS_BORDER, false},
    {L"SCROLLBAR", L"ScrollBar", 0, false},
    {L"ICON", L"Static", SS_ICON, true},
};

// Strips only spaces, tabs and CR, so lines from a file with CR LF ends lose their CR.
std::wstring Trim(const std::wstring& s) {
  size_t a = s.find_first_not_of(L" \t\r");
  if (a == std::wstring::npos) return L"";
  size_t b = s.find_last_not_of(L" \t\r");
  return s.substr(a, b - a + 1);
}

// Accepts only a plain number or a standard id, and cuts the long long down to int.
bool Int(const Arg& a, int& out) {
  if (a.isString || a.isName || a.isStyle) return false;
  out = static_cast<int>(a.number);
  return true;
}

// Fills `item` from one body statement: either the full CONTROL form or one of the shorthands in
// kShorthands.
bool ParseControl(const std::wstring& keyword, const std::wstring& rest, int line, DialogItem& item, std::wstring& error) {
  std::vector<Arg> args;
  if (!ReadArgs(rest, line, args, error)) return false;
  auto need = [&](size_t n) {
    if (args.size() < n) { error = keyword + L" needs at least " + std::to_wstring(n) + L" arguments"; return false; }
    return true;
  };
  if (keyword == L"CONTROL") {
    // CONTROL text, id, class, style, x, y, cx, cy [, exstyle]
    if (!need(8)) return false;
    // The text may be a string, a bare name, or a number, which becomes "#" plus its digits; 5
    // gives "#5".
    item.text = args[0].isString ? args[0].text : (args[0].isName ? args[0].text : L"#" + std::to_wstring(args[0].number));
    if (!Int(args[1], item.id)) { error = L"bad control id"; return false; }
    if (!args[2].isString && !args[2].isName) { error = L"bad class name"; return false; }
    item.className = CanonicalClassName(args[2].text);
    if (args[3].isName) { error = L"unknown style " + args[3].text; return false; }
    // Every control starts as WS_CHILD | WS_VISIBLE; the style argument adds to that, and NOT
    // removes from it, so "NOT WS_VISIBLE" creates a hidden control.
    item.style = (WS_CHILD | WS_VISIBLE | args[3].add) & ~args[3].remove;
    if (!Int(args[4], item.x) || !Int(args[5], item.y) || !Int(args[6], item.cx) || !Int(args[7], item.cy)) {
      error = L"bad control position";
      return false;
    }
    if (args.size() > 8) item.exStyle = args[8].add;
    return true;
  }
  for (const Shorthand& s : kShorthands) {
    if (keyword != s.keyword) continue;
    size_t i = 0;
    if (s.hasText) {
      if (!need(1)) return false;
      item.text = args[0].isString ? args[0].text : (args[0].isName ? args[0].text : L"#" + std::to_wstring(args[0].number));
      i = 1;
    }
    bool icon = keyword == L"ICON";
    // ICON needs only id, x and y. Every other shorthand needs five arguments after the text,
    // though a cx or cy that is not a plain number is not read as one.
    if (!need(i + (icon ? 3 : 5))) return false;
    if (!Int(args[i], item.id) || !Int(args[i + 1], item.x) || !Int(args[i + 2], item.y)) {
      error = L"bad control id or position";
      return false;
    }
    size_t next = i + 3;
    // cx and cy are taken only when they are plain numbers. Otherwise they keep DialogItem's
    // values, and the argument falls through to be read as the style.
    if (args.size() > next && Int(args[next], item.cx)) ++next;
    if (args.size() > next && Int(args[next], item.cy)) ++next;
    item.className = s.className;
    item.style = WS_CHILD | WS_VISIBLE | s.style;
    // The style argument adjusts the shorthand's own bits. Example: EDITTEXT 101, 5, 5, 50, 14,
    // ES_AUTOHSCROLL | NOT WS_BORDER gives WS_CHILD | WS_VISIBLE | ES_LEFT | WS_TABSTOP |
    // ES_AUTOHSCROLL, without WS_BORDER.
    if (args.size() > next) {
      if (args[next].isName) { error = L"unknown style " + args[next].text; return false; }
      item.style = (item.style | args[next].add) & ~args[next].remove;
      ++next;
    }
    if (args.size() > next) item.exStyle = args[next].add;
    return true;
  }
  error = L"unknown statement " + keyword;
  return false;
}

}  // namespace

// The whole-name lookup used by ReadArgs; a name missing from StyleTable returns false and leaves
// `value` as it was.
bool StyleValue(const std::wstring& name, DWORD& value) {
  auto it = StyleTable().find(name);
  if (it == StyleTable().end()) return false;
  value = it->second;
  return true;
}

// Reads a resource-script dialog in a fixed order. First comes the "<id> DIALOG or DIALOGEX x, y,
// cx, cy" header, where the id itself is not kept. Then come the header statements, then BEGIN or
// "{", one control per statement, and END or "}". On failure `out` may hold a partial result.
bool ParseDialogTemplate(const std::wstring& text, const std::wstring& resourceName, DialogTemplate& out,
                         std::wstring& error) {
  // Join continuation lines: a line ending in ',' or '|' goes on with the next.
  std::vector<std::pair<int, std::wstring>> lines;
  int number = 0;
  size_t pos = 0;
  std::wstring pending;
  int pendingLine = 0;
  while (pos <= text.size()) {
    size_t end = text.find(L'\n', pos);
    std::wstring raw = Trim(text.substr(pos, end == std::wstring::npos ? std::wstring::npos : end - pos));
    ++number;
    // Blank lines, and lines that start with "//", are skipped without ending a pending statement.
    if (!raw.empty() && raw.rfind(L"//", 0) != 0) {
      if (pending.empty()) pendingLine = number;
      pending += (pending.empty() ? L"" : L" ") + raw;
      if (raw.back() != L',' && raw.back() != L'|') {
        lines.emplace_back(pendingLine, pending);
        pending.clear();
      }
    }
    if (end == std::wstring::npos) break;
    pos = end + 1;
  }
  // A last statement that still ends in ',' or '|' is kept, not dropped.
  if (!pending.empty()) lines.emplace_back(pendingLine, pending);

  auto fail = [&](int line, const std::wstring& what) {
    error = resourceName + L" line " + std::to_wstring(line) + L": " + what;
    return false;
  };
  bool header = false, inBody = false, ended = false;
  out = DialogTemplate{};
  for (auto& [line, content] : lines) {
    size_t sp = content.find_first_of(L" \t");
    std::wstring keyword = content.substr(0, sp);
    std::wstring rest = sp == std::wstring::npos ? L"" : content.substr(sp + 1);
    std::wstring what;
    // After END, any statement fails, even a second END.
    if (ended) return fail(line, L"text after END");
    if (!header) {
      // <id> DIALOGEX x, y, cx, cy
      std::wstring r = Trim(rest);
      size_t sp2 = r.find_first_of(L" \t");
      std::wstring kind = r.substr(0, sp2);
      if (kind != L"DIALOGEX" && kind != L"DIALOG") return fail(line, L"expected '<id> DIALOGEX x, y, cx, cy'");
      std::vector<Arg> args;
      if (!ReadArgs(sp2 == std::wstring::npos ? L"" : r.substr(sp2), line, args, what)) return fail(line, what);
      if (args.size() < 4 || !Int(args[0], out.x) || !Int(args[1], out.y) || !Int(args[2], out.cx) || !Int(args[3], out.cy)) {
        return fail(line, L"the dialog needs x, y, cx, cy");
      }
      header = true;
      continue;
    }
    if (!inBody) {
      std::vector<Arg> args;
      if (keyword == L"BEGIN" || keyword == L"{") { inBody = true; continue; }
      // LANGUAGE and CLASS are accepted and ignored, with their arguments left unread.
      if (keyword == L"LANGUAGE" || keyword == L"CLASS") continue;
      if (!ReadArgs(rest, line, args, what)) return fail(line, what);
      if (keyword == L"STYLE") {
        if (args.empty()) return fail(line, L"STYLE needs a value");
        // The dialog's style is exactly what the expression gives; unlike a control, nothing is
        // ORed in first.
        out.style = args[0].add & ~args[0].remove;
        if (args[0].isName) return fail(line, L"unknown style " + args[0].text);
      } else if (keyword == L"EXSTYLE") {
        if (args.empty() || args[0].isName) return fail(line, L"bad EXSTYLE");
        out.exStyle = args[0].add;
      } else if (keyword == L"CAPTION") {
        if (args.empty() || !args[0].isString) return fail(line, L"CAPTION needs a string");
        out.caption = args[0].text;
      } else if (keyword == L"FONT") {
        if (args.size() < 2 || !args[1].isString || !Int(args[0], out.pointSize)) return fail(line, L"FONT needs a size and a face");
        out.fontFace = args[1].text;
        // Weight and italic are optional. A non-numeric one is ignored and leaves its field as it
        // was, not treated as an error.
        if (args.size() > 2) Int(args[2], out.weight);
        if (args.size() > 3) { int italic = 0; Int(args[3], italic); out.italic = italic != 0; }
      } else if (keyword == L"MENU") {
        // The menu is kept as text: a string or a name as written, or a number's digits; with no
        // argument it is empty.
        out.menu = args.empty() ? L"" : (args[0].isString || args[0].isName ? args[0].text : std::to_wstring(args[0].number));
      } else {
        return fail(line, L"unknown statement " + keyword);
      }
      continue;
    }
    if (keyword == L"END" || keyword == L"}") { ended = true; continue; }
    DialogItem item;
    if (!ParseControl(keyword, rest, line, item, what)) return fail(line, what);
    out.items.push_back(item);
  }
  // These two errors name the last line counted, since no statement line applies.
  if (!header) return fail(number, L"no DIALOGEX header");
  if (!ended) return fail(number, L"missing END");
  return true;
}

// Finds the module's "DIALOG" resource, decodes its SizeofResource bytes as UTF-8 and parses that
// text. Errors are prefixed with "DIALOG/" followed by the name, or by the number for an integer
// resource.
bool LoadDialogTemplate(HINSTANCE module, LPCWSTR name, DialogTemplate& out, std::wstring& error) {
  std::wstring resourceName = L"DIALOG/" + (IS_INTRESOURCE(name) ? std::to_wstring(LOWORD(reinterpret_cast<ULONG_PTR>(name)))
                                                                  : std::wstring(name));
  HRSRC resource = FindResourceW(module, name, L"DIALOG");
  if (resource == nullptr) {
    error = resourceName + L": not found";
    return false;
  }
  const char* bytes = static_cast<const char*>(LockResource(LoadResource(module, resource)));
  std::wstring text = amwin::FromUtf8(std::string_view(bytes, SizeofResource(module, resource)));
  return ParseDialogTemplate(text, resourceName, out, error);
}

// Converts dialog units, where x and cx count quarters of base.cx and y and cy count eighths of
// base.cy. Example: base {8, 16} and (10, 5, 50, 14) give left 20, top 10, right 120, bottom 38.
RECT DialogUnitsToPixels(int x, int y, int cx, int cy, SIZE base) {
  int left = MulDiv(x, base.cx, 4);
  int top = MulDiv(y, base.cy, 8);
  // The size is converted on its own and added to the converted corner, not taken from a converted
  // far edge.
  return RECT{left, top, left + MulDiv(cx, base.cx, 4), top + MulDiv(cy, base.cy, 8)};
}

}  // namespace amui
