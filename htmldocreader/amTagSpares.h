// Tag objects a parse is done with, kept to become its next tags: a large document reads hundreds of thousands
// of tags, and an allocation, a construction and a destruction each were a tenth of its parse. They are kept by
// the slot of what made them (the maker's, see FactoryManager, or one of the two past them), a few per slot, so
// a page that closes many elements at once leaves no pile behind.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "htmldocreader/amHTMLTag.h"

class amTagSpares {
 public:
  // The most tags kept per slot.
  static constexpr size_t kKeptPerSlot = 32;

  // A kept tag of this slot, as it was given back (to be renewed by the caller), or null.
  std::unique_ptr<amHTMLTag> Take(size_t slot);
  // Keeps the tag for its slot, or frees it (no slot, or enough kept).
  void Give(std::unique_ptr<amHTMLTag> tag);
  void Clear() { m_spares.clear(); }

 private:
  std::vector<std::vector<std::unique_ptr<amHTMLTag>>> m_spares;  // by slot
};
