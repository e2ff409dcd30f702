// The recipients of one address-list field, in order; callers change the vector in place.
#pragma once

#include <string_view>
#include <vector>

#include "family/headerdocreader/CRecipient.h"

class amAddressParserData {
 public:
  std::vector<CRecipient>& GetRecipients() { return m_recipients; }
  const std::vector<CRecipient>& GetRecipients() const { return m_recipients; }

  // Replaces the recipients with those of an address-list value.
  void Parse(std::string_view value);
  // The list as header text; see headerdoc::FormatAddressList.
  CBufferEx<char> Format() const;

  bool operator==(const amAddressParserData& other) const { return m_recipients == other.m_recipients; }

 private:
  std::vector<CRecipient> m_recipients;
};
