// Finds the IP address that one Received field gives for the host that handed the message on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class CRLIPAddressParser {
 public:
  virtual ~CRLIPAddressParser() = default;

  // `fieldBody` is one unfolded Received field without its name and colon. Appends at most one
  // address: the last one of the field's "from" clause that the sending host did not name itself.
  // The clause runs from "from" to the last "by" outside comments (without one, to the first "via",
  // "with", "id", "for" or ";"); the host's own claim (a "helo=" or "HELO" word up to the end of its
  // comment, as qmail and Exim write it) is skipped. Addresses may be bare, bracketed ("[192.0.2.1]",
  // "[IPv6:2001:db8::1]"), parenthesised, or followed by ":port". IPv6 addresses come out in their
  // compressed lower-case form, IPv4-mapped ones as the IPv4 text. A field without a "from" clause
  // gives nothing.
  virtual void FindAddresses(std::string_view fieldBody, std::vector<std::wstring>& out) const = 0;
};
