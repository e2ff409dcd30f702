// A list of texts in the order first added, each kept once however its letters are cased. The lists of a large
// document hold tens of thousands of URLs: a text already in lower case (the common case) is its own key, so it
// is stored once, and the texts never move once stored.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>

class CCaseBlindList {
 public:
  // The lower-case form of a byte; the lists of the family fold case each in their own way.
  using Lower = char (*)(char);

  // The case folding is read once for each byte here, so adding a text makes no call per byte.
  explicit CCaseBlindList(Lower lower);
  CCaseBlindList(const CCaseBlindList&) = delete;
  CCaseBlindList& operator=(const CCaseBlindList&) = delete;

  // Keeps the text unless one equal to it but for case is kept; true when it was kept.
  bool Add(std::string_view text);
  size_t Size() const { return m_texts.size(); }
  const std::string& operator[](size_t index) const { return m_texts[index]; }

 private:
  char LowerOf(char c) const { return m_lower[static_cast<unsigned char>(c)]; }

  std::array<char, 256> m_lower;
  std::deque<std::string> m_texts;
  std::deque<std::string> m_keys;  // the lower-case forms that differ from their texts
  std::unordered_set<std::string_view> m_seen;  // views of m_texts or m_keys
};
