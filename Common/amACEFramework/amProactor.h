// The process's proactor: the one event loop on which every socket, file and timer completion of the
// service runs. The worker threads run it (run_event_loop) until end_event_loop; timers are scheduled here
// and expire on those threads. Underneath is one Boost.Asio io_context that lives as long as the process,
// so that sockets and timers which outlive a stopped service never refer to a destroyed loop; closing the
// proactor (close_singleton) cancels every timer, and a service started again finds it as new.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "Common/amACEFramework/amTimeValue.h"

namespace boost::asio {
class io_context;
}

class amHandler;

class amProactor {
 public:
  // The proactor, made on first use. Process-wide by nature: the service has one event loop.
  static amProactor* instance();
  // Cancels every timer; called when a service stops, after its workers have left the loop.
  static void close_singleton();

  // Runs completions on the calling thread until end_event_loop; 0.
  int run_event_loop();
  // Makes every run_event_loop return; completions not yet run wait for reset_event_loop.
  int end_event_loop();
  int reset_event_loop();
  bool event_loop_done() const;

  // Timer ids are 0 or more; -1 when the timer cannot be scheduled. The handler receives handle_timer (and
  // through it handle_time_out) with `act` on a worker thread; a zero interval is a one-shot timer.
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

  // Runs `work` on a worker thread.
  void post(std::function<void()> work);
  boost::asio::io_context& context();

  amProactor(const amProactor&) = delete;
  amProactor& operator=(const amProactor&) = delete;

  // Opaque outside the proactor's own file.
  struct Timers;

 private:
  amProactor();
  ~amProactor() = delete;
  void CancelAll();

  std::shared_ptr<Timers> m_pTimers;  // shared with the pending waits
};
