// Demimes arbitrary bytes as a received message file in a private temporary folder and checks that every part
// file lies inside the message's work folder, that nothing appears outside it, and that the message written back
// untouched equals its input; then it takes all four inserts and a subject prefix and is written again.
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/MimeWriter.h"
#include "mimeletter/IAttachment.h"
#include "mimeletter/CZmlException.h"
#include "platform/afx/CFileException.h"
#include "platform/win/Utf8.h"

namespace fs = std::filesystem;

namespace {

std::string g_root;

bool Inside(const std::string& path, const std::string& folder) { return path.rfind(folder + "/", 0) == 0; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  char pattern[] = "/tmp/mimeletter-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  g_root = pattern;
  fs::create_directories(g_root + "/root");
  fs::create_directories(g_root + "/cwd");
  setenv("AM_ROOT", (g_root + "/root").c_str(), 1);
  // Paths made without a folder land in the current one: it must stay empty.
  if (chdir((g_root + "/cwd").c_str()) != 0) std::abort();
  std::atexit([] { fs::remove_all(g_root); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = g_root + "/message.eml";
  const std::string work = g_root + "/work";
  {
    FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) std::abort();
    if (size > 0) std::fwrite(data, 1, size, out);
    std::fclose(out);
  }
  try {
    CMimeLetter2 message(CStringW(amwin::FromUtf8(file).c_str()), CStringW(amwin::FromUtf8(work).c_str()), nullptr, 0, 0);
    for (IAttachment* part = message.GetAttachmentHead(); part != nullptr; part = part->GetNextAttachment()) {
      const std::string path = amwin::ToUtf8(part->GetFullPath().GetStdString());
      if (!path.empty() && !Inside(path, work)) {
        std::fprintf(stderr, "part file outside the work folder: %s\n", path.c_str());
        std::abort();
      }
    }
    // Written back untouched (a message opened from its file gets no processed mark), it is its input again.
    CBufferEx<char> written;
    written << message;
    if (written.GetLength() != static_cast<int>(size) || (size > 0 && std::memcmp(written.GetData(), data, size) != 0)) {
      std::fprintf(stderr, "written back: %d bytes differ from the %zu read\n", written.GetLength(), size);
      std::abort();
    }
    // With banners and footers (a body added where there is none) it is written again.
    message.SetBanner(CBufferEx<wchar_t>(L"Banner \u20ac"));
    message.SetFooter(CBufferEx<wchar_t>(L"Footer \u05e9"));
    message.SetHTMLBanner(CBufferEx<wchar_t>(L"<b>HTML banner</b>"));
    message.SetHTMLFooter(CBufferEx<wchar_t>(L"HTML footer \u20ac"));
    message.PrependSubject(L"[tag] ");
    written << message;
  } catch (const CZmlException&) {
  } catch (const CFileException&) {
  }
  for (const auto& entry : fs::directory_iterator(g_root)) {
    const std::string name = entry.path().filename().string();
    if (name != "message.eml" && name != "work" && name != "root" && name != "cwd") {
      std::fprintf(stderr, "file outside the work folder: %s\n", entry.path().c_str());
      std::abort();
    }
  }
  if (!fs::is_empty(g_root + "/cwd")) {
    std::fprintf(stderr, "file in the current folder\n");
    std::abort();
  }
  fs::remove_all(work);
  return 0;
}
