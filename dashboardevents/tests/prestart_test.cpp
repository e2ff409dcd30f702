// Events posted before the message task's first start wait for it and are then sent in order; this needs
// a process whose task has never run.
#include <gtest/gtest.h>

#include "dashboardevents/MessageTask.h"
#include "dashboardevents/ProducerFactory.h"
#include "dashboardevents/tests/DashboardTestSupport.h"

namespace {

TEST(PrestartTest, EventsPostedBeforeTheFirstStartWaitForIt) {
  auto log = std::make_shared<dashtest::EventLog>();
  MessageTask* task = MessageTask::GetInstance();
  EXPECT_EQ(task, MessageTask::GetInstance());
  for (int i = 0; i < 3; ++i) task->PostMessage(new dashtest::LabelledEvent(log, 102, "p" + std::to_string(i)));
  EXPECT_EQ(task->getQueuedMessagesCount(), 3u);
  EXPECT_EQ(log->DestroyedCount(), 0u);

  ProducerFactory::SetTestMode(true);
  auto script = std::make_shared<dashtest::ProducerScript>();
  ProducerFactory::AddProducerImpl(new dashtest::RecordingProducer(script));
  task->initAndStart(dashtest::ConfigWithBrokers(1), false);
  ASSERT_TRUE(dashtest::WaitUntil([&] { return log->DestroyedCount() == 3; }));
  EXPECT_EQ(script->Sent(), (std::vector<std::string>{"p0", "p1", "p2"}));
  task->stop();
  task->cleanup();
  ProducerFactory::SetTestMode(false);
}

}  // namespace
