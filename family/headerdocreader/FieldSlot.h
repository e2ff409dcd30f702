// One entry of a header block's field list. A field read from the block lives in the entry itself, so a field
// costs one allocation; a field a caller made and handed over is held by its pointer, which the caller may go on
// using. Either way the entry reads like the owning pointer it replaces: get(), -> and *.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "family/headerdocreader/Field.h"

class FieldSlot {
 public:
  FieldSlot() = default;
  explicit FieldSlot(std::unique_ptr<Field> handedOver) : m_handedOver(std::move(handedOver)) {}
  explicit FieldSlot(const Field& copyOf) : m_own(copyOf) {}
  // A field read from a block (see Field's constructor of the same arguments).
  FieldSlot(std::string_view raw, Field::Kind kind, size_t nameLength, size_t colon)
      : m_own(raw, kind, nameLength, colon) {}
  FieldSlot(const FieldSlot&) = delete;
  FieldSlot& operator=(const FieldSlot&) = delete;

  Field* get() const { return m_handedOver ? m_handedOver.get() : &m_own; }
  Field* operator->() const { return get(); }
  Field& operator*() const { return *get(); }

 private:
  mutable Field m_own;
  std::unique_ptr<Field> m_handedOver;
};
