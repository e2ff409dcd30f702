// One line group of a header block: a field (name and folded body), the envelope "From " line, a line that is no
// field, or the blank line that ends the block. A field keeps the bytes it was read from and writes them back
// unchanged until its name or value changes; its value is handed out in the kind a caller asks for.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "family/bytebuf/BufferEx.h"
#include "family/headerdocreader/CHeaderTextManagerBase.h"
#include "family/headerdocreader/HeaderLines.h"
#include "family/headerdocreader/StateMachine.h"

class Field : public StateMachine {
 public:
  enum Kind { Normal, EnvelopeFrom, Unparsed, Terminator };
  static constexpr uint32_t kNoOrder = 0xFFFFFFFFu;

  Field();
  explicit Field(const char* name);
  // A field read from a block. It reads the bytes where they stand, without a copy: whoever holds them keeps them
  // for as long as the field lives (the block that holds the field) or moves them with MoveBorrowed.
  Field(std::string_view raw, Kind kind, size_t nameLength, size_t colon);
  Field(const Field& other);  // a deep copy
  Field& operator=(const Field&) = delete;
  ~Field() override;

  // Reads the field from text: its first line and any folded lines after it. Returns the bytes that belong to
  // the field; FinaliseDataEntry ends the reading.
  int Read(const char* data, int length) override;
  void FinaliseDataEntry();
  // Empties the field (name, bytes, value); its order stays.
  void Clear();
  // Takes the bytes of one whole field as the block reader found them.
  void Assign(std::string_view raw, Kind kind, size_t nameLength, size_t colon);
  // The borrowed bytes now stand at `to` instead of `from` (the same offsets).
  void MoveBorrowed(const char* from, const char* to);
  // Borrowed bytes become a copy of the field's own.
  void OwnBytes() const;

  void SetName(const char* name);
  const CBufferEx<char>& GetName() const;
  // The name without a copy (a name read with the field is the first bytes of those it was read from).
  std::string_view NameView() const {
    if (m_rawNameLength >= 0) return RawView().substr(0, static_cast<size_t>(m_rawNameLength));
    return m_name ? m_name->View() : kNoBytes;
  }
  // A Normal field of that name, without regard to case. The lengths are compared first: lookups by name ask
  // every field, and most names differ in length.
  bool IsNamed(std::string_view name) const {
    const size_t length = m_rawNameLength >= 0 ? static_cast<size_t>(m_rawNameLength)
                                                : m_name ? static_cast<size_t>(m_name->GetLength()) : 0;
    return m_kind == Normal && length == name.size() && headerdoc::SameNameNoCase(NameView(), name);
  }
  Kind GetKind() const { return m_kind; }

  // The value as it stands, in the kind last asked for (a new field: String).
  CHeaderTextManagerBase* GetBody();
  // The value in `kind` (see CHeaderTextManagerBase::GetValue); a value changed in another kind carries over.
  void* GetValue(CHeaderTextManagerBase::Type kind);
  // The bytes the field was read from; empty for a field made by a caller.
  const CBufferEx<char>& GetRawdata() const;
  // The same bytes without a copy: a view valid until the field changes.
  std::string_view RawView() const {
    if (m_borrowed != nullptr) return {m_borrowed, m_borrowedLength};
    return m_raw ? m_raw->View() : kNoBytes;
  }
  // The value in its stored form now.
  CBufferEx<char> GetText() const;
  // The same text without a copy, when it needs no value object made (nobody asked for the value yet, or asked
  // for it as a String): a view valid until the field changes. False otherwise (ask GetValue).
  bool PeekText(std::string_view& text) const;

  void SetIsModified(bool modified) { m_modified = modified; }
  bool IsModified() const { return m_modified || IsChanged(); }
  // Whether it must be written anew rather than from its bytes.
  bool IsChanged() const;

  void SetOrderForHalskHeader(uint32_t order) { m_order = order; }
  uint32_t GetOrderForHalskHeader() const { return m_order; }
  bool IsReservedForHalskHeader() const { return m_order != kNoOrder; }

  // Appends the field in stored form (its bytes, or name and folded value) or decoded UTF-8 on one line.
  // `eol` ends lines that the field writes anew.
  void Write(CBufferEx<char>& out, bool storedForm, std::string_view eol) const;
  // The decoded line of a field whose value decodes to itself, written straight into room the caller holds:
  // DecodedLineRoom is the room it may take (0: the field is not written this way), WriteDecodedLine writes it at
  // `to` and moves `to` past it, or gives false when the value does not decode to itself (the room's bytes are
  // then of no use; Write does it).
  size_t DecodedLineRoom(std::string_view eol) const {
    if (m_kind != Normal) return 0;
    // Read, named as read and not asked for its value: the name, ": " and the value unfolded take at most the
    // bytes read and one more.
    if (m_rawNameLength >= 0 && m_active < 0) return RawView().size() + 1 + eol.size();
    return ChangedLineRoom(eol);
  }
  bool WriteDecodedLine(char*& to, std::string_view eol) const;

 private:
  std::string_view RawBody() const;
  size_t ChangedLineRoom(std::string_view eol) const;
  void WriteNew(CBufferEx<char>& out, std::string_view eol) const;
  void Parse(std::string_view raw, Kind kind, size_t nameLength, size_t colon);

  static constexpr std::string_view kNoBytes{"", 0};
  // The buffers are made when first needed: most fields read from a block never need them.
  CBufferEx<char>& RawBuffer() const;
  CBufferEx<char>& NameBuffer() const;

  // The bytes are m_raw's, or borrowed (m_borrowed not null) until someone asks for them as a buffer.
  mutable std::optional<CBufferEx<char>> m_raw;
  mutable const char* m_borrowed = nullptr;
  size_t m_borrowedLength = 0;
  // A name read with the field stays in m_raw (m_rawNameLength its length, else -1) until asked for as a buffer.
  mutable std::optional<CBufferEx<char>> m_name;
  mutable int m_rawNameLength = -1;
  Kind m_kind = Normal;
  int m_bodyBegin = 0;
  int m_bodyEnd = 0;
  uint32_t m_order = kNoOrder;
  bool m_modified = false;
  bool m_renamed = false;
  bool m_carriedChange = false;  // a change made in another kind of value
  int m_active = -1;             // the kind of value in use
  std::array<std::unique_ptr<CHeaderTextManagerBase>, 4> m_values;
};
