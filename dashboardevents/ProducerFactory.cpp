// The producer factory. Its mode and list are process-wide by nature: they stand in for the producers
// of the one message task of the process.
#include "dashboardevents/ProducerFactory.h"

#include <memory>
#include <mutex>
#include <vector>

#include "dashboardevents/AMQProducer.h"
#include "dashboardevents/StubProducer.h"

namespace {

// Built on first use by the function-local static in State, whatever the order of static
// initialisation.
struct FactoryState {
  std::mutex mutex;
  bool testMode = false;
  std::vector<std::unique_ptr<AMQProducer>> handedIn;
};

FactoryState& State() {
  static FactoryState state;
  return state;
}

}  // namespace

AMQProducer* ProducerFactory::CreateProducer() {
  FactoryState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  // Outside test mode each call returns a new real producer, and handed-in producers are left
  // untouched.
  if (!state.testMode) return new AMQProducer();
  if (state.handedIn.empty()) return new StubProducer();
  // Taken from the back: with A then B handed in, the first call gets B, the next A, and later
  // calls get stubs.
  AMQProducer* producer = state.handedIn.back().release();
  state.handedIn.pop_back();
  return producer;
}

void ProducerFactory::AddProducerImpl(AMQProducer* producer) {
  // Owned before locking, so the producer is deleted rather than leaked if push_back throws.
  std::unique_ptr<AMQProducer> owned(producer);
  FactoryState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.handedIn.push_back(std::move(owned));
}

bool ProducerFactory::SetTestMode(bool testMode) {
  FactoryState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.testMode = testMode;
  // Returns the flag just stored, which is always the argument.
  return state.testMode;
}

bool ProducerFactory::IsTestMode() {
  FactoryState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.testMode;
}
