// The add, query and delete commands of amreg, with the options packages pass to reg.exe:
//   add KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]
//   query KEY [/v NAME | /ve]
//   delete KEY [/v NAME | /ve | /va] [/f]
// KEY is ROOT\subkey with ROOT one of HKLM, HKCU, HKCR, HKU, HKCC or their long names. Types: REG_SZ (the
// default), REG_EXPAND_SZ, REG_MULTI_SZ (items separated by \0), REG_DWORD and REG_QWORD (decimal or 0x hex),
// REG_BINARY (hex digits), REG_NONE. Without /f, overwriting or deleting asks on stdin (anything but y is no).
#pragma once

#include <string>
#include <vector>

namespace regedit {

// args are the words after the command's name; output goes to stdout and stderr. Returns the exit code:
// 0 done, 1 failed or not found, 2 a wrong command line.
int Add(const std::vector<std::string>& args);
int Query(const std::vector<std::string>& args);
int Delete(const std::vector<std::string>& args);

}  // namespace regedit
