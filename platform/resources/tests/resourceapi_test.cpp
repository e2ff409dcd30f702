// Opening bundles by library name, use counts, LoadString's Windows semantics and raw resources.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>

#include "platform/resources/tests/BundleFixture.h"
#include "platform/resources/LibraryHandle.h"
#include "platform/resources/ResourceApi.h"
#include "platform/resources/ResourceBundle.h"
#include "platform/win/WinError.h"

namespace {

class ResourceApi : public BundleFixture {
 protected:
  void SetUp() override {
    BundleFixture::SetUp();
    // The table holds an empty entry (101) and one whose \\x20 escape keeps a trailing blank
    // (102).
    Write("Demo_res/strings.txt",
          "100 Hello\n"
          "101 \n"
          "102 Messages:\\x20\n"
          "1238 No manual path is configured.\n");
    Write("Demo_res/messages.txt", "0x40000001 Started\\r\\n\n");
    // The explicit length 17 keeps the zero byte and the ZIP line in the file; the literal alone
    // would end at the zero.
    Write("Demo_res/FILETYPES/206", std::string("EXE;MZ\r\n\0ZIP;PK\r\n", 17));
    // Raw resources are files under a folder named for their type. This one sits in a lower-case
    // folder under a name, not a number.
    Write("Demo_res/filetypes/Named", "by name");
  }

  // Opens the bundle from root_ itself, whereas LoadLibraryW with AM_ROOT set resolves under
  // root_/resources.
  HMODULE Open() { return amres::LoadBundle(L"\\Demo_res.dll", root_); }
};

TEST_F(ResourceApi, FolderForLibraryName) {
  struct Case {
    const wchar_t* name;
    std::string expected;
  };
  // A leading backslash and a .dll ending in any case are dropped, and _res is added when missing.
  // A bare name lands under the base, and a POSIX path keeps its folder. A Windows drive path
  // keeps only its file name, and backslashes in a relative path become slashes. Names with no
  // file part give an empty folder.
  const Case cases[] = {
      {L"\\ORDARCV_res.dll", "/res/ORDARCV_res"},
      {L"ORDARCV_res.DLL", "/res/ORDARCV_res"},
      {L"commontext.dll", "/res/commontext_res"},  // a deliverable's own module is its bundle
      {L"MimeLetter", "/res/MimeLetter_res"},
      {L"/opt/amgate/resources/ORDARCV_res.dll", "/opt/amgate/resources/ORDARCV_res"},
      {L"C:\\Program Files\\Corvane\\Resources\\MimeLetter_res.dll", "/res/MimeLetter_res"},
      {L"sub\\dir\\X_res.dll", "sub/dir/X_res"},
      {L"\\", ""},
      {L"\\..", ""},
      {L"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(amres::ResourceBundle::FolderForLibrary(c.name, "/res"), c.expected) << c.expected;
  }
  // Without a base folder the result is AM_ROOT followed by /resources.
  ASSERT_EQ(setenv("AM_ROOT", root_.c_str(), 1), 0);
  EXPECT_EQ(amres::ResourceBundle::FolderForLibrary(L"\\X_res.dll"), root_ + "/resources/X_res");
}

TEST_F(ResourceApi, LoadStringSemantics) {
  amres::LibraryHandle module(Open());
  ASSERT_TRUE(module);
  struct Case {
    UINT id;
    int max;
    int result;
    const wchar_t* text;
    DWORD error;
  };
  // max counts the terminator: 6 fits Hello, 5 cuts it to Hell and 1 leaves only the terminator.
  // The return is the number of characters copied.
  const Case cases[] = {
      {100, 64, 5, L"Hello", 0},
      {100, 6, 5, L"Hello", 0},  // exactly room for the terminator
      {100, 5, 4, L"Hell", 0},   // cut to max - 1
      {100, 1, 0, L"", 0},
      {102, 64, 10, L"Messages: ", 0},
      {101, 64, 0, L"", ERROR_RESOURCE_NAME_NOT_FOUND},  // an empty entry counts as missing
      {999, 64, 0, L"", ERROR_RESOURCE_NAME_NOT_FOUND},
  };
  for (const Case& c : cases) {
    // The 65 slots are filled with '#' so that buffer[c.max], one past what the call may write,
    // shows any overrun; max never exceeds 64 here.
    wchar_t buffer[65];
    std::wmemset(buffer, L'#', 65);
    SetLastError(0);
    EXPECT_EQ(LoadStringW(module.Get(), c.id, buffer, c.max), c.result) << c.id << "/" << c.max;
    EXPECT_STREQ(buffer, c.text) << c.id << "/" << c.max;
    EXPECT_EQ(buffer[c.max], L'#') << "wrote past max for " << c.id;
    if (c.error != 0) {
      EXPECT_EQ(GetLastError(), c.error) << c.id;
    }
  }

  const wchar_t* inPlace = nullptr;
  // With max 0 the buffer argument receives a pointer to the stored text and the return is its
  // length, so the test reads exactly 29 characters rather than relying on a terminator.
  EXPECT_EQ(LoadStringW(module.Get(), 1238, reinterpret_cast<LPWSTR>(&inPlace), 0), 29);
  ASSERT_NE(inPlace, nullptr);
  EXPECT_EQ(std::wstring(inPlace, 29), L"No manual path is configured.");

  SetLastError(0);
  // A null buffer with a nonzero max is ERROR_INVALID_PARAMETER.
  EXPECT_EQ(LoadStringW(module.Get(), 100, nullptr, 10), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  wchar_t buffer[8] = L"x";
  int bogus = 0;
  // A handle that is no opened bundle is ERROR_INVALID_HANDLE. Null names the program itself,
  // which is accepted but holds no strings.
  EXPECT_EQ(LoadStringW(reinterpret_cast<HINSTANCE>(&bogus), 100, buffer, 8), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(LoadStringW(nullptr, 100, buffer, 8), 0);  // the program itself holds no strings
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

TEST_F(ResourceApi, OpenBundlesAreCountedAndShared) {
  // With AM_ROOT set, library names resolve under root_/resources, where only the installation's
  // Demo_res holds id 1; Open() still reads root_/Demo_res.
  ASSERT_EQ(setenv("AM_ROOT", root_.c_str(), 1), 0);
  Write("resources/Demo_res/strings.txt", "1 from the installation\n");

  EXPECT_EQ(GetModuleHandleW(L"\\Demo_res.dll"), nullptr);
  HMODULE first = LoadLibraryW(L"\\Demo_res.dll");
  ASSERT_NE(first, nullptr);
  // A name without the leading backslash resolves to the same folder, and LoadLibraryExW returns
  // the same handle with a second use.
  HMODULE second = LoadLibraryExW(L"Demo_res.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  EXPECT_EQ(second, first);
  EXPECT_EQ(GetModuleHandleW(L"\\Demo_res.dll"), first);
  HMODULE other = Open();  // same name, another folder: another bundle
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, first);

  wchar_t buffer[64];
  EXPECT_GT(LoadStringW(first, 1, buffer, 64), 0);
  EXPECT_STREQ(buffer, L"from the installation");

  EXPECT_TRUE(FreeLibrary(first));
  // GetModuleHandleW adds no use: the two loads need exactly two FreeLibrary calls before the
  // bundle is gone.
  EXPECT_EQ(GetModuleHandleW(L"\\Demo_res.dll"), first);  // one use left
  EXPECT_TRUE(FreeLibrary(second));
  EXPECT_EQ(GetModuleHandleW(L"\\Demo_res.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  // Once the count reaches zero the handle is closed, so a further free fails with
  // ERROR_INVALID_HANDLE.
  EXPECT_FALSE(FreeLibrary(first));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_TRUE(FreeLibrary(other));
  EXPECT_NE(GetModuleHandleW(nullptr), nullptr);

  // A deliverable asking for its own module gets its bundle, opened once and kept.
  Write("resources/Own_res/strings.txt", "5 own text\n");
  // A name without _res opens Own_res from the installation, and the drive path and _res forms
  // return the same handle. A name whose folder does not exist fails with ERROR_FILE_NOT_FOUND.
  HMODULE own = GetModuleHandleW(L"Own.dll");
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(GetModuleHandleW(L"C:\\Program Files\\Own.dll"), own);
  EXPECT_EQ(GetModuleHandleW(L"\\Own_res.dll"), own);
  EXPECT_GT(LoadStringW(own, 5, buffer, 64), 0);
  EXPECT_STREQ(buffer, L"own text");
  EXPECT_EQ(GetModuleHandleW(L"Absent.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(ResourceApi, BrokenBundlesFailClearly) {
  SetLastError(0);
  // A missing bundle folder fails with ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(amres::LoadBundle(L"\\Missing_res.dll", root_), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  // The broken entry is the fourth table line because the blank third line still counts. The
  // complaint goes to stderr as folder/file:line: followed by the reason, and the load fails with
  // ERROR_INVALID_DATA.
  Write("Bad_res/strings.txt", "1 fine\n2 fine\n\n3 broken \\z\n");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(amres::LoadBundle(L"\\Bad_res.dll", root_), nullptr);
  const std::string complaint = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  EXPECT_NE(complaint.find("Bad_res/strings.txt:4:"), std::string::npos) << complaint;
  EXPECT_NE(complaint.find("unknown escape"), std::string::npos) << complaint;

  // A folder where a table file should be is a read error, not a crash.
  std::filesystem::create_directories(root_ + "/Odd_res/messages.txt");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(amres::LoadBundle(L"\\Odd_res.dll", root_), nullptr);
  ::testing::internal::GetCapturedStderr();
  // Only that some error is set is checked, not which one.
  EXPECT_NE(GetLastError(), ERROR_SUCCESS);
}

TEST_F(ResourceApi, RawResources) {
  amres::LibraryHandle module(Open());
  ASSERT_TRUE(module);
  struct Case {
    LPCWSTR name;
    LPCWSTR type;
    std::string data;
  };
  // An integer id matches through MAKEINTRESOURCEW or as "#206". Type and name match whatever
  // their case: FILETYPES, filetypes and FileTypes reach the folders, and "named" finds the file
  // Named.
  const Case cases[] = {
      {MAKEINTRESOURCEW(206), L"FILETYPES", std::string("EXE;MZ\r\n\0ZIP;PK\r\n", 17)},
      {L"#206", L"filetypes", std::string("EXE;MZ\r\n\0ZIP;PK\r\n", 17)},
      {L"named", L"FileTypes", "by name"},
  };
  for (const Case& c : cases) {
    HRSRC found = FindResourceW(module.Get(), c.name, c.type);
    ASSERT_NE(found, nullptr) << c.data;
    HGLOBAL loaded = LoadResource(module.Get(), found);
    ASSERT_NE(loaded, nullptr);
    const DWORD size = SizeofResource(module.Get(), found);
    // The size counts every byte, zero byte included, and LockResource gives the bytes that memcmp
    // compares.
    ASSERT_EQ(size, c.data.size());
    EXPECT_EQ(std::memcmp(LockResource(loaded), c.data.data(), size), 0);
  }
  SetLastError(0);
  // A missing id is ERROR_RESOURCE_NAME_NOT_FOUND, and the right id under another type is not
  // found either.
  EXPECT_EQ(FindResourceW(module.Get(), MAKEINTRESOURCEW(207), L"FILETYPES"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  EXPECT_EQ(FindResourceW(module.Get(), MAKEINTRESOURCEW(206), RT_RCDATA), nullptr);
  int bogus = 0;
  // A pointer that FindResourceW did not return yields null from LoadResource and 0 from
  // SizeofResource.
  EXPECT_EQ(LoadResource(module.Get(), &bogus), nullptr);
  EXPECT_EQ(SizeofResource(module.Get(), &bogus), 0u);
}

}  // namespace
