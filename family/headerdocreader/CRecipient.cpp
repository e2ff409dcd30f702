// One mail address with its display name and list context.
#include "family/headerdocreader/CRecipient.h"

#include <string>

#include "family/headerdocreader/AddressParser.h"
#include "family/headerdocreader/EncodedWords.h"

// Only the address, display name and delimiter are set here; the group and parameters stay empty,
// the empty-group flag stays off and the angle form stays on.
CRecipient::CRecipient(const char* address, const char* displayName, char delimiter)
    : m_address(address), m_displayName(displayName), m_delimiter(delimiter) {}

// Encoded words are decoded in their own charset, and runs of plain text are unfolded first.
// Adjacent words in the same charset are joined before decoding, so a character split across two
// words still comes back whole.
CBufferEx<wchar_t> CRecipient::GetDecodedName() const {
  std::wstring text = headerdoc::DecodeHeaderText(m_displayName.View());
  return CBufferEx<wchar_t>(text.data(), static_cast<int>(text.size()));
}

// A null name is stored as an empty display name. Text made only of characters 0x20 to 0x7E is
// stored as it is; anything else becomes one UTF-8 "B" encoded word.
void CRecipient::SetDecodedName(const wchar_t* name) {
  std::string encoded = headerdoc::EncodePhrase(name ? std::wstring_view(name) : std::wstring_view());
  m_displayName = CBufferEx<char>(encoded.data(), static_cast<int>(encoded.size()));
}

// The angle brackets are used when there is a display name or the angle form is set. Otherwise
// only the bare address is written, then a space and the parameters if there are any.
CBufferEx<char> CRecipient::Format() const {
  std::string out;
  if (!m_displayName.IsEmpty()) {
    out = headerdoc::FormatPhrase(m_displayName.View());
    out += ' ';
  }
  if (!m_displayName.IsEmpty() || m_angle) {
    out += '<';
    out += m_address.View();
    out += '>';
  } else {
    out += m_address.View();
  }
  if (!m_parameters.IsEmpty()) {
    out += ' ';
    out += m_parameters.View();
  }
  return CBufferEx<char>(out.data(), static_cast<int>(out.size()));
}

// Every field takes part, including the delimiter and the angle form, so changing any one of them
// makes the value managers report a change.
bool CRecipient::operator==(const CRecipient& other) const {
  return m_address == other.m_address && m_displayName == other.m_displayName && m_group == other.m_group &&
         m_parameters == other.m_parameters && m_delimiter == other.m_delimiter &&
         m_emptyGroup == other.m_emptyGroup && m_angle == other.m_angle;
}
