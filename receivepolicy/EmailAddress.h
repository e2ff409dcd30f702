// The parsed argument of MAIL FROM or RCPT TO: the path in angle brackets, its local part and domain,
// and the ESMTP parameters after it (keywords in any case): BODY and SIZE are read, the keywords of all
// are kept for the commands to judge. A parameter that breaks the grammar (a keyword of letters, digits and
// "-"; a value of printable ASCII without "="), a BODY other than 7BIT or 8BITMIME, or a SIZE that is not
// all digits makes the address invalid. Parsing never throws: an unusable address
// is only marked invalid, and the routing tests then refuse to run on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class EmailAddress {
 public:
  // A stripped address longer than this is invalid.
  static constexpr size_t kMaxStrippedLength = 256;

  explicit EmailAddress(const std::wstring& text);
  EmailAddress(const EmailAddress&) = default;
  EmailAddress& operator=(const EmailAddress&) = default;

  bool isValid() const { return !m_invalid; }
  // The path from its "<" through its ">".
  const std::wstring& getAddress() const { return m_address; }
  // The path without its brackets.
  const std::wstring& getStrippedAddress() const { return m_strippedAddress; }
  // The mailbox's local part; for a source route, the part after the route's ":".
  const std::wstring& getLocalPart() const { return m_localPart; }
  const std::wstring& getDomainString() const { return m_domain; }
  bool isEightBitMime() const { return m_eightBitMime; }
  // The SIZE parameter, -1 when there is none. 64-bit: announced sizes above 4 GB stay what they are.
  int64_t getMessageSize() const { return m_messageSize; }
  // The keywords of every ESMTP parameter, as written, in order.
  const std::vector<std::wstring>& getParameterKeywords() const { return m_parameterKeywords; }

  // Tests on the path, brackets included. Each throws InboundGateException ("Cannot evaluate invalid
  // address") for an invalid address.
  bool containsBangRouting() const;
  bool containsPercentHack() const;
  bool containsQuotedRouting() const;
  // False when quoted routing is present; else whether the path holds more than one "@".
  bool containsSourceRouting() const;
  // The null path "<>".
  bool isPostMaster() const;

 private:
  void parseStrippedAddress();
  void parseParameters(const std::wstring& text);
  void throwIfInvalid() const;

  std::wstring m_address;
  std::wstring m_strippedAddress;
  std::wstring m_localPart;
  std::wstring m_domain;
  bool m_eightBitMime = false;
  int64_t m_messageSize = -1;
  std::vector<std::wstring> m_parameterKeywords;
  bool m_invalid = false;
};
