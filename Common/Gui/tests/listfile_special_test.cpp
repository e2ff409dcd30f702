// The list-file functions on names that hold no regular file: a FIFO with a writer that keeps it open (a read
// would wait for ever), /dev/zero (a read would never end) and a folder read as files that cannot be read, at
// once (each call bounded by a deadline).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Common/Gui/ListFile.h"
#include "platform/win/OwnedFd.h"
#include "platform/win/Utf8.h"
#include "tests/harness/Deadline.h"

namespace {

TEST(ListFileSpecialNames, ReadAsFilesThatCannotBeRead) {
  const std::string folder = std::string(std::getenv("AM_ROOT")) + "/special";
  std::filesystem::create_directories(folder);
  const std::string fifo = folder + "/list.txt";
  std::filesystem::remove(fifo);
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  amwin::kobj::OwnedFd writer(::open(fifo.c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_EQ(4, ::write(writer.Get(), "\xFF\xFE" "a\0", 4));
  for (const std::string& path : {fifo, std::string("/dev/zero"), folder}) {
    SCOPED_TRACE(path);
    const std::wstring name = amwin::FromUtf8(path);
    harness::Deadline deadline(std::chrono::seconds(30), "the list-file functions on " + path);
    EXPECT_FALSE(IsUnicodeFile(name.c_str()));
    EXPECT_TRUE(ReadUnicodeFile(name.c_str()).IsEmpty());
    EXPECT_EQ(0, ReadFileToBuffer(name.c_str()).GetLength());
  }
}

}  // namespace
