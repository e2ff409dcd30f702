// Helpers shared by the installer's tests: shell steps and the log read back through iconv.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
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

// Copies /bin/true to path with a version note whose product version is a.b.c.d (file version the same).
inline void StampVersion(const std::string& path, uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
  std::string note;
  auto put = [&note](uint32_t v) { note.append(reinterpret_cast<const char*>(&v), 4); };
  put(7);
  put(52);
  put(1);
  note.append("AmGate\0\0", 8);
  const uint32_t ms = (uint32_t{a} << 16) | b;
  const uint32_t ls = (uint32_t{c} << 16) | d;
  for (uint32_t v : {0xFEEF04BDu, 0x10000u, ms, ls, ms, ls, 0x3Fu, 0u, 0u, 1u, 0u, 0u, 0u}) put(v);
  const std::string noteFile = path + ".note";
  std::ofstream(noteFile, std::ios::binary) << note;
  Shell("objcopy --add-section .note.amgate.version='" + noteFile + "' /bin/true '" + path + "' && rm '" +
        noteFile + "'");
}

}  // namespace hotfixtest
