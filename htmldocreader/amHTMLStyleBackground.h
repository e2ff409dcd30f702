// The "background" shorthand, spread over its five properties by the kind of each word. The last colour word
// given comes first in "background-color", so it is the one that counts; "transparent" is dropped.
#pragma once

#include "htmldocreader/amHTMLStyle.h"

class amHTMLStyleBackground : public amHTMLStyle {
 public:
  amHTMLStyleBackground() : amHTMLStyle("background") {}
  void AddWord(const std::string& word) override;
  void StoreInto(StyleProperties& properties) const override;

 private:
  static void Keep(StyleValues& list, const std::string& word);

  StyleValues m_color;  // in the order given
  StyleValues m_image, m_repeat, m_attachment, m_position;
};
