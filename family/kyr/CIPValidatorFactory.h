// Makes the IP address validators of the settings pages by kind.
#pragma once

#include <memory>

#include "family/kyr/CIPValidator.h"

class CIPValidatorFactory {
 public:
  // Kind 1: an address or a block of addresses, exactly the forms IPAddressRange reads (one IPv4 or IPv6
  // address, a prefix, an IPv4 network mask, a low-high range), so that what passes is what the mail
  // relay list stores. Any other kind: null (the caller treats that as "invalid").
  enum Kind { IP_RANGE = 1 };
  static std::unique_ptr<CIPValidator> CreateIPValidator(int kind);
};
