// Event 405: the sizes of the mail queues, one "Queue<n>"/"Size<n>" pair per queue added, n counting from 1.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "dashboardevents/MessageBase.h"

class QueueSize : public MessageBase {
 public:
  static constexpr int32_t EVENT_ID = 405;

  QueueSize();
  // The queue's name and size.
  void addQueueDetails(const std::pair<std::string, int32_t>& queue);

 private:
  int m_queueCount;
};
