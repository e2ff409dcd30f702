// One named style property and its value words, as a declaration block gives it.
#pragma once

#include <string>

#include "htmldocreader/StyleTypes.h"

class amHTMLStyle {
 public:
  explicit amHTMLStyle(std::string name) : m_name(std::move(name)) {}
  virtual ~amHTMLStyle() = default;

  const std::string& GetName() const { return m_name; }
  virtual void AddWord(const std::string& word) { m_values.push_back(word); }
  // Replaces the property of this name in `properties` (nothing without value words).
  virtual void StoreInto(StyleProperties& properties) const;

 protected:
  std::string m_name;
  StyleValues m_values;
};
