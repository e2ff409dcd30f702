// The abstract base of one accepted TCP connection: its socket and plain-or-TLS stream, an optional message
// file with file operations, the inactivity and response-delay timers, and a connection id from a class-wide
// pool (0 to 4999, reused oldest-freed first); it also keeps the class-wide connection statistics. The
// accept handler (amSocketAcceptHandler) holds the connection, receives every completion and passes it on
// to the virtual operations here; every operation started here is counted on that handler, and a buffer
// handed to Read, Write, ReadFile or WriteFile must stay valid until its completion has arrived.
#pragma once

#include <cstdint>
#include <functional>

#include "Common/amACEFramework/amAsync_ReadWrite_Stream.h"
#include "Common/amACEFramework/amAsynchFile.h"
#include "Common/amACEFramework/amInetAddr.h"
#include "platform/win/WinTypes.h"

class amSocketAcceptHandlerBase;

class amAsyncSocketConnection {
 public:
  static constexpr int32_t INVALID_TIMER_ID = -1;
  // Timer acts: the connection id with one of these marks.
  static constexpr uint32_t kInactivityTimerMark = 0x5A000000u;
  static constexpr uint32_t kDelayTimerMark = 0xCF300000u;
  static constexpr int32_t kConnectionIdPoolSize = 5000;

  amAsyncSocketConnection();
  virtual ~amAsyncSocketConnection();
  amAsyncSocketConnection(const amAsyncSocketConnection&) = delete;
  amAsyncSocketConnection& operator=(const amAsyncSocketConnection&) = delete;

  // Asked once when the connection opens; false refuses it.
  virtual bool ValidateConnection() = 0;
  // After a successful validation.
  virtual bool OnConnect() = 0;
  // A stream operation could not start, or a read or write ended with an error or no data.
  virtual void OnDisconnect() = 0;
  virtual void OnReadComplete(uint32_t bytes) = 0;
  virtual void OnWriteComplete(uint32_t bytes) = 0;
  virtual void OnFileReadComplete(uint32_t bytes) = 0;
  virtual void OnFileWriteComplete(uint32_t bytes) = 0;
  // The session time-out in seconds: the inactivity timer's period.
  virtual int32_t GetTimeout();
  virtual void OnFileReadError();
  virtual void OnFileWriteError();
  virtual void OnInactivityTimeout();
  virtual void OnDelayTimer();
  // Creates (or empties) the message file for reading and writing; false when a file is open already or it
  // cannot be opened.
  virtual bool OpenFile(LPCWSTR lpszPath);
  virtual void CloseFile();
  // Ends the connection's use of its message file without closing it: the open handle is the caller's
  // (to be closed by it), or -1 when no file is open.
  int DetachFile();
  // File operations on `handle` (read) and on the connection's own message file (write).
  virtual bool OpenFileOperations(int handle, bool read, bool write);
  virtual bool IsFileOpen();
  // The transmit operation goes over the connection's stream; false when there is no open stream.
  virtual bool OpenTransmitFile();
  virtual bool TransmitFile(int file, uint32_t bytes, uint32_t offset);
  // -1 when no file is open or on error (errno set). Sizes and offsets of message files are 64-bit.
  virtual int64_t GetFileSize();
  // The device and inode of the open message file; false when none is open or it cannot be asked.
  bool GetFileIdentity(uint64_t& device, uint64_t& inode);
  // Cuts the message file to length 0; 0, or -1 with errno.
  virtual int TruncateFile();
  virtual bool ReadFile(char* buffer, uint32_t size, uint64_t offset);
  virtual bool WriteFile(const char* buffer, uint32_t length, uint64_t offset);
  virtual void AllocateConnectionId();
  // A completion of work done elsewhere (another thread): the returned function, called once from any
  // thread with a value, has OnPostedCompletion(value) delivered on the connection's loop like any completion.
  // Counted as outstanding until then. An empty function when the connection has no handler.
  virtual std::function<void(uint32_t)> PreparePostedCompletion();
  virtual void OnPostedCompletion(uint32_t value);

  // Whether no other live connection shares this one's event loop: work done here on its thread (a wait for
  // the disk, say) then holds up no other session. False without a handler.
  bool IsAloneOnLoop() const;

  void SetSocketHandle(int socket) { m_hSocket = socket; }
  int GetSocketHandle() const { return m_hSocket; }
  int GetHandle() const { return m_hSocket; }
  int32_t GetConnectionId() const { return m_nConnectionId; }
  void SetAcceptHandler(amSocketAcceptHandlerBase* handler) { m_pAcceptHandler = handler; }
  amSocketAcceptHandlerBase* GetAcceptHandler() const { return m_pAcceptHandler; }
  void GetLocalAddress(amInetAddr& address) const { address = m_LocalAddress; }
  void GetRemoteAddress(amInetAddr& address) const { address = m_RemoteAddress; }
  void SetAddresses(const amInetAddr& remote, const amInetAddr& local);

  // The stream is to switch to TLS when it opens (the implicit-TLS port).
  void RequestTLS(bool serverMode);
  // Switches the open stream to TLS now (STARTTLS).
  bool StartTLS(bool serverMode);
  bool IsTLSActive() const { return m_Stream.IsTLSActive(); }
  bool OpenStream();
  // Start a stream read or write. On failure the session ends here: OnDisconnect, the socket is closed and
  // the handler released. Virtual like the file operations, so that a session can be driven over a stand-in.
  virtual bool Read(char* buffer, uint32_t size);
  virtual bool Write(const char* buffer, uint32_t length);
  // The next Write is the session's last: the connection is closed once it has completed, and nothing is
  // written after it.
  void SetLastWrite() { m_bLastWrite = true; }

  void RestartTimeoutTimer();
  void CancelTimeoutTimer();
  bool IsTimeoutTimerPending() const { return m_nIdleTimerID != INVALID_TIMER_ID; }
  void StartDelayTimer(uint32_t milliseconds);
  void CancelDelayTimer();
  bool IsDelayTimerPending() const { return m_nAsyncTimerID != INVALID_TIMER_ID; }
  // A timer of this connection expired; its id is no longer pending. Which one it was: 1 inactivity,
  // 2 delay, 0 neither (a timer already superseded by a restart).
  int OnTimerExpired(int32_t timerId);

  bool GetCipherInfo(amSSLCipherInfo& info) const { return m_Stream.GetCipherInfo(info); }

  // Cancels both timers, closes the stream, the message file and the socket.
  void CloseSocket();
  // CloseSocket, then the handler's Release.
  virtual void Close();
  // Only ends the socket, so that every outstanding operation completes with an error.
  void CloseSocketOnly();

  static void GetStatistics(double& current, double& total, double& denied, double& accepted);
  static double GetCurrentConnections();
  static void CountDeniedConnection();
  static void CountAcceptedConnection();
  static void ResetStatistics();
  // Ids in the free list (for checks that every id came back).
  static size_t GetFreeIdCount();

 protected:
  void ReleaseHandler();

 private:
  void AddPending();
  void RemovePending();

  amInetAddr m_LocalAddress;
  amInetAddr m_RemoteAddress;
  int m_hSocket;
  int32_t m_nConnectionId;
  bool m_bIdAllocated;
  bool m_bTLSRequested;
  bool m_bTLSServerMode;
  int32_t m_nIdleTimerID;
  int32_t m_nAsyncTimerID;
  amAsync_ReadWrite_Stream m_Stream;
  amAsynchFile m_FileRead;
  amAsynchFile m_FileWrite;
  bool m_bTransmitOpen;
  bool m_bLastWrite;
  int m_hMessageFile;
  amSocketAcceptHandlerBase* m_pAcceptHandler;
};
