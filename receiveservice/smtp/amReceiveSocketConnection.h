// One accepted SMTP connection on either receive port: the framework connection plus the session's
// configuration snapshot, connection guard and command parser, the refusal check and greeting at connect,
// the denied-connection records and the bookkeeping when the session ends. Every framework notification is
// handed on to the command parser, whose current state decides what it means.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "Common/amACEFramework/amAsyncSocketConnection.h"
#include "platform/win/WinTypes.h"

class amSMTP_CommandParser;
class amSMTP_CommandParserData;
class amSMTP_Response;
class amSMTP_ServerConfig;
class ConnectionGuard;

// The kinds of a session's denied-connection records (NotifyRefusal, LogDeniedConnection). The service log keeps
// the number, so the values are fixed.
namespace refusal {
inline constexpr int kAccepted = 0;              // an exchange the session accepted
inline constexpr int kLimit = 1;                 // connections, data per connection, AUTH attempts
inline constexpr int kNoPTR = 2;                 // no PTR record, or one that does not match HELO
inline constexpr int kHarvest = 3;               // directory harvest
inline constexpr int kDnsBlacklist = 4;          // a DNS blacklist lists the peer
inline constexpr int kDenialOfService = 5;       // denial of service
inline constexpr int kUntrusted = 6;             // an unknown or blacklisted IP, a spoofed sender
inline constexpr int kSenderAuthentication = 7;  // the sender authentication's verdict
inline constexpr int kOther = 8;                 // pause, relay and routing rules, a failed chunk; a session's last
inline constexpr int kReputation = 9;            // the reputation service
}  // namespace refusal

class amReceiveSocketConnection : public amAsyncSocketConnection {
 public:
  amReceiveSocketConnection();
  ~amReceiveSocketConnection() override;

  bool ValidateConnection() override;
  bool OnConnect() override;
  void OnDisconnect() override;
  void OnReadComplete(uint32_t bytes) override;
  void OnWriteComplete(uint32_t bytes) override;
  void OnFileReadComplete(uint32_t bytes) override;
  void OnFileWriteComplete(uint32_t bytes) override;
  // A failed write of the message file: the data state drops the message and answers 451.
  void OnFileWriteError() override;
  int32_t GetTimeout() override;
  void OnInactivityTimeout() override;
  // The group commit of a hand-off (and other work done elsewhere) reports to the parser state.
  void OnPostedCompletion(uint32_t value) override;
  void OnDelayTimer() override;

  // Records one denied-connection entry for this session (kinds 0 to 9); `flag` is ignored.
  virtual void LogDeniedConnection(int kind, const std::wstring& text, bool flag);
  // LogDeniedConnection with the wire text of `reply`.
  virtual void NotifyRefusal(int kind, const amSMTP_Response& reply);

  // A transaction ends unfinished (RSET, a new MAIL): the file of its message, open or kept between BDAT
  // chunks, is closed and removed, and the transaction reset. The next message starts a file of its own.
  void AbandonMessage();
  // Restarts the inactivity timer and notes the time of the exchange.
  void KeepAlive();
  const std::shared_ptr<amSMTP_ServerConfig>& GetConfig() const { return m_pCurrentConfig; }
  bool IsQuitOnly() const { return m_bQuitOnly; }
  void SetQuitOnly(bool quitOnly) { m_bQuitOnly = quitOnly; }
  amSMTP_CommandParser& GetParser() { return *m_pParser; }
  amSMTP_CommandParserData& GetParserData();
  ConnectionGuard& GetGuard() { return *m_pGuard; }
  // The local port is the snapshot's implicit-TLS port.
  bool IsSmtpsPort() const;
  bool IsGreeted() const { return m_bGreeted; }
  uint32_t GetDeniedMask() const { return m_nDeniedMask; }

  // "Tue, 08 Dec 2026 10:15:00 +0100" for `when` in local time, offset from the zone's real UTC offset.
  static std::string FormatGreetingDate(time_t when);

 private:
  // The 421 refusal for the guard's block state, or null; sets m_nDeniedKind.
  void CheckBlockState();
  // The greeting or refusal that opens the session; owned by the caller.
  amSMTP_Response* ChooseOpeningReply();
  uint16_t LocalPort() const;
  std::wstring RecordIP() const;

  bool m_bGreeted;
  bool m_bSpare;
  std::unique_ptr<amSMTP_Response> m_pPendingRefusal;
  // Held by pointer so this header stays light; created in the constructor, never null afterwards.
  std::unique_ptr<amSMTP_CommandParser> m_pParser;
  std::shared_ptr<amSMTP_ServerConfig> m_pCurrentConfig;
  uint32_t m_nDeniedMask;
  int m_nDeniedKind;
  bool m_bQuitOnly;
  std::unique_ptr<ConnectionGuard> m_pGuard;
  // What OnConnect raised, lowered once at teardown however the session ended (the client's QUIT or drop, a
  // refusal, the service closing it); a reload leaves both alone.
  bool m_bCountedActive = false;
  bool m_bCountedSession = false;
};
