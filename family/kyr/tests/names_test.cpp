// Unique file names, folder checks and the host name.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "family/kyr/CUtils.h"
#include "family/kyr/PathValidation.h"
#include "family/kyr/UniqueFileName.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinError.h"

namespace fs = std::filesystem;

namespace {

TEST(GenerateUniqueFileNameTest, NameCarriesPrefixGuidAndExtension) {
  struct Case {
    const wchar_t* prefix;
    const wchar_t* extension;
    const wchar_t* tail;
  };
  // The extension gets its dot when it has none, keeps it when it has one, and adds nothing when
  // empty.
  const Case cases[] = {{L"o", L"msg", L".msg"}, {L"__s", L".tmp", L".tmp"}, {L"", L"", L""}};
  for (const Case& c : cases) {
    std::wstring name;
    GUID guid{};
    ASSERT_TRUE(GenerateUniqueFileName(name, guid, c.prefix, L"", c.extension));
    // The returned GUID is filled in, not left null.
    EXPECT_NE(guid, GUID_NULL);
    // `false` formats the GUID without braces, so the name is prefix, then GUID, then extension.
    EXPECT_EQ(name, std::wstring(c.prefix) + amwin::FormatGuid(guid, false) + c.tail);
  }
  // The folder form: the name is free there.
  const fs::path folder = fs::path(amwin::InstallRoot()) / "unique";
  fs::create_directories(folder);
  std::wstring name;
  // The folder form also checks that the name is free in that folder. Only the prefix is fixed, so
  // only the prefix is compared.
  ASSERT_TRUE(GenerateUniqueFileName(name, amwin::FromUtf8(folder.string()).c_str(), L"__s", L"tmp"));
  EXPECT_EQ(name.substr(0, 3), L"__s");
  EXPECT_FALSE(fs::exists(folder / amwin::ToUtf8(name)));
}

TEST(GenerateUniqueFileNameTest, NamesAndGuidsDifferUnderConcurrency) {
  constexpr int kThreads = 8;
  constexpr int kEach = 500;
  std::vector<std::vector<std::wstring>> names(kThreads);
  std::vector<std::vector<std::wstring>> guids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // 8 threads × 500 = 4000 calls, all of whose names and GUIDs must differ.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        std::wstring name;
        GUID guid{};
        if (!GenerateUniqueFileName(name, guid, L"o", L"", L"msg")) return;
        names[t].push_back(name);
        guids[t].push_back(amwin::FormatGuid(guid));
      }
    });
  }
  for (std::thread& th : threads) th.join();
  std::set<std::wstring> allNames, allGuids;
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(names[t].size(), static_cast<size_t>(kEach));
    allNames.insert(names[t].begin(), names[t].end());
    allGuids.insert(guids[t].begin(), guids[t].end());
  }
  EXPECT_EQ(allNames.size(), static_cast<size_t>(kThreads * kEach));
  EXPECT_EQ(allGuids.size(), static_cast<size_t>(kThreads * kEach));
}

TEST(ValidatePathTest, AcceptsOnlyWritableFolders) {
  const fs::path base = fs::path(amwin::InstallRoot()) / "validate";
  fs::remove_all(base);
  fs::create_directories(base / "ok");
  std::ofstream(base / "file") << "x";
  // root may write anywhere its permission bits say no; sysfs refuses new files even to root.
  std::string locked = (base / "locked").string();
  // As root, permission bits do not stop writes, so /sys, which refuses new files even to root,
  // stands in as the unwritable folder. Other users get a folder with mode 0500.
  if (geteuid() == 0) {
    locked = "/sys";
  } else {
    fs::create_directories(locked);
    chmod(locked.c_str(), 0500);
  }
  struct Case {
    std::string path;
    bool valid;
    DWORD error;
  };
  // A missing leaf gives ERROR_FILE_NOT_FOUND, a missing parent ERROR_PATH_NOT_FOUND, a file
  // ERROR_DIRECTORY, and an empty path ERROR_INVALID_NAME.
  const Case cases[] = {
      {(base / "ok").string(), true, 0},
      {(base / "ok").string() + "/", true, 0},
      {(base / "missing").string(), false, ERROR_FILE_NOT_FOUND},
      {(base / "missing/deeper").string(), false, ERROR_PATH_NOT_FOUND},
      {(base / "file").string(), false, ERROR_DIRECTORY},
      {locked, false, ERROR_ACCESS_DENIED},
      {"", false, ERROR_INVALID_NAME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The error is cleared first, so a value left from the previous case cannot pass.
    SetLastError(0);
    EXPECT_EQ(ValidatePath(amwin::FromUtf8(c.path).c_str()), c.valid);
    if (!c.valid) {
      EXPECT_EQ(GetLastError(), c.error);
    }
  }
  EXPECT_FALSE(ValidatePath(nullptr));
  // The check leaves nothing behind in the folder.
  EXPECT_TRUE(fs::is_empty(base / "ok"));
}

TEST(CUtilsTest, HostNameIsTheKernelsNodeName) {
  utsname uts{};
  ASSERT_EQ(uname(&uts), 0);
  // The host name must equal uname's nodename.
  EXPECT_EQ(CUtils::GetLocalHostName(), std::string(uts.nodename));
  EXPECT_FALSE(CUtils::GetLocalHostName().empty());
}

}  // namespace
