// A RabbitMQ 3.10 broker of its own for a test: the Debian rabbitmq-server run in the foreground on
// 127.0.0.1 with its AMQP 1.0 plugin, in a temporary folder (home, config, database, logs) under a node
// name of its own, on free ports (AMQP, Erlang distribution, and a private epmd) below the range the
// kernel hands to outgoing connections. Start waits (at most 60 s) until the AMQP port answers; Stop ends
// the broker and the epmd it started, by their PIDs. A stopped broker can be started again on the same
// ports and folder, so a test can take a broker down and bring it back. The user "guest" (password
// "guest") logs in from loopback; a client without a user name is logged in as guest too.
//
// The broker and its epmd get SIGTERM when the thread that started them ends, so a killed test leaves
// nothing running: start the broker from a thread that outlives its use (a test's main thread).
//
// Every failure throws std::runtime_error with the reason and the broker's log, so a test without
// RabbitMQ fails rather than skips.
#pragma once

#include <memory>
#include <string>

#include "tests/harness/ChildProcess.h"
#include "tests/harness/TempFolder.h"

namespace harness {

class RabbitMQServer {
 public:
  RabbitMQServer();
  // Stops the broker and its epmd and removes the folder.
  ~RabbitMQServer();
  RabbitMQServer(const RabbitMQServer&) = delete;
  RabbitMQServer& operator=(const RabbitMQServer&) = delete;

  void Start();
  void Stop();
  bool IsRunning();
  // Freezes the broker (SIGSTOP to its process group) and thaws it: its connections stay open but
  // nothing is answered, as with a hung broker.
  void Pause();
  void Resume();

  int Port() const { return m_port; }
  // "127.0.0.1"
  static const char* Host() { return "127.0.0.1"; }
  // "tcp://127.0.0.1:PORT", the form the dashboard's producers build.
  std::string BrokerUri() const;
  const std::string& Folder() const { return m_folder->Path(); }
  // The broker's log of this run so far (for failure messages).
  std::string Log() const;

 private:
  void WriteConfiguration() const;
  // Starts epmd and the broker on the chosen ports and waits; on failure stops both and gives the log.
  bool Launch(std::string& failure);
  bool WaitUntilAnswering();

  std::unique_ptr<TempFolder> m_folder;
  std::string m_nodeName;
  int m_port = 0;
  int m_distPort = 0;
  int m_epmdPort = 0;
  ChildProcess m_epmd;
  ChildProcess m_server;
};

}  // namespace harness
