// A fixed map from short names (see amShortName) to values, for the parser's name tables of a few dozen rows:
// open addressing in 128 slots, so a lookup is a multiply, a shift and mostly one comparison.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "htmldocreader/amShortName.h"

template <class Value>
class amShortNameMap {
 public:
  static constexpr size_t kSlots = 128;

  // False (nothing changed) for a name without a short key or when the map is full; a name put twice keeps the
  // last value.
  bool Put(std::string_view name, Value value) {
    const uint64_t key = amShortName::Key(name);
    if (key == 0) return false;
    for (size_t i = Home(key), n = 0; n < kSlots; i = (i + 1) % kSlots, ++n) {
      if (m_slots[i].key == 0 || m_slots[i].key == key) {
        m_slots[i] = {key, value};
        return true;
      }
    }
    return false;
  }
  // Null for a name not put.
  const Value* Find(std::string_view name) const { return FindKey(amShortName::Key(name)); }
  // The same by the name's key.
  const Value* FindKey(uint64_t key) const {
    if (key == 0) return nullptr;
    for (size_t i = Home(key), n = 0; n < kSlots && m_slots[i].key != 0; i = (i + 1) % kSlots, ++n)
      if (m_slots[i].key == key) return &m_slots[i].value;
    return nullptr;
  }

 private:
  struct Slot {
    uint64_t key = 0;  // 0: empty
    Value value{};
  };
  static size_t Home(uint64_t key) { return size_t((key * 0x9E3779B97F4A7C15ull) >> 57); }

  std::array<Slot, kSlots> m_slots{};
};
