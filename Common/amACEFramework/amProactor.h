// The process's proactor: the event loops on which every socket, file and timer completion of the service
// runs. There is one loop per worker thread (run_event_loop with the worker's index), so a session's
// completions stay on the thread that runs its loop and wake no other: every handler is bound to one loop
// (the one running where it was made, else the least loaded when it first needs one), and its stream,
// timers, file completions and posted completions all go to that loop. Accepted connections are spread over
// the loops by load (live connections on each). Underneath each loop is one Boost.Asio io_context that lives
// as long as the process, so that sockets and timers which outlive a stopped service never refer to a
// destroyed loop; closing the proactor (close_singleton) cancels every timer, and a service started again
// finds it as new.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "Common/amACEFramework/amTimeValue.h"

namespace boost::asio {
class io_context;
}

class amHandler;
class amHandlerProxy;

class amProactor {
 public:
  // Workers beyond this many share loops.
  static constexpr int32_t kMaxLoops = 64;

  // The proactor, made on first use. Process-wide by nature: the service has one set of event loops.
  static amProactor* instance();
  // Cancels every timer; called when a service stops, after its workers have left the loops.
  static void close_singleton();

  // Makes `count` loops ready (at least one, at most kMaxLoops) and spreads new work over them; the worker
  // pool calls it before its workers start. One loop until then.
  void open_loops(int32_t count);
  int32_t loop_count() const;
  // Runs completions of loop `loop` on the calling thread, inside COM, until end_event_loop; 0.
  int run_event_loop(int32_t loop = 0);
  // Makes every run_event_loop return; completions not yet run wait for reset_event_loop.
  int end_event_loop();
  int reset_event_loop();
  // Every loop is ended.
  bool event_loop_done() const;

  // The loop the calling thread runs, or -1 for a thread that runs none.
  static int32_t current_loop();
  // The loop for new work: the one with the fewest live connections, the calling thread's own on a tie.
  int32_t choose_loop();
  // Live connections of a loop (and connections on their way to it); counted by the accept side.
  void add_load(int32_t loop, int32_t delta);
  int32_t loop_load(int32_t loop) const;
  // A connection counted on its loop before its handler exists (handed over from another thread): the
  // hand-over carries the count on the loop's thread (carry_load, -1 to stop) and the handler made there takes
  // it over (adopt_load true) instead of counting itself, so that the load never counts it twice or not at all.
  static void carry_load(int32_t loop);
  static bool adopt_load(int32_t loop);
  // The loop of a handler; one not bound yet is bound now (to the calling thread's loop, else the least
  // loaded one).
  int32_t loop_of(amHandlerProxy& proxy);

  // Timer ids are 0 or more; -1 when the timer cannot be scheduled. The handler receives handle_timer (and
  // through it handle_time_out) with `act` on its loop's thread; a zero interval is a one-shot timer.
  int32_t schedule_timer(amHandler& handler, const void* act, const amTimeValue& delay,
                         const amTimeValue& interval = amTimeValue());
  int32_t schedule_repeating_timer(amHandler& handler, const void* act, const amTimeValue& interval);
  // 1 when the timer was pending and will not reach its handler, 0 when it was not pending (never
  // scheduled, cancelled, or a one-shot timer that has already expired). There is no close notification,
  // whatever the last argument says.
  int cancel_timer(int32_t timerId, const void** act = nullptr, int dontCallHandleClose = 1);
  // Moves the expiry of a pending one-shot timer to `delay` from now, keeping its id; 0, or -1 when the
  // timer is not pending (or repeats). Cheaper than cancelling and scheduling anew, which matters for timers
  // restarted on every exchange of a session.
  int reset_timer(int32_t timerId, const amTimeValue& delay);
  // Every pending timer of the handler; the number cancelled.
  int cancel_timer(amHandler& handler, int dontCallHandleClose = 1);
  // Pending timers, and the period of one (false when it is not pending or does not repeat).
  size_t timer_count() const;
  bool timer_interval(int32_t timerId, amTimeValue& interval) const;

  // Runs `work` on the calling thread's loop (a thread that runs none: the least loaded loop).
  void post(std::function<void()> work);
  // Runs `work` on the given loop, or on the handler's.
  void post(int32_t loop, std::function<void()> work);
  void post(amHandlerProxy& proxy, std::function<void()> work);
  // The same for the completion of work that is already done: run as soon as the completion now running on
  // the calling thread ends when that thread runs the loop (amCompletionScope), else posted.
  void post_completion(int32_t loop, std::function<void()> work);
  void post_completion(amHandlerProxy& proxy, std::function<void()> work);
  // The calling thread's loop (a thread that runs none: the least loaded loop), or the given one.
  boost::asio::io_context& context();
  boost::asio::io_context& context(int32_t loop);

  amProactor(const amProactor&) = delete;
  amProactor& operator=(const amProactor&) = delete;

  // Opaque outside the proactor's own file.
  struct Timers;

 private:
  amProactor();
  ~amProactor() = delete;
  void CancelAll();
  Timers& TimersOf(int32_t timerId) const;

  std::shared_ptr<Timers> m_pTimers[kMaxLoops];  // one table per loop, shared with its pending waits
  std::atomic<int32_t> m_nLoops{1};
  std::atomic<uint32_t> m_nNextChoice{0};  // where the search for the least loaded loop starts
};
