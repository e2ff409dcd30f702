// The case-blind text list.
#include "family/urldocreader/CCaseBlindList.h"

CCaseBlindList::CCaseBlindList(Lower lower) {
  // The table is filled once for all 256 byte values, each passed to the folding function as the
  // char it casts to.
  for (size_t c = 0; c < m_lower.size(); ++c) m_lower[c] = lower(static_cast<char>(c));
}

bool CCaseBlindList::Add(std::string_view text) {
  size_t first = 0;
  while (first < text.size() && LowerOf(text[first]) == text[first]) ++first;
  if (first == text.size()) {
    if (m_seen.count(text) != 0) return false;
    m_seen.insert(m_texts.emplace_back(text));
    return true;
  }
  std::string key(text);
  for (size_t i = first; i < key.size(); ++i) key[i] = LowerOf(key[i]);
  if (m_seen.count(key) != 0) return false;
  // The key goes to m_keys and the original text to m_texts; deques keep both in place, so the
  // views in m_seen stay valid.
  m_seen.insert(m_keys.emplace_back(std::move(key)));
  m_texts.emplace_back(text);
  return true;
}
