// The case-blind text list.
#include "family/urldocreader/CCaseBlindList.h"

bool CCaseBlindList::Add(std::string_view text) {
  size_t first = 0;
  while (first < text.size() && m_lower(text[first]) == text[first]) ++first;
  if (first == text.size()) {
    if (m_seen.count(text) != 0) return false;
    m_seen.insert(m_texts.emplace_back(text));
    return true;
  }
  std::string key(text);
  for (size_t i = first; i < key.size(); ++i) key[i] = m_lower(key[i]);
  if (m_seen.count(key) != 0) return false;
  m_seen.insert(m_keys.emplace_back(std::move(key)));
  m_texts.emplace_back(text);
  return true;
}
