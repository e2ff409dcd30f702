// The one-line text form of the list items and the small text helpers the items share.
//
// An item is a row of fields joined by ';'. Inside a field '\' is written "\\", ';' "\;", a line feed
// "\n" and a carriage return "\r", so any field text survives the trip and the line stays one line.
// Reading is lenient with hand-written lines: an unknown escape or a lone trailing '\' is kept as it
// stands. Numbers and switches are decimal ("0"/"1"; "true"/"false" are read too).
#pragma once

#include <string>
#include <vector>

namespace sysconfig {

std::wstring JoinFields(const std::vector<std::wstring>& fields);
std::vector<std::wstring> SplitFields(const std::wstring& line);

std::wstring FormatUInt(unsigned int value);
std::wstring FormatBool(bool value);
// Throw ConfigException(INVALID_FORMAT) naming `what` when the text is no such value.
unsigned int ParseUInt(const std::wstring& text, const wchar_t* what);
bool ParseBool(const std::wstring& text, const wchar_t* what);
// Throws ConfigException(INVALID_FORMAT) unless the line has exactly `count` fields.
void RequireFieldCount(const std::vector<std::wstring>& fields, size_t count, const wchar_t* what);

std::wstring ToLower(const std::wstring& text);
bool EqualsNoCase(const std::wstring& a, const std::wstring& b);
// Blanks, tabs and line breaks removed at both ends.
std::wstring Trim(const std::wstring& text);

}  // namespace sysconfig
