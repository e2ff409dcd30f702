// The value of one header field in one of the four forms callers ask for. A field keeps its value in a manager
// of the kind last asked for; the manager remembers the text it was made from, so a value nobody changed is
// written back as it was read.
#pragma once

#include <memory>
#include <string_view>

#include "family/bytebuf/BufferEx.h"

class CHeaderTextManagerBase {
 public:
  enum Type { Recipient = 0, RecipientList = 1, HeaderString = 2, String = 3 };

  virtual ~CHeaderTextManagerBase();

  Type GetType() const { return m_type; }

  // Takes `text` (the field body as stored: 8-bit, folded, encoded words kept) as the unchanged value.
  virtual void Init(std::string_view text) = 0;
  // The value in its stored form as it stands now.
  virtual CBufferEx<char> GetText() const = 0;
  virtual bool IsChanged() const = 0;
  // The value for callers: CRecipient*, CRecipientArrayWrapper*, CHeaderStringParser* or CBufferEx<char>*.
  virtual void* GetValue() = 0;
  // The writable 8-bit text of a String manager; null for the other kinds.
  virtual CBufferEx<char>* GetStringBuffer() { return nullptr; }
  virtual std::unique_ptr<CHeaderTextManagerBase> Clone() const = 0;

  // A new, empty manager of the kind.
  static std::unique_ptr<CHeaderTextManagerBase> Create(Type type);

 protected:
  explicit CHeaderTextManagerBase(Type type) : m_type(type) {}
  CHeaderTextManagerBase(const CHeaderTextManagerBase&) = default;
  CHeaderTextManagerBase& operator=(const CHeaderTextManagerBase&) = delete;

 private:
  Type m_type;
};
