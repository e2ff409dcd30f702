// Memory-mapped files: what is written through one mapping is in the file and in every other mapping of it,
// file-style access stays inside the view, and failures say why.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "family/qel_system/CMemoryMappedFile.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinError.h"

namespace {

// Each test gets a fresh path under the data folder and reads results back with an ordinary
// stream, which is independent of any mapping, so the checks see what really reached the file.
class MemoryMappedFile : public ::testing::Test {
 protected:
  // A path in the test's data folder with no file left from an earlier run.
  std::wstring Path(const char* name) {
    std::string path = amwin::RootFolder("data") + "/" + name;
    // The file is removed before the path is returned because the tests check sizes and contents
    // that a file left from an earlier run would change. A failed remove of a file that is not
    // there is ignored.
    std::remove(path.c_str());
    return amwin::FromUtf8(path);
  }
  static std::string FileBytes(const std::wstring& path) {
    // The file is read in binary mode, so the zero and 0xff bytes of the test text come back
    // unchanged. A file that cannot be opened reads as an empty string.
    std::ifstream in(amwin::ToUtf8(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

TEST_F(MemoryMappedFile, WritesReachTheFileAndAReadOnlyMapping) {
  std::wstring path = Path("round.bin");
  // The length 15 is given because the literal holds a zero byte. Without it the string would end
  // after "mapped ".
  const std::string text("mapped \x00\xff bytes", 15);
  {
    CMemoryMappedFile file;
    // The path was just removed, so this read-write open creates the file at the 4096 bytes asked
    // for.
    ASSERT_TRUE(file.Open(path.c_str(), TRUE, 4096));
    ASSERT_EQ(4096u, file.GetLength());
    ASSERT_EQ(100, file.Seek(100, CMemoryMappedFile::begin));
    ASSERT_TRUE(file.Write(text.data(), static_cast<UINT>(text.size())));
    // The position moves past the written bytes: 100 + 15 = 115.
    EXPECT_EQ(100u + text.size(), file.GetPosition());

    CMemoryMappedFile reader;
    ASSERT_TRUE(reader.Open(path.c_str(), FALSE));
    EXPECT_EQ(text, std::string(reinterpret_cast<char*>(reader.GetData()) + 100, text.size()))
        << "a second mapping sees the bytes before any flush";
    // A write through the read-only mapping is refused with an error code; it does not fault.
    EXPECT_FALSE(reader.Write("x", 1));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    ASSERT_TRUE(file.Flush());
  }
  // Both mappings were closed at the brace above, so this read sees the file as they left it.
  std::string bytes = FileBytes(path);
  ASSERT_EQ(4096u, bytes.size());
  EXPECT_EQ(text, bytes.substr(100, text.size()));
  // Bytes never written in the newly created file read as zeros.
  EXPECT_EQ(std::string(100, '\0'), bytes.substr(0, 100));

  // Opened again read-write with a smaller size: the file keeps its length and its bytes.
  CMemoryMappedFile again;
  ASSERT_TRUE(again.Open(path.c_str(), TRUE, 10));
  EXPECT_EQ(4096u, again.GetLength());
  char back[64] = {};
  // Seeking 10 back from the end of 4096 bytes lands at 4086.
  ASSERT_EQ(4096 - 10, again.Seek(-10, CMemoryMappedFile::end));
  // 64 bytes are asked for, but only the 10 before the end come back. A further read at the end
  // gives 0.
  EXPECT_EQ(10u, again.Read(back, sizeof back)) << "a read stops at the end";
  EXPECT_EQ(0u, again.Read(back, sizeof back));
  ASSERT_EQ(10, again.Seek(10, CMemoryMappedFile::begin));
  // A seek from the current position adds to it: 10 + 100 = 110, which is 10 bytes into the text.
  // The 5 bytes left are "bytes".
  ASSERT_EQ(110, again.Seek(100, CMemoryMappedFile::current));
  EXPECT_EQ(text.size() - 10, again.Read(back, static_cast<UINT>(text.size() - 10)));
  EXPECT_EQ(text.substr(10), std::string(back, text.size() - 10));
}

TEST_F(MemoryMappedFile, UnmapAndMapFollowTheFile) {
  std::wstring path = Path("grow.bin");
  CMemoryMappedFile file;
  ASSERT_TRUE(file.Open(path.c_str(), TRUE, 16));
  // The byte is written straight through the view pointer, not through Write.
  file.GetData()[0] = 'A';
  ASSERT_TRUE(file.Unmap());
  EXPECT_FALSE(file.IsMapped());
  EXPECT_EQ(nullptr, file.GetData());
  // With no view, Flush fails and a zero-length Read gives 0 even with a null buffer.
  EXPECT_FALSE(file.Flush());
  EXPECT_EQ(0u, file.Read(nullptr, 0));
  {
    // The file is grown to 32 bytes by a separate stream while it is unmapped. Map must take the
    // new length from the file rather than from the old view.
    std::ofstream grow(amwin::ToUtf8(path), std::ios::binary | std::ios::app);
    grow << std::string(16, 'B');
  }
  ASSERT_TRUE(file.Map());
  EXPECT_EQ(32u, file.GetLength());
  // The byte written through the first view is still in the file after Unmap, with no Flush
  // called.
  EXPECT_EQ('A', file.GetData()[0]);
  EXPECT_EQ('B', file.GetData()[31]);
}

TEST_F(MemoryMappedFile, NamedMappingsAreSharedAndStayInTheirFolder) {
  // The backing file is removed first, so the first CreateNamed creates it at 102400 bytes.
  std::remove(CMemoryMappedFile::NamedPath(L"KYR-MMF-test").c_str());
  CMemoryMappedFile first, second;
  ASSERT_TRUE(first.CreateNamed(L"KYR-MMF-test", 102400));
  ASSERT_TRUE(second.CreateNamed(L"KYR-MMF-test", 10));
  EXPECT_EQ(102400u, second.GetLength()) << "opening keeps the size it was created with";
  ASSERT_TRUE(first.Write("state", 5));
  EXPECT_EQ("state", std::string(reinterpret_cast<char*>(second.GetData()), 5));

  // Root's mappings are in root's own folder, everyone else's in the run folder.
  const std::string folder = amwin::InstallRoot() + (::geteuid() == 0 ? "/lock" : "/run");
  // Backslashes and slashes become underscores, so "..\\..\\escape/x" turns into
  // ".._.._escape_x.mmf". The name keeps no separator and stays in the folder.
  std::string escaped = CMemoryMappedFile::NamedPath(L"..\\..\\escape/x");
  EXPECT_EQ(folder + "/.._.._escape_x.mmf", escaped);
  // A bare ".." gets an underscore in front, giving "_..", so the name cannot refer to the parent
  // folder.
  EXPECT_EQ(folder + "/_...mmf", CMemoryMappedFile::NamedPath(L".."));
}

TEST_F(MemoryMappedFile, FailuresSayWhyAndChangeNothing) {
  std::wstring missing = Path("missing.bin");
  std::wstring small = Path("small.bin");
  std::wstring empty = Path("empty.bin");
  // The temporary streams write and close at the end of each statement: "small" holds 8 bytes and
  // "empty" holds none.
  std::ofstream(amwin::ToUtf8(small), std::ios::binary) << "12345678";
  std::ofstream(amwin::ToUtf8(empty), std::ios::binary);

  CMemoryMappedFile file;
  EXPECT_FALSE(file.Open(missing.c_str(), FALSE));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(file.Open(L"", TRUE, 10));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  EXPECT_FALSE(file.CreateNamed(L"zero", 0));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  std::wstring folder = amwin::FromUtf8(amwin::RootFolder("data"));
  // A folder cannot be mapped, and the failure is reported as access denied rather than not found.
  EXPECT_FALSE(file.Open(folder.c_str(), FALSE));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());

  // Opening the empty file succeeds, but there is no view, so the data pointer is null.
  ASSERT_TRUE(file.Open(empty.c_str(), FALSE)) << "an empty file has an empty view";
  EXPECT_EQ(0u, file.GetLength());
  EXPECT_EQ(nullptr, file.GetData());

  // With no size given, a read-write open keeps the 8 bytes that are already there.
  ASSERT_TRUE(file.Open(small.c_str(), TRUE));
  ASSERT_EQ(5, file.Seek(5, CMemoryMappedFile::begin));
  // The write would end at 5 + 4 = 9, past the 8 mapped bytes. It is refused whole and the
  // position stays at 5.
  EXPECT_FALSE(file.Write("abcd", 4)) << "the mapping cannot grow";
  EXPECT_EQ(ERROR_HANDLE_EOF, GetLastError());
  EXPECT_EQ(5u, file.GetPosition());
  // The seek would reach 5 - 6 = -1, so it fails and the position is left unchanged.
  EXPECT_EQ(-1, file.Seek(-6, CMemoryMappedFile::current));
  EXPECT_EQ(ERROR_NEGATIVE_SEEK, GetLastError());
  // An origin that is none of begin, current or end also gives -1.
  EXPECT_EQ(-1, file.Seek(0, 3));
  EXPECT_EQ(5u, file.GetPosition());
  file.Close();
  // After Close the file still holds exactly its first 8 bytes, so the refused write copied
  // nothing.
  EXPECT_EQ("12345678", FileBytes(small)) << "no partial write";
  EXPECT_FALSE(file.Map());
  // No file is open after Close, so Map has nothing to map.
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
}

}  // namespace
