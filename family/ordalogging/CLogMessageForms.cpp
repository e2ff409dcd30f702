// The structured records of the receive service: denied connections and received messages.
#include <cstdio>
#include <string_view>

#include "family/ordalogging/CLogMessage.h"
#include "family/ordalogging/LogLineFormat.h"

namespace {

// Converts by the CString's length, so an embedded NUL does not cut the field short. Escaping
// keeps a tab or line break inside the field from splitting the line.
std::string Field(const CString& text) {
  return ordalog::EscapeField(std::wstring_view(text.GetString(), static_cast<size_t>(text.GetLength())));
}

std::string Number(unsigned long long value) { return std::to_string(value); }

// Fixed width: status 5 prints as 0x00000005.
std::string Hex32(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// Either character separates addresses, so "a;b,c" yields three entries.
bool IsSeparator(wchar_t ch) { return ch == L';' || ch == L','; }
bool IsBlank(wchar_t ch) { return ch == L' ' || ch == L'\t' || ch == L'\r' || ch == L'\n'; }

}  // namespace

// Example " a@x ; ,b@y,": "a@x" is kept, the blank piece between ';' and ',' is skipped, "b@y" is
// kept, and the trailing comma leaves nothing. The result is two entries.
CLogMessage::address_list::address_list(const CString& addresses) {
  std::wstring_view rest(addresses.GetString(), static_cast<size_t>(addresses.GetLength()));
  while (!rest.empty()) {
    size_t end = 0;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    std::wstring_view one = rest.substr(0, end);
    while (!one.empty() && IsBlank(one.front())) one.remove_prefix(1);
    while (!one.empty() && IsBlank(one.back())) one.remove_suffix(1);
    if (!one.empty()) m_entries.emplace_back(CString(std::wstring(one)));
    // Skips the separator as well. When none remains, end equals the size and the view empties,
    // ending the loop.
    rest.remove_prefix(end < rest.size() ? end + 1 : end);
  }
}

// Overwrites any per-entry status set through Add.
void CLogMessage::address_list::SetStatus(DWORD status, const CString& statusTime) {
  for (address_entry& entry : m_entries) {
    entry.m_status = status;
    entry.m_statusTime = statusTime;
  }
}

CLogMessage::denied_connection::denied_connection(const CString& ip, int kind, BOOL tls, const CString& text,
                                                  int count)
    : CLogMessage(kDeniedConnectionCategory), m_ip(ip), m_kind(kind), m_tls(tls), m_deniedText(text),
      m_count(count) {}

std::string CLogMessage::denied_connection::FormatFields() const {
  return "DENIED\t" + Field(m_ip) + "\t" + std::to_string(m_kind) + "\t" + (m_tls ? "1" : "0") + "\t" +
         std::to_string(m_count) + "\t" + Field(m_deniedText);
}

// Category only: no module, id or text, so GetText is empty for this record.
CLogMessage::receive_log_entry::receive_log_entry() : CLogMessage(kReceiveLogCategory) {}

// The recipient count comes before the recipients, so a reader knows how many address, status and
// time triples follow. An empty list writes just "0".
std::string CLogMessage::receive_log_entry::FormatFields() const {
  std::string line = "RECEIVED\t" + Field(m_messageId) + "\t" + Field(m_sender.m_address) + "\t" +
                     Field(m_peerName) + "\t" + Field(m_peerIP) + "\t" + Number(m_size) + "\t" +
                     Number(m_reserved) + "\t" + Field(m_timeText) + "\t" + (m_tls ? "1" : "0") + "\t" +
                     Number(m_recipients.GetCount());
  for (size_t i = 0; i < m_recipients.GetCount(); ++i) {
    const address_entry& entry = m_recipients.GetAt(i);
    line += "\t" + Field(entry.m_address) + "\t" + Hex32(entry.m_status) + "\t" + Field(entry.m_statusTime);
  }
  return line;
}
