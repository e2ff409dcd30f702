// One named style property and its value words, as a declaration block gives it. A property keeps at most
// kMaxValueWords words of at most kMaxWordLength bytes each: the first word is the one that counts (a longer word
// comes in the short form that reads the same), so a hostile declaration of millions of words costs no more
// than a short one.
#pragma once

#include <cstddef>
#include <string>

#include "htmldocreader/StyleTypes.h"

class amHTMLStyle {
 public:
  static constexpr size_t kMaxValueWords = 16;
  static constexpr size_t kMaxWordLength = 128;

  explicit amHTMLStyle(std::string name) : m_name(std::move(name)) {}
  virtual ~amHTMLStyle() = default;

  const std::string& GetName() const { return m_name; }
  // Words past the first kMaxValueWords are not kept.
  virtual void AddWord(const std::string& word) {
    if (m_values.size() < kMaxValueWords) m_values.push_back(word);
  }
  // Replaces the property of this name in `properties` (nothing without value words).
  virtual void StoreInto(StyleProperties& properties) const;

 protected:
  std::string m_name;
  StyleValues m_values;
};
