// Reads the tail of a console log file for the administration server.
#include "family/adminserver/ConsoleLogTail.h"

#include <cerrno>
#include <deque>
#include <fstream>

#include "platform/afx/AfxList.h"
#include "platform/afx/CString.h"
#include "platform/win/Utf8.h"

bool ConsoleLogTail::Read(const std::string& path, CStringList& out, size_t maxLines) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return errno == ENOENT;
  // Only the kept lines stay in memory, however long the day's file has grown.
  std::deque<std::pair<size_t, std::string>> kept;
  std::string line;
  size_t number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (maxLines == 0) continue;
    if (kept.size() == maxLines) kept.pop_front();
    kept.emplace_back(number, std::move(line));
  }
  if (in.bad()) return false;
  for (const auto& [n, text] : kept) out.AddTail(CString(amwin::FromUtf8(std::to_string(n) + ";" + text).c_str()));
  return true;
}
