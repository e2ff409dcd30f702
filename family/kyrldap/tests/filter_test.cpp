// Filter and DN escaping: values from outside can never widen or restructure a filter.
#include <gtest/gtest.h>

#include <string>

#include "family/kyrldap/CLDAPResult.h"
#include "family/kyrldap/COpenLDAPProvider.h"
#include "family/kyrldap/LDAPFilter.h"

namespace {

struct EscapeCase {
  std::string value;
  std::string escaped;
};

TEST(LdapFilter, EscapesEverySpecialCharacterOfAFilterValue) {
  // Filter specials become a backslash and two hex digits, a backslash included, so "\2a" in the
  // input cannot act as an escape.
  const EscapeCase cases[] = {
      {"user@example.test", "user@example.test"},
      {"*@example.test", "\\2a@example.test"},
      {"a)(mail=*@example.test", "a\\29\\28mail=\\2a@example.test"},
      {"back\\slash", "back\\5cslash"},
      {std::string("nul\0byte", 8), "nul\\00byte"},
      {"\\2a", "\\5c2a"},  // an escape sequence in the input is itself escaped
      {"", ""},
  };
  for (const EscapeCase& c : cases) EXPECT_EQ(kyrldap::EscapeFilterValue(c.value), c.escaped) << c.value;
  EXPECT_EQ(kyrldap::EqualityFilter("mail", "x*"), "(mail=x\\2a)");
}

TEST(LdapFilter, EscapesDistinguishedNameValues) {
  // In DN values, commas, plus and equals signs, a leading "#" and leading or trailing blanks each
  // get a backslash before them.
  const EscapeCase cases[] = {
      {"Sales", "Sales"},
      {"Sales, Europe", "Sales\\, Europe"},
      {"#first", "\\#first"},
      {" padded ", "\\ padded\\ "},
      {"a+b=c", "a\\+b\\=c"},
  };
  for (const EscapeCase& c : cases) EXPECT_EQ(kyrldap::EscapeDNValue(c.value), c.escaped) << c.value;
}

TEST(LdapFilter, TemplateBecomesAnEscapedConjunction) {
  CLDAPResult one;
  CLDAPAttribute mail(L"mail");
  mail.AddValue(L"a*b@example.test");
  one.AddAttribute(mail);
  EXPECT_EQ(COpenLDAPProvider::TemplateFilter(one), "(mail=a\\2ab@example.test)");

  CLDAPAttribute uid(L"uid");
  uid.AddValue(L"x)");
  one.AddAttribute(uid);
  // With a second attribute, the filter becomes an "&" conjunction of one escaped equality per
  // attribute, in the order they were added.
  EXPECT_EQ(COpenLDAPProvider::TemplateFilter(one), "(&(mail=a\\2ab@example.test)(uid=x\\29))");
}

TEST(LdapResult, AttributesMergeByNameAndTheMailValueIsFound) {
  CLDAPResult entry;
  EXPECT_EQ(entry.GetEmailAddress(), nullptr);
  CLDAPAttribute first(L"Mail");
  first.AddValue(L"one@example.test");
  entry.AddAttribute(first);
  CLDAPAttribute second(L"mail");
  second.AddValue(L"two@example.test");
  entry.AddAttribute(second);
  // "Mail" and "mail" merge into one attribute that holds both values; the email address is the
  // first of them.
  ASSERT_EQ(entry.GetAttributes().size(), 1u);
  EXPECT_EQ(entry.GetAttributes()[0].GetValues().size(), 2u);
  EXPECT_STREQ(entry.GetEmailAddress(), L"one@example.test");
}

}  // namespace
