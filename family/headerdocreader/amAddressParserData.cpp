// Address-list data of one field.
#include "family/headerdocreader/amAddressParserData.h"

#include <string>

#include "family/headerdocreader/AddressParser.h"

void amAddressParserData::Parse(std::string_view value) {
  m_recipients.clear();
  headerdoc::ParseAddressList(value, m_recipients);
}

CBufferEx<char> amAddressParserData::Format() const {
  // A list written with ';' (the envelope lists) keeps it between recipients that lost their delimiter.
  char fallback = ',';
  for (const CRecipient& r : m_recipients) {
    if (r.GetRecipientDelimiter() != 0) {
      fallback = r.GetRecipientDelimiter();
      break;
    }
  }
  std::string text = headerdoc::FormatAddressList(m_recipients, fallback);
  return CBufferEx<char>(text.data(), static_cast<int>(text.size()));
}
