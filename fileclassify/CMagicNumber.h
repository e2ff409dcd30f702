// One magic-number rule of a file type: bytes at an offset from the start (START), counted back from the end
// (END), or two byte strings from the start (TWO; the second's offset counts from 1).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CFileType;

class CMagicNumber {
 public:
  enum Kind { kStart = 1, kEnd = 3, kTwo = 5 };

  struct Part {
    uint32_t size = 0;
    uint32_t offset = 0;
    std::vector<uint8_t> bytes;  // exactly `size` bytes once the rule is complete
    std::wstring valueText;      // as the table gives it, read into `bytes` when the rule is complete
    bool hasValue = false;
  };

  CMagicNumber(Kind kind, CFileType* owner) : m_kind(kind), m_owner(owner) {}

  Kind GetKind() const { return m_kind; }
  CFileType* GetOwner() const { return m_owner; }
  Part& First() { return m_first; }
  Part& Second() { return m_second; }
  const Part& First() const { return m_first; }
  const Part& Second() const { return m_second; }

  // Whether the file's first `headLength` bytes and last `tailLength` bytes match. Only bytes that were read
  // are compared: a rule that reaches past them does not match.
  bool Matches(const uint8_t* head, uint32_t headLength, const uint8_t* tail, uint32_t tailLength) const;

 private:
  Kind m_kind;
  CFileType* m_owner;
  Part m_first;
  Part m_second;
};
