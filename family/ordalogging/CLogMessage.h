// One service log record. The common form is a message-table entry of a resource bundle with its inserts,
// formatted when the record is built (so inserts need not outlive the call); denied_connection and
// receive_log_entry are the structured records of the receive service. Build a record only after
// CLogThread::CheckMask has taken its category; CLogThread::LogMessage then owns it.
//
// Written as one line (see CLogObject), after the time stamp, tab-separated:
//   message record:    <SUCCESS|INFO|WARNING|ERROR> <severity> 0x<message id> <text>
//   denied_connection: DENIED <ip> <kind> <tls 0|1> <count> <text>
//   receive_log_entry: RECEIVED <message id> <sender> <peer name> <peer ip> <size> <reserved> <time text>
//                      <tls 0|1> <recipient count> then per recipient: <address> <status 0xXXXXXXXX> <time>
// Tabs, line breaks and control characters inside fields are escaped ("\t", "\r\n", "\xHH", "\\").
#pragma once

#include <cstdarg>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "family/ordalogging/LogCategories.h"
#include "platform/afx/CString.h"
#include "platform/win/WinTypes.h"

class CLogMessage {
 public:
  // The categories of the structured records: a log object keeps them when its mask has these bits.
  static constexpr UINT kDeniedConnectionCategory = LogCategory::kDeniedConnection;
  static constexpr UINT kReceiveLogCategory = LogCategory::kReceiveLog;

  struct address_entry;
  class address_list;
  class denied_connection;
  class receive_log_entry;

  // Entry `messageId` of `module`'s message table with its inserts, taken as FormatMessageW takes them
  // ("%1" a wide string, "%2!d!" an int, "%3!S!" a narrow string). When the entry cannot be formatted
  // the record still says which entry it was.
  CLogMessage(UINT category, HMODULE module, UINT severity, DWORD messageId, ...);
  // The same from a ready argument list.
  static CLogMessage* CreateV(UINT category, HMODULE module, UINT severity, DWORD messageId, va_list args);
  virtual ~CLogMessage();
  CLogMessage(const CLogMessage&) = delete;
  CLogMessage& operator=(const CLogMessage&) = delete;

  UINT GetCategory() const { return m_category; }
  HMODULE GetModule() const { return m_module; }
  UINT GetSeverity() const { return m_severity; }
  DWORD GetMessageId() const { return m_messageId; }
  // The formatted entry; empty for the structured records.
  const std::wstring& GetText() const { return m_text; }
  // When the record was made; it decides the day's file the record goes to.
  std::time_t GetTime() const { return m_time; }
  void SetTime(std::time_t when) { m_time = when; }

  // The record's fields as written after the time stamp (UTF-8, escaped, no line break).
  virtual std::string FormatFields() const;

  // Records built in this process so far. Process-wide like the records themselves; it shows that a
  // rejected category costs no record.
  static uint64_t GetBuiltCount();

 protected:
  // A structured record of `category`.
  explicit CLogMessage(UINT category);

 private:
  struct VaTag {};
  CLogMessage(VaTag, UINT category, HMODULE module, UINT severity, DWORD messageId, va_list args);
  void Format(va_list args);

  UINT m_category;
  HMODULE m_module = nullptr;
  UINT m_severity = 0;
  DWORD m_messageId = 0;
  std::time_t m_time;
  std::wstring m_text;
};

// An address with the delivery status recorded for it.
struct CLogMessage::address_entry {
  address_entry() = default;
  explicit address_entry(const CString& address, DWORD status = 0, const CString& statusTime = CString())
      : m_address(address), m_status(status), m_statusTime(statusTime) {}

  CString m_address;
  DWORD m_status = 0;
  CString m_statusTime;
};

class CLogMessage::address_list {
 public:
  address_list() = default;
  // The addresses of an envelope recipient text, separated by ';' or ',' with blanks around them.
  explicit address_list(const CString& addresses);

  void Add(const address_entry& entry) { m_entries.push_back(entry); }
  // Gives every entry this status and status time.
  void SetStatus(DWORD status, const CString& statusTime);
  size_t GetCount() const { return m_entries.size(); }
  const address_entry& GetAt(size_t index) const { return m_entries.at(index); }

 private:
  std::vector<address_entry> m_entries;
};

// A connection or exchange that the receive policy refused (kinds 1-9) or accepted (kind 0).
class CLogMessage::denied_connection : public CLogMessage {
 public:
  denied_connection(const CString& ip, int kind, BOOL tls, const CString& text, int count);

  const CString& GetIP() const { return m_ip; }
  int GetKind() const { return m_kind; }
  BOOL GetTls() const { return m_tls; }
  const CString& GetDeniedText() const { return m_deniedText; }
  int GetCount() const { return m_count; }

  std::string FormatFields() const override;

 private:
  CString m_ip;
  int m_kind;
  BOOL m_tls;
  CString m_deniedText;
  int m_count;
};

// One received message, filled in by the receive service field by field before it is queued.
class CLogMessage::receive_log_entry : public CLogMessage {
 public:
  receive_log_entry();

  CString m_messageId;
  address_entry m_sender;
  address_list m_recipients;
  CString m_peerName;
  CString m_peerIP;
  ULONGLONG m_size = 0;
  DWORD m_reserved = 0;
  CString m_timeText;
  BOOL m_tls = FALSE;

  std::string FormatFields() const override;
};
