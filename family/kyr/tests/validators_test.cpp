// The address validators of the settings pages: IP ranges as the relay list stores them, domain names and
// e-mail addresses.
#include <gtest/gtest.h>

#include <string>

#include "family/kyr/AddressValidation.h"
#include "family/kyr/CIPValidatorFactory.h"
#include "family/sysconfig/ConfigException.h"
#include "family/sysconfig/MailRelay.h"
#include "platform/win/Utf8.h"

namespace {

struct Case {
  std::wstring text;
  bool valid;
};

TEST(CIPValidatorFactoryTest, RangeKindTakesExactlyTheRelayListForms) {
  const auto validator = CIPValidatorFactory::CreateIPValidator(1);
  ASSERT_NE(validator, nullptr);
  const Case cases[] = {
      {L"192.168.10.1", true},
      {L"192.168.10.0/24", true},
      {L"192.168.10.5/24", true},  // host bits are cleared when stored
      {L"10.0.0.0/255.0.0.0", true},
      {L"192.168.10.1-192.168.10.20", true},
      {L"0.0.0.0/0", true},
      {L"::1", true},
      {L"2001:db8::/32", true},
      {L"2001:db8::1-2001:db8::ff", true},
      {L"::ffff:192.168.1.1", true},
      {L"", false},
      {L"mail.example.com", false},
      {L"192.168.10", false},  // three groups are a prefix only in the deny list
      {L"192.168.10.256", false},
      {L"192.168.10.1/33", false},
      {L"10.0.0.0/255.0.255.0", false},       // mask with a gap
      {L"192.168.10.20-192.168.10.1", false},  // high end first
      {L"192.168.10.1-::1", false},            // two families
      {L" 192.168.10.1 ", true},  // the relay list trims what it reads
      {L"192.168.10.1 - 192.168.10.9", true},
      {L"192.168.10. 1", false},
      {L"2001:db8::/129", false},
      {L"1:2:3:4:5:6:7:8:9", false},
      {L"192.168.10.1;Office", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(validator->IsValid(c.text), c.valid) << amwin::ToUtf8(c.text);
  }
}

TEST(CIPValidatorFactoryTest, WhatPassesIsWhatAMailRelayReads) {
  const auto validator = CIPValidatorFactory::CreateIPValidator(1);
  ASSERT_NE(validator, nullptr);
  for (const wchar_t* address : {L"192.168.10.0/24", L"2001:db8::/48", L"10.1.1.1-10.1.1.9", L"192.168.1"}) {
    bool relayReads = true;
    try {
      MailRelay relay(std::wstring(address) + L";Office;0;0;1");
    } catch (const ConfigException&) {
      relayReads = false;
    }
    EXPECT_EQ(validator->IsValid(address), relayReads) << amwin::ToUtf8(address);
  }
}

TEST(CIPValidatorFactoryTest, UnknownKindsGiveNoValidator) {
  for (int kind : {-1, 0, 2, 100}) {
    EXPECT_EQ(CIPValidatorFactory::CreateIPValidator(kind), nullptr) << kind;
  }
}

std::wstring Labels(size_t count, size_t length) {
  std::wstring text;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) text += L'.';
    text += std::wstring(length, L'a');
  }
  return text;
}

TEST(IsValidDomainTest, RfcLabelsAtLeastTwoAndTotalLength) {
  const std::wstring label63(63, L'x');
  const Case cases[] = {
      {L"example.com", true},
      {L"Mail.Example.COM", true},
      {L"a.b", true},
      {L"3com.com", true},  // a leading digit is allowed since RFC 1123
      {L"123.example.com", true},
      {L"123.45", false},  // the top label is alphabetic, so an address is never a name
      {L"192.168.1.1", false},
      {L"my-host.example.co.uk", true},
      {label63 + L".com", true},
      {Labels(4, 62) + L".c", true},        // 4*62 + 3 dots + 2 = 253
      {Labels(4, 62) + L".co", false},      // 254
      {std::wstring(64, L'x') + L".com", false},
      {L"", false},
      {L"localhost", false},
      {L"example.com.", false},
      {L".example.com", false},
      {L"example..com", false},
      {L"-example.com", false},
      {L"example-.com", false},
      {L"exa_mple.com", false},
      {L"exa mple.com", false},
      {L"user@example.com", false},
      {L"ex\u00e4mple.com", false},  // not ASCII: only the punycode form is a domain
      {L"*.example.com", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidDomain(c.text), c.valid) << amwin::ToUtf8(c.text) << " (" << c.text.size() << ")";
  }
}

TEST(ValidateEmailAddressTest, DotAtomAtDomain) {
  const Case cases[] = {
      {L"admin@example.com", true},
      {L"first.last@mail.example.com", true},
      {L"a+tag@example.com", true},
      {L"!#$%&'*+-/=?^_`{|}~@example.com", true},
      {L"O'Brien@Example.ORG", true},
      {L"", false},
      {L"admin", false},
      {L"@example.com", false},
      {L"admin@", false},
      {L"admin@localhost", false},
      {L".admin@example.com", false},
      {L"admin.@example.com", false},
      {L"ad..min@example.com", false},
      {L"ad min@example.com", false},
      {L"ad,min@example.com", false},
      {L"\"ad min\"@example.com", false},  // quoted local parts are not taken
      {L"a@b@example.com", false},
      {L"admin@exa_mple.com", false},
      {L"admin@[127.0.0.1]", false},
      {L"admin@example.com ", false},
      {L"j\u00f6rg@example.com", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ValidateEmailAddress(c.text) != 0, c.valid) << amwin::ToUtf8(c.text);
  }
}

}  // namespace
