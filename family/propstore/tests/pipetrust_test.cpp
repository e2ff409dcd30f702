// Who a pipe's client trusts, tried the way the service account would attack root's clients and servers: its
// own socket at a root pipe's name or in root's folder, a socket of root's with the account listening on it, a
// link at the name or in place of the folder, a second name of root's socket, a FIFO; and what root's server
// does when the account has put something in place of the folders it serves in.
#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "family/propstore/PipeAddress.h"
#include "family/propstore/amClientNamedPipe.h"
#include "family/propstore/amDataStorePipeLogicFactory.h"
#include "family/propstore/amDataStorePipeRequestHandlerAbs.h"
#include "family/propstore/amServerNamedPipe.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinError.h"
#include "tests/harness/PlantedListener.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

namespace fs = std::filesystem;

constexpr const wchar_t* kServicePipe = L"ReceiveServicePipe-Trust";
constexpr const wchar_t* kRootPipe = L"AdminServer-7";
constexpr uint32_t kNoAnswerMs = 300;  // the planted listeners never answer: a client that sent waits this long

class Silent : public amDataStorePipeRequestHandlerAbs {
 public:
  bool ProcessRequest(DataStore&, DataStore&) override { return true; }
};

class PipeTrust : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0u, ::geteuid()) << "playing the service account needs root";
    harness::ServiceAccountIds(uid_, gid_);
    ASSERT_TRUE(factory_.RegisterRequestHandler(&handler_));
    Layout();
  }
  void TearDown() override { fs::remove_all(victims_); }

  // An installation's layout: root's root entered by the account's group, run/ and run/pipe the account's, pipe/
  // root's; and beside it a folder only root may enter.
  void Layout() {
    root_ = amwin::InstallRoot();
    fs::remove_all(root_);
    fs::create_directories(root_);
    ASSERT_EQ(0, ::chown(root_.c_str(), 0, gid_));
    ASSERT_EQ(0, ::chmod(root_.c_str(), 0750));
    MakeFolder("run", uid_, 0750);
    ASSERT_EQ(0, harness::RunAsUser(uid_, gid_, [&] { return ::mkdir(Path("run/pipe").c_str(), 0750) == 0 ? 0 : 1; }));
    MakeFolder("pipe", 0, 0750);
    victims_ = root_.parent_path() / ("rootonly-" + root_.filename().string());
    fs::remove_all(victims_);
    fs::create_directories(victims_);
    ASSERT_EQ(0, ::chmod(victims_.c_str(), 0700));
  }

  void MakeFolder(const std::string& below, uid_t owner, mode_t mode) {
    fs::create_directories(Path(below));
    ASSERT_EQ(0, ::chown(Path(below).c_str(), owner, owner == 0 ? 0 : gid_));
    ASSERT_EQ(0, ::chmod(Path(below).c_str(), mode));
  }
  std::string Path(const std::string& below) const { return (root_ / below).string(); }
  std::string Victim() const { return (victims_ / "ReceiveServicePipe-Trust").string(); }
  static std::string File(const wchar_t* pipe) { return ampipe::PipeFileName(pipe); }

  fs::path root_;
  fs::path victims_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  Silent handler_;
  amDataStorePipeLogicFactory factory_;
};

TEST_F(PipeTrust, RootsClientSendsOnlyToAServerItTrusts) {
  struct Case {
    const char* what;
    const wchar_t* pipe;
    // Plants the listener and whatever stands at the name; null when planting failed.
    std::function<std::unique_ptr<harness::PlantedListener>()> plant;
    bool seen;        // whether the client takes the name for a pipe it may use (Exists)
    DWORD error;      // of the exchange; ERROR_TIMEOUT: sent, and no answer came
    int connections;  // that reached the listener
    bool sent;        // whether request bytes reached it
  };
  auto account = [&](const std::string& path, bool bindAsRoot = false) {
    return std::make_unique<harness::PlantedListener>(path, uid_, gid_, bindAsRoot);
  };
  auto rootsServer = [&](const std::string& path) { return std::make_unique<harness::PlantedListener>(path, 0, 0); };
  const std::string serviceName = Path("run/pipe/") + File(kServicePipe);
  const Case cases[] = {
      {"the service account serving its own pipe", kServicePipe, [&] { return account(serviceName); }, true, ERROR_TIMEOUT,
       1, true},
      {"another user serving a service's pipe (run/ is root's)", kServicePipe,
       [&] {
         ::chown(Path("run").c_str(), 0, gid_);
         return account(serviceName);
       },
       false, ERROR_ACCESS_DENIED, 0, false},
      {"the account's socket in root's folder", kRootPipe,
       [&] {
         ::chmod(Path("pipe").c_str(), 0777);
         auto planted = account(Path("pipe/") + File(kRootPipe));
         ::chmod(Path("pipe").c_str(), 0750);
         return planted;
       },
       false, ERROR_ACCESS_DENIED, 0, false},
      {"a socket of root's the account listens on", kRootPipe,
       [&] { return account(Path("pipe/") + File(kRootPipe), true); }, true, ERROR_ACCESS_DENIED, 1, false},
      {"a link at the name to root's socket", kServicePipe,
       [&] {
         auto victim = rootsServer(Victim());
         const bool planted =
             harness::RunAsUser(uid_, gid_, [&] { return ::symlink(Victim().c_str(), serviceName.c_str()); }) == 0;
         return planted ? std::move(victim) : nullptr;
       },
       false, ERROR_ACCESS_DENIED, 0, false},
      {"a link in place of the pipe folder", kServicePipe,
       [&] {
         auto victim = rootsServer(Victim());
         const bool planted = harness::RunAsUser(uid_, gid_, [&] {
                                return ::rmdir(Path("run/pipe").c_str()) == 0 &&
                                               ::symlink(victims_.c_str(), Path("run/pipe").c_str()) == 0
                                           ? 0
                                           : 1;
                              }) == 0;
         return planted ? std::move(victim) : nullptr;
       },
       false, ERROR_ACCESS_DENIED, 0, false},
      {"a link in place of root's pipe folder", kRootPipe,
       [&] {
         // Only where the root folder is not root's alone (an earlier layout) could the account plant this.
         auto victim = rootsServer((victims_ / File(kRootPipe)).string());
         fs::remove(Path("pipe"));
         fs::create_directory_symlink(victims_, Path("pipe"));
         return victim;
       },
       false, ERROR_ACCESS_DENIED, 0, false},
      {"a second name of root's socket", kServicePipe,
       [&] {
         auto victim = rootsServer(Victim());
         return ::link(Victim().c_str(), serviceName.c_str()) == 0 ? std::move(victim) : nullptr;
       },
       false, ERROR_ACCESS_DENIED, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Layout();  // a fresh one for each planting
    std::unique_ptr<harness::PlantedListener> listener = c.plant();
    ASSERT_NE(nullptr, listener);
    ASSERT_EQ(0, listener->BindError());
    amClientNamedPipe client(c.pipe);
    EXPECT_EQ(c.seen, client.Exists() != FALSE);
    std::string answer;
    EXPECT_FALSE(client.Transact("request", answer, 0, kNoAnswerMs));
    EXPECT_EQ(c.error, GetLastError());
    const harness::PlantedListener::Seen seen = listener->Finish();
    EXPECT_EQ(c.connections, seen.connections);
    EXPECT_EQ(c.sent, seen.bytes > 0);
  }
}

// The account swaps, as fast as it can, a link to root's socket and a socket of its own at a service's pipe name
// while root's client asks: whatever stands there when it looks, it never reaches root's socket.
TEST_F(PipeTrust, ASwapAtTheNameWhileRootAsksLeadsRootNowhere) {
  harness::PlantedListener rootsServer(Victim(), 0, 0);
  ASSERT_EQ(0, rootsServer.BindError());
  const std::string folder = Path("run/pipe");
  const std::string name = File(kServicePipe);
  const std::string victim = Victim();
  int stop[2];
  ASSERT_EQ(0, ::pipe(stop));
  const pid_t swapper = ::fork();
  if (swapper == 0) {
    ::close(stop[1]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid_) != 0 || ::setuid(uid_) != 0 || ::chdir(folder.c_str()) != 0) {
      ::_exit(1);
    }
    ::fcntl(stop[0], F_SETFL, O_NONBLOCK);
    char byte = 0;
    // Bounded: the test stops it long before.
    for (int i = 0; i < 1000000 && ::read(stop[0], &byte, 1) < 0 && errno == EAGAIN; ++i) {
      // Its own socket is bound but not listening: a client that reaches it is refused at once.
      const int own = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::strcpy(addr.sun_path, "own");
      ::unlink("own");
      ::bind(own, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
      ::close(own);
      ::rename("own", name.c_str());
      ::unlink("link");
      ::symlink(victim.c_str(), "link");
      ::rename("link", name.c_str());
    }
    ::_exit(0);
  }
  ::close(stop[0]);
  ASSERT_GT(swapper, 0);
  // Until root has met each of the two many times (bounded, for a swapper that hardly gets to run).
  amClientNamedPipe client(kServicePipe);
  int links = 0;
  int sockets = 0;
  for (int i = 0; i < 200000 && (links < 50 || sockets < 50); ++i) {
    std::string answer;
    EXPECT_FALSE(client.Transact("request", answer, 0, 1000));
    links += GetLastError() == ERROR_ACCESS_DENIED ? 1 : 0;
    sockets += GetLastError() == ERROR_PIPE_NOT_CONNECTED ? 1 : 0;
  }
  ::close(stop[1]);
  int status = 0;
  ASSERT_EQ(swapper, ::waitpid(swapper, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_GE(links, 50);
  EXPECT_GE(sockets, 50);
  EXPECT_EQ(0, rootsServer.Finish().connections);
}

TEST(PipeOwners, OnlyTheAdministrationServersNamesAreRoots) {
  struct Case {
    const wchar_t* name;
    ampipe::PipeOwner owner;
  };
  const Case cases[] = {
      {L"AdminServer-80", ampipe::PipeOwner::kRoot},
      {L"\\\\.\\pipe\\AdminServer-8080", ampipe::PipeOwner::kRoot},
      {L"//localhost/PIPE/adminserver-80", ampipe::PipeOwner::kRoot},
      {L"AdminServer-", ampipe::PipeOwner::kService},
      {L"XAdminServer-80", ampipe::PipeOwner::kService},
      {L"ReceiveServicePipe-KYR-E4B7B963-729C-11d6-B8C7-0002552A1CD7", ampipe::PipeOwner::kService},
      {L"\\\\.\\pipe\\..\\AdminServer-80", ampipe::PipeOwner::kService},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(amwin::ToUtf8(c.name));
    EXPECT_EQ(c.owner, ampipe::OwnerOf(c.name));
    const std::string folder = c.owner == ampipe::PipeOwner::kRoot ? ampipe::RootPipeFolder() : ampipe::PipeFolder();
    EXPECT_EQ(folder + "/" + ampipe::PipeFileName(c.name), ampipe::PipeSocketPath(c.name));
  }
}

TEST_F(PipeTrust, AFifoAtTheNameIsRefusedWithoutWaiting) {
  ASSERT_EQ(0, harness::RunAsUser(uid_, gid_, [&] {
              return ::mkfifo((Path("run/pipe/") + File(kServicePipe)).c_str(), 0660);
            }));
  amClientNamedPipe client(kServicePipe);
  EXPECT_FALSE(client.Exists());
  std::string answer;
  EXPECT_FALSE(client.Transact("request", answer, 0, 0));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
}

TEST_F(PipeTrust, RootsServerServesOnlyInAFolderOfItsOwn) {
  // The account's socket at the name in its own folder is not in the way of root's server.
  harness::PlantedListener planted(Path("run/pipe/") + File(kRootPipe), uid_, gid_);
  ASSERT_EQ(0, planted.BindError());
  {
    amServerNamedPipe server;
    ASSERT_TRUE(server.CreatePipeAndListen(kRootPipe, &factory_, 2)) << GetLastError();
    EXPECT_EQ(Path("pipe/") + File(kRootPipe), server.GetSocketPath());
    struct stat folder {};
    ASSERT_EQ(0, ::lstat(Path("pipe").c_str(), &folder));
    EXPECT_EQ(0u, folder.st_uid);
    EXPECT_EQ(0750u, folder.st_mode & 07777);
  }
  EXPECT_EQ(0, planted.Finish().connections);

  struct Case {
    const char* what;
    const wchar_t* pipe;
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"root's folder is a link", kRootPipe,
       [&] {
         fs::remove_all(Path("pipe"));
         fs::create_directory_symlink(victims_, Path("pipe"));
       }},
      {"root's folder is the account's", kRootPipe, [&] { MakeFolder("pipe", uid_, 0750); }},
      {"the account's pipe folder is a link (a server started by root)", kServicePipe,
       [&] {
         ASSERT_EQ(0, harness::RunAsUser(uid_, gid_, [&] {
                     return ::rmdir(Path("run/pipe").c_str()) == 0 &&
                                    ::symlink(victims_.c_str(), Path("run/pipe").c_str()) == 0
                                ? 0
                                : 1;
                   }));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Layout();
    c.plant();
    amServerNamedPipe server;
    EXPECT_FALSE(server.CreatePipeAndListen(c.pipe, &factory_, 2));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    struct stat victims {};
    ASSERT_EQ(0, ::lstat(victims_.c_str(), &victims));
    EXPECT_EQ(0700u, victims.st_mode & 07777);
    EXPECT_TRUE(fs::is_empty(victims_));
  }
}

}  // namespace AM_UNITY_ID
}  // namespace
