// Greeting preview of the SMTP properties page.
#include "monitor/receive/GreetingPreview.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "platform/afx/CTime.h"
#include "platform/win/CodePage.h"
#include "platform/win/WinSystem.h"

CString GreetingHostName() {
  char host[512] = {};
  // Passing one byte less than the zero-filled buffer keeps a terminating zero even if the name is
  // cut short. A failed or empty host name falls back to the Windows computer name, and to an
  // empty string if that fails too.
  if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') {
    wchar_t computer[256] = {};
    DWORD size = 256;
    return GetComputerNameW(computer, &size) ? CString(computer) : CString();
  }
  struct addrinfo hints {};
  hints.ai_flags = AI_CANONNAME;
  hints.ai_family = AF_UNSPEC;
  struct addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) == 0 && found != nullptr) {
    // The owner frees the resolver's list on both returns that follow a successful lookup.
    std::unique_ptr<struct addrinfo, decltype(&freeaddrinfo)> owner(found, freeaddrinfo);
    if (found->ai_canonname != nullptr && found->ai_canonname[0] != '\0') {
      return CString(amwin::NarrowToWide(found->ai_canonname, CP_UTF8));
    }
  }
  return CString(amwin::NarrowToWide(host, CP_UTF8));
}

CString GreetingDate(time_t when) { return CTime(when).Format(L"%a, %d %b %Y %H:%M:%S %z"); }

CString BuildGreetingPreview(const CString& hostName, const CString& greetingText, time_t when) {
  // With no greeting text the host line is the last line and takes "220 ". Otherwise it takes
  // "220-" and continues into the text's lines.
  CString preview = greetingText.IsEmpty() ? L"220 " : L"220-";
  preview += hostName + L": ESMTP ready at " + GreetingDate(when) + L"\r\n";
  if (greetingText.IsEmpty()) {
    return preview;
  }
  const std::wstring& text = greetingText.GetStdString();
  size_t start = 0;
  while (true) {
    size_t end = text.find(L"\r\n", start);
    bool last = end == std::wstring::npos;
    preview += last ? L"220 " : L"220-";
    // For "Hi\r\nBye", the first pass finds end 2 and adds "220-Hi\r\n". Start then moves to 4, no
    // separator is found, and "220 Bye\r\n" ends the reply. A trailing CR LF would give an empty
    // last line "220 \r\n".
    preview += CString(text.substr(start, last ? std::wstring::npos : end - start)) + L"\r\n";
    if (last) {
      return preview;
    }
    start = end + 2;
  }
}
