// Spreading the background shorthand.
#include "htmldocreader/amHTMLStyleBackground.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <string_view>

#include "htmldocreader/AsciiText.h"

namespace {

// The match is exact and case-sensitive, so AddWord passes the lowered word.
bool IsOneOf(std::string_view word, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names)
    if (word == name) return true;
  return false;
}

}  // namespace

void amHTMLStyleBackground::AddWord(const std::string& word) {
  const std::string lowered = AsciiText::Lowered(word);  // short: words are kept at most kMaxWordLength long
  // A word that fits no kind, and is not "transparent", falls through to the colour list.
  if (IsOneOf(lowered, {"none"})) {
    Keep(m_image, word);
  } else if (IsOneOf(lowered, {"repeat", "repeat-x", "repeat-y", "no-repeat"})) {
    Keep(m_repeat, word);
  } else if (IsOneOf(lowered, {"scroll", "fixed"})) {
    Keep(m_attachment, word);
  } else if (IsOneOf(lowered, {"top", "center", "bottom", "left", "right"}) ||
             (!word.empty() && std::isdigit(static_cast<unsigned char>(word[0])))) {
    Keep(m_position, word);
  } else if (!IsOneOf(lowered, {"transparent"})) {
    // Only the last colour words are kept; dropping the older half now and then keeps this linear.
    if (m_color.size() == 2 * kMaxValueWords) m_color.erase(m_color.begin(), m_color.begin() + kMaxValueWords);
    // The list holds at most 32 words. When full, the older 16 are dropped, so the last 16 given
    // are always kept.
    m_color.push_back(word);
  }
}

// Only the first kMaxValueWords words of a kind are kept.
void amHTMLStyleBackground::Keep(StyleValues& list, const std::string& word) {
  if (list.size() < kMaxValueWords) list.push_back(word);
}

void amHTMLStyleBackground::StoreInto(StyleProperties& properties) const {
  // The last colour word given comes first.
  const size_t colors = std::min(m_color.size(), kMaxValueWords);
  // Copies the last 16 colour words at most, in reverse order: "red blue" stores "blue" then
  // "red".
  const StyleValues color(m_color.rbegin(), m_color.rbegin() + std::ptrdiff_t(colors));
  const std::pair<const char*, const StyleValues*> lists[] = {
      {"background-color", &color},   {"background-image", &m_image},       {"background-repeat", &m_repeat},
      {"background-attachment", &m_attachment}, {"background-position", &m_position}};
  // Empty lists are skipped, so they leave any existing property of that name in place.
  for (const auto& [name, values] : lists)
    if (!values->empty()) properties[name] = *values;
}
