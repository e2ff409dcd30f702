// The work of the accept handler (amSocketAcceptHandler<T> only adds the connection object). The handler
// receives every completion of its connection (stream, file, timer) under its recursive mutex, so one
// connection never runs on two threads at once, counts the operations still outstanding, and is deleted on
// its own loop's thread when its session ends there with nothing outstanding, else when the socket garbage
// collector decides it can be. Once the collector has marked it closing, late completions are counted down
// and dropped; once it is deleted, none reaches it. From open to its release a
// handler counts as a live connection of its proactor loop (the load the acceptor spreads connections by).
#pragma once

#include <cstdint>
#include <mutex>

#include "Common/amACEFramework/amACE_Service_Handler.h"

class amAsyncSocketConnection;

class amSocketAcceptHandlerBase : public amACE_Service_Handler {
 public:
  // The connection is the derived handler's member: only its address is taken here.
  explicit amSocketAcceptHandlerBase(amAsyncSocketConnection& connection);
  ~amSocketAcceptHandlerBase() override;

  void handle_read_stream(const amAsynchResult& result) override;
  void handle_write_stream(const amAsynchResult& result) override;
  void handle_read_file(const amAsynchResult& result) override;
  void handle_write_file(const amAsynchResult& result) override;
  void handle_transmit_file(const amAsynchResult& result) override;
  void handle_timer(int32_t timerId, const amTimeValue& time, const void* act) override;
  void handle_wakeup() override;
  void handle_posted(uint32_t value) override;
  void open(int socket, amMessageBlock& block) override;
  void addresses(const amInetAddr& remote, const amInetAddr& local) override;

  // Hands the handler to the garbage collector; a second Release does nothing. A handler released by a
  // completion on its own loop is deleted on that thread right after the completion when nothing is
  // outstanding on it then, and only goes to the collector otherwise.
  virtual void Release();
  // Asked by the collector thread: true when the handler has been deleted (it must not be touched then).
  virtual bool CanDelete();
  virtual void AddPendingOperation();
  virtual void RemovePendingOperation();
  // Server-side TLS from the start (the implicit-TLS listener).
  virtual void RequestTLS();

  int32_t GetPendingOperations();
  bool IsClosing();
  // Whether no other live connection shares this one's loop (work done here then delays nobody).
  bool IsAloneOnLoop() const;
  // Accept handlers alive in the process.
  static long GetHandlerCount();

 private:
  std::recursive_mutex& Mutex() { return proxy()->Mutex(); }
  // A stream read or write (or transmit) ended; needs the mutex.
  void OnStreamCompletion(const amAsynchResult& result, bool read);
  // The connection stops counting on its loop; needs the mutex.
  void LeaveLoop();
  // After a release on the handler's loop: deletes it when nothing is outstanding, else hands it to the
  // collector.
  void DeleteOrCollect();

  amAsyncSocketConnection& m_Connection;
  bool m_bClosing;
  bool m_bDeleted;
  bool m_bSocketAborted;
  bool m_bReleased;
  int32_t m_nPendingOperations;
  int64_t m_nFirstCollectTime;  // seconds since the epoch; 0 until the collector first asks
  int32_t m_nCountedLoop;       // the loop this connection counts on, -1 when it does not
};
