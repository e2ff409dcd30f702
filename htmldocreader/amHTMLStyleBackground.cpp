// Spreading the background shorthand.
#include "htmldocreader/amHTMLStyleBackground.h"

#include <strings.h>

#include <cctype>
#include <initializer_list>

namespace {

bool IsOneOf(const std::string& word, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (strcasecmp(word.c_str(), name) == 0) return true;
  return false;
}

}  // namespace

void amHTMLStyleBackground::AddWord(const std::string& word) {
  if (IsOneOf(word, {"none"})) {
    m_image.push_back(word);
  } else if (IsOneOf(word, {"repeat", "repeat-x", "repeat-y", "no-repeat"})) {
    m_repeat.push_back(word);
  } else if (IsOneOf(word, {"scroll", "fixed"})) {
    m_attachment.push_back(word);
  } else if (IsOneOf(word, {"top", "center", "bottom", "left", "right"}) ||
             (!word.empty() && std::isdigit(static_cast<unsigned char>(word[0])))) {
    m_position.push_back(word);
  } else if (!IsOneOf(word, {"transparent"})) {
    m_color.insert(m_color.begin(), word);
  }
}

void amHTMLStyleBackground::StoreInto(StyleProperties& properties) const {
  const std::pair<const char*, const StyleValues*> lists[] = {
      {"background-color", &m_color},   {"background-image", &m_image},       {"background-repeat", &m_repeat},
      {"background-attachment", &m_attachment}, {"background-position", &m_position}};
  for (const auto& [name, values] : lists)
    if (!values->empty()) properties[name] = *values;
}
