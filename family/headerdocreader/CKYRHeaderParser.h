// A whole header block (the envelope lines of a received message file and the RFC 822 or MIME header behind
// them) as one ordered list of fields. The block is fed in file order, in chunks of any size; the fields keep
// their bytes, so a block nobody changed is written back byte for byte. Callers read and change values through
// GetVariable in the kind they need, and add, remove and walk fields.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "family/bytebuf/BufferEx.h"
#include "family/headerdocreader/CRecipient.h"
#include "family/headerdocreader/Field.h"
#include "family/headerdocreader/FieldArena.h"
#include "family/headerdocreader/FieldSlot.h"
#include "family/headerdocreader/StateMachine.h"
#include "platform/win/WinTypes.h"

class CKYRHeaderParser : public StateMachine {
 public:
  using FieldList = std::list<FieldSlot, FieldArena::Allocator<FieldSlot>>;
  using FieldIterator = FieldList::iterator;
  using VariableList = std::vector<void*>;
  static constexpr uint32_t kNoOrder = Field::kNoOrder;

  // `envelope` non-zero: a block may begin with a mailbox "From " line.
  explicit CKYRHeaderParser(int envelope = 1);
  CKYRHeaderParser(const CKYRHeaderParser&) = delete;
  CKYRHeaderParser& operator=(const CKYRHeaderParser&) = delete;
  ~CKYRHeaderParser() override;

  // A deep copy; the caller owns it.
  CKYRHeaderParser* Clone() const;

  // Takes the next chunk of the file. Returns the bytes that belong to the header: the whole chunk while the
  // block goes on, fewer (down to 0) once it has ended; 0 for every chunk after that.
  int Read(const char* data, int length) override;
  // Whether the block ended: by its blank line or by a line that is no field.
  bool IsComplete() const { return m_ended; }
  bool HasTerminator();
  // The blank line that ended the block (its raw text is CR LF or LF), or null.
  Field* GetFieldTerminator();
  // Offset of the body: all bytes taken as header.
  int GetEndOfHeaderOffset() const { return static_cast<int>(m_taken); }

  // Fields of that name keep the order number (their place among the envelope lines), now and when added.
  void MarkFieldAsReserved(const char* name, uint32_t order);
  struct ReservedMark {
    std::string_view name;
    uint32_t order;
  };
  // The same for several names, as one call after the other would mark them, with one walk over the fields.
  void MarkFieldsAsReserved(std::span<const ReservedMark> marks);
  // The sender of the envelope "From " line and the rest of that line behind the address; FALSE without one.
  BOOL GetFromDetails(CRecipient& from, CBufferEx<char>& details);

  // One value pointer per field of that name, in order, in `kind` (see CHeaderTextManagerBase::Type): 0
  // CRecipient*, 1 CRecipientArrayWrapper*, 2 CHeaderStringParser*, 3 CBufferEx<char>*. With `create` non-zero,
  // a missing field is made with `order`.
  VariableList GetVariable(const char* name, int kind, int create, uint32_t order);
  // The String value's text of the first (`last` false) or last field of that name, as GetVariable in kind 3
  // would give it but without a copy: a view valid until that field changes. False without such a field.
  bool FindText(std::string_view name, bool last, std::string_view& text);
  // How many fields have that name.
  int CountFields(std::string_view name);

  // The parser takes the field. Envelope fields (an order other than kNoOrder) go to their place among the
  // envelope lines; other fields after all others (AppendField) or before the first non-envelope one (PrependField).
  void AppendField(Field* field);
  void PrependField(Field* field);
  // Removes every field of that name; returns how many.
  int DeleteField(const char* name);

  FieldIterator GetBeginIterator();
  FieldIterator GetEndIterator();
  // The search field: give it a name, then GetFieldFirst and GetFieldNext (0: found) step through the fields
  // of that name (and of its order, unless that is kNoOrder).
  Field* GetDefaultField(uint32_t order = kNoOrder);
  int GetFieldFirst(Field*& found);
  int GetFieldNext(Field*& found);

  // Appends the block to `out`; returns the bytes written. `withEnvelope` false leaves the envelope lines (the
  // "From " line and reserved fields) out; `storedForm` false writes every value decoded, as UTF-8, one line each.
  int Write(CBufferEx<char>& out, bool withEnvelope, bool storedForm);
  // The block ends with its blank line when written; SetNoWriteTerminator(true) leaves it out.
  void AddTerminator();
  void SetNoWriteTerminator(bool noWrite) { m_noWriteTerminator = noWrite; }

 private:
  void Parse(bool final);
  bool TakeField(std::string_view bytes, size_t& pos, bool final, size_t before);
  void Settle();
  void MakeTerminator(std::string_view lineBreak);
  void Reopen();
  void Insert(std::unique_ptr<Field> field, bool front);
  uint32_t ReservedOrder(const Field& field) const;
  // Where the reserved entry of that name (without regard to case) is, or -1.
  int ReservedIndex(std::string_view name) const;
  int Search(Field*& found);
  // The fields from `first` on were read from `bytes`, which go away: they get a lasting copy to borrow from.
  void Keep(std::string_view bytes, FieldIterator first);
  // Whether the field is left out of a block written without its envelope lines.
  static bool Hidden(const Field& field, bool withEnvelope);
  void WriteDecodedFields(CBufferEx<char>& out, bool withEnvelope, int start);
  FieldIterator LastField();
  FieldIterator After(FieldIterator last);

  FieldArena m_arena;  // the list's entries: before the list, so it outlives them
  FieldList m_fields;
  std::unique_ptr<char[]> m_kept;                   // the bytes the fields borrow: read at once, as a rule,
  std::vector<std::unique_ptr<char[]>> m_keptMore;  // or in more than one chunk
  std::optional<Field> m_terminator;
  std::string m_pending;        // bytes taken that do not make a whole field yet
  Field* m_openTail = nullptr;  // the last field, made from pending bytes when the block was asked for early
  std::string m_eol = "\r\n";   // line break for lines written anew: that of the block's first line
  bool m_eolKnown = false;
  bool m_envelope;
  bool m_ended = false;
  bool m_noWriteTerminator = false;
  size_t m_taken = 0;
  size_t m_bodyStart = 0;       // where in the bytes parsed last the block ended
  size_t m_scanned = 0;         // bytes of the pending field already searched for its end
  std::vector<std::pair<std::string, uint32_t>> m_reserved;  // name (any case) -> order
  std::optional<Field> m_search;  // made when first asked for: most blocks are never searched this way
  uint32_t m_searchOrder = kNoOrder;
  FieldIterator m_searchPos;
};
