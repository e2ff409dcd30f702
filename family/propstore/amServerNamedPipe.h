// The listening side of a named pipe: a Unix domain socket in the pipe folder (see PipeAddress.h) that
// serves each connection on a thread of its own, up to the number of instances given at start; further
// clients wait in the backlog until a connection ends. Every frame is passed to an
// amDataStorePipeLogicFactory and its answer written back.
//
// Access: the socket is made with mode 0660 in a folder of mode 0750 (Options), and a connecting peer
// must be root or the server's own user (SO_PEERCRED); others are closed at once without an answer. The
// folder is reached with no link followed, and a root pipe's folder must be the server's alone (PipeAddress.h).
// Limits: a request above Options::maxRequestSize gets an error answer and the connection is closed; a
// frame must come whole within ioTimeoutMs of its first byte, and a connection idle for idleTimeoutMs is
// closed, so a slow client holds only its own thread, and only for a bounded time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/win/WinTypes.h"

class amDataStorePipeLogicFactory;

class amServerNamedPipe {
 public:
  struct Options {
    uint32_t maxRequestSize = 16u * 1024 * 1024;
    uint32_t ioTimeoutMs = 10000;
    uint32_t idleTimeoutMs = 30000;
    unsigned folderMode = 0750;
    unsigned socketMode = 0660;
  };
  static constexpr int kMaxInstances = 64;
  static constexpr int kUnlimitedInstances = 255;  // as on Windows; served as kMaxInstances

  amServerNamedPipe();
  ~amServerNamedPipe();  // stops listening
  amServerNamedPipe(const amServerNamedPipe&) = delete;
  amServerNamedPipe& operator=(const amServerNamedPipe&) = delete;

  // Takes effect at the next CreatePipeAndListen.
  void SetOptions(const Options& options);
  const Options& GetOptions() const { return m_Options; }

  // Creates the pipe and starts serving it with up to `instances` connections at a time (1 to
  // kMaxInstances, or kUnlimitedInstances). The factory is not owned and must outlive the listening.
  // Zero with the last error set on failure: a bad name or instance count, a pipe of that name that is
  // already served (ERROR_PIPE_BUSY), a path taken by something that is no socket (ERROR_ALREADY_EXISTS), a
  // folder that is a link or, for a root pipe, not this user's alone (ERROR_ACCESS_DENIED).
  BOOL CreatePipeAndListen(LPCTSTR pipeName, amDataStorePipeLogicFactory* factory, int instances);

  // Stops accepting, wakes and joins every connection thread (a request being handled is finished and
  // answered first) and removes the socket. Zero when the pipe was not listening. A request handler may
  // stop its own pipe: its thread is then not joined but ends by itself once its answer is written.
  BOOL ClosePipeAndStopListen();

  BOOL IsListening() const { return m_pListener != nullptr; }
  // The socket's path while listening, else empty.
  std::string GetSocketPath() const;

 private:
  class Listener;

  Options m_Options;
  std::unique_ptr<Listener> m_pListener;
};
