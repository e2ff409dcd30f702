// The installer's log "Hotfix.log": one line per event, appended as UTF-16LE without a byte-order mark
// and flushed at once, so a run that dies leaves every line it wrote. The object owns the open file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class HotfixLog {
 public:
  // Opens folder + "/Hotfix.log" for appending; the current folder when folder is empty.
  explicit HotfixLog(const std::string& folder = std::string());
  ~HotfixLog();
  HotfixLog(const HotfixLog&) = delete;
  HotfixLog& operator=(const HotfixLog&) = delete;

  bool IsOpen() const { return m_file != nullptr; }
  // text [" : " first] [" : " second] [". Code:" code] "\r\n"; null arguments and code 0 are left out.
  // Does nothing when the file is not open.
  void Write(const std::wstring& text, const wchar_t* first = nullptr, const wchar_t* second = nullptr,
             uint32_t code = 0);

  // The line as Write would put it, before conversion to UTF-16LE.
  static std::wstring FormatLine(const std::wstring& text, const wchar_t* first, const wchar_t* second,
                                 uint32_t code);

 private:
  std::FILE* m_file = nullptr;
};
