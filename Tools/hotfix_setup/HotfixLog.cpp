// Writes the installer's log lines as UTF-16LE.
#include "Tools/hotfix_setup/HotfixLog.h"

#include "platform/win/CodePage.h"

HotfixLog::HotfixLog(const std::string& folder) {
  const std::string path = folder.empty() ? std::string("Hotfix.log") : folder + "/Hotfix.log";
  m_file = std::fopen(path.c_str(), "ab");
}

HotfixLog::~HotfixLog() {
  if (m_file != nullptr) std::fclose(m_file);
}

std::wstring HotfixLog::FormatLine(const std::wstring& text, const wchar_t* first, const wchar_t* second,
                                   uint32_t code) {
  std::wstring line = text;
  if (first != nullptr) line.append(L" : ").append(first);
  if (second != nullptr) line.append(L" : ").append(second);
  if (code != 0) line.append(L". Code:").append(std::to_wstring(code));
  line.append(L"\r\n");
  return line;
}

void HotfixLog::Write(const std::wstring& text, const wchar_t* first, const wchar_t* second, uint32_t code) {
  if (m_file == nullptr) return;
  std::string bytes;
  amwin::WideToCharset(FormatLine(text, first, second, code), "utf-16le", bytes);
  std::fwrite(bytes.data(), 1, bytes.size(), m_file);
  std::fflush(m_file);
}
