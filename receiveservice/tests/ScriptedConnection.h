// A receive session without a socket or a proactor: the real connection class, command parser and states,
// with the stream, the message file's writes and the posted completions replaced by a script. The client's
// bytes go to the session's reads in the pieces the caller cuts, written replies are collected as the wire,
// and every completion is delivered from a queue, one at a time, after the call that started it has
// returned, as the framework's worker would. File writes land in the real message file and the hand-off
// goes through the queue manager's group commit, so a session leaves the same queued files as a live one.
//
// Single-threaded apart from the group commit's answers, which are waited for before anything else.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "Common/amACEFramework/amACEFileManager.h"
#include "Common/amACEFramework/amInetAddr.h"
#include "receiveservice/smtp/amReceiveSocketConnection.h"

namespace sessiontest {

class ScriptedConnection : public amReceiveSocketConnection {
 public:
  // Answers of work done on other threads (the group commit), handed back to the session's own thread.
  struct Posted {
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<uint32_t> values;
    int outstanding = 0;
  };

  ScriptedConnection(const char* peerIP, uint16_t localPort) {
    SetAddresses(amInetAddr(40000, peerIP), amInetAddr(localPort, "127.0.0.1"));
    AllocateConnectionId();
  }
  ~ScriptedConnection() override {
    WaitForPosted(true);
    CloseMessageFile();
  }

  // Stream writes and file writes complete at most this many bytes at a time (0: whole), so that the
  // states' handling of partial completions is driven too.
  void SetCompletionCut(uint32_t bytes) { m_nCut = bytes; }

  // Validation and the greeting, then every completion that follows.
  void Start() {
    if (!ValidateConnection()) {
      m_bClosed = true;
      return;
    }
    OnConnect();
    Run();
  }
  // `bytes` arrive from the client; the session runs until it waits for more input or is closed.
  void Feed(std::string_view bytes) {
    m_Input.append(bytes);
    Run();
  }
  // The client hangs up: the pending read completes without data.
  void Hangup() {
    Run();
    if (m_bClosed) return;
    EndRead();
  }
  // The inactivity timer fires: as the framework does, the state is told, then the socket is ended.
  void TimeOut() {
    Run();
    if (m_bClosed) return;
    OnInactivityTimeout();
    if (!m_bClosed) EndRead();
  }

  const std::string& Wire() const { return m_Wire; }
  bool IsClosed() const { return m_bClosed; }
  // A read is waiting for the client: the session neither hangs nor is closed.
  bool IsWaitingForClient() const { return m_pReadBuffer != nullptr; }
  // Two reads were outstanding at once at some point (a framework misuse).
  bool SawOverlappingRead() const { return m_bOverlappingRead; }
  size_t UnreadInput() const { return m_Input.size(); }

  bool Read(char* buffer, uint32_t size) override {
    if (m_bClosed) return false;
    if (m_pReadBuffer != nullptr) m_bOverlappingRead = true;
    m_pReadBuffer = buffer;
    m_nReadSize = size;
    return true;
  }
  bool Write(const char* buffer, uint32_t length) override {
    if (m_bClosed) return false;
    m_Events.push_back([this, buffer, length] {
      const uint32_t done = Cut(length);
      m_Wire.append(buffer, done);
      OnWriteComplete(done);
    });
    return true;
  }
  void Close() override {
    m_bClosed = true;
    m_pReadBuffer = nullptr;
    m_Events.clear();
    CloseMessageFile();
  }
  std::function<void(uint32_t)> PreparePostedCompletion() override {
    std::shared_ptr<Posted> posted = m_pPosted;
    {
      std::lock_guard<std::mutex> hold(posted->lock);
      ++posted->outstanding;
    }
    return [posted](uint32_t value) {
      std::lock_guard<std::mutex> hold(posted->lock);
      posted->values.push_back(value);
      posted->arrived.notify_all();
    };
  }

  bool OpenFile(LPCWSTR path) override {
    if (m_nFile != -1) return false;
    m_nFile = amACEFileManager::Instance().OpenFile(path, O_RDWR | O_CREAT | O_TRUNC);
    return m_nFile != -1;
  }
  void CloseFile() override { CloseMessageFile(); }
  bool IsFileOpen() override { return m_nFile != -1; }
  int64_t GetFileSize() override {
    struct stat status {};
    if (m_nFile == -1 || ::fstat(m_nFile, &status) != 0) return -1;
    return status.st_size;
  }
  int TruncateFile() override { return m_nFile == -1 ? -1 : ::ftruncate(m_nFile, 0); }
  bool WriteFile(const char* buffer, uint32_t length, uint64_t offset) override {
    if (m_nFile == -1) return false;
    m_Events.push_back([this, buffer, length, offset] {
      const ssize_t put = ::pwrite(m_nFile, buffer, Cut(length), static_cast<off_t>(offset));
      if (put > 0) {
        OnFileWriteComplete(static_cast<uint32_t>(put));
      } else {
        OnFileWriteError();
      }
    });
    return true;
  }

 private:
  uint32_t Cut(uint32_t length) const { return m_nCut == 0 ? length : std::min(length, m_nCut); }

  void CloseMessageFile() {
    if (m_nFile == -1) return;
    int handle = m_nFile;
    amACEFileManager::Instance().CloseFile(handle);
    m_nFile = -1;
  }

  // The pending read ends without data: the session is told, and the handler goes.
  void EndRead() {
    m_pReadBuffer = nullptr;
    OnDisconnect();
    Close();
  }

  // Takes one answer of the group commit, waiting when one is outstanding; false when none is.
  bool WaitForPosted(bool discard) {
    uint32_t value = 0;
    {
      std::unique_lock<std::mutex> hold(m_pPosted->lock);
      if (m_pPosted->outstanding == 0) return false;
      m_pPosted->arrived.wait(hold, [this] { return !m_pPosted->values.empty(); });
      value = m_pPosted->values.front();
      m_pPosted->values.pop_front();
      --m_pPosted->outstanding;
    }
    if (!discard) OnPostedCompletion(value);
    return true;
  }

  // Delivers completions until none can come without more input.
  void Run() {
    for (;;) {
      if (m_bClosed) {
        // A closing handler delivers nothing more, but the commit's answers still come.
        while (WaitForPosted(true)) {
        }
        return;
      }
      if (!m_Events.empty()) {
        std::function<void()> event = std::move(m_Events.front());
        m_Events.pop_front();
        event();
        continue;
      }
      if (WaitForPosted(false)) continue;
      if (m_pReadBuffer == nullptr || m_Input.empty()) return;
      const uint32_t count = static_cast<uint32_t>(std::min<size_t>(m_nReadSize, m_Input.size()));
      std::memcpy(m_pReadBuffer, m_Input.data(), count);
      m_Input.erase(0, count);
      m_pReadBuffer = nullptr;
      OnReadComplete(count);
    }
  }

  std::string m_Input;
  std::string m_Wire;
  char* m_pReadBuffer = nullptr;
  uint32_t m_nReadSize = 0;
  uint32_t m_nCut = 0;
  bool m_bClosed = false;
  bool m_bOverlappingRead = false;
  int m_nFile = -1;
  std::deque<std::function<void()>> m_Events;
  std::shared_ptr<Posted> m_pPosted = std::make_shared<Posted>();
};

}  // namespace sessiontest
