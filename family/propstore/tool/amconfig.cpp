// amconfig: moves a configuration between its file form and a configuration store, so an administrator (and
// run.sh on first start) can seed a store from a file or keep a store's configuration in a file.
//
//   amconfig load FILE [SOURCE]     FILE into SOURCE
//   amconfig export SOURCE FILE     SOURCE into FILE
//
// SOURCE is an ODBC connection string ("DSN=ORDAConfig;" when left out, the embedded store) or a file path.
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "family/propstore/DataManager.h"
#include "family/propstore/OdbcSource.h"
#include "platform/win/Utf8.h"

namespace {

constexpr wchar_t kDefaultSource[] = L"DSN=ORDAConfig;";

int Usage() {
  std::fprintf(stderr,
               "usage: amconfig load FILE [SOURCE]\n"
               "       amconfig export SOURCE FILE\n"
               "SOURCE: an ODBC connection string (default \"DSN=ORDAConfig;\") or a file path\n");
  return 2;
}

// Whoever may not write the embedded store (the service account: the configuration is root's) is told so
// before anything is tried; SQLite would only say the database is read-only.
bool MayWriteStore(const std::wstring& to) {
  if (!IsOdbcSource(CString(to.c_str()))) return true;
  const std::string file = EmbeddedStoreFile(CString(to.c_str()));
  if (file.empty()) return true;
  const std::string folder = file.substr(0, file.rfind('/'));
  // The journal beside the store needs the folder.
  std::string denied;
  if (::access(folder.c_str(), W_OK) != 0) {
    denied = folder;
  } else if (::access(file.c_str(), F_OK) == 0 && ::access(file.c_str(), W_OK) != 0) {
    denied = file;
  } else {
    return true;
  }
  std::fprintf(stderr, "amconfig: cannot write the configuration store: %s: %s\n", denied.c_str(),
               std::strerror(errno));
  return false;
}

int Copy(const std::wstring& from, const std::wstring& to) {
  if (!MayWriteStore(to)) return 1;
  DataManager manager(false);
  if (!manager.LoadConfigData(from.c_str(), L"[ConfigData]", L"[ConfigDataMap]", 270)) {
    std::fprintf(stderr, "amconfig: cannot load %s: %s\n", amwin::ToUtf8(from).c_str(),
                 amwin::ToUtf8(manager.GetLastErrorText().GetStdString()).c_str());
    return 1;
  }
  if (!manager.SaveConfigData(to.c_str(), L"[ConfigData]")) {
    std::fprintf(stderr, "amconfig: cannot save into %s: %s\n", amwin::ToUtf8(to).c_str(),
                 amwin::ToUtf8(manager.GetLastErrorText().GetStdString()).c_str());
    return 1;
  }
  std::printf("amconfig: %s -> %s\n", amwin::ToUtf8(from).c_str(), amwin::ToUtf8(to).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  if (argc < 3) return Usage();
  const std::string verb = argv[1];
  if (verb == "load" && (argc == 3 || argc == 4)) {
    return Copy(amwin::FromUtf8(argv[2]), argc == 4 ? amwin::FromUtf8(argv[3]) : kDefaultSource);
  }
  if (verb == "export" && argc == 4) return Copy(amwin::FromUtf8(argv[2]), amwin::FromUtf8(argv[3]));
  return Usage();
}
