// Address lists: a lexer for the RFC 5322 tokens, then a lenient walk over list elements and groups.
#include "family/headerdocreader/AddressParser.h"

#include <cstring>

namespace headerdoc {
namespace {

enum class Tok { Atom, Quoted, Comment, Special, Literal };

// begin and end index the raw value, so quoted strings and parameters can be copied out exactly as
// written.
struct Token {
  Tok kind;
  char special;       // for Tok::Special
  std::string text;   // atom or literal as written; quoted string and comment without delimiters and escapes
  size_t begin, end;  // the token's bytes in the value
};

bool IsFoldSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// strchr finds the terminating NUL when c is 0, which the second test excludes.
bool IsSpecial(char c) { return std::strchr("<>@,;:.[]", c) != nullptr && c != 0; }

// Quoted strings and comments are unfolded; an unterminated one runs to the end of the value.
size_t ReadDelimited(std::string_view v, size_t i, char open, char close, std::string& text) {
  // depth rises only on '(' inside a comment, so "(a (b) c)" is one comment with text "a (b) c". A
  // backslash takes the next byte as text, even a delimiter; a backslash that is the last byte is
  // kept as itself.
  int depth = 1;
  for (++i; i < v.size(); ++i) {
    char c = v[i];
    if (c == '\\' && i + 1 < v.size()) {
      text += v[++i];
    } else if (c == close && --depth == 0) {
      return i + 1;
    } else if (c == '\r' || c == '\n') {
      continue;
    } else {
      if (open == '(' && c == '(') ++depth;
      text += c;
    }
  }
  return i;
}

std::vector<Token> Lex(std::string_view v) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < v.size()) {
    char c = v[i];
    if (IsFoldSpace(c)) {
      ++i;
      continue;
    }
    Token t{Tok::Atom, 0, {}, i, i};
    if (c == '"') {
      t.kind = Tok::Quoted;
      i = ReadDelimited(v, i, '"', '"', t.text);
    } else if (c == '(') {
      t.kind = Tok::Comment;
      i = ReadDelimited(v, i, '(', ')', t.text);
    } else if (c == '[') {
      // A domain literal has no escapes: it ends at the first ']' or, without one, at the end of
      // the value, and its text keeps the brackets.
      size_t close = v.find(']', i);
      i = close == std::string_view::npos ? v.size() : close + 1;
      t.kind = Tok::Literal;
      t.text.assign(v.substr(t.begin, i - t.begin));
    } else if (IsSpecial(c)) {
      t.kind = Tok::Special;
      t.special = c;
      t.text.assign(1, c);
      ++i;
    } else {
      while (i < v.size() && !IsFoldSpace(v[i]) && !IsSpecial(v[i]) && v[i] != '"' && v[i] != '(') ++i;
      t.text.assign(v.substr(t.begin, i - t.begin));
    }
    t.end = i;
    tokens.push_back(std::move(t));
  }
  return tokens;
}

bool IsSpecialTok(const Token& t, char c) { return t.kind == Tok::Special && t.special == c; }

// Words joined by single blanks; a '.' sticks to the word before it ("John Q. Public").
std::string Phrase(const std::vector<Token>& toks, size_t b, size_t e) {
  std::string out;
  for (size_t k = b; k < e; ++k) {
    const Token& t = toks[k];
    if (t.kind == Tok::Comment) continue;
    // Tokens John, Q, '.', Public give "John Q. Public"; a quoted word adds its unescaped text,
    // and comments are skipped.
    if (!out.empty() && !IsSpecialTok(t, '.')) out += ' ';
    out += t.text;
  }
  return out;
}

// An addr-spec as written, without the white space and comments that may stand between its tokens.
std::string AddrSpec(std::string_view v, const std::vector<Token>& toks, size_t b, size_t e) {
  std::string out;
  for (size_t k = b; k < e; ++k) {
    const Token& t = toks[k];
    if (t.kind == Tok::Comment) continue;
    // A quoted local part is copied from the value with its quotes and escapes, so "\"a b\"@x"
    // stays a valid address; other tokens add their text.
    out += t.kind == Tok::Quoted ? std::string(v.substr(t.begin, t.end - t.begin)) : t.text;
  }
  return out;
}

// Each comment is trimmed of spaces, an empty one is dropped and the rest are joined by single
// blanks: "( x )" and "(y)" give "x y".
std::string Comments(const std::vector<Token>& toks, size_t b, size_t e) {
  std::string out;
  for (size_t k = b; k < e; ++k) {
    if (toks[k].kind != Tok::Comment) continue;
    std::string_view text = toks[k].text;
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty()) continue;
    if (!out.empty()) out += ' ';
    out += text;
  }
  return out;
}

std::string Trimmed(std::string_view s) {
  while (!s.empty() && IsFoldSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsFoldSpace(s.back())) s.remove_suffix(1);
  return std::string(s);
}

CBufferEx<char> Buf(const std::string& s) { return CBufferEx<char>(s.data(), static_cast<int>(s.size())); }

// `name <addr> params`: the phrase names it; comments do not.
void AngleMailbox(std::string_view v, const std::vector<Token>& toks, size_t b, size_t angle, size_t e,
                  CRecipient& r) {
  r.SetDisplayName(Buf(Phrase(toks, b, angle)));
  size_t k = angle + 1;
  size_t close = k;
  while (close < e && !IsSpecialTok(toks[close], '>')) ++close;
  // "<@a,@b:u@x>" yields "u@x"; with no ':' before the '>', the route stays in the address.
  if (k < close && IsSpecialTok(toks[k], '@')) {  // obsolete source route "@a,@b:"
    size_t colon = k;
    while (colon < close && !IsSpecialTok(toks[colon], ':')) ++colon;
    if (colon < close) k = colon + 1;
  }
  r.SetAddress(Buf(AddrSpec(v, toks, k, close)));
  r.SetAngleForm(true);
  // Parameters start at the first non-comment token after '>' and are cut verbatim from the value,
  // so "<a@b> NOTIFY=SUCCESS,FAILURE" keeps "NOTIFY=SUCCESS,FAILURE".
  size_t first = close + 1;
  while (first < e && toks[first].kind == Tok::Comment) ++first;
  if (first < e) r.SetParameters(Buf(Trimmed(v.substr(toks[first].begin, toks[e - 1].end - toks[first].begin))));
}

// A bare addr-spec; a comment beside it serves as the display name, as mail readers have long done.
void BareMailbox(std::string_view v, const std::vector<Token>& toks, size_t b, size_t e, CRecipient& r) {
  // Specials join words, so in "a@b NOTIFY=x" the scan stops at NOTIFY: the address is "a@b" and
  // "NOTIFY=x", '=' being no special, becomes the parameters; the display name gathers every
  // comment of the element.
  size_t k = b;
  bool wordBefore = false;
  for (; k < e; ++k) {
    const Token& t = toks[k];
    if (t.kind == Tok::Comment) continue;
    bool word = t.kind != Tok::Special;
    if (word && wordBefore) break;  // two words in a row: the address ended before the second
    wordBefore = word;
  }
  r.SetAddress(Buf(AddrSpec(v, toks, b, k)));
  r.SetDisplayName(Buf(Comments(toks, b, e)));
  r.SetAngleForm(false);
  if (k < e) r.SetParameters(Buf(Trimmed(v.substr(toks[k].begin, toks[e - 1].end - toks[k].begin))));
}

// An empty range counts too, so an empty element such as the middle of ",," yields no recipient.
bool OnlyComments(const std::vector<Token>& toks, size_t b, size_t e) {
  for (size_t k = b; k < e; ++k)
    if (toks[k].kind != Tok::Comment) return false;
  return true;
}

// After an address and its parameters, ',' and ';' separate only when a blank or a new address follows:
// ESMTP parameters such as "NOTIFY=SUCCESS,FAILURE" or "ORCPT=rfc822;a@b" hold them too.
bool SeparatesAfterParameters(std::string_view v, const Token& sep, const std::vector<Token>& toks, size_t next) {
  // A separator at the very end or followed by a blank always separates; otherwise only a
  // following '<' or quoted string does, so the ',' in "NOTIFY=SUCCESS,FAILURE" stays in the
  // parameters.
  if (sep.end >= v.size() || IsFoldSpace(v[sep.end])) return true;
  return next < toks.size() && (IsSpecialTok(toks[next], '<') || toks[next].kind == Tok::Quoted);
}

class ListWalker {
 public:
  // The whole value is lexed once here; m_v only views the caller's value, which must outlive the
  // walker, and recipients are appended to out.
  ListWalker(std::string_view v, std::vector<CRecipient>& out) : m_v(v), m_toks(Lex(v)), m_out(out) {}

  void Run() {
    size_t i = 0;
    while (i < m_toks.size()) i = Element(i);
  }

 private:
  // One list element from token i; returns the index after it and its separator.
  size_t Element(size_t i) {
    size_t j = i;
    // angle is the '<' nesting depth, anglePos the first top-level '<' seen before any angle
    // address closed, and trailing marks a word after the closing '>', where parameters begin.
    int angle = 0;
    size_t anglePos = SIZE_MAX;
    bool afterAngle = false, trailing = false, sawAt = false;
    for (; j < m_toks.size(); ++j) {
      const Token& t = m_toks[j];
      if (t.kind != Tok::Special) {
        if (afterAngle && angle == 0 && t.kind != Tok::Comment) trailing = true;
        continue;
      }
      if (t.special == '<') {
        if (angle++ == 0 && anglePos == SIZE_MAX && !afterAngle) anglePos = j;
      } else if (t.special == '>') {
        if (angle > 0 && --angle == 0) afterAngle = true;
      } else if (angle == 0) {
        if (t.special == '@') sawAt = true;
        // A ':' opens a group only outside one, before any '@' or closed angle address, so "Team:
        // a@b" opens group Team while the ':' in "a@b:c" does not.
        if (t.special == ':' && !m_inGroup && !afterAngle && !sawAt) return OpenGroup(i, j);
        if (t.special == ',' || t.special == ';') {
          if (trailing && !SeparatesAfterParameters(m_v, t, m_toks, j + 1)) continue;
          break;
        }
      }
    }
    // When j is in range it stopped on a ',' or ';', which becomes the element's delimiter; past
    // the last token the delimiter is 0.
    char sep = j < m_toks.size() ? m_toks[j].special : 0;
    size_t next = j < m_toks.size() ? j + 1 : j;
    bool closesGroup = m_inGroup && sep == ';';
    // A ';' in a group closes it, and a ',' or ';' right after it becomes the delimiter instead:
    // in "G: a@b;, c@d", a@b gets ',' and c@d stands outside the group.
    if (closesGroup) {
      sep = 0;
      if (next < m_toks.size() && (IsSpecialTok(m_toks[next], ',') || IsSpecialTok(m_toks[next], ';')))
        sep = m_toks[next++].special;
    }
    if (!OnlyComments(m_toks, i, j)) {
      CRecipient r;
      if (anglePos != SIZE_MAX && anglePos < j)
        AngleMailbox(m_v, m_toks, i, anglePos, j, r);
      else
        BareMailbox(m_v, m_toks, i, j, r);
      if (m_inGroup) r.SetGroup(Buf(m_group));
      r.SetRecipientDelimiter(sep);
      m_out.push_back(std::move(r));
      if (closesGroup) m_groupMembers++;
    } else if (closesGroup && m_groupMembers == 0) {
      AddEmptyGroup(sep);
    } else if (sep && !m_out.empty() && m_out.back().GetRecipientDelimiter() == 0) {
      m_out.back().SetRecipientDelimiter(sep);
    }
    if (closesGroup) m_inGroup = false;
    return next;
  }

  size_t OpenGroup(size_t i, size_t colon) {
    // "G:;" or "G: (x);" adds an empty-group record carrying any ',' or ';' that follows;
    // otherwise the returned index is the first member's token, past any comments.
    m_group = Phrase(m_toks, i, colon);
    m_inGroup = true;
    m_groupMembers = 0;
    size_t k = colon + 1;
    while (k < m_toks.size() && m_toks[k].kind == Tok::Comment) ++k;
    if (k < m_toks.size() && IsSpecialTok(m_toks[k], ';')) {
      ++k;
      char sep = 0;
      if (k < m_toks.size() && (IsSpecialTok(m_toks[k], ',') || IsSpecialTok(m_toks[k], ';')))
        sep = m_toks[k++].special;
      AddEmptyGroup(sep);
      m_inGroup = false;
    } else if (k >= m_toks.size()) {
      AddEmptyGroup(0);  // "Group:" with nothing after it
      m_inGroup = false;
    }
    return k;
  }

  void AddEmptyGroup(char sep) {
    CRecipient r;
    r.SetGroup(Buf(m_group));
    r.SetEmptyGroup(true);
    r.SetRecipientDelimiter(sep);
    m_out.push_back(std::move(r));
  }

  std::string_view m_v;
  std::vector<Token> m_toks;
  std::vector<CRecipient>& m_out;
  std::string m_group;
  bool m_inGroup = false;
  int m_groupMembers = 0;
};

// Bytes from 0x80 up count as atext, so a UTF-8 name can stay unquoted.
bool IsAtext(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80 ||
         std::strchr("!#$%&'*+-/=?^_`{|}~", c) != nullptr;
}

bool SameGroup(const CRecipient& a, const CRecipient& b) {
  return !a.IsEmptyGroup() && !b.IsEmptyGroup() && !a.GetGroup().IsEmpty() && a.GetGroup() == b.GetGroup();
}

}  // namespace

void ParseAddressList(std::string_view value, std::vector<CRecipient>& out) { ListWalker(value, out).Run(); }

bool IsPlainPhrase(std::string_view name) {
  // Plain means atext words split by single blanks, none at either end; name[i - 1] is in range
  // because the first byte is not a blank, and '.' is no atext, so "John Q. Public" gets quoted.
  if (name.empty() || name.front() == ' ' || name.back() == ' ') return false;
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == ' ') {
      if (name[i - 1] == ' ') return false;
    } else if (c == 0 || !IsAtext(c)) {
      return false;
    }
  }
  return true;
}

std::string FormatPhrase(std::string_view name) {
  // Doe, John is written as "Doe, John" in quotes; a '"' or '\' gets a backslash in front, CR and
  // LF are dropped, and an empty name stays empty.
  if (name.empty() || IsPlainPhrase(name)) return std::string(name);
  std::string out = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') out += '\\';
    if (c != '\r' && c != '\n') out += c;
  }
  return out + '"';
}

std::string FormatAddressList(const std::vector<CRecipient>& recipients, char fallbackDelimiter) {
  std::string out;
  for (size_t i = 0; i < recipients.size(); ++i) {
    const CRecipient& r = recipients[i];
    bool grouped = !r.GetGroup().IsEmpty() || r.IsEmptyGroup();
    // A group opens where the previous recipient is not in it and closes where the next is not: a
    // and b in G give "G: a, b;", and an empty group gives "G: ;".
    bool opens = grouped && (i == 0 || !SameGroup(recipients[i - 1], r));
    bool closes = grouped && (i + 1 == recipients.size() || !SameGroup(r, recipients[i + 1]));
    if (opens) {
      out += FormatPhrase(r.GetGroup().View());
      out += ": ";
    }
    if (!r.IsEmptyGroup()) out += r.Format().View();
    if (closes) out += ';';
    if (i + 1 == recipients.size()) break;
    char sep = r.GetRecipientDelimiter() ? r.GetRecipientDelimiter() : fallbackDelimiter;
    if ((grouped && !closes) || (closes && sep == ';')) sep = ',';  // a ';' there would end the group
    out += sep;
    out += ' ';
  }
  return out;
}

}  // namespace headerdoc
