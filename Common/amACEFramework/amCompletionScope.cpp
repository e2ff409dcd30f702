// Work deferred to the end of the running completion; see the header.
#include "Common/amACEFramework/amCompletionScope.h"

#include <deque>
#include <exception>
#include <utility>

#include "Common/amACEFramework/amProactor.h"
#include "family/qelplatform/Tracer.h"

namespace {

thread_local int t_nDepth = 0;
thread_local std::deque<std::function<void()>> t_Deferred;

void RunOne(std::function<void()>& work) {
  // A job that throws must not end the others (or the thread, from a destructor).
  try {
    work();
  } catch (const std::exception& error) {
    Tracer::TraceError("ERROR: exception in a completion: %s", error.what());
  } catch (...) {
    Tracer::TraceError("ERROR: unknown exception in a completion");
  }
}

void RunDeferred() {
  std::deque<std::function<void()>>& deferred = t_Deferred;
  // Jobs run one scope deep, so what they defer in turn joins this queue instead of nesting.
  t_nDepth = 1;
  for (int ran = 0; !deferred.empty() && ran < amCompletionScope::kMaxRunPerScope; ++ran) {
    std::function<void()> work = std::move(deferred.front());
    deferred.pop_front();
    RunOne(work);
  }
  t_nDepth = 0;
  // Over the budget: the rest goes through the loop like any posted job, after what is waiting there.
  const int32_t loop = amProactor::current_loop();
  while (!deferred.empty()) {
    amProactor::instance()->post(loop, std::move(deferred.front()));
    deferred.pop_front();
  }
}

}  // namespace

amCompletionScope::amCompletionScope() noexcept { ++t_nDepth; }

amCompletionScope::~amCompletionScope() {
  if (--t_nDepth == 0 && !t_Deferred.empty()) RunDeferred();
}

bool amCompletionScope::Defer(int32_t loop, std::function<void()>& work) {
  if (t_nDepth == 0 || loop < 0 || loop != amProactor::current_loop()) return false;
  t_Deferred.push_back(std::move(work));
  return true;
}
