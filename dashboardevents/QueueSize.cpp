// The queue size event.
#include "dashboardevents/QueueSize.h"

#include "dashboardevents/Header.h"
#include "dashboardevents/MappedMessage.h"

QueueSize::QueueSize() : m_queueCount(0) { addMappedMessage(new Header(EVENT_ID)); }

void QueueSize::addQueueDetails(const std::pair<std::string, int32_t>& queue) {
  // Pre-increment numbers the first queue 1, so its entries are "Queue1" and "Size1", the second
  // "Queue2" and "Size2".
  const std::string number = std::to_string(++m_queueCount);
  addMappedMessage(new StringMappedMessage("Queue" + number, queue.first));
  // The size is widened to a long entry.
  addMappedMessage(new LongMappedMessage("Size" + number, queue.second));
}
