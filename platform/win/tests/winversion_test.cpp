// File versions: what the version-info calls read from the stamped ELF note, checked against readelf's view
// of the same note, and files without a note or with a malformed one.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win/InstallRoot.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinError.h"
#include "platform/win/WinVersion.h"

namespace fs = std::filesystem;

namespace {

// Collects everything the command writes to stdout. It returns an empty string when popen fails
// and ignores the exit status.
std::string Run(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

// The path of the test program that is running.
std::string Self() { return fs::read_symlink("/proc/self/exe").string(); }

// The description bytes of the AmGate note as readelf prints them; empty when readelf shows none.
std::vector<uint8_t> ReadelfDescription(const std::string& file) {
  std::istringstream lines(Run("readelf -n --wide '" + file + "'"));
  std::vector<uint8_t> bytes;
  std::string line;
  bool ours = false;
  while (std::getline(lines, line)) {
    // Once the owner line is seen the flag stays set, so the first description line after it is
    // the one taken.
    if (line.find("AmGate") != std::string::npos) ours = true;
    size_t at = line.find("description data:");
    if (!ours || at == std::string::npos) continue;
    // The offset 17 is the length of "description data:", so parsing starts right after that
    // label.
    std::istringstream hex(line.substr(at + 17));
    unsigned value;
    while (hex >> std::hex >> value) bytes.push_back(static_cast<uint8_t>(value));
    break;
  }
  return bytes;
}

struct Query {
  DWORD size = 0;
  DWORD error = 0;
  VS_FIXEDFILEINFO info{};
  bool found = false;
};

// The handle starts at 7 so the check can prove the size call zeroes it. The error is read right
// after that call, before anything else can change it.
Query QueryFile(const std::string& file) {
  Query q;
  std::wstring path = amwin::FromUtf8(file);
  DWORD handle = 7;
  SetLastError(0);
  q.size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  q.error = GetLastError();
  EXPECT_EQ(handle, 0u);
  if (q.size == 0) return q;
  std::vector<unsigned char> block(q.size);
  EXPECT_TRUE(GetFileVersionInfoW(path.c_str(), 0, q.size, block.data()));
  LPVOID root = nullptr;
  UINT len = 0;
  // The root query returns a pointer into block, which is freed when this function returns, so the
  // fixed info is copied out first.
  if (VerQueryValueW(block.data(), L"\\", &root, &len)) {
    EXPECT_EQ(len, sizeof(VS_FIXEDFILEINFO));
    std::memcpy(&q.info, root, sizeof q.info);
    q.found = true;
  }
  return q;
}

std::vector<uint8_t> Bytes(const VS_FIXEDFILEINFO& info) {
  std::vector<uint8_t> b(sizeof info);
  std::memcpy(b.data(), &info, sizeof info);
  return b;
}

class WinVersionTest : public ::testing::Test {
 protected:
  // Each test starts from an empty directory under the install root; remove_all clears files left
  // by earlier runs.
  void SetUp() override {
    dir_ = fs::path(amwin::InstallRoot()) / "winversion";
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  // A copy of this test program without its version note, plus `note` (raw note bytes) when not empty.
  std::string Restamped(const std::string& name, const std::string& note) {
    // bare is the copy with the version section removed. When note is non-empty, out is a second
    // copy with the given bytes added as that section.
    std::string bare = (dir_ / (name + ".bare")).string();
    std::string out = (dir_ / name).string();
    EXPECT_EQ(std::system(("objcopy --remove-section .note.amgate.version '" + Self() + "' '" + bare + "'").c_str()), 0);
    if (note.empty()) return bare;
    std::string noteFile = (dir_ / (name + ".note")).string();
    // Binary mode writes the note bytes, including zeros, unchanged.
    std::ofstream(noteFile, std::ios::binary) << note;
    EXPECT_EQ(std::system(("objcopy --add-section .note.amgate.version='" + noteFile + "' '" + bare + "' '" + out + "'")
                              .c_str()),
              0);
    return out;
  }
  fs::path dir_;
};

TEST_F(WinVersionTest, StampedFilesAgreeWithReadelf) {
  struct Case {
    std::string file;
    DWORD fileType;
    DWORD fileMS, fileLS;  // 0 0: the build's default, whatever it is configured to
  };
  const Case cases[] = {
      {Self(), VFT_APP, 0, 0},
      {AM_VERSION_FIXTURE, VFT_DLL, 0x00010002u, 0xFFFF9C40u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Query q = QueryFile(c.file);
    ASSERT_TRUE(q.found) << q.error;
    // The 60 bytes are an 8-byte header followed by the 52-byte fixed info that the root query
    // points to.
    EXPECT_EQ(q.size, 60u);
    EXPECT_EQ(Bytes(q.info), ReadelfDescription(c.file));
    EXPECT_EQ(q.info.dwSignature, VS_FFI_SIGNATURE);
    EXPECT_EQ(q.info.dwFileType, c.fileType);
    // Only the fixture's version is pinned; the program's own stays whatever the build configured.
    if (c.fileMS != 0) {
      EXPECT_EQ(q.info.dwFileVersionMS, c.fileMS);
      EXPECT_EQ(q.info.dwFileVersionLS, c.fileLS);
    }
  }
}

// Note bytes: namesz, descsz, type, name padded to 4, description.
std::string Note(uint32_t namesz, uint32_t descsz, uint32_t type, const std::string& name, std::vector<uint32_t> desc) {
  // The 32-bit values are appended in host byte order. The name is padded to a multiple of four: 7
  // → (7 + 3) & ~3 = 8.
  std::string s;
  auto put = [&s](uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
  put(namesz);
  put(descsz);
  put(type);
  std::string padded = name;
  padded.resize((name.size() + 3) & ~size_t{3}, '\0');
  s += padded;
  for (uint32_t v : desc) put(v);
  return s;
}

// Thirteen 32-bit words make the 52 bytes that a good note's descsz declares.
std::vector<uint32_t> Fixed(uint32_t signature) {
  return {signature, 0x10000, 0x00050006, 0x00070008, 0x00090001, 0x00020003, 0x3F, 0, 0, 1, 0, 0, 0};
}

TEST_F(WinVersionTest, OnlyAWellFormedNoteIsAVersion) {
  // namesz 7 counts the owner string with its terminating zero, which the explicit length puts
  // into the string.
  const std::string good = Note(7, 52, 1, std::string("AmGate", 7), Fixed(VS_FFI_SIGNATURE));
  struct Case {
    const char* name;
    std::string note;
    bool found;
  };
  const Case cases[] = {
      {"none", "", false},
      {"good", good, true},
      {"after_foreign_note", Note(4, 4, 3, std::string("GNU", 4), {0x1234}) + good, true},
      {"wrong_signature", Note(7, 52, 1, std::string("AmGate", 7), Fixed(0xFEEF04BC)), false},
      {"wrong_owner", Note(7, 52, 1, std::string("AmGatf", 7), Fixed(VS_FFI_SIGNATURE)), false},
      {"wrong_type", Note(7, 52, 2, std::string("AmGate", 7), Fixed(VS_FFI_SIGNATURE)), false},
      {"short_description", Note(7, 48, 1, std::string("AmGate", 7), Fixed(VS_FFI_SIGNATURE)), false},
      {"sizes_past_section", Note(7, 0x7FFFFFF0u, 1, std::string("AmGate", 7), Fixed(VS_FFI_SIGNATURE)), false},
      {"name_past_section", Note(0xFFFFFFF0u, 52, 1, std::string("AmGate", 7), Fixed(VS_FFI_SIGNATURE)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own file, named after the case, in the test directory.
    Query q = QueryFile(Restamped(c.name, c.note));
    EXPECT_EQ(q.found, c.found);
    if (c.found) {
      EXPECT_EQ(q.info.dwFileVersionMS, 0x00050006u);
      EXPECT_EQ(q.info.dwProductVersionLS, 0x00020003u);
    } else {
      // Every rejected note looks like a file with no version at all: a size of 0 and
      // ERROR_RESOURCE_TYPE_NOT_FOUND.
      EXPECT_EQ(q.size, 0u);
      EXPECT_EQ(q.error, ERROR_RESOURCE_TYPE_NOT_FOUND);
    }
  }
}

TEST_F(WinVersionTest, FilesThatAreNotStampedPrograms) {
  std::string text = (dir_ / "readme.txt").string();
  // The literal is split so the \x7f escape stops before the E, which is itself a hex digit. The
  // file begins with the ELF magic but is not a valid program.
  std::ofstream(text) << "\x7f" "ELF but only text\n";
  std::string empty = (dir_ / "empty").string();
  // Creates a file of zero length.
  std::ofstream{empty};
  struct Case {
    std::string file;
    DWORD error;
  };
  const Case cases[] = {
      {text, ERROR_RESOURCE_TYPE_NOT_FOUND},
      {empty, ERROR_RESOURCE_TYPE_NOT_FOUND},
      {dir_.string(), ERROR_RESOURCE_TYPE_NOT_FOUND},
      {(dir_ / "missing.so").string(), ERROR_FILE_NOT_FOUND},
      {(dir_ / "no" / "missing.so").string(), ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Query q = QueryFile(c.file);
    EXPECT_EQ(q.size, 0u);
    EXPECT_EQ(q.error, c.error);
    // The full read fails for these files too, not just the size query.
    EXPECT_FALSE(GetFileVersionInfoW(amwin::FromUtf8(c.file).c_str(), 0, 60, std::vector<char>(60).data()));
  }
}

TEST_F(WinVersionTest, RootBlockOnlyFromACompleteBlock) {
  std::wstring self = amwin::FromUtf8(Self());
  std::vector<unsigned char> block(60, 0xAA);
  LPVOID root = nullptr;
  UINT len = 0;
  // Truncated: the header fits but not the fixed block, so the root cannot be queried.
  ASSERT_TRUE(GetFileVersionInfoW(self.c_str(), 0, 20, block.data()));
  // A 20-byte read leaves byte 20 untouched, so nothing is written past the length given.
  EXPECT_EQ(block[20], 0xAA);
  EXPECT_FALSE(VerQueryValueW(block.data(), L"\\", &root, &len));
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
  // 4 bytes is refused outright with ERROR_INSUFFICIENT_BUFFER rather than truncated.
  EXPECT_FALSE(GetFileVersionInfoW(self.c_str(), 0, 4, block.data()));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

  ASSERT_TRUE(GetFileVersionInfoW(self.c_str(), 0, 60, block.data()));
  // Only the root path is served; string tables and translations are never found.
  EXPECT_FALSE(VerQueryValueW(block.data(), L"\\StringFileInfo\\040904b0\\FileVersion", &root, &len));
  EXPECT_FALSE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &root, &len));
  EXPECT_FALSE(VerQueryValueW(nullptr, L"\\", &root, &len));
  std::vector<unsigned char> garbage(60, 0);
  // A zero-filled block is not recognised as version data.
  EXPECT_FALSE(VerQueryValueW(garbage.data(), L"\\", &root, &len));
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", &root, &len));
  // The root points into the caller's block, 8 bytes in, not into a separate copy.
  EXPECT_EQ(root, block.data() + 8);
}

}  // namespace
