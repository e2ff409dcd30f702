// The receiver of asynchronous completions (stream, file, timer). Completions never hold a pointer to the
// handler itself but to its proxy; the proxy's recursive mutex is held while a completion runs in the
// handler, so completions of one handler never overlap, and once a handler has detached its proxy no
// completion reaches it, however late the operation ends.
#pragma once

#include <cstdint>
#include <memory>

#include "Common/amACEFramework/amAsynchResult.h"
#include "Common/amACEFramework/amHandlerProxy.h"
#include "Common/amACEFramework/amTimeValue.h"

class amHandler {
 public:
  amHandler();
  virtual ~amHandler();
  amHandler(const amHandler&) = delete;
  amHandler& operator=(const amHandler&) = delete;

  virtual void handle_read_stream(const amAsynchResult& result);
  virtual void handle_write_stream(const amAsynchResult& result);
  virtual void handle_read_file(const amAsynchResult& result);
  virtual void handle_write_file(const amAsynchResult& result);
  virtual void handle_transmit_file(const amAsynchResult& result);
  // A timer of this handler expired; `act` is what it was scheduled with.
  virtual void handle_time_out(const amTimeValue& time, const void* act);
  // The same expiry with the id of the timer; the default passes it on to handle_time_out. Handlers that
  // restart timers use the id to tell a superseded timer from the current one.
  virtual void handle_timer(int32_t timerId, const amTimeValue& time, const void* act);
  virtual void handle_wakeup();
  // A completion posted by the handler's own side (amAsyncSocketConnection::PreparePostedCompletion).
  virtual void handle_posted(uint32_t value);

  const std::shared_ptr<amHandlerProxy>& proxy() const { return m_pProxy; }

 protected:
  // No completion reaches this handler afterwards; one running on another thread is waited for. The most
  // derived destructor calls it first, before its members go.
  void DetachProxy();

 private:
  std::shared_ptr<amHandlerProxy> m_pProxy;
};
