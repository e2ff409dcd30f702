// The spare tags of a parse.
#include "htmldocreader/amTagSpares.h"

#include <utility>

// Pops the tag most recently given back to this slot. A slot never given to, or one already
// emptied, yields null, and the caller then builds a fresh tag.
std::unique_ptr<amHTMLTag> amTagSpares::Take(size_t slot) {
  if (slot >= m_spares.size() || m_spares[slot].empty()) return nullptr;
  std::unique_ptr<amHTMLTag> tag = std::move(m_spares[slot].back());
  m_spares[slot].pop_back();
  return tag;
}

void amTagSpares::Give(std::unique_ptr<amHTMLTag> tag) {
  if (!tag) return;
  const size_t slot = tag->GetSpareSlot();
  if (slot == amHTMLTag::kNoSpareSlot) return;
  // The outer vector grows on the first tag of a higher slot, so slot numbers need not arrive in
  // order.
  if (slot >= m_spares.size()) m_spares.resize(slot + 1);
  std::vector<std::unique_ptr<amHTMLTag>>& kept = m_spares[slot];
  // A tag beyond the 32 kept for its slot is freed here as `tag` goes out of scope.
  if (kept.size() < kKeptPerSlot) kept.push_back(std::move(tag));
}
