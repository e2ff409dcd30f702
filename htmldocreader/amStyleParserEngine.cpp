// The style engine: a tokenizer, the selector list reader and the declaration state machine.
#include "htmldocreader/amStyleParserEngine.h"

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "htmldocreader/AsciiText.h"
#include "htmldocreader/amHTMLStyle.h"
#include "htmldocreader/amHTMLStyleBackground.h"

namespace {

enum class TokenKind { Word, Punct, Space, Quoted };

struct Token {
  TokenKind kind;
  std::string_view text;
  bool Is(char c) const { return kind == TokenKind::Punct && text[0] == c; }
};

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

using AsciiText::IsSpace;

std::string Lower(std::string_view text) { return AsciiText::Lowered(std::string(text)); }

// The tokens from `position` up to `stop` outside quotes and comments. `position` ends past the stop character
// or at the end of the text; the result says whether the run counts as ended (stop found, or the text's last
// byte is the stop character).
bool ReadTokens(std::string_view text, size_t& position, char stop, std::vector<Token>& tokens) {
  tokens.clear();
  size_t i = position;
  while (i < text.size()) {
    char c = text[i];
    if (c == stop) {
      position = i + 1;
      return true;
    }
    size_t start = i;
    if (IsWordChar(c)) {
      while (i < text.size() && IsWordChar(text[i])) ++i;
      tokens.push_back({TokenKind::Word, text.substr(start, i - start)});
    } else if (IsSpace(c) || (c == '/' && i + 1 < text.size() && text[i + 1] == '*')) {
      // White space and comments, in any mix, are one space token.
      while (i < text.size()) {
        if (IsSpace(text[i])) {
          ++i;
        } else if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '*') {
          size_t close = text.find("*/", i + 2);
          i = close == std::string_view::npos ? text.size() : close + 2;
        } else {
          break;
        }
      }
      tokens.push_back({TokenKind::Space, " "});
    } else if (c == '"' || c == '\'') {
      size_t close = text.find(c, i + 1);
      i = close == std::string_view::npos ? text.size() : close + 1;
      tokens.push_back({TokenKind::Quoted, text.substr(start, i - start)});
    } else {
      ++i;
      tokens.push_back({TokenKind::Punct, text.substr(start, 1)});
    }
  }
  position = text.size();
  return !text.empty() && text.back() == stop;
}

// Selectors of one rule; empty when any part is not understood.
std::vector<std::string> ReadSelectors(const std::vector<Token>& tokens) {
  std::vector<std::string> selectors;
  std::string current;
  enum { Start, AfterWord, AfterDot, AfterPrefix, Done } state = Start;
  for (const Token& t : tokens) {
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

// One declaration being read.
class Declaration {
 public:
  void Start() {
    m_name.clear();
    m_words.clear();
  }
  std::string& Name() { return m_name; }
  std::vector<std::string>& Words() { return m_words; }
  bool IsBackground() const { return m_name == "background"; }

  void StoreInto(StyleProperties& properties) const {
    if (m_name.empty() || m_words.empty()) return;
    std::unique_ptr<amHTMLStyle> style;
    if (IsBackground()) {
      style = std::make_unique<amHTMLStyleBackground>();
    } else {
      style = std::make_unique<amHTMLStyle>(m_name);
    }
    for (const std::string& word : m_words) style->AddWord(word);
    style->StoreInto(properties);
  }

 private:
  std::string m_name;
  std::vector<std::string> m_words;
};

void ReadDeclarations(const std::vector<Token>& tokens, StyleProperties& properties) {
  enum { ExpectName, InName, ExpectColon, ExpectValue, AfterValue, Skipping } state = ExpectName;
  Declaration decl;
  decl.Start();
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    const bool nextIsWord = i + 1 < tokens.size() && tokens[i + 1].kind == TokenKind::Word;
    if (t.Is(';')) {
      if (state == ExpectValue || state == AfterValue) decl.StoreInto(properties);
      decl.Start();
      state = ExpectName;
      continue;
    }
    switch (state) {
      case ExpectName:
        if (t.kind == TokenKind::Word) {
          decl.Name() = Lower(t.text);
          state = InName;
        } else if (t.kind != TokenKind::Space) {
          state = Skipping;
        }
        break;
      case InName:
        if (t.Is('-') && nextIsWord) {
          decl.Name() += "-" + Lower(tokens[++i].text);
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
          decl.Words().emplace_back(t.text);
          state = AfterValue;
        }
        break;
      case AfterValue:
        if (t.Is('-') && nextIsWord) {
          decl.Words().back() += "-" + std::string(tokens[++i].text);  // "no-repeat", "sans-serif"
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

bool amStyleParserEngine::ParseStyleBlock(std::string_view text, StyleRules& store) {
  size_t front = SkipMarkersFront(text);
  size_t end = SkipMarkersBack(text, front);
  if (end <= front) return false;
  ParseStyleSheet(text.substr(front, end - front), store);
  return true;
}

bool amStyleParserEngine::ParseStyleSheet(std::string_view text, StyleRules& store) {
  size_t position = 0;
  std::vector<Token> tokens;
  while (position < text.size()) {
    if (!ReadTokens(text, position, '{', tokens)) return false;
    std::vector<std::string> selectors = ReadSelectors(tokens);
    StyleProperties properties;
    if (!ParseDeclarations(text, position, properties)) return false;
    for (const std::string& selector : selectors) {
      StyleProperties& rule = store[selector];
      for (const auto& [name, values] : properties) rule[name] = values;
    }
  }
  return true;
}

bool amStyleParserEngine::ParseDeclarations(std::string_view text, size_t& position, StyleProperties& properties) {
  std::vector<Token> tokens;
  bool ended = ReadTokens(text, position, '}', tokens);
  if (ended) ReadDeclarations(tokens, properties);
  return ended;
}
