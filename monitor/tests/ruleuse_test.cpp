// What the rules use, as the queue and smart host pages ask it of the parameter objects, and the one queue
// data object the pages of a settings dialog share.
#include <gtest/gtest.h>

#include "family/kyr/CKyrQueuesData.h"
#include "family/propstore/DataManager.h"
#include "monitor/CRulesServiceParams.h"
#include "monitor/CSendServiceParams.h"

namespace {

CStringList& Of(std::initializer_list<const wchar_t*> items, CStringList& list) {
  for (const wchar_t* item : items) list.AddTail(item);
  return list;
}

TEST(RuleUse, QueuesBySettingAndEntries) {
  struct Case {
    const wchar_t* single;
    const wchar_t* queue;
    BOOL used;
  };
  const Case cases[] = {
      {L"Spam;1", L"spam", TRUE},    {L"Spam;0", L"Spam", FALSE},   {L"Spam;2", L"Spam", FALSE},
      {L"Spam;1", L"Virus", FALSE},  {L"", L"Held", TRUE},          {L"", L"held", TRUE},
      {L"", L"Quiet", FALSE},        {L"Spam", L"Spam", FALSE},     {L"", L"Spam;1", FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << CStringA(c.single).GetString() << " / " << CStringA(c.queue).GetString());
    DataManager manager(false);
    CStringList entries;
    manager.UpdateData(CRulesServiceParams::kNode, L"RuleQueue", c.single);
    manager.UpdateData(CRulesServiceParams::kNode, L"RuleQueues",
                       Of({L"rule one;Quiet;0", L"rule two;Held;2", L"broken"}, entries));
    CRulesServiceParams rules(3);
    rules.ReadConfigData(&manager);
    EXPECT_EQ(rules.IsQueueUsedByRule(c.queue), c.used);
  }
}

TEST(RuleUse, SmartHostsIgnoringCase) {
  DataManager manager(false);
  CStringList hosts;
  manager.UpdateData(L"SMTPSender", L"RuleSmartHosts", Of({L"Outbound", L"backup"}, hosts));
  CSendServiceParams send(2);
  send.ReadConfigData(&manager);
  EXPECT_TRUE(send.IsSmartHostUsedByRule(L"outbound"));
  EXPECT_TRUE(send.IsSmartHostUsedByRule(L"BACKUP"));
  EXPECT_FALSE(send.IsSmartHostUsedByRule(L"other"));
}

TEST(RuleUse, OneQueueDataObjectWhileAPageHoldsIt) {
  CRulesServiceParams rules(3);
  rules.IsolateQueues().AddTail(L"Spam;/q/spam/");
  std::shared_ptr<CKyrQueuesData> queuePage = rules.ShareQueuesData();
  std::shared_ptr<CKyrQueuesData> accountsPage = rules.ShareQueuesData();
  EXPECT_EQ(queuePage.get(), accountsPage.get());
  CStringList none;
  ASSERT_TRUE(accountsPage->AddAdmin(L"ann", L"pw", L"ann@example.test", 1, TRUE, none, FALSE));
  rules.IsolateQueues().AddTail(L"Later;/q/later/");  // not read again over the unwritten administrator
  CStringList admins;
  queuePage->GetAdminNames(admins);
  EXPECT_EQ(admins.GetCount(), 1);
  queuePage.reset();
  accountsPage.reset();
  // The dialog is gone: the next one reads the lists afresh (the administrator was never written).
  std::shared_ptr<CKyrQueuesData> next = rules.ShareQueuesData();
  CStringList names;
  next->GetQueueNames(names);
  EXPECT_EQ(names.GetCount(), 2);
  admins.RemoveAll();
  next->GetAdminNames(admins);
  EXPECT_EQ(admins.GetCount(), 0);
}

}  // namespace
