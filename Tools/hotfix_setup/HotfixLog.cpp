// Writes the installer's log lines as UTF-16LE.
#include "Tools/hotfix_setup/HotfixLog.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/win/CodePage.h"
#include "platform/win/InstallRoot.h"

HotfixLog::HotfixLog(const std::string& folder) {
  const std::string path = folder.empty() ? std::string("Hotfix.log") : folder + "/Hotfix.log";
  // Run by root, perhaps in a folder another account may write: a link or a file of another user's at the
  // name is not written, and the log stays root's.
  const int fd = amwin::OpenRootsFile(path, O_WRONLY | O_APPEND | O_CREAT, 0640);
  m_file = fd < 0 ? nullptr : ::fdopen(fd, "ab");
  if (m_file == nullptr && fd >= 0) ::close(fd);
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
