// Benchmark: how many dashboard events per second the message task gets to a local broker. Starts its own
// RabbitMQ on loopback, posts a fixed number of events (keeping the queue below its limit so none is
// dropped) and times them until a receiver on the broker has them all. Bounded in count and time.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>

#include "dashboardevents/ConnectionCount.h"
#include "dashboardevents/MessageActivationQueue.h"
#include "dashboardevents/MessageTask.h"
#include "family/sysconfig/DashBoardConfig.h"
#include "tests/harness/AmqpReceiver.h"
#include "tests/harness/RabbitMQServer.h"
#include "tests/harness/TempFolder.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kEvents = 5000;
constexpr auto kTimeLimit = std::chrono::seconds(120);

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

int Run(bool topic) {
  harness::RabbitMQServer broker;
  broker.Start();
  const std::string name = topic ? "Bench.Topic" : "Bench.Queue";
  harness::AmqpReceiver receiver(broker.Host(), broker.Port(), (topic ? "/topic/" : "/queue/") + name);

  DashBoardConfig config;
  config.setBrokers({AMQBroker(Wide(broker.Host()), Wide(std::to_string(broker.Port())))});
  config.setDestinationName(Wide(name));
  config.setIsDestinationTopic(topic);
  MessageTask* task = MessageTask::GetInstance();
  task->initAndStart(config, false);

  const size_t highWater = MessageActivationQueue::DEFAULT_LIMIT / 2;
  const auto start = Clock::now();
  const auto deadline = start + kTimeLimit;
  for (int i = 0; i < kEvents && Clock::now() < deadline; ++i) {
    while (task->getQueuedMessagesCount() >= highWater && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    task->PostMessage(new ConnectionCount(i, 0, 0));
  }
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  const size_t received = receiver.WaitFor(kEvents, left.count() > 0 ? left : std::chrono::milliseconds(1)).size();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  task->stop();
  task->cleanup();

  std::printf("dashboard events to a %s: %zu of %d received in %.2f s: %.0f events/s\n", topic ? "topic" : "queue",
              received, kEvents, seconds, static_cast<double>(received) / seconds);
  return received == static_cast<size_t>(kEvents) ? 0 : 1;
}

}  // namespace

int main() {
  // The registry and trace log of this run live in a folder of their own.
  harness::TempFolder root("dashboard-bench-");
  setenv("AM_ROOT", root.Path().c_str(), 1);
  try {
    const int queueResult = Run(false);
    const int topicResult = Run(true);
    return queueResult | topicResult;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "dashboard benchmark failed: %s\n", error.what());
    return 1;
  }
}
