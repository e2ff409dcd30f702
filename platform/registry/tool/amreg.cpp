// amreg: the administrator's command for the registry file.
//   amreg import FILE.reg   applies a .reg file (UTF-8 or UTF-16LE with its mark) to the registry
//   amreg export            prints the whole registry as .reg text
//   amreg add|query|delete  reg.exe's commands for one key or value (see RegEditCommands.h)
// The registry is the one of the installation root ($AM_ROOT, else /opt/amgate).
#include <cstdio>
#include <cstring>
#include <clocale>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/registry/tool/RegEditCommands.h"

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  if (argc >= 2) {
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "add") return regedit::Add(args);
    if (command == "query") return regedit::Query(args);
    if (command == "delete") return regedit::Delete(args);
  }
  if (argc == 3 && std::strcmp(argv[1], "import") == 0) {
    std::string error;
    const LONG rc = amwin::RegImportFile(argv[2], &error);
    if (rc != static_cast<LONG>(ERROR_SUCCESS)) {
      std::fprintf(stderr, "amreg: import failed (error %d)%s%s\n", static_cast<int>(rc), error.empty() ? "" : ": ",
                   error.c_str());
      return 1;
    }
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "export") == 0) {
    LONG rc = 0;
    const std::string text = amwin::RegExportText(&rc);
    if (rc != static_cast<LONG>(ERROR_SUCCESS)) {
      std::fprintf(stderr, "amreg: export failed (error %d)\n", static_cast<int>(rc));
      return 1;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  std::fprintf(stderr, "usage: amreg import FILE.reg | export | add|query|delete KEY [/v NAME|/ve] ...\n");
  return 2;
}
