// Time stamps, escaping and file names of the service log files.
#include "family/ordalogging/LogLineFormat.h"

#include <cstdio>
#include <cwctype>

#include "platform/win/Utf8.h"

namespace ordalog {

namespace {

// If localtime_r fails, the epoch is converted in its place, so callers always get valid fields.
std::tm LocalTime(std::time_t when) {
  std::tm parts{};
  if (localtime_r(&when, &parts) == nullptr) {
    std::time_t zero = 0;
    localtime_r(&zero, &parts);
  }
  return parts;
}

bool IsLineEnd(wchar_t ch) { return ch == L'\r' || ch == L'\n' || ch == L' ' || ch == L'\t'; }

}  // namespace

std::string FormatTimeStamp(std::time_t when) {
  const std::tm parts = LocalTime(when);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return text;
}

// Year, month and day are packed into one integer, so keys compare in calendar order and one
// integer comparison tells whether a record belongs to another day's file.
int DateKey(std::time_t when) {
  const std::tm parts = LocalTime(when);
  return (parts.tm_year + 1900) * 10000 + (parts.tm_mon + 1) * 100 + parts.tm_mday;
}

// Characters from 0x80 upward pass through unchanged and are UTF-8 encoded at the end; only C0
// controls and DEL become "\xHH", which needs five wide characters including the terminator and
// fits in hex.
std::string EscapeField(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t ch : text) {
    switch (ch) {
      case L'\\': out += L"\\\\"; break;
      case L'\t': out += L"\\t"; break;
      case L'\r': out += L"\\r"; break;
      case L'\n': out += L"\\n"; break;
      default:
        if (ch < 0x20 || ch == 0x7F) {
          wchar_t hex[8];
          std::swprintf(hex, 8, L"\\x%02X", static_cast<unsigned>(ch));
          out += hex;
        } else {
          out += ch;
        }
    }
  }
  return amwin::ToUtf8(out);
}

// IsLineEnd also counts spaces and tabs, and only the trailing ones are cut; breaks inside the
// text are escaped by EscapeField.
std::string EscapeMessageText(std::wstring_view text) {
  while (!text.empty() && IsLineEnd(text.back())) text.remove_suffix(1);
  return EscapeField(text);
}

// "C:\Logs\Smtp Recv.LOG" becomes "Smtp Recv.LOG", then "Smtp Recv" (the extension is compared in
// lower case), then "Smtp_Recv". A name that is only ".log" is not longer than the extension, so
// it is kept and then loses its leading dot, giving "log". Each non-ASCII wchar_t becomes one '_'.
std::string LogFileBase(std::wstring_view logName) {
  const size_t slash = logName.find_last_of(L"\\/");
  if (slash != std::wstring_view::npos) logName.remove_prefix(slash + 1);
  for (std::wstring_view ext : {std::wstring_view(L".log"), std::wstring_view(L".txt")}) {
    if (logName.size() > ext.size()) {
      std::wstring tail(logName.substr(logName.size() - ext.size()));
      for (wchar_t& ch : tail) ch = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(ch)));
      if (tail == ext) {
        logName.remove_suffix(ext.size());
        break;
      }
    }
  }
  std::string base;
  for (wchar_t ch : logName) {
    const bool plain = (ch >= L'a' && ch <= L'z') || (ch >= L'A' && ch <= L'Z') || (ch >= L'0' && ch <= L'9') ||
                       ch == L'-' || ch == L'_' || ch == L'.';
    base += plain ? static_cast<char>(ch) : '_';
  }
  while (!base.empty() && base.front() == '.') base.erase(0, 1);
  return base;
}

// With number 0 and service "SMTP Receive", an empty log name gives "SMTP_Receive-1".
std::string LogObjectFileBase(std::wstring_view logName, std::wstring_view serviceName, int number) {
  std::string base = LogFileBase(logName);
  if (!base.empty()) return base;
  std::string service = LogFileBase(serviceName);
  return (service.empty() ? std::string("service") : service) + "-" + std::to_string(number + 1);
}

std::string DailyLogPath(const std::string& folder, const std::string& base, int dateKey) {
  char date[16];
  std::snprintf(date, sizeof date, "%08d", dateKey);  // fits: an int has at most 11 characters
  return folder + "/" + base + "-" + date + ".log";
}

}  // namespace ordalog
