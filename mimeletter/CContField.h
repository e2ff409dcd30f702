// A Content-Type value with its boundary parameter parsed on first use. The boundary is handed out as the model
// uses it everywhere: CR LF, two hyphens and the value (the bytes that begin each delimiter line).
#pragma once

#include <string_view>

#include "family/bytebuf/BufferEx.h"

class IContField {
 public:
  virtual ~IContField();
  virtual CBufferEx<char> GetBoundary() = 0;
};

class CContField : public CBufferEx<char>, public IContField {
 public:
  CContField();
  explicit CContField(const CBufferEx<char>& text);
  explicit CContField(const char* text);
  explicit CContField(std::string_view text);
  CContField(const CContField& other);
  CContField& operator=(const CContField& other);
  // Leave `other` empty, without a boundary.
  CContField(CContField&& other) noexcept;
  CContField& operator=(CContField&& other) noexcept;
  ~CContField() override;

  // The delimiter ("\r\n--" and the value), empty without a boundary.
  CBufferEx<char> GetBoundary() override;
  // Position just past the "b" of the "boundary" parameter name, -1 without one.
  int GetBoundOffset();
  // Characters from the boundary offset to the end of the value (see ParseField); 0 without a boundary.
  int GetBoundStrLength();
  // Where the value starts (its opening quote for a quoted value), -1 without one.
  int GetBoundStrOffset();
  // The value as it stands after the parameter name and "=", quotes removed; empty without one.
  CBufferEx<char> GetBoundaryValue();
  // The text with the boundary parameter's value replaced by "`value`" (quoted), or with ;boundary="`value`"
  // appended when it has none.
  CBufferEx<char> WithBoundaryValue(std::string_view value);

  // The type and subtype, lower case, without parameters; 1, or 0 (and `out` empty) for a malformed type.
  int GetSimpleContentType(CBufferEx<char>& out) const;

 private:
  void ParseField();

  int m_nBoundOffset = -1;
  int m_nBoundStrLength = 0;
  CBufferEx<char> m_Boundary;
  bool m_bParsed = false;
  int m_nBoundStrOffset = -1;
  CBufferEx<char> m_BoundaryValue;
};
