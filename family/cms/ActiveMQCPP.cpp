// The library's initialisation count.
#include "family/cms/ActiveMQCPP.h"

#include <atomic>

namespace activemq::library {

namespace {
// Process-wide by nature: it stands for the client library's own set-up, shared by every owner.
std::atomic<int> g_initCount{0};
}  // namespace

void ActiveMQCPP::initializeLibrary() { g_initCount.fetch_add(1); }

void ActiveMQCPP::shutdownLibrary() {
  int count = g_initCount.load();
  while (count > 0 && !g_initCount.compare_exchange_weak(count, count - 1)) {
  }
}

bool ActiveMQCPP::isInitialized() { return g_initCount.load() > 0; }

}  // namespace activemq::library
