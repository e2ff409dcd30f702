// The SPF object's settings text: read, written back, defaults kept for what cannot be read.
#include <gtest/gtest.h>

#include "family/amsenderauth/EmailAuthenticationObjects.h"

namespace {

// Parses a text that sets every key, checks each parsed field, then formats it and parses that
// again to show the round trip keeps every value.
TEST(SPFSettingsText, ReadsEveryKeyAndWritesItBack) {
  const SPFSettings settings = SPFSettings::Parse(
      L"enabled=1, truesource=yes,header=0,pass=log,fail=tempfail,softfail=reject,neutral=log,none=reject,"
      L"temperror=tempfail,permerror=accept");
  EXPECT_TRUE(settings.enabled);
  EXPECT_TRUE(settings.checkTrueSource);
  EXPECT_FALSE(settings.addHeader);
  // The actions are listed in the order of the Result values the loop walks: pass, fail, softfail,
  // neutral, none, temperror and permerror map to indices 0 to 6.
  const SPFSettings::Action expected[] = {SPFSettings::ACTION_LOG,    SPFSettings::ACTION_TEMPFAIL,
                                          SPFSettings::ACTION_REJECT, SPFSettings::ACTION_LOG,
                                          SPFSettings::ACTION_REJECT, SPFSettings::ACTION_TEMPFAIL,
                                          SPFSettings::ACTION_ACCEPT};
  for (int result = 0; result < SPFSettings::RESULT_COUNT; ++result)
    EXPECT_EQ(settings.actions[result], expected[result]) << SPFSettings::ResultName(static_cast<SPFSettings::Result>(result));
  // Parsing the formatted text must give an equal object, so Format writes every field in a form
  // Parse reads back.
  EXPECT_EQ(SPFSettings::Parse(settings.Format()), settings);
}

TEST(SPFSettingsText, UnreadableValuesKeepTheirDefaults) {
  const SPFSettings defaults;
  EXPECT_FALSE(defaults.enabled);
  EXPECT_EQ(defaults.actions[SPFSettings::RESULT_FAIL], SPFSettings::ACTION_REJECT);
  // "FAIL = REJECT" leaves the settings equal to the defaults whether or not it is read, because
  // the default fail action is already reject.
  const wchar_t* const texts[] = {L"", L"garbage", L"enabled=maybe", L"fail=explode", L"unknown=1,=,,==",
                                  L"FAIL = REJECT"};
  for (const wchar_t* text : texts) EXPECT_EQ(SPFSettings::Parse(text), defaults) << text;
  // Case and spaces around the key and value are tolerated here, and "On" counts as true.
  EXPECT_TRUE(SPFSettings::Parse(L" ENABLED = On ").enabled);
}

TEST(SPFSettingsText, ObjectsGiveTheSPFSettings) {
  EmailAuthenticationObjects objects;
  EXPECT_FALSE(objects.getSPFSettings().enabled);
  SPFSettings settings;
  settings.enabled = true;
  settings.actions[SPFSettings::RESULT_SOFTFAIL] = SPFSettings::ACTION_REJECT;
  objects.setSPFSettings(settings);
  EXPECT_EQ(objects.getSPFSettings(), settings);
  std::wstring text;
  // getObject hands back the SPF object's stored text, which must carry the action just set.
  ASSERT_TRUE(objects.getObject(L"SPF", text));
  EXPECT_NE(text.find(L"softfail=reject"), std::wstring::npos);
}

}  // namespace
