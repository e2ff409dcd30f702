// The imports' file reader on what a user can put at a chosen name: FIFOs (with and without a writer that
// keeps them open), devices that never end or give nothing, a folder, a link to a FIFO, each refused at once
// (every step bounded by a deadline); regular files of seeded content around a limit; and a file whose
// reported size (0) is not its length, limited by the bytes read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "family/kyr/TextFile.h"
#include "platform/afx/CFileException.h"
#include "platform/win/OwnedFd.h"
#include "platform/win/Utf8.h"
#include "tests/harness/Deadline.h"

namespace {

constexpr std::chrono::seconds kBound(30);

std::string Folder() {
  const std::string folder = std::string(std::getenv("AM_ROOT")) + "/textfile";
  std::filesystem::create_directories(folder);
  return folder;
}

std::wstring Wide(const std::string& path) { return amwin::FromUtf8(path); }

// A name and whatever must stay open while it is read.
struct Special {
  const char* name;
  std::function<std::string(amwin::kobj::OwnedFd&)> make;
};

std::string MakeFifo(const char* name) {
  const std::string path = Folder() + "/" + name;
  std::filesystem::remove(path);
  EXPECT_EQ(0, ::mkfifo(path.c_str(), 0600)) << path;
  return path;
}

const std::vector<Special>& Specials() {
  static const std::vector<Special> specials = {
      {"FIFO without a writer", [](amwin::kobj::OwnedFd&) { return MakeFifo("lonely.txt"); }},
      {"FIFO a writer keeps open",
       [](amwin::kobj::OwnedFd& held) {
         const std::string path = MakeFifo("held.txt");
         held.Reset(::open(path.c_str(), O_RDWR | O_CLOEXEC));
         EXPECT_EQ(5, ::write(held.Get(), "a;b\r\n", 5));
         return path;
       }},
      {"link to a FIFO",
       [](amwin::kobj::OwnedFd&) {
         const std::string fifo = MakeFifo("target.fifo");
         const std::string link = Folder() + "/innocent.txt";
         std::filesystem::remove(link);
         std::filesystem::create_symlink(fifo, link);
         return link;
       }},
      {"/dev/zero", [](amwin::kobj::OwnedFd&) { return std::string("/dev/zero"); }},
      {"/dev/null", [](amwin::kobj::OwnedFd&) { return std::string("/dev/null"); }},
      {"folder", [](amwin::kobj::OwnedFd&) { return Folder(); }},
  };
  return specials;
}

// The refusal's reason, or -1 when nothing was refused.
int RefusalOf(const std::function<void()>& read) {
  try {
    read();
  } catch (const textfile::ImportRefused& refused) {
    return refused.GetReason();
  }
  return -1;
}

TEST(ImportReader, WhatIsNoRegularFileIsRefusedAtOnce) {
  for (const Special& s : Specials()) {
    SCOPED_TRACE(s.name);
    amwin::kobj::OwnedFd held;
    const std::wstring path = Wide(s.make(held));
    harness::Deadline deadline(kBound, std::string("reading ") + s.name);
    EXPECT_EQ(textfile::ImportRefused::kNotRegularFile, RefusalOf([&] { textfile::ReadBytes(path.c_str()); }));
    EXPECT_EQ(textfile::ImportRefused::kNotRegularFile,
              RefusalOf([&] { textfile::ReadText(path.c_str(), true, 0x800000); }));
    try {
      textfile::ReadBytes(path.c_str());
    } catch (const textfile::ImportRefused& refused) {
      EXPECT_EQ(L"The file " + path + L" cannot be imported: it is not a regular file.",
                std::wstring(refused.NotRegularFileText().GetString()));
    }
  }
}

TEST(ImportReader, RegularFilesAreReadUpToTheLimitCountedInBytes) {
  constexpr size_t kLimit = 100;
  std::mt19937 random(20261215);
  for (size_t size : {size_t{0}, size_t{1}, kLimit - 1, kLimit, kLimit + 1, 3 * kLimit + 7, size_t{70000}}) {
    SCOPED_TRACE(size);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>('a' + random() % 26);
    const std::string path = Folder() + "/regular-" + std::to_string(size) + ".txt";
    std::ofstream(path, std::ios::binary) << bytes;
    EXPECT_EQ(bytes, textfile::ReadBytes(Wide(path).c_str()));
    EXPECT_EQ(bytes.substr(0, 7), textfile::ReadBytes(Wide(path).c_str(), 7));
    const int refusal = RefusalOf([&] {
      EXPECT_EQ(amwin::FromUtf8(bytes), std::wstring(textfile::ReadText(Wide(path).c_str(), false, kLimit).GetString()));
    });
    EXPECT_EQ(size >= kLimit ? textfile::ImportRefused::kTooLarge : -1, refusal);
  }
  // The kernel reports a size of 0 for this file, whose text is longer than the limit.
  struct stat info {};
  ASSERT_EQ(0, ::stat("/proc/self/status", &info));
  ASSERT_EQ(0, info.st_size);
  EXPECT_LT(kLimit, textfile::ReadBytes(L"/proc/self/status").size());
  EXPECT_EQ(textfile::ImportRefused::kTooLarge,
            RefusalOf([&] { textfile::ReadText(L"/proc/self/status", false, kLimit); }));
}

// A missing file, and a regular file whose read fails (a process's memory file from its start).
TEST(ImportReader, FilesThatCannotBeOpenedOrReadThrowFileErrorsWithTheirName) {
  for (const char* path : {"/nonexistent/list.txt", "/proc/self/mem"}) {
    SCOPED_TRACE(path);
    try {
      textfile::ReadBytes(Wide(path).c_str());
      ADD_FAILURE() << "read";
    } catch (const CFileException& e) {
      EXPECT_EQ(Wide(path), std::wstring(e.m_strFileName.GetString()));
      if (std::string(path) == "/nonexistent/list.txt") {
        EXPECT_EQ(CFileException::fileNotFound, e.m_cause);
      }
    }
  }
}

}  // namespace
