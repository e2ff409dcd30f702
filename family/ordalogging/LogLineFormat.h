// The text form of log lines: time stamps, file-name dates, field escaping and the log file names.
// One record is one line: fields separated by tabs, and no field may carry a tab or a line break of its own,
// so the text that peers send (HELO names, addresses, reply texts) is escaped on the way in.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace ordalog {

// "YYYY-MM-DD HH:MM:SS" in local time.
std::string FormatTimeStamp(std::time_t when);
// The local date as YYYYMMDD, the suffix of a day's log file.
int DateKey(std::time_t when);

// UTF-8 with '\' written "\\", tab "\t", CR "\r", LF "\n" and every other control character "\xHH".
std::string EscapeField(std::wstring_view text);
// As EscapeField, after cutting the line breaks and blanks that end a message-table text.
std::string EscapeMessageText(std::wstring_view text);

// The file-name base for a configured log name: its last path part ('\' and '/' both separate) without a
// ".log"/".txt" extension, with every character outside letters, digits, '-', '_' and '.' made '_' and no
// leading dot. Empty when nothing is left.
std::string LogFileBase(std::wstring_view logName);
// The file-name base of a service's log object `number` (from 0): LogFileBase of its configured name, or
// "<service>-<number + 1>" when that is empty ("service" when the service name gives nothing either).
std::string LogObjectFileBase(std::wstring_view logName, std::wstring_view serviceName, int number);
// "<folder>/<base>-YYYYMMDD.log"
std::string DailyLogPath(const std::string& folder, const std::string& base, int dateKey);

}  // namespace ordalog
