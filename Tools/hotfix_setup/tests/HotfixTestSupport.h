// Helpers shared by the installer's tests: shell steps and the log read back through iconv.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/harness/TempFolder.h"

namespace hotfixtest {

inline void Shell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// folder/Hotfix.log converted from UTF-16LE to UTF-8 by iconv.
inline std::string ReadLogAsUtf8(const std::string& folder) {
  const std::string out = folder + "/log.txt";
  const std::string command = "iconv -f UTF-16LE -t UTF-8 '" + folder + "/Hotfix.log' > '" + out + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return harness::ReadTextFile(out);
}

}  // namespace hotfixtest
