// The process's proactor over one io_context.
#include "Common/amACEFramework/amProactor.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <exception>
#include <limits>
#include <unordered_map>
#include <mutex>

#include "Common/amACEFramework/amHandler.h"
#include "family/qelplatform/Tracer.h"

namespace asio = boost::asio;

namespace {

// The loop with a work guard that is never given up: run() returns only when the loop is ended, never
// because it ran out of work. Never destroyed: sockets, timers and queued completions may outlive every
// proactor object, and all of them must find their loop until the process ends.
struct SharedLoop {
  SharedLoop() : guard(asio::make_work_guard(context)) {}
  asio::io_context context;
  asio::executor_work_guard<asio::io_context::executor_type> guard;
};

asio::io_context& SharedContext() {
  static SharedLoop* loop = new SharedLoop();
  return loop->context;
}

std::chrono::steady_clock::duration ToDuration(const amTimeValue& value) {
  return std::chrono::seconds(value.sec()) + std::chrono::microseconds(value.usec());
}

struct TimerEntry {
  explicit TimerEntry(asio::io_context& context) : timer(context) {}
  asio::steady_timer timer;
  std::shared_ptr<amHandlerProxy> proxy;
  const void* act = nullptr;
  std::chrono::steady_clock::duration interval{};
  std::chrono::steady_clock::time_point deadline{};  // a one-shot timer's expiry; may be later than the wait's
  int32_t id = -1;
};

}  // namespace

struct amProactor::Timers {
  mutable std::mutex mutex;
  std::unordered_map<int32_t, std::shared_ptr<TimerEntry>> entries;
  int32_t nextId = 0;

  int32_t NewId() {
    for (;;) {
      const int32_t id = nextId;
      nextId = nextId == std::numeric_limits<int32_t>::max() ? 0 : nextId + 1;
      if (entries.count(id) == 0) return id;
    }
  }
};

namespace {

void ArmWait(const std::shared_ptr<amProactor::Timers>& timers, const std::shared_ptr<TimerEntry>& entry);

// A timer's wait ended. Under the table lock it is decided whether the expiry still counts (a cancel that
// came first has removed the entry); the handler is called outside it.
void OnExpiry(const std::shared_ptr<amProactor::Timers>& timers, const std::shared_ptr<TimerEntry>& entry,
              const boost::system::error_code& error) {
  if (error) return;
  {
    std::lock_guard<std::mutex> guard(timers->mutex);
    auto found = timers->entries.find(entry->id);
    if (found == timers->entries.end() || found->second != entry) return;
    if (entry->interval.count() == 0 && std::chrono::steady_clock::now() < entry->deadline) {
      // Reset since it was armed: wait for the rest.
      entry->timer.expires_at(entry->deadline);
      ArmWait(timers, entry);
      return;
    }
    if (entry->interval.count() > 0) {
      // The next expiry follows the last one; ticks missed while the loop was busy are not made up.
      auto next = entry->timer.expiry() + entry->interval;
      const auto now = std::chrono::steady_clock::now();
      if (next < now) next = now + entry->interval;
      entry->timer.expires_at(next);
      ArmWait(timers, entry);
    } else {
      timers->entries.erase(found);
    }
  }
  const amTimeValue now = amTimeValue::Now();
  entry->proxy->Deliver([&](amHandler& handler) { handler.handle_timer(entry->id, now, entry->act); });
}

void ArmWait(const std::shared_ptr<amProactor::Timers>& timers, const std::shared_ptr<TimerEntry>& entry) {
  entry->timer.async_wait(
      [timers, entry](const boost::system::error_code& error) { OnExpiry(timers, entry, error); });
}

}  // namespace

amProactor::amProactor() : m_pTimers(std::make_shared<Timers>()) {}

void amProactor::CancelAll() {
  std::lock_guard<std::mutex> guard(m_pTimers->mutex);
  for (auto& entry : m_pTimers->entries) entry.second->timer.cancel();
  m_pTimers->entries.clear();
}

// Never destroyed, for the reason the loop is not: other threads (the garbage collector deleting a
// connection, say) may still cancel timers while a service stops.
amProactor* amProactor::instance() {
  static amProactor* proactor = new amProactor();
  return proactor;
}

void amProactor::close_singleton() { instance()->CancelAll(); }

int amProactor::run_event_loop() {
  for (;;) {
    // A completion that throws must not take the worker with it.
    try {
      context().run();
      return 0;
    } catch (const std::exception& error) {
      Tracer::TraceError("ERROR: exception in a completion: %s", error.what());
    } catch (...) {
      Tracer::TraceError("ERROR: unknown exception in a completion");
    }
  }
}

int amProactor::end_event_loop() {
  context().stop();
  return 0;
}

int amProactor::reset_event_loop() {
  context().restart();
  return 0;
}

bool amProactor::event_loop_done() const { return SharedContext().stopped(); }

int32_t amProactor::schedule_timer(amHandler& handler, const void* act, const amTimeValue& delay,
                                   const amTimeValue& interval) {
  if (delay.sec() < 0 || interval.sec() < 0) return -1;
  auto entry = std::make_shared<TimerEntry>(context());
  entry->proxy = handler.proxy();
  entry->act = act;
  entry->interval = ToDuration(interval);
  entry->deadline = std::chrono::steady_clock::now() + ToDuration(delay);
  entry->timer.expires_at(entry->deadline);
  std::lock_guard<std::mutex> guard(m_pTimers->mutex);
  entry->id = m_pTimers->NewId();
  m_pTimers->entries.emplace(entry->id, entry);
  ArmWait(m_pTimers, entry);
  return entry->id;
}

int32_t amProactor::schedule_repeating_timer(amHandler& handler, const void* act, const amTimeValue& interval) {
  if (interval.sec() == 0 && interval.usec() == 0) return -1;  // would spin
  return schedule_timer(handler, act, interval, interval);
}

int amProactor::cancel_timer(int32_t timerId, const void** act, int) {
  std::lock_guard<std::mutex> guard(m_pTimers->mutex);
  auto found = m_pTimers->entries.find(timerId);
  if (found == m_pTimers->entries.end()) return 0;
  if (act != nullptr) *act = found->second->act;
  found->second->timer.cancel();
  m_pTimers->entries.erase(found);
  return 1;
}

int amProactor::reset_timer(int32_t timerId, const amTimeValue& delay) {
  if (delay.sec() < 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + ToDuration(delay);
  std::lock_guard<std::mutex> guard(m_pTimers->mutex);
  auto found = m_pTimers->entries.find(timerId);
  if (found == m_pTimers->entries.end() || found->second->interval.count() != 0) return -1;
  TimerEntry& entry = *found->second;
  // A later expiry is noticed when the wait ends; an earlier one needs the wait moved.
  if (deadline < entry.deadline) {
    entry.timer.expires_at(deadline);
    ArmWait(m_pTimers, found->second);
  }
  entry.deadline = deadline;
  return 0;
}

int amProactor::cancel_timer(amHandler& handler, int) {
  std::lock_guard<std::mutex> guard(m_pTimers->mutex);
  int cancelled = 0;
  for (auto entry = m_pTimers->entries.begin(); entry != m_pTimers->entries.end();) {
    if (entry->second->proxy == handler.proxy()) {
      entry->second->timer.cancel();
      entry = m_pTimers->entries.erase(entry);
      ++cancelled;
    } else {
      ++entry;
    }
  }
  return cancelled;
}

size_t amProactor::timer_count() const {
  std::lock_guard<std::mutex> guard(m_pTimers->mutex);
  return m_pTimers->entries.size();
}

bool amProactor::timer_interval(int32_t timerId, amTimeValue& interval) const {
  std::lock_guard<std::mutex> guard(m_pTimers->mutex);
  auto found = m_pTimers->entries.find(timerId);
  if (found == m_pTimers->entries.end() || found->second->interval.count() == 0) return false;
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(found->second->interval).count();
  interval = amTimeValue(0, micros);
  return true;
}

void amProactor::post(std::function<void()> work) { asio::post(context(), std::move(work)); }

asio::io_context& amProactor::context() { return SharedContext(); }
