// The process's proactor: one io_context per worker thread.
#include "Common/amACEFramework/amProactor.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <exception>
#include <limits>
#include <mutex>
#include <unordered_map>

#include "Common/amACEFramework/amCompletionScope.h"
#include "Common/amACEFramework/amHandler.h"
#include "family/qelplatform/Tracer.h"
#include "platform/com/ComApi.h"

namespace asio = boost::asio;

namespace {

// A loop with a work guard that is never given up: run() returns only when the loop is ended, never
// because it ran out of work. Never destroyed: sockets, timers and queued completions may outlive every
// proactor object, and all of them must find their loop until the process ends. Each loop is run by one
// thread, which the concurrency hint tells the io_context (work it posts to itself wakes nobody).
struct Loop {
  Loop() : context(1), guard(asio::make_work_guard(context)) {}
  asio::io_context context;
  asio::executor_work_guard<asio::io_context::executor_type> guard;
  std::atomic<int32_t> load{0};
};

struct LoopTable {
  std::mutex creating;
  std::atomic<Loop*> loops[amProactor::kMaxLoops] = {};
};

LoopTable& Loops() {
  static LoopTable* table = new LoopTable();
  return *table;
}

Loop& LoopAt(int32_t index) {
  LoopTable& table = Loops();
  Loop* loop = table.loops[index].load(std::memory_order_acquire);
  if (loop != nullptr) return *loop;
  std::lock_guard<std::mutex> guard(table.creating);
  loop = table.loops[index].load(std::memory_order_acquire);
  if (loop == nullptr) {
    loop = new Loop();
    table.loops[index].store(loop, std::memory_order_release);
  }
  return *loop;
}

template <class Visit>
void ForEachLoop(Visit visit) {
  for (auto& slot : Loops().loops) {
    if (Loop* loop = slot.load(std::memory_order_acquire)) visit(*loop);
  }
}

thread_local int32_t t_nCurrentLoop = -1;
thread_local int32_t t_nCarriedLoad = -1;  // the loop whose count a hand-over carries on this thread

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
  bool parked = false;  // cancelled, its wait left running for a later timer of the loop to take over
};

// A timer id carries its loop in its low bits, so any thread finds the table of the timer it cancels.
constexpr int kLoopBits = 6;
static_assert((1 << kLoopBits) == amProactor::kMaxLoops);

}  // namespace

// One loop's timers. Its own thread arms and fires them; the lock is for the cancels and resets that
// other threads (the socket collector, the control thread) make.
struct amProactor::Timers {
  explicit Timers(int32_t loop) : loop(loop) {}
  const int32_t loop;
  mutable std::mutex mutex;
  std::unordered_map<int32_t, std::shared_ptr<TimerEntry>> entries;
  // Cancelled one-shot timers whose waits still run. Sessions arm a timer each and cancel it when they end:
  // the next session's timer takes a parked one over (its wait, made before, ends no later than the new
  // expiry, and then waits for the rest), so neither the arming nor the cancel of a wait is repeated per
  // session. A parked wait that ends goes.
  std::vector<std::shared_ptr<TimerEntry>> parked;
  static constexpr size_t kMaxParked = 64;
  int32_t nextSequence = 0;

  // Needs the lock. A parked entry whose wait ends no later than `deadline`, taken out of the parked ones.
  std::shared_ptr<TimerEntry> TakeParked(std::chrono::steady_clock::time_point deadline) {
    if (parked.empty() || parked.back()->timer.expiry() > deadline) return nullptr;
    std::shared_ptr<TimerEntry> entry = std::move(parked.back());
    parked.pop_back();
    entry->parked = false;
    return entry;
  }
  // Needs the lock. Stops a cancelled timer's wait, or leaves it running parked.
  void Retire(const std::shared_ptr<TimerEntry>& entry) {
    entry->proxy.reset();
    if (entry->interval.count() == 0 && parked.size() < kMaxParked) {
      entry->parked = true;
      parked.push_back(entry);
      return;
    }
    entry->timer.cancel();
  }
  void Unpark(const std::shared_ptr<TimerEntry>& entry) {
    entry->parked = false;
    for (auto place = parked.begin(); place != parked.end(); ++place) {
      if (*place == entry) {
        parked.erase(place);
        return;
      }
    }
  }

  int32_t NewId() {
    constexpr int32_t kLastSequence = std::numeric_limits<int32_t>::max() >> kLoopBits;
    for (;;) {
      const int32_t id = (nextSequence << kLoopBits) | loop;
      nextSequence = nextSequence == kLastSequence ? 0 : nextSequence + 1;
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
    if (entry->parked) {
      timers->Unpark(entry);
      return;
    }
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

amProactor::amProactor() {
  for (int32_t loop = 0; loop < kMaxLoops; ++loop) m_pTimers[loop] = std::make_shared<Timers>(loop);
  LoopAt(0);
}

amProactor::Timers& amProactor::TimersOf(int32_t timerId) const {
  return *m_pTimers[static_cast<uint32_t>(timerId) & (kMaxLoops - 1)];
}

void amProactor::CancelAll() {
  for (const auto& timers : m_pTimers) {
    std::lock_guard<std::mutex> guard(timers->mutex);
    for (auto& entry : timers->entries) entry.second->timer.cancel();
    timers->entries.clear();
    for (auto& entry : timers->parked) entry->timer.cancel();
    timers->parked.clear();
  }
}

// Never destroyed, for the reason the loops are not: other threads (the garbage collector deleting a
// connection, say) may still cancel timers while a service stops.
amProactor* amProactor::instance() {
  static amProactor* proactor = new amProactor();
  return proactor;
}

void amProactor::close_singleton() { instance()->CancelAll(); }

void amProactor::open_loops(int32_t count) {
  if (count < 1) count = 1;
  if (count > kMaxLoops) count = kMaxLoops;
  for (int32_t loop = 0; loop < count; ++loop) LoopAt(loop);
  m_nLoops.store(count, std::memory_order_release);
}

int32_t amProactor::loop_count() const { return m_nLoops.load(std::memory_order_acquire); }

int amProactor::run_event_loop(int32_t loop) {
  if (loop < 0 || loop >= kMaxLoops) loop = 0;
  asio::io_context& context = LoopAt(loop).context;
  const int32_t outer = t_nCurrentLoop;
  t_nCurrentLoop = loop;
  // Completions create COM objects (the classifier among them), which a thread may do only inside COM.
  const HRESULT entered = CoInitialize(nullptr);
  for (;;) {
    // A completion that throws must not take the worker with it.
    try {
      context.run();
      break;
    } catch (const std::exception& error) {
      Tracer::TraceError("ERROR: exception in a completion: %s", error.what());
    } catch (...) {
      Tracer::TraceError("ERROR: unknown exception in a completion");
    }
  }
  if (SUCCEEDED(entered)) CoUninitialize();
  t_nCurrentLoop = outer;
  return 0;
}

int amProactor::end_event_loop() {
  ForEachLoop([](Loop& loop) { loop.context.stop(); });
  return 0;
}

int amProactor::reset_event_loop() {
  ForEachLoop([](Loop& loop) { loop.context.restart(); });
  return 0;
}

bool amProactor::event_loop_done() const {
  bool done = true;
  ForEachLoop([&](Loop& loop) { done = done && loop.context.stopped(); });
  return done;
}

int32_t amProactor::current_loop() { return t_nCurrentLoop; }

int32_t amProactor::choose_loop() {
  const int32_t count = loop_count();
  if (count == 1) return 0;
  // Each search starts one further on, so that loops with equal loads take turns.
  const uint32_t start = m_nNextChoice.fetch_add(1, std::memory_order_relaxed);
  int32_t best = -1;
  int32_t bestLoad = std::numeric_limits<int32_t>::max();
  for (int32_t i = 0; i < count; ++i) {
    const int32_t loop = static_cast<int32_t>((start + static_cast<uint32_t>(i)) % static_cast<uint32_t>(count));
    const int32_t load = LoopAt(loop).load.load(std::memory_order_relaxed);
    if (load < bestLoad) {
      best = loop;
      bestLoad = load;
    }
  }
  // The calling thread's own loop on a tie: the work then needs no other thread woken.
  const int32_t own = current_loop();
  if (own >= 0 && own < count && LoopAt(own).load.load(std::memory_order_relaxed) <= bestLoad) return own;
  return best;
}

void amProactor::add_load(int32_t loop, int32_t delta) {
  if (loop >= 0 && loop < kMaxLoops) LoopAt(loop).load.fetch_add(delta, std::memory_order_relaxed);
}

void amProactor::carry_load(int32_t loop) { t_nCarriedLoad = loop; }

bool amProactor::adopt_load(int32_t loop) {
  if (loop < 0 || t_nCarriedLoad != loop) return false;
  t_nCarriedLoad = -1;
  return true;
}

int32_t amProactor::loop_load(int32_t loop) const {
  if (loop < 0 || loop >= kMaxLoops) return 0;
  return LoopAt(loop).load.load(std::memory_order_relaxed);
}

int32_t amProactor::loop_of(amHandlerProxy& proxy) {
  int32_t bound = proxy.Loop();
  // A loop beyond those now run (a service started again with fewer workers) would never deliver.
  if (bound >= 0 && bound < loop_count()) return bound;
  const int32_t own = current_loop();
  const int32_t chosen = own >= 0 && own < loop_count() ? own : choose_loop();
  if (proxy.BindLoop(bound, chosen)) return chosen;
  return bound;  // another thread bound it first
}

int32_t amProactor::schedule_timer(amHandler& handler, const void* act, const amTimeValue& delay,
                                   const amTimeValue& interval) {
  if (delay.sec() < 0 || interval.sec() < 0) return -1;
  const int32_t loop = loop_of(*handler.proxy());
  const auto deadline = std::chrono::steady_clock::now() + ToDuration(delay);
  const std::shared_ptr<Timers>& timers = m_pTimers[loop];
  std::lock_guard<std::mutex> guard(timers->mutex);
  const bool oneShot = interval.sec() == 0 && interval.usec() == 0;
  std::shared_ptr<TimerEntry> entry = oneShot ? timers->TakeParked(deadline) : nullptr;
  const bool waiting = static_cast<bool>(entry);
  if (!waiting) entry = std::make_shared<TimerEntry>(LoopAt(loop).context);
  entry->proxy = handler.proxy();
  entry->act = act;
  entry->interval = ToDuration(interval);
  entry->deadline = deadline;
  entry->id = timers->NewId();
  timers->entries.emplace(entry->id, entry);
  // A parked wait ends first and then waits for the rest (OnExpiry).
  if (!waiting) {
    entry->timer.expires_at(deadline);
    ArmWait(timers, entry);
  }
  return entry->id;
}

// A zero interval is no period: like any zero-interval timer it fires once, at once.
int32_t amProactor::schedule_repeating_timer(amHandler& handler, const void* act, const amTimeValue& interval) {
  return schedule_timer(handler, act, interval, interval);
}

int amProactor::cancel_timer(int32_t timerId, const void** act, int) {
  if (timerId < 0) return 0;
  Timers& timers = TimersOf(timerId);
  std::lock_guard<std::mutex> guard(timers.mutex);
  auto found = timers.entries.find(timerId);
  if (found == timers.entries.end()) return 0;
  if (act != nullptr) *act = found->second->act;
  timers.Retire(found->second);
  timers.entries.erase(found);
  return 1;
}

int amProactor::reset_timer(int32_t timerId, const amTimeValue& delay) {
  if (delay.sec() < 0 || timerId < 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + ToDuration(delay);
  const std::shared_ptr<Timers>& timers = m_pTimers[static_cast<uint32_t>(timerId) & (kMaxLoops - 1)];
  std::lock_guard<std::mutex> guard(timers->mutex);
  auto found = timers->entries.find(timerId);
  if (found == timers->entries.end() || found->second->interval.count() != 0) return -1;
  TimerEntry& entry = *found->second;
  // A later expiry is noticed when the wait ends; an earlier one needs the wait moved.
  if (deadline < entry.deadline) {
    entry.timer.expires_at(deadline);
    ArmWait(timers, found->second);
  }
  entry.deadline = deadline;
  return 0;
}

int amProactor::cancel_timer(amHandler& handler, int) {
  int cancelled = 0;
  for (const auto& timers : m_pTimers) {
    std::lock_guard<std::mutex> guard(timers->mutex);
    for (auto entry = timers->entries.begin(); entry != timers->entries.end();) {
      if (entry->second->proxy == handler.proxy()) {
        entry->second->timer.cancel();
        entry = timers->entries.erase(entry);
        ++cancelled;
      } else {
        ++entry;
      }
    }
  }
  return cancelled;
}

size_t amProactor::timer_count() const {
  size_t count = 0;
  for (const auto& timers : m_pTimers) {
    std::lock_guard<std::mutex> guard(timers->mutex);
    count += timers->entries.size();
  }
  return count;
}

bool amProactor::timer_interval(int32_t timerId, amTimeValue& interval) const {
  if (timerId < 0) return false;
  Timers& timers = TimersOf(timerId);
  std::lock_guard<std::mutex> guard(timers.mutex);
  auto found = timers.entries.find(timerId);
  if (found == timers.entries.end() || found->second->interval.count() == 0) return false;
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(found->second->interval).count();
  interval = amTimeValue(0, micros);
  return true;
}

void amProactor::post(std::function<void()> work) { asio::post(context(), std::move(work)); }

void amProactor::post(int32_t loop, std::function<void()> work) { asio::post(context(loop), std::move(work)); }

void amProactor::post(amHandlerProxy& proxy, std::function<void()> work) { post(loop_of(proxy), std::move(work)); }

void amProactor::post_completion(int32_t loop, std::function<void()> work) {
  if (!amCompletionScope::Defer(loop, work)) post(loop, std::move(work));
}

void amProactor::post_completion(amHandlerProxy& proxy, std::function<void()> work) {
  post_completion(loop_of(proxy), std::move(work));
}

asio::io_context& amProactor::context() {
  const int32_t own = current_loop();
  return LoopAt(own >= 0 ? own : choose_loop()).context;
}

asio::io_context& amProactor::context(int32_t loop) {
  return LoopAt(loop >= 0 && loop < kMaxLoops ? loop : 0).context;
}
