// The calling side of a named pipe: connects to the socket of a pipe served by amServerNamedPipe, sends one
// request frame and reads its answer frame, all within one time limit. Nothing is sent to a server the client
// does not trust (PipeTrust.h): the name is never followed through a link, and the peer is checked first.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/OwnedFd.h"

#include "platform/win/WinTypes.h"

class amClientNamedPipe {
 public:
  static constexpr uint32_t kDefaultTimeoutMs = 30000;
  static constexpr uint32_t kDefaultMaxAnswer = 64u * 1024 * 1024;

  // `pipeName` as the server was given it ("Name" or "\\.\pipe\Name").
  explicit amClientNamedPipe(LPCTSTR pipeName);

  void SetMaxAnswerSize(uint32_t bytes) { m_nMaxAnswer = bytes; }

  // Whether a socket of a user who may serve the pipe stands at its name now (no connection is made).
  BOOL Exists() const;

  // One exchange on a new connection. `sizeHint` is the answer size expected (it only reserves memory);
  // a zero `timeoutMs` means kDefaultTimeoutMs. Zero with the last error set on failure: no such pipe
  // (ERROR_FILE_NOT_FOUND), nobody serving it (ERROR_PIPE_NOT_CONNECTED), the time limit
  // (ERROR_TIMEOUT), a connection closed without an answer (ERROR_BROKEN_PIPE), an answer above the
  // maximum (ERROR_BUFFER_OVERFLOW), a link or a socket or server of a user not trusted with the pipe
  // (ERROR_ACCESS_DENIED).
  BOOL Transact(const std::string& request, std::string& answer, uint32_t sizeHint, uint32_t timeoutMs) const;

  const std::string& GetSocketPath() const { return m_Path; }

 private:
  // The pipe's socket, opened without following its name or any folder above; invalid with the last error set.
  amwin::kobj::OwnedFd OpenSocket() const;

  std::wstring m_Name;
  std::string m_File;  // empty when the name is not usable
  std::string m_Path;
  uint32_t m_nMaxAnswer = kDefaultMaxAnswer;
};
