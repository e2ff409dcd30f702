// Root's named objects against what the service account plants: the account's objects in its own run folder
// never stand for root's (a single-instance mutex, an event root would open), and root refuses a folder or an
// object file that anybody but root could have made or changed, rather than use or wait on it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/win/Handle.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/NamedSync.h"
#include "platform/win/Utf8.h"
#include "platform/win/tests/ForkedChild.h"
#include "tests/harness/TheAccount.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

namespace fs = std::filesystem;

std::wstring Name(const std::wstring& tag) { return L"Global\\amroot-" + tag + L"-" + std::to_wstring(getpid()); }

// The three kinds, each made and held the way its users hold it (a mutex owned, an event set, a unit taken).
struct Kind {
  const char* what;
  std::function<HANDLE(LPCWSTR name)> create;
  std::function<HANDLE(LPCWSTR name)> open;
};

const Kind kKinds[] = {
    {"mutex", [](LPCWSTR n) { return CreateMutexW(nullptr, TRUE, n); },
     [](LPCWSTR n) { return OpenMutexW(MUTEX_ALL_ACCESS, FALSE, n); }},
    {"event", [](LPCWSTR n) { return CreateEventW(nullptr, TRUE, TRUE, n); },
     [](LPCWSTR n) { return OpenEventW(EVENT_ALL_ACCESS, FALSE, n); }},
    {"semaphore",
     [](LPCWSTR n) {
       HANDLE s = CreateSemaphoreW(nullptr, 1, 1, n);
       if (s != nullptr) WaitForSingleObject(s, 0);
       return s;
     },
     [](LPCWSTR n) { return OpenSemaphoreW(SEMAPHORE_ALL_ACCESS, FALSE, n); }},
};

class RootsObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    bool found = false;
    account_ = harness::TheAccount::Find(found);
    ASSERT_TRUE(found && ::geteuid() == 0) << harness::kNeedsTheAccount;
    const fs::path root = amwin::InstallRoot();
    fs::remove_all(root);
    fs::create_directories(root);
    ::chmod(root.c_str(), 0755);
    // The layout: run/ the account's, lock/ root's, entered by the account's group.
    MakeFolder("run", account_.uid, account_.gid, 0750);
    MakeFolder("lock", 0, account_.gid, 0750);
  }

  static std::string Path(const std::string& below) { return amwin::InstallRoot() + "/" + below; }

  static void MakeFolder(const std::string& below, uid_t uid, gid_t gid, mode_t mode) {
    fs::create_directories(Path(below));
    ASSERT_EQ(0, ::chown(Path(below).c_str(), uid, gid));
    ASSERT_EQ(0, ::chmod(Path(below).c_str(), mode));
  }

  harness::TheAccount account_;
};

// What the account makes and holds in its run folder is not root's object: root makes its own, owns it at
// once, and does not find the account's when it only opens.
TEST_F(RootsObjects, TheAccountsObjectNeverStandsForRoots) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.what);
    const std::wstring name = Name(std::wstring(L"held-") + amwin::FromUtf8(kind.what));
    ForkedChild planter([&](int notify) {
      if (!account_.Become() || kind.create(name.c_str()) == nullptr) return 1;
      ForkedChild::Notify(notify);
      pause();
      return 0;
    });
    ASSERT_TRUE(planter.AwaitNotice());

    SetLastError(0);
    EXPECT_EQ(kind.open(name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    SetLastError(0);
    HANDLE mine = kind.create(name.c_str());
    ASSERT_NE(mine, nullptr);
    EXPECT_NE(GetLastError(), ERROR_ALREADY_EXISTS);
    if (std::string(kind.what) == "mutex") {
      EXPECT_EQ(WaitForSingleObject(mine, 0), WAIT_OBJECT_0);
      ReleaseMutex(mine);
    }
    // Root's files are root's alone: the account can open none of them.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(Path("lock"))) {
      struct stat info {};
      ASSERT_EQ(0, ::lstat(entry.path().c_str(), &info));
      EXPECT_EQ(info.st_uid, 0u) << entry.path();
      EXPECT_EQ(info.st_mode & 0777, 0600u) << entry.path();
      ++files;
    }
    EXPECT_EQ(files, 3);
    ReleaseMutex(mine);
    CloseHandle(mine);
    planter.KillAndWait();
  }
}

// Root's objects' folder must be root's and changed by nobody else, and every object file in it root's
// alone; anything else is refused, never used or waited on.
TEST_F(RootsObjects, RootRefusesWhatOthersCouldHaveChanged) {
  const std::wstring name = Name(L"refused");
  const std::string stem = "sync.amroot-refused-" + std::to_string(getpid());
  struct Case {
    const char* what;
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"the folder is a link to the account's", [&] {
         fs::remove_all(Path("lock"));
         fs::create_directory_symlink(Path("run"), Path("lock"));
       }},
      {"the folder is the account's", [&] { MakeFolder("lock", account_.uid, account_.gid, 0750); }},
      {"the folder's group may write", [&] { MakeFolder("lock", 0, account_.gid, 0770); }},
      {"an object file is the account's", [&] {
         for (const char* suffix : {".obj", ".use", ".own"}) {
           const std::string file = Path("lock/") + stem + suffix;
           ASSERT_EQ(0, ::close(::open(file.c_str(), O_CREAT | O_RDWR, 0600)));
           ASSERT_EQ(0, ::chown(file.c_str(), account_.uid, account_.gid));
         }
       }},
      {"an object file others may open", [&] {
         for (const char* suffix : {".obj", ".use", ".own"}) {
           const std::string file = Path("lock/") + stem + suffix;
           ASSERT_EQ(0, ::close(::open(file.c_str(), O_CREAT | O_RDWR, 0600)));
           ASSERT_EQ(0, ::chmod(file.c_str(), 0644));
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    c.plant();
    for (const Kind& kind : kKinds) {
      SCOPED_TRACE(kind.what);
      SetLastError(0);
      EXPECT_EQ(kind.create(name.c_str()), nullptr);
      EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    EXPECT_FALSE(fs::exists(Path("run/") + stem + ".obj"));
  }
}

// The account's event, whose files another of its processes keeps locked (the guard, or the mark that it is
// open, taken exclusively) after its maker died: a process that opens it (amsignal, run by root, becomes the
// account to set the service's event) gives up with ERROR_BUSY instead of waiting for good.
TEST_F(RootsObjects, AnObjectWhoseFilesAreHeldIsNotWaitedFor) {
  for (const char* held : {".obj", ".use"}) {
    SCOPED_TRACE(held);
    const std::wstring name = Name(L"held-files");
    const std::string file = Path("run/") + "sync.amroot-held-files-" + std::to_string(getpid()) + held;
    ForkedChild maker([&](int notify) {
      if (!account_.Become() || CreateEventW(nullptr, FALSE, FALSE, name.c_str()) == nullptr) return 1;
      ForkedChild::Notify(notify);
      pause();
      return 0;
    });
    ASSERT_TRUE(maker.AwaitNotice());
    maker.KillAndWait();  // its files stay, as a process that dies leaves them
    ForkedChild holder([&](int notify) {
      const int fd = ::open(file.c_str(), O_RDONLY);
      if (!account_.Become() || fd < 0 || ::flock(fd, LOCK_EX) != 0) return 2;
      ForkedChild::Notify(notify);
      pause();
      return 0;
    });
    ASSERT_TRUE(holder.AwaitNotice());
    // Within the child's own limit: a wait without limit ends there, killed.
    ForkedChild opener([&](int) {
      if (!account_.Become()) return 1;
      HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str());
      return event == nullptr && GetLastError() == ERROR_BUSY ? 0 : 3;
    }, 40);
    EXPECT_EQ(opener.Wait(), 0);
    holder.KillAndWait();
  }
}

}  // namespace AM_UNITY_ID
}  // namespace
