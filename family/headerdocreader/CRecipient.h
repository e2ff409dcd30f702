// One mail address as a header field or an envelope line holds it: the address, its display name, the delimiter
// that followed it in its list, the group it belongs to and any text that trailed it (ESMTP parameters in envelope
// lists). Values are 8-bit as stored; the display name keeps its RFC 2047 encoded words until GetDecodedName.
#pragma once

#include "family/bytebuf/BufferEx.h"

class CRecipient {
 public:
  CRecipient() = default;
  explicit CRecipient(const char* address, const char* displayName = nullptr, char delimiter = 0);

  const CBufferEx<char>& GetAddress() const { return m_address; }
  void SetAddress(const CBufferEx<char>& address) { m_address = address; }
  // Quotes and escapes removed, encoded words kept.
  const CBufferEx<char>& GetDisplayName() const { return m_displayName; }
  void SetDisplayName(const CBufferEx<char>& name) { m_displayName = name; }
  // The display name with encoded words decoded; raw 8-bit text is read as UTF-8, else as Windows-1252.
  CBufferEx<wchar_t> GetDecodedName() const;
  // Stores a wide display name, as a UTF-8 encoded word when it is not plain ASCII.
  void SetDecodedName(const wchar_t* name);

  // ';' in envelope lists, ',' in body address fields, 0 for none.
  char GetRecipientDelimiter() const { return m_delimiter; }
  void SetRecipientDelimiter(char delimiter) { m_delimiter = delimiter; }

  // The display name of the group the address stands in; empty outside a group.
  const CBufferEx<char>& GetGroup() const { return m_group; }
  void SetGroup(const CBufferEx<char>& group) { m_group = group; }
  // A group without members ("Undisclosed recipients:;") is kept as one recipient without address.
  bool IsEmptyGroup() const { return m_emptyGroup; }
  void SetEmptyGroup(bool empty) { m_emptyGroup = empty; }

  // Text that followed the angle-bracketed address in its list element, such as "NOTIFY=NEVER".
  const CBufferEx<char>& GetParameters() const { return m_parameters; }
  void SetParameters(const CBufferEx<char>& parameters) { m_parameters = parameters; }
  // Whether the address is written in angle brackets even without a display name.
  bool IsAngleForm() const { return m_angle; }
  void SetAngleForm(bool angle) { m_angle = angle; }

  // The mailbox as header text, without delimiter or group: `name <address> parameters` or the bare address.
  CBufferEx<char> Format() const;

  bool IsEmpty() const { return m_address.IsEmpty() && m_displayName.IsEmpty() && !m_emptyGroup; }
  bool operator==(const CRecipient& other) const;
  bool operator!=(const CRecipient& other) const { return !(*this == other); }

 private:
  CBufferEx<char> m_address;
  CBufferEx<char> m_displayName;
  CBufferEx<char> m_group;
  CBufferEx<char> m_parameters;
  char m_delimiter = 0;
  bool m_emptyGroup = false;
  bool m_angle = true;
};
