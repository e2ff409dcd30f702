// The style engine: a tokenizer, the selector list reader and the declaration state machine. Tokens are read
// one at a time and never gathered, and a property keeps a bounded number of bounded words, so a style text of
// any size is read in one pass with little memory.
#include "htmldocreader/amStyleParserEngine.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "htmldocreader/AsciiText.h"
#include "htmldocreader/FontSize.h"
#include "htmldocreader/amHTMLColorManager.h"
#include "htmldocreader/amHTMLStyle.h"
#include "htmldocreader/amHTMLStyleBackground.h"
#include "htmldocreader/amParseBudget.h"

namespace {

enum class TokenKind { Word, Punct, Space, Quoted };

struct Token {
  TokenKind kind;
  std::string_view text;
  bool Is(char c) const { return kind == TokenKind::Punct && text[0] == c; }
};

bool IsWordChar(char c) { return AsciiText::IsLetterOrDigit(c); }

using AsciiText::IsSpace;

// A property name longer than this matches no property, so only this much of it is kept.
constexpr size_t kMaxNameLength = 128;

std::string Lower(std::string_view text) { return AsciiText::Lowered(std::string(text)); }

bool IsColorProperty(std::string_view name) {
  return name == "color" || name == "background-color" || name == "link-color";
}

// A value word as a property keeps it: as it is when short; a longer one in a short form that its readers
// take the same way (a colour as "#rrggbb" worked out from the whole word, a font size as its number; no name
// is that long), or cut when no reader looks at it.
std::string ShortForm(const std::string& name, std::string_view word) {
  if (word.size() <= amHTMLStyle::kMaxWordLength) return std::string(word);
  const bool backgroundColor = name == "background" && !(word[0] >= '0' && word[0] <= '9');
  if (IsColorProperty(name) || backgroundColor) {
    amHTMLColor color;
    amHTMLColorManager::ParseHex(word, color);
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", color.red, color.green, color.blue);
    return text;
  }
  if (name == "font-size") return std::to_string(FontSize::Value(word));
  return std::string(word.substr(0, amHTMLStyle::kMaxWordLength));
}

// The tokens from a position up to a stop character outside quotes and comments, one at a time. The run ends at
// the stop character, at the end of the text, or when the budget is spent.
class Tokenizer {
 public:
  Tokenizer(std::string_view text, size_t position, char stop, amParseBudget* budget)
      : m_text(text), m_i(position), m_stop(stop), m_budget(budget) {}

  // The next token; false when the run is over.
  bool Next(Token& token) {
    if (m_havePeeked) {
      m_havePeeked = false;
      token = m_peeked;
      return true;
    }
    return Read(token);
  }
  // The token Next will give, or null.
  const Token* Peek() {
    if (!m_havePeeked) m_havePeeked = Read(m_peeked);
    return m_havePeeked ? &m_peeked : nullptr;
  }
  // Once the run is over: whether it counts as ended (stop found, or the text's last byte is the stop character).
  bool Ended() const { return m_foundStop || (!m_spent && !m_text.empty() && m_text.back() == m_stop); }
  bool Spent() const { return m_spent; }
  // Once the run is over: past the stop character, or the end of the text.
  size_t Position() const { return m_foundStop ? m_i + 1 : m_text.size(); }
  // Reads the rest of the run.
  void Drain() {
    Token token;
    while (Next(token)) {
    }
  }

 private:
  bool Read(Token& token) {
    if (m_over) return false;
    if (m_budget != nullptr && m_budget->Spend()) m_spent = true;
    if (m_spent || m_i >= m_text.size()) {
      m_over = true;
      return false;
    }
    const char c = m_text[m_i];
    if (c == m_stop) {
      m_foundStop = true;
      m_over = true;
      return false;
    }
    const size_t start = m_i;
    if (IsWordChar(c)) {
      while (m_i < m_text.size() && IsWordChar(m_text[m_i])) ++m_i;
      token = {TokenKind::Word, m_text.substr(start, m_i - start)};
    } else if (IsSpace(c) || IsCommentAt(m_i)) {
      // White space and comments, in any mix, are one space token.
      while (m_i < m_text.size()) {
        if (IsSpace(m_text[m_i])) {
          ++m_i;
        } else if (IsCommentAt(m_i)) {
          size_t close = m_text.find("*/", m_i + 2);
          m_i = close == std::string_view::npos ? m_text.size() : close + 2;
        } else {
          break;
        }
      }
      token = {TokenKind::Space, " "};
    } else if (c == '"' || c == '\'') {
      size_t close = m_text.find(c, m_i + 1);
      m_i = close == std::string_view::npos ? m_text.size() : close + 1;
      token = {TokenKind::Quoted, m_text.substr(start, m_i - start)};
    } else {
      ++m_i;
      token = {TokenKind::Punct, m_text.substr(start, 1)};
    }
    return true;
  }

  bool IsCommentAt(size_t i) const { return m_text[i] == '/' && i + 1 < m_text.size() && m_text[i + 1] == '*'; }

  std::string_view m_text;
  size_t m_i;
  char m_stop;
  amParseBudget* m_budget;
  Token m_peeked{TokenKind::Space, " "};
  bool m_havePeeked = false;
  bool m_foundStop = false;
  bool m_over = false;
  bool m_spent = false;
};

// Whether the run from `position` to `stop` ends (see Tokenizer::Ended), and where it stops.
bool RunEnds(std::string_view text, size_t position, char stop, amParseBudget* budget, size_t& after) {
  Tokenizer scan(text, position, stop, budget);
  scan.Drain();
  after = scan.Position();
  return scan.Ended();
}

// Selectors of one rule; empty when any part is not understood.
std::vector<std::string> ReadSelectors(Tokenizer& tokens) {
  std::vector<std::string> selectors;
  std::string current;
  enum { Start, AfterWord, AfterDot, AfterPrefix, Done } state = Start;
  Token t;
  while (tokens.Next(t)) {
    if (t.kind == TokenKind::Space) continue;
    if (t.Is(',') && (state == AfterWord || state == Done)) {
      selectors.push_back(Lower(current));
      current.clear();
      state = Start;
    } else if (t.kind == TokenKind::Word && state == Start) {
      current = t.text;
      state = AfterWord;
    } else if (t.Is('.') && state == AfterWord) {
      current += '.';
      state = AfterDot;
    } else if ((t.Is('.') || t.Is('#')) && state == Start) {
      current = t.text;
      state = AfterPrefix;
    } else if (t.kind == TokenKind::Word && (state == AfterDot || state == AfterPrefix)) {
      current += t.text;
      state = Done;
    } else {
      return {};
    }
  }
  if (state != AfterWord && state != Done) return {};
  selectors.push_back(Lower(current));
  return selectors;
}

// One declaration being read. Its words go to the property as they are complete (a word may still grow by "-"
// and a further word), so only the words the property keeps are held. A word is a span of the text while its
// parts follow each other there, else a copy; a word longer than a property keeps is judged whole and kept in a
// short form that reads the same.
class Declaration {
 public:
  void Start() {
    m_name.clear();
    m_word = {};
    m_haveWord = false;
    m_ownsWord = false;
    m_style.reset();
  }
  void AppendName(std::string_view part) {
    if (m_name.size() < kMaxNameLength) m_name += Lower(part.substr(0, kMaxNameLength - m_name.size()));
  }
  bool IsBackground() const { return m_name == "background"; }
  void AddWord(std::string_view word) {
    Flush();
    m_haveWord = true;
    m_word = word;
  }
  // "no-repeat", "sans-serif". Space or a comment may come before the "-"; the word leaves it out.
  void ExtendWord(std::string_view part) {
    if (!m_ownsWord && part.data() - 1 == m_word.data() + m_word.size()) {
      m_word = std::string_view(m_word.data(), m_word.size() + 1 + part.size());
      return;
    }
    if (!m_ownsWord) m_ownedWord.assign(m_word);
    m_ownsWord = true;
    m_ownedWord += '-';
    m_ownedWord += part;
    m_word = m_ownedWord;
  }

  void StoreInto(StyleProperties& properties) {
    Flush();
    if (m_name.empty() || m_style == nullptr) return;
    m_style->StoreInto(properties);
  }

 private:
  void Flush() {
    if (!m_haveWord) return;
    if (m_style == nullptr) {
      if (IsBackground()) {
        m_style = std::make_unique<amHTMLStyleBackground>();
      } else {
        m_style = std::make_unique<amHTMLStyle>(m_name);
      }
    }
    m_style->AddWord(ShortForm(m_name, m_word));
    m_word = {};
    m_haveWord = false;
    m_ownsWord = false;
  }

  std::string m_name;
  std::string_view m_word;  // the word not yet complete
  bool m_haveWord = false;
  std::string m_ownedWord;  // the word when its parts are apart in the text
  bool m_ownsWord = false;
  std::unique_ptr<amHTMLStyle> m_style;
};

void ReadDeclarations(Tokenizer& tokens, StyleProperties& properties) {
  enum { ExpectName, InName, ExpectColon, ExpectValue, AfterValue, Skipping } state = ExpectName;
  Declaration decl;
  decl.Start();
  Token t;
  while (tokens.Next(t)) {
    auto nextIsWord = [&tokens] {
      const Token* next = tokens.Peek();
      return next != nullptr && next->kind == TokenKind::Word;
    };
    if (t.Is(';')) {
      if (state == ExpectValue || state == AfterValue) decl.StoreInto(properties);
      decl.Start();
      state = ExpectName;
      continue;
    }
    switch (state) {
      case ExpectName:
        if (t.kind == TokenKind::Word) {
          decl.AppendName(t.text);
          state = InName;
        } else if (t.kind != TokenKind::Space) {
          state = Skipping;
        }
        break;
      case InName:
        if (t.Is('-') && nextIsWord()) {
          tokens.Next(t);
          decl.AppendName("-");
          decl.AppendName(t.text);
        } else if (t.Is(':')) {
          state = ExpectValue;
        } else if (t.kind == TokenKind::Space) {
          state = ExpectColon;
        } else {
          state = Skipping;
        }
        break;
      case ExpectColon:
        if (t.Is(':')) {
          state = ExpectValue;
        } else if (t.kind != TokenKind::Space) {
          state = Skipping;
        }
        break;
      case ExpectValue:
        if (t.kind == TokenKind::Word) {
          decl.AddWord(t.text);
          state = AfterValue;
        }
        break;
      case AfterValue:
        if (t.Is('-') && nextIsWord()) {
          tokens.Next(t);
          decl.ExtendWord(t.text);
        } else if (t.Is(',')) {
          state = ExpectValue;
        } else if (t.kind == TokenKind::Space) {
          if (decl.IsBackground()) state = ExpectValue;
        } else {
          state = Skipping;
        }
        break;
      case Skipping:
        break;
    }
  }
  if (state == ExpectValue || state == AfterValue) decl.StoreInto(properties);
}

size_t SkipMarkersFront(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, 4, "<!--") == 0) {
      i += 4;
    } else if (IsSpace(text[i]) || text[i] == '<') {
      ++i;
    } else {
      break;
    }
  }
  return i;
}

size_t SkipMarkersBack(std::string_view text, size_t front) {
  size_t end = text.size();
  while (end > front) {
    if (end - front >= 3 && text.compare(end - 3, 3, "-->") == 0) {
      end -= 3;
    } else if (IsSpace(text[end - 1]) || text[end - 1] == '>') {
      --end;
    } else {
      break;
    }
  }
  return end;
}

}  // namespace

bool amStyleParserEngine::ParseStyleBlock(std::string_view text, StyleRules& store, amParseBudget* budget) {
  size_t front = SkipMarkersFront(text);
  size_t end = SkipMarkersBack(text, front);
  if (end <= front) return false;
  ParseStyleSheet(text.substr(front, end - front), store, budget);
  return true;
}

bool amStyleParserEngine::ParseStyleSheet(std::string_view text, StyleRules& store, amParseBudget* budget) {
  size_t position = 0;
  while (position < text.size()) {
    size_t after = 0;
    if (!RunEnds(text, position, '{', budget, after)) return false;
    Tokenizer selectorTokens(text, position, '{', budget);
    std::vector<std::string> selectors = ReadSelectors(selectorTokens);
    position = after;
    StyleProperties properties;
    if (!ParseDeclarations(text, position, properties, budget)) return false;
    for (const std::string& selector : selectors) {
      StyleProperties& rule = store[selector];
      for (const auto& [name, values] : properties) rule[name] = values;
    }
  }
  return true;
}

bool amStyleParserEngine::ParseDeclarations(std::string_view text, size_t& position, StyleProperties& properties,
                                            amParseBudget* budget) {
  size_t after = 0;
  if (!RunEnds(text, position, '}', budget, after)) {
    position = after;
    return false;
  }
  Tokenizer tokens(text, position, '}', budget);
  ReadDeclarations(tokens, properties);
  position = after;
  return true;
}

bool amStyleParserEngine::ParseAttributeDeclarations(std::string_view text, StyleProperties& properties,
                                                     amParseBudget* budget) {
  // The text runs to its first '}' outside quotes and comments, or to its end.
  Tokenizer tokens(text, 0, '}', budget);
  ReadDeclarations(tokens, properties);
  return !tokens.Spent();
}
