// Writes service records to the local syslog socket (one datagram each, in the form the local syslog daemons
// expect) and, as one line each, to stderr. The socket is "/dev/log" unless AM_SYSLOG_SOCKET names another.
// A socket that is missing or refuses the datagram is not an error: the stderr line is still written.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

class CSysLogWriter {
 public:
  explicit CSysLogWriter(std::string ident);
  ~CSysLogWriter();
  CSysLogWriter(const CSysLogWriter&) = delete;
  CSysLogWriter& operator=(const CSysLogWriter&) = delete;

  // severity is a syslog severity (LOG_ERR, LOG_WARNING, LOG_INFO, ...); the facility is always "daemon".
  // Safe to call from several threads at once.
  void Write(int severity, std::string_view text) const;

  const std::string& GetSocketPath() const { return m_socketPath; }

  // "<PRI>Mmm dd hh:mm:ss ident[pid]: text", without a host name: the local daemon adds it. Control
  // characters in text become blanks so that one record stays one line.
  static std::string FormatDatagram(int severity, std::time_t when, std::string_view ident, int pid,
                                    std::string_view text);
  // "ident[pid]: text", the stderr form.
  static std::string FormatLine(std::string_view ident, int pid, std::string_view text);

 private:
  std::string m_ident;
  std::string m_socketPath;
  int m_fd;  // unbound datagram socket, -1 when none could be made
};
