// The registry file shared by processes: concurrent writers lose nothing, writes outlive their process,
// a file written by hand is read, and a file that does not parse is refused and left untouched.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/registry/Registry.h"
#include "platform/registry/RegistryStore.h"
#include "platform/win/InstallRoot.h"

namespace {

// ERROR_SUCCESS cast once to LONG, the type every registry call returns, so the comparisons below
// need no cast of their own.
const LONG kOk = static_cast<LONG>(ERROR_SUCCESS);

// Every test in this file works on this one registry.reg in the install root's registry folder,
// which the fixture deletes before each test.
std::string Folder() { return amwin::RootFolder("registry"); }
std::string RegFile() { return Folder() + "/registry.reg"; }

// Binary mode keeps the \r\n line ends byte for byte, so the whole text can be compared with a
// string exactly.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Truncating before the write makes the file hold exactly `text` and nothing from its previous
// content, which the same-size rewrite in the hand-written test relies on.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Creates the key, or opens it if it exists, then stores the four bytes of `n` as REG_DWORD. The
// handle is closed whether or not the set succeeds, and the first failing code is returned; with a
// broken file, for example, the ERROR_BADDB from the create comes back before any set is tried.
LONG SetDword(const wchar_t* key, const std::wstring& name, DWORD n) {
  HKEY k = nullptr;
  LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
  if (rc != kOk) return rc;
  rc = RegSetValueExW(k, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), sizeof n);
  RegCloseKey(k);
  return rc;
}

// The DWORD value, or ~0 with the error in `rc`.
DWORD GetDword(const wchar_t* key, const std::wstring& name, LONG* rc = nullptr) {
  // The ~0 start never equals a value a test writes (0 to 199, 77, 78 and so on), so a missing or
  // unreadable value always counts as a mismatch.
  DWORD n = ~0u, cb = sizeof n;
  const LONG r = RegGetValueW(HKEY_LOCAL_MACHINE, key, name.c_str(), RRF_RT_REG_DWORD, nullptr, &n, &cb);
  if (rc != nullptr) *rc = r;
  return r == kOk ? n : ~0u;
}

// Waits for a child at most `limit`; kills it when it overstays.
int WaitChild(pid_t pid, std::chrono::seconds limit) {
  // Polls with WNOHANG rather than blocking, so a child that hangs fails the test instead of
  // stalling the whole run.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    // A child ended by a signal reports 128, which differs from the 0 and 1 the children exit
    // with, so an expectation of 0 fails.
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  // The blocking waitpid after SIGKILL reaps the child so no zombie remains, and -1 marks a child
  // that overstayed its limit.
  return -1;
}

class RegistryFile : public ::testing::Test {
 protected:
  // std::filesystem::remove on a missing file just returns false, so the first test also starts
  // from an empty registry.
  void SetUp() override { std::filesystem::remove(RegFile()); }
};

TEST_F(RegistryFile, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kPerProcess = 200;
  std::vector<pid_t> children;
  for (int p = 0; p < 2; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child leaves with _exit, so the forked copy of the test framework runs no exit handlers
    // of its own.
    if (pid == 0) {
      int failures = 0;
      for (int i = 0; i < kPerProcess; ++i) {
        // The names p0_0 to p1_199 never repeat between the two children, so each of the 400
        // values must survive on its own. Each failed set adds 1 through the bool-to-int
        // conversion.
        failures += SetDword(L"SOFTWARE\\Race", L"p" + std::to_wstring(p) + L"_" + std::to_wstring(i), i) != kOk;
      }
      ::_exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) EXPECT_EQ(WaitChild(pid, std::chrono::seconds(120)), 0);

  int missing = 0;
  for (int p = 0; p < 2; ++p) {
    for (int i = 0; i < kPerProcess; ++i) {
      // A value lost to the other writer reads back as ~0, which never equals i, so it counts as
      // missing.
      missing += GetDword(L"SOFTWARE\\Race", L"p" + std::to_wstring(p) + L"_" + std::to_wstring(i)) != DWORD(i);
    }
  }
  EXPECT_EQ(missing, 0);
  // A temporary file left behind after both writers finish fails the test.
  EXPECT_FALSE(std::filesystem::exists(RegFile() + ".tmp"));
}

TEST_F(RegistryFile, AValueOutlivesItsWriter) {
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) ::_exit(SetDword(L"SOFTWARE\\Persist", L"FromChild", 77) == kOk ? 0 : 1);
  ASSERT_EQ(WaitChild(pid, std::chrono::seconds(60)), 0);
  EXPECT_EQ(GetDword(L"SOFTWARE\\Persist", L"FromChild"), 77u);

  ASSERT_EQ(SetDword(L"SOFTWARE\\Persist", L"FromParent", 78), kOk);
  // A store that starts from nothing, as a new process would, reads both from the file.
  amreg::RegistryStore fresh(Folder());
  // `seen` only reaches 155 (77 + 78) when both values exist with 4 bytes of data; a missing value
  // adds 0.
  DWORD seen = 0;
  ASSERT_EQ(fresh.Read([&](const amreg::RegKeyNode& root) {
              // The path starts with the root's full name, not the HKLM handle.
              const amreg::RegKeyNode* key = root.Find({L"HKEY_LOCAL_MACHINE", L"SOFTWARE", L"Persist"});
              // A missing key makes the callback answer ERROR_FILE_NOT_FOUND, which fails the
              // assertion around Read.
              if (key == nullptr) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
              for (const wchar_t* name : {L"FromChild", L"FromParent"}) {
                const amreg::RegValue* v = key->FindValue(name);
                seen += v != nullptr && v->data.size() == 4 ? v->data[0] : 0;
              }
              return kOk;
            }),
            kOk);
  EXPECT_EQ(seen, 77u + 78u);
}

// What a caller keeps from the tree holds while the version stays: every kind of change moves it, a read
// alone does not.
TEST_F(RegistryFile, VersionMovesWithEveryChangeAndOnlyThen) {
  // The same store the Reg* calls use, since a SetDword through the API moves its version.
  amreg::RegistryStore& store = amreg::RegistryStore::Default();
  ASSERT_EQ(SetDword(L"SOFTWARE\\Version", L"n", 1), kOk);
  // Two Version calls and a GetDword in a row must all give the same number.
  uint64_t seen = store.Version();
  EXPECT_EQ(store.Version(), seen);
  EXPECT_EQ(GetDword(L"SOFTWARE\\Version", L"n"), 1u);
  EXPECT_EQ(store.Version(), seen) << "a read";

  // Each step is compared with the step before it, because `seen` takes the new number.
  const auto moved = [&](const char* what) {
    const uint64_t now = store.Version();
    EXPECT_NE(now, seen) << what;
    seen = now;
  };
  ASSERT_EQ(SetDword(L"SOFTWARE\\Version", L"n", 2), kOk);
  moved("a write of this process");
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) ::_exit(SetDword(L"SOFTWARE\\Version", L"n", 3) == kOk ? 0 : 1);
  ASSERT_EQ(WaitChild(pid, std::chrono::seconds(60)), 0);
  moved("a write of another process");
  // Nothing is called through the API here, so the version can only move because the store looks
  // at the file itself.
  std::filesystem::remove(RegFile());
  moved("the file removed");
  WriteFile(RegFile(), "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Version]\r\n");
  moved("a file written by hand");
  WriteFile(RegFile(), "not a registry file\r\n");
  const uint64_t broken = store.Version();
  EXPECT_NE(broken, seen) << "a file that does not parse";
  // As long as the file stays broken, each call gives yet another number, so nothing keyed to one
  // version matches the next call.
  EXPECT_NE(store.Version(), broken) << "nothing may be kept from a registry that cannot be read";
}

TEST_F(RegistryFile, HandWrittenFileIsReadAndReReadWhenChanged) {
  WriteFile(RegFile(),
            "Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Hand]\r\n"
            "\"Threads\"=dword:00000010\r\n");
  // The lookup of "threads" finds "Threads", because value names are matched without regard to
  // case.
  EXPECT_EQ(GetDword(L"SOFTWARE\\Hand", L"threads"), 16u);

  // An administrator edits the file in place: same size and inode, so only its time tells.
  const auto before = std::filesystem::last_write_time(RegFile());
  WriteFile(RegFile(),
            "Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Hand]\r\n"
            "\"Threads\"=dword:00000020\r\n");
  // Changing 10 to 20 keeps the length. Moving the time back a day rather than forward shows that
  // any change of time counts, not only a newer one.
  std::filesystem::last_write_time(RegFile(), before - std::chrono::hours(24));
  EXPECT_EQ(GetDword(L"SOFTWARE\\Hand", L"Threads"), 32u);

  // A write keeps what the hand wrote.
  ASSERT_EQ(SetDword(L"SOFTWARE\\Hand", L"Other", 1), kOk);
  // The hand-written value is still in the file in its eight-digit form after the store rewrites
  // it.
  EXPECT_NE(ReadFile(RegFile()).find("\"Threads\"=dword:00000020"), std::string::npos);
}

TEST_F(RegistryFile, BrokenFileIsRefusedAndNeverOverwritten) {
  // The one-digit dword:1 is accepted, as the repaired file shows; only the "Oops" line fails to
  // parse.
  const std::string broken =
      "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Keep]\n\"Important\"=dword:1\n"
      "\"Oops\"=dword:xyz\n";
  WriteFile(RegFile(), broken);

  LONG rc = kOk;
  // `rc` starts as kOk, so the expectation only passes if GetDword stores the store's error.
  GetDword(L"SOFTWARE\\Keep", L"Important", &rc);
  EXPECT_EQ(rc, static_cast<LONG>(ERROR_BADDB));
  EXPECT_EQ(SetDword(L"SOFTWARE\\Keep", L"New", 1), static_cast<LONG>(ERROR_BADDB));
  HKEY k = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, KEY_READ, &k), static_cast<LONG>(ERROR_BADDB));
  EXPECT_EQ(amwin::RegImportText("Windows Registry Editor Version 5.00\n"), static_cast<LONG>(ERROR_BADDB));
  // After the refused reads, writes, opens and imports, the file's bytes are still exactly what
  // was written.
  EXPECT_EQ(ReadFile(RegFile()), broken);

  // Once repaired it is used again.
  WriteFile(RegFile(), "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Keep]\n\"Important\"=dword:1\n");
  // Once the file parses again the store reads it; no refusal is remembered.
  EXPECT_EQ(GetDword(L"SOFTWARE\\Keep", L"Important"), 1u);
}

TEST_F(RegistryFile, ImportAppliesChangesAndRefusesBadTextWhole) {
  ASSERT_EQ(SetDword(L"SOFTWARE\\Imp\\Old", L"v", 1), kOk);
  ASSERT_EQ(SetDword(L"SOFTWARE\\Imp", L"Drop", 1), kOk);
  // "[-...]" deletes the key Old with its values, and "Drop"=- deletes one value.
  const std::string good =
      "Windows Registry Editor Version 5.00\n\n"
      "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Imp\\Old]\n\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Imp]\n\"Drop\"=-\n\"Seeded\"=dword:00000005\n";
  const std::string path = amwin::InstallRoot() + "/seed.reg";
  WriteFile(path, good);
  std::string error;
  // `error` is printed only when the import fails.
  ASSERT_EQ(amwin::RegImportFile(path, &error), kOk) << error;
  EXPECT_EQ(GetDword(L"SOFTWARE\\Imp", L"Seeded"), 5u);
  LONG rc = kOk;
  GetDword(L"SOFTWARE\\Imp", L"Drop", &rc);
  EXPECT_EQ(rc, static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  GetDword(L"SOFTWARE\\Imp\\Old", L"v", &rc);
  EXPECT_EQ(rc, static_cast<LONG>(ERROR_FILE_NOT_FOUND));

  // The good first half of a bad text is not applied either.
  const std::string bad = "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Imp]\n"
                          "\"Seeded\"=dword:00000006\n\"Bad\"=hex:zz\n";
  EXPECT_EQ(amwin::RegImportText(bad, &error), static_cast<LONG>(ERROR_BADDB));
  // rfind from position 0 is a starts-with check. The "Bad" line is the fifth: the header, the
  // empty line, the key, "Seeded", then "Bad".
  EXPECT_EQ(error.rfind("line 5: ", 0), 0u) << error;
  // "Seeded" stays 5, not 6, so the valid line before the bad one was not applied.
  EXPECT_EQ(GetDword(L"SOFTWARE\\Imp", L"Seeded"), 5u);
  EXPECT_EQ(amwin::RegImportFile(amwin::InstallRoot() + "/no-such.reg"), static_cast<LONG>(ERROR_FILE_NOT_FOUND));

  // The export is the file's text.
  LONG exported = ~0;
  EXPECT_EQ(amwin::RegExportText(&exported), ReadFile(RegFile()));
  EXPECT_EQ(exported, kOk);
}

}  // namespace
