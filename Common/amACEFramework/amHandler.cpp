// Completion receivers.
#include "Common/amACEFramework/amHandler.h"

#include "Common/amACEFramework/amProactor.h"

// A handler made on a loop's thread stays on that loop: its first operations start there.
amHandler::amHandler() : m_pProxy(std::make_shared<amHandlerProxy>(this)) {
  const int32_t loop = amProactor::current_loop();
  // BindLoop takes the expected value by reference; starting from -1, the binding succeeds only
  // while the fresh proxy has no loop yet.
  int32_t unbound = -1;
  if (loop >= 0) m_pProxy->BindLoop(unbound, loop);
}

// Reset takes the proxy's mutex, so this waits for an upcall running on another thread;
// completions that outlive the handler keep only the proxy, never the handler.
amHandler::~amHandler() { DetachProxy(); }

void amHandler::DetachProxy() { m_pProxy->Reset(); }

void amHandler::handle_read_stream(const amAsynchResult&) {}
void amHandler::handle_write_stream(const amAsynchResult&) {}
void amHandler::handle_read_file(const amAsynchResult&) {}
void amHandler::handle_write_file(const amAsynchResult&) {}
void amHandler::handle_transmit_file(const amAsynchResult&) {}
void amHandler::handle_time_out(const amTimeValue&, const void*) {}
// A handler that only overrides handle_time_out still receives every expiry, just without the
// timer id.
void amHandler::handle_timer(int32_t, const amTimeValue& time, const void* act) { handle_time_out(time, act); }
void amHandler::handle_wakeup() {}
void amHandler::handle_posted(uint32_t) {}
