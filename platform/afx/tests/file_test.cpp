// CFile: open modes, reading and writing, positions and length, status, renaming and removing, and the
// causes of its exceptions.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "platform/afx/CFile.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinError.h"

namespace {

// Fixture for the CFile tests. Each test gets a fresh folder, made by mkdtemp below the folder
// that RootFolder returns for "tmp", and TearDown removes it afterwards.
class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the six trailing X characters in place, so the pattern is edited through
    // data() and the edited string becomes the folder name.
    std::string pattern = amwin::RootFolder("tmp") + "/afxfile.XXXXXX";
    // On failure mkdtemp returns null and sets errno. The ASSERT ends SetUp, so the test body does
    // not run against a missing folder.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << strerror(errno);
    m_folder = pattern;
  }
  // Removes the whole tree through the shell. The single quotes keep the path together as one
  // argument to rm.
  void TearDown() override { std::system(("rm -rf '" + m_folder + "'").c_str()); }

  // Native is the UTF-8 path used by the POSIX and stream calls. Path is the same file as the wide
  // CString that CFile takes and reports.
  std::string Native(const char* name) const { return m_folder + "/" + name; }
  CString Path(const char* name) const { return CString(amwin::FromUtf8(Native(name)).c_str()); }
  void Put(const char* name, const std::string& bytes) const {
    // The temporary stream creates or truncates the file in binary mode. It closes at the end of
    // the statement, so the bytes are on disk before the next line.
    std::ofstream(Native(name), std::ios::binary) << bytes;
  }
  std::string Get(const char* name) const {
    std::ifstream in(Native(name), std::ios::binary);
    // Reads the whole file as bytes. An absent file yields an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string m_folder;
};

// Reads m_hFile as the POSIX descriptor it holds, so fcntl can inspect the flags CFile set on it.
int Fd(const CFile& file) { return static_cast<int>(reinterpret_cast<intptr_t>(file.m_hFile)); }

TEST_F(FileTest, OpenModesCreateTruncateAndKeep) {
  struct Case {
    const char* name;
    UINT flags;
    bool exists;
    bool opens;
    std::string contentAfterWritingX;  // "" when not writable
  };
  // Truncating modes leave just "X". Modes that keep the old content overwrite its first byte, so
  // "old" becomes "Xld". An empty expected content marks a read-only open, whose Write must throw.
  const Case cases[] = {
      {"create new", CFile::modeCreate | CFile::modeWrite, false, true, "X"},
      {"create truncates", CFile::modeCreate | CFile::modeWrite | CFile::typeBinary, true, true, "X"},
      {"no-truncate keeps", CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite, true, true, "Xld"},
      {"plain write keeps", CFile::modeWrite | CFile::shareExclusive, true, true, "Xld"},
      {"read needs the file", CFile::modeRead | CFile::shareDenyNone, false, false, ""},
      {"read existing", CFile::modeRead | CFile::shareDenyWrite, true, true, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case uses its own file, so one case cannot leave a file behind for a later one.
    std::string name = "mode" + std::to_string(n++);
    if (c.exists) {
      Put(name.c_str(), "old");
    }
    CFile file;
    CFileException error;
    // Given an exception object, Open reports failure through its return value and fills error
    // instead of throwing.
    ASSERT_EQ(file.Open(Path(name.c_str()), c.flags, &error), c.opens ? TRUE : FALSE);
    if (!c.opens) {
      EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
      continue;
    }
    // Every descriptor is close-on-exec, asked for or not.
    EXPECT_NE(fcntl(Fd(file), F_GETFD) & FD_CLOEXEC, 0);
    // The file is closed before Get so the written byte can be read back from disk.
    if (!c.contentAfterWritingX.empty()) {
      file.Write("X", 1);
      file.Close();
      EXPECT_EQ(Get(name.c_str()), c.contentAfterWritingX);
    } else {
      EXPECT_THROW(file.Write("X", 1), CFileException);
    }
  }
}

// osWriteThrough shows up as O_DSYNC on the descriptor. A plain open must not set that flag.
TEST_F(FileTest, WriteThroughOpensForSynchronousWrites) {
  CFile file(Path("sync"), CFile::modeCreate | CFile::modeWrite | CFile::osWriteThrough);
  EXPECT_NE(fcntl(Fd(file), F_GETFL) & O_DSYNC, 0);
  CFile plain(Path("plain"), CFile::modeCreate | CFile::modeWrite);
  EXPECT_EQ(fcntl(Fd(plain), F_GETFL) & O_DSYNC, 0);
}

TEST_F(FileTest, ReadWriteSeekAndLength) {
  CFile file(Path("data.bin"), CFile::modeCreate | CFile::modeReadWrite);
  file.Write("0123456789", 10);
  EXPECT_EQ(file.GetPosition(), 10u);
  EXPECT_EQ(file.GetLength(), 10u);
  // Seek returns the new position. With a length of 10, end minus 4 gives 6.
  EXPECT_EQ(file.Seek(-4, CFile::end), 6u);
  char buffer[16] = {};
  EXPECT_EQ(file.Read(buffer, 16), 4u);  // short only at the end
  EXPECT_STREQ(buffer, "6789");
  // At the end, Read returns 0 rather than throwing.
  EXPECT_EQ(file.Read(buffer, 16), 0u);
  EXPECT_EQ(file.Seek(2, CFile::begin), 2u);
  // The offset is relative to the current position: 2 + 3 gives 5.
  EXPECT_EQ(file.Seek(3, CFile::current), 5u);
  file.SeekToBegin();
  EXPECT_EQ(file.GetPosition(), 0u);
  EXPECT_EQ(file.SeekToEnd(), 10u);

  // Shrinking pulls the position back: it was 10 after SeekToEnd, and it is expected to read 4
  // afterwards.
  file.SetLength(4);
  EXPECT_EQ(file.GetLength(), 4u);
  EXPECT_EQ(file.GetPosition(), 4u);
  file.SetLength(8);  // grows with zeros
  file.SeekToBegin();
  // Filling the buffer with 'x' first proves that bytes 4 to 7 really came back as zeros.
  std::memset(buffer, 'x', sizeof(buffer));
  EXPECT_EQ(file.Read(buffer, 16), 8u);
  EXPECT_EQ(std::string(buffer, 8), std::string("0123\0\0\0\0", 8));
  file.Flush();
  file.Close();
  // Close resets the handle to hFileNull and clears the stored path.
  EXPECT_EQ(file.m_hFile, CFile::hFileNull);
  EXPECT_TRUE(file.GetFilePath().IsEmpty());
}

TEST_F(FileTest, PathNameAndTitle) {
  Put("report.final.eml", "x");
  CFile file(Path("report.final.eml"), CFile::modeRead);
  EXPECT_EQ(file.GetFilePath(), Path("report.final.eml"));
  EXPECT_EQ(file.GetFileName(), L"report.final.eml");
  // The title drops only the last extension: "report.final.eml" gives "report.final".
  EXPECT_EQ(file.GetFileTitle(), L"report.final");

  // A relative name is stored as the full path; '\' separates as '/' does.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  // chdir changes the whole process. The old folder is restored before the open result is
  // asserted, so a failure cannot leave the process inside a folder that TearDown deletes.
  ASSERT_EQ(chdir(m_folder.c_str()), 0);
  CFile relative;
  BOOL opened = relative.Open(L".\\report.final.eml", CFile::modeRead);
  ASSERT_EQ(chdir(cwd), 0);
  ASSERT_TRUE(opened);
  EXPECT_EQ(relative.GetFilePath(), Path("report.final.eml"));

  file.SetFilePath(L"/elsewhere/other.txt");
  EXPECT_EQ(file.GetFileName(), L"other.txt");
  // The name is whatever follows the last '/' or '\'. It is empty when the path ends in a
  // separator or is itself empty.
  const std::pair<const wchar_t*, const wchar_t*> names[] = {
      {L"/a\\b/c.txt", L"c.txt"}, {L"/a/b\\c.txt", L"c.txt"}, {L"dir\\name", L"name"},
      {L"plain", L"plain"},         {L"/dir/", L""},             {L"", L""},
  };
  for (const auto& [path, name] : names) {
    file.SetFilePath(path);
    EXPECT_EQ(file.GetFileName(), name) << path;
  }
  file.SetFilePath(L"/elsewhere/other.txt");
  // A null path throws and leaves the stored path unchanged.
  EXPECT_THROW(file.SetFilePath(nullptr), CInvalidArgException);
  EXPECT_EQ(file.GetFilePath(), L"/elsewhere/other.txt");
}

// Full paths are stored whole and in normal form at every length, also past the room most paths take (1,024
// characters).
TEST_F(FileTest, LongPathsAreStoredWhole) {
  std::string parent;
  std::string folder;
  // Builds six nested folders of 200 characters each. The deepest is 6 × 200 + 5 = 1205 characters
  // below the test folder, so every stored path exceeds 1,024.
  for (int level = 0; level < 6; ++level) {
    // parent keeps the folder one level up, which is what the ".." case must reduce to.
    parent = folder;
    folder += (level == 0 ? "" : "/") + std::string(200, static_cast<char>('a' + level));
    ASSERT_EQ(mkdir(Native(folder.c_str()).c_str(), 0755), 0) << level;
  }
  struct Case {
    std::string given;   // below the test folder
    std::string stored;  // below the test folder
  };
  // "." is dropped, and ".." removes the folder name before it, giving the form that GetFilePath
  // must return.
  const Case cases[] = {
      {folder + "/f.txt", folder + "/f.txt"},
      {folder + "/./g.txt", folder + "/g.txt"},
      {folder + "/../h.txt", parent + "/h.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given.size());
    // The file is written at the normalized place and then opened through the given spelling.
    Put(c.stored.c_str(), "x");
    CFile file;
    ASSERT_TRUE(file.Open(Path(c.given.c_str()), CFile::modeRead));
    EXPECT_EQ(file.GetFilePath(), Path(c.stored.c_str()));
    // GetLength counts wide characters.
    EXPECT_GE(file.GetFilePath().GetLength(), 1024);
    char buffer[2] = {};
    EXPECT_EQ(file.Read(buffer, 1), 1u);
  }
}

TEST_F(FileTest, FailuresReportTheirCause) {
  ASSERT_EQ(mkdir(Native("folder").c_str(), 0755), 0);
  Put("present", "x");
  struct Case {
    const char* name;
    CString path;
    UINT flags;
    int cause;
    DWORD osError;
  };
  // Each case pairs a CFileException cause with the Windows error code, both in m_lOsError and as
  // the last error. Opening a path below the regular file "present" gives badPath, not
  // fileNotFound.
  const Case cases[] = {
      {"missing file", Path("absent"), CFile::modeRead, CFileException::fileNotFound, ERROR_FILE_NOT_FOUND},
      {"missing folder", Path("nowhere/file"), CFile::modeCreate | CFile::modeWrite, CFileException::badPath,
       ERROR_PATH_NOT_FOUND},
      {"a file used as a folder", Path("present/file"), CFile::modeRead, CFileException::badPath,
       ERROR_PATH_NOT_FOUND},
      {"folder opened for writing", Path("folder"), CFile::modeWrite, CFileException::accessDenied,
       ERROR_ACCESS_DENIED},
      {"folder opened for reading", Path("folder"), CFile::modeRead, CFileException::accessDenied,
       ERROR_ACCESS_DENIED},
      {"folder opened to create and read", Path("folder"),
       CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite, CFileException::accessDenied,
       ERROR_ACCESS_DENIED},
      {"empty name", CString(), CFile::modeRead, CFileException::badPath, ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFile file;
    CFileException error;
    // The last error is cleared first, so a match shows that this Open set it.
    SetLastError(0);
    EXPECT_FALSE(file.Open(c.path, c.flags, &error));
    EXPECT_EQ(error.m_cause, c.cause);
    EXPECT_EQ(error.m_lOsError, static_cast<LONG>(c.osError));
    // The exception keeps the path as given, which is empty for the empty name.
    EXPECT_EQ(error.m_strFileName, c.path);
    EXPECT_EQ(GetLastError(), c.osError);
    EXPECT_EQ(file.m_hFile, CFile::hFileNull);
  }
}

TEST_F(FileTest, ConstructorThrowsAndTheMessageNamesTheFile) {
  // Unlike Open with an exception object, the constructor throws on failure.
  try {
    CFile file(Path("absent"), CFile::modeRead);
    FAIL() << "opened a missing file";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    wchar_t text[512];
    ASSERT_TRUE(e.GetErrorMessage(text, 512));
    // The message is the full path followed by " was not found."
    EXPECT_EQ(CString(text), Path("absent") + L" was not found.");
    wchar_t small[5];
    // The text is cut to fit the buffer and the call still succeeds: five wchar_t hold four
    // characters and the terminator.
    ASSERT_TRUE(e.GetErrorMessage(small, 5));
    EXPECT_EQ(std::wcslen(small), 4u);
  }
}

TEST_F(FileTest, OperationsOnAClosedOrFullFileThrow) {
  CFile closed;
  char byte = 0;
  try {
    // On a closed file, Read and GetLength throw, and the cause is invalidFile. Flush does
    // nothing.
    closed.Read(&byte, 1);
    FAIL() << "read a closed file";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::invalidFile);
  }
  EXPECT_THROW(closed.GetLength(), CFileException);
  closed.Flush();  // nothing to do

  CFile file(Path("seek"), CFile::modeCreate | CFile::modeReadWrite);
  try {
    // Seeking to before the start gives badSeek. An origin other than begin, current or end, such
    // as 7, is an invalid argument.
    file.Seek(-1, CFile::begin);
    FAIL() << "seeked before the start";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::badSeek);
  }
  EXPECT_THROW(file.Seek(0, 7), CInvalidArgException);

  // The one device that is always full.
  CFile full(L"/dev/full", CFile::modeWrite);
  try {
    // Writes to /dev/full fail with ENOSPC, which CFile reports as diskFull.
    full.Write("data", 4);
    FAIL() << "wrote to a full device";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::diskFull);
  }
}

TEST_F(FileTest, StatusAndSetStatus) {
  // "twelve bytes" is 12 bytes long, the size GetStatus must report.
  Put("status.txt", "twelve bytes");
  CFileStatus status;
  ASSERT_TRUE(CFile::GetStatus(Path("status.txt"), status));
  EXPECT_EQ(status.m_size, 12u);
  EXPECT_STREQ(status.m_szFullName, Path("status.txt").GetString());
  EXPECT_EQ(status.m_attribute & CFile::readOnly, 0);
  EXPECT_EQ(status.m_attribute & CFile::directory, 0);
  struct stat info;
  ASSERT_EQ(stat(Native("status.txt").c_str(), &info), 0);
  // m_mtime matches the seconds that stat reports.
  EXPECT_EQ(status.m_mtime.GetTime(), info.st_mtime);

  CFileStatus changed = status;
  // Both sides of the round trip are CTime values, so the comparison does not depend on the time
  // zone.
  changed.m_mtime = CTime(2020, 5, 17, 10, 30, 0);
  changed.m_atime = CTime(2021, 1, 2, 3, 4, 5);
  // Setting m_attribute to readOnly removes write permission. Opening the file for reading still
  // works afterwards.
  changed.m_attribute = CFile::readOnly;
  CFile::SetStatus(Path("status.txt"), changed);
  CFileStatus after;
  ASSERT_TRUE(CFile::GetStatus(Path("status.txt"), after));
  EXPECT_EQ(after.m_mtime, changed.m_mtime);
  EXPECT_EQ(after.m_atime, changed.m_atime);
  EXPECT_NE(after.m_attribute & CFile::readOnly, 0);

  // The member form agrees with the static one.
  CFile file(Path("status.txt"), CFile::modeRead);
  CFileStatus member;
  ASSERT_TRUE(file.GetStatus(member));
  EXPECT_EQ(member.m_size, 12u);
  EXPECT_EQ(member.m_mtime, changed.m_mtime);
  EXPECT_NE(member.m_attribute & CFile::readOnly, 0);
  EXPECT_STREQ(member.m_szFullName, Path("status.txt").GetString());

  CFileStatus folder;
  // The test folder itself reports the directory attribute.
  ASSERT_TRUE(CFile::GetStatus(amwin::FromUtf8(m_folder).c_str(), folder));
  EXPECT_NE(folder.m_attribute & CFile::directory, 0);
  EXPECT_FALSE(CFile::GetStatus(Path("absent"), folder));
  // SetStatus throws an invalid-argument exception for a null or empty name, and a file exception
  // for a missing file.
  EXPECT_THROW(CFile::SetStatus(nullptr, changed), CInvalidArgException);
  EXPECT_THROW(CFile::SetStatus(L"", changed), CInvalidArgException);
  EXPECT_THROW(CFile::SetStatus(Path("absent"), changed), CFileException);
}

TEST_F(FileTest, RenameAndRemove) {
  Put("from", "1");
  Put("taken", "2");
  try {
    // Unlike POSIX rename, renaming onto an existing name fails with ERROR_ALREADY_EXISTS and
    // leaves the target's content in place.
    CFile::Rename(Path("from"), Path("taken"));
    FAIL() << "renamed onto an existing file";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_lOsError, static_cast<LONG>(ERROR_ALREADY_EXISTS));
  }
  EXPECT_EQ(Get("taken"), "2");
  CFile::Rename(Path("from"), Path("to"));
  EXPECT_EQ(Get("to"), "1");
  CFile::Remove(Path("to"));
  // A nonzero result from access with F_OK means the file is gone.
  EXPECT_NE(access(Native("to").c_str(), F_OK), 0);
  try {
    // A second Remove reports fileNotFound and names the path.
    CFile::Remove(Path("to"));
    FAIL() << "removed a missing file";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(e.m_strFileName, Path("to"));
  }
  EXPECT_THROW(CFile::Remove(nullptr), CInvalidArgException);
}

TEST(FileExceptionTest, CausesFromErrorNumbers) {
  struct Case {
    LONG osError;
    int cause;
  };
  // Windows codes map one to one to causes, and 0 maps to none. A code outside the table, here
  // ERROR_ALREADY_EXISTS, falls back to genericException.
  const Case osCases[] = {
      {0, CFileException::none},
      {static_cast<LONG>(ERROR_FILE_NOT_FOUND), CFileException::fileNotFound},
      {static_cast<LONG>(ERROR_PATH_NOT_FOUND), CFileException::badPath},
      {static_cast<LONG>(ERROR_TOO_MANY_OPEN_FILES), CFileException::tooManyOpenFiles},
      {static_cast<LONG>(ERROR_ACCESS_DENIED), CFileException::accessDenied},
      {static_cast<LONG>(ERROR_INVALID_HANDLE), CFileException::invalidFile},
      {static_cast<LONG>(ERROR_NEGATIVE_SEEK), CFileException::badSeek},
      {static_cast<LONG>(ERROR_SHARING_VIOLATION), CFileException::sharingViolation},
      {static_cast<LONG>(ERROR_LOCK_VIOLATION), CFileException::lockViolation},
      {static_cast<LONG>(ERROR_DISK_FULL), CFileException::diskFull},
      {static_cast<LONG>(ERROR_HANDLE_EOF), CFileException::endOfFile},
      {static_cast<LONG>(ERROR_ALREADY_EXISTS), CFileException::genericException},
  };
  for (const Case& c : osCases) {
    EXPECT_EQ(CFileException::OsErrorToException(c.osError), c.cause) << c.osError;
  }
  // errno values map the same way, and EEXIST also falls back to genericException.
  const Case errnoCases[] = {
      {ENOENT, CFileException::fileNotFound}, {EACCES, CFileException::accessDenied},
      {EMFILE, CFileException::tooManyOpenFiles}, {ENOSPC, CFileException::diskFull},
      {EBADF, CFileException::invalidFile},   {EEXIST, CFileException::genericException},
  };
  for (const Case& c : errnoCases) {
    EXPECT_EQ(CFileException::ErrnoToException(c.osError), c.cause) << c.osError;
  }
  CFileException::ThrowOsError(0);  // no error, no exception
  try {
    // ThrowErrno turns ENOSPC into both the cause diskFull and the Windows code ERROR_DISK_FULL in
    // m_lOsError.
    CFileException::ThrowErrno(ENOSPC, L"f");
    FAIL() << "nothing thrown";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::diskFull);
    EXPECT_EQ(e.m_lOsError, static_cast<LONG>(ERROR_DISK_FULL));
    EXPECT_EQ(e.m_strFileName, L"f");
  }
}

}  // namespace
