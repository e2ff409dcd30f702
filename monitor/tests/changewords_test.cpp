// The change words the entry points give the console after the settings dialog.
#include <gtest/gtest.h>

#include "monitor/CExch2kServiceParams.h"
#include "monitor/CExch2kSinkParams.h"
#include "monitor/CReceiveServiceParams.h"
#include "monitor/CRulesServiceParams.h"
#include "monitor/CSendServiceParams.h"
#include "monitor/CServerConfigParams.h"
#include "monitor/ConfigChangeWords.h"
#include "monitor/tests/MonitorTestRoot.h"

namespace {

using W = CServerConfigParams;

// The parameter objects load the library's texts on first use and keep them for the process: a root prepared
// first lets a later test in the same process find them too.
class ChangeWords : public ::testing::Test {
 protected:
  void SetUp() override { monitortest::PrepareRoot(); }
};

TEST_F(ChangeWords, ConstructedWords) {
  CServerConfigParams words;
  for (int i = 0; i < W::kWordCount; ++i) EXPECT_EQ(i < 2 ? 1u : 0u, words.m_dwWords[i]) << i;
}

TEST_F(ChangeWords, SMTPVariant) {
  CReceiveServiceParams receive(1);
  CRulesServiceParams rules(3);
  CSendServiceParams send(2);
  CServerConfigParams words;

  // OK with nothing changed.
  EXPECT_EQ(0u, ApplySMTPChangeWords(true, words, &receive, &rules, &send));
  EXPECT_EQ(0u, words[W::kAnythingChanged]);

  // Cancel leaves the flags as the pages set them.
  rules.SetConfigChanged(1);
  EXPECT_EQ(0u, ApplySMTPChangeWords(false, words, &receive, &rules, &send));
  EXPECT_EQ(1, rules.GetConfigChanged());
  EXPECT_EQ(0u, words[W::kRulesChanged]);

  // Each flag to its word; all flags cleared afterwards.
  receive.SetLogChanged(1);
  send.SetConfigChanged(1);
  send.SetThirdChanged(1);
  EXPECT_EQ(1u, ApplySMTPChangeWords(true, words, &receive, &rules, &send));
  EXPECT_EQ(0u, words[W::kReceiveChanged]);
  EXPECT_EQ(1u, words[W::kReceiveLogChanged]);
  EXPECT_EQ(1u, words[W::kSendChanged]);
  EXPECT_EQ(0u, words[W::kSendLogChanged]);
  EXPECT_EQ(1u, words[W::kRulesChanged]);
  EXPECT_EQ(0u, words[W::kRulesLogChanged]);
  EXPECT_EQ(1u, words[W::kAnythingChanged]);
  for (CServiceParameters* p : std::initializer_list<CServiceParameters*>{&receive, &rules, &send}) {
    EXPECT_EQ(0, p->GetConfigChanged() + p->GetLogChanged() + p->GetThirdChanged());
  }

  // A sender-authentication update alone sets word 4 and is cleared.
  EmailAuthenticationObjects objects;
  objects.setObject(L"SPF", L"enabled=1");
  receive.getConfig().setEmailAuthenticationObjects(objects);
  ASSERT_TRUE(receive.getConfig().isEmailAuthObjectsUpdated());
  EXPECT_EQ(1u, ApplySMTPChangeWords(true, words, &receive, &rules, &send));
  EXPECT_EQ(1u, words[W::kReceiveChanged]);
  EXPECT_FALSE(receive.getConfig().isEmailAuthObjectsUpdated());

  // The synchronisation switch (set by the Administration page) counts towards word 2.
  CServerConfigParams sync;
  sync[W::kServerConfigChanged] = 1;
  EXPECT_EQ(1u, ApplySMTPChangeWords(true, sync, &receive, &rules, &send));
  EXPECT_EQ(1u, sync[W::kAnythingChanged]);
}

TEST_F(ChangeWords, ExchangeVariant) {
  CExch2kServiceParams exchange(6);
  CRulesServiceParams rules(3);
  CExch2kSinkParams sink(7);
  CServerConfigParams words;
  sink.SetConfigChanged(1);
  // Without the Exchange service's parameters nothing is reported.
  EXPECT_EQ(0u, ApplyExchChangeWords(true, words, nullptr, &rules, &sink));
  EXPECT_EQ(1, sink.GetConfigChanged());
  sink.SetLogChanged(1);
  exchange.SetLogChanged(1);
  EXPECT_EQ(1u, ApplyExchChangeWords(true, words, &exchange, &rules, &sink));
  EXPECT_EQ(1u, words[W::kReceiveChanged]);
  EXPECT_EQ(1u, words[W::kSinkLogChanged]);
  EXPECT_EQ(1u, words[W::kExchangeLogChanged]);
  EXPECT_EQ(0u, words[W::kExchangeChanged]);
  EXPECT_EQ(0u, words[W::kRulesChanged]);
  EXPECT_EQ(0, sink.GetConfigChanged() + sink.GetLogChanged() + exchange.GetLogChanged());
  // Word 13 does not count in this variant.
  words[W::kServerConfigChanged] = 1;
  EXPECT_EQ(0u, ApplyExchChangeWords(true, words, &exchange, &rules, &sink));
}

}  // namespace
