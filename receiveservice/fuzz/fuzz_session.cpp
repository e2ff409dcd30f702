// libFuzzer target for a whole SMTP session: arbitrary client bytes through the real connection, command
// parser, states and hand-off, over a scripted connection (no socket). Input: a seed byte for the cuts, an
// option byte for the configuration and the end of the session, then the client's bytes. Each input runs
// twice, once as it came (in read-sized pieces, whole completions) and once cut at the seed's points with
// every write completing a few bytes at a time. Properties:
// - the same reply bytes, the same queued messages and the same choice to close, whatever the cuts, unless an
//   overlong command line came: it empties what was read behind it, so what goes with it depends on the cuts;
// - every reply is made of "ddd" lines ending in CR LF, nothing a client sent splitting one;
// - the session never hangs (after each piece it waits for the client or has closed) and never has two
//   reads outstanding;
// - no temporary message file is left once the session is gone.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstddef>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "family/kyr/amQueueEntryManager.h"
#include "family/sysconfig/AuthenticatedUser.h"
#include "family/sysconfig/ProtectedDomain.h"
#include "platform/win/Utf8.h"
#include "receivepolicy/ConnectionGuard.h"
#include "receiveservice/fuzz/FuzzPieces.h"
#include "receiveservice/smtp/amAuthFailureTable.h"
#include "receiveservice/smtp/amSMTP_ServerConfig.h"
#include "receiveservice/smtp/amSMTP_ServerConfigFactory.h"
#include "receiveservice/tests/FolderTestSupport.h"
#include "receiveservice/tests/ScriptedConnection.h"

namespace {

using fuzzpieces::Cut;
using txtest::FilesIn;
using txtest::ReadFile;

// A failed property names itself in the crash report.
#define Check(property)                                                                 \
  do {                                                                                  \
    if (!(property)) {                                                                  \
      std::fprintf(stderr, "property failed at line %d: %s\n", __LINE__, #property);  \
      std::abort();                                                                     \
    }                                                                                   \
  } while (0)

enum Option : uint8_t {
  kPipelining = 1,
  kChunking = 2,
  kTrustedPeer = 4,
  kEndByTimeout = 8,
  kAuth = 16,
  kOneMessagePerConnection = 32,
  kDropInvalidSequence = 64,
};

// Folders on a memory file system where there is one: every message is synced before its 250.
struct Folders {
  std::string root;
  std::string receive;
  std::string queue;
  Folders() {
    const char* shm = "/dev/shm";
    struct stat status {};
    const std::string base = ::stat(shm, &status) == 0 ? shm : (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    // A run that crashed left its folder: gone once its process is.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(base, ignored)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("am-fuzz-session-", 0) != 0) continue;
      const long pid = std::strtol(name.c_str() + 16, nullptr, 10);
      if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
        std::filesystem::remove_all(entry.path(), ignored);
      }
    }
    root = base + "/am-fuzz-session-" + std::to_string(::getpid());
    receive = root + "/receive/";
    queue = root + "/queue/";
    ::mkdir(root.c_str(), 0750);
    // The installation root of the run: the service's message texts (without them every log call looks for
    // them again), no registry.
    ::setenv("AM_ROOT", root.c_str(), 1);
    ::symlink(AM_SOURCE_RESOURCES, (root + "/resources").c_str());
    ::mkdir(receive.c_str(), 0750);
    ::mkdir(queue.c_str(), 0750);
    amQueueEntryManager::GetInstance()->SetQueues(amwin::FromUtf8(queue).c_str(), nullptr, nullptr);
  }
};

const Folders& TheFolders() {
  static const Folders folders;
  return folders;
}

// Whether `text` at `at` has the shape of `pattern`: 'A' a letter, '9' a digit, 'X' an upper hex digit,
// '+' a sign, anything else itself.
bool Matches(const std::string& text, size_t at, std::string_view pattern) {
  if (text.size() - at < pattern.size()) return false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = text[at + i];
    switch (pattern[i]) {
      case 'A': if (!std::isalpha(static_cast<unsigned char>(c))) return false; break;
      case '9': if (!std::isdigit(static_cast<unsigned char>(c))) return false; break;
      case 'X': if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'A' || c > 'F')) return false; break;
      case '+': if (c != '+' && c != '-') return false; break;
      default: if (c != pattern[i]) return false; break;
    }
  }
  return true;
}

// Dates and message ids differ from run to run; everything else must not.
std::string Normalised(const std::string& text) {
  static constexpr std::string_view kDate = "AAA, 99 AAA 9999 99:99:99 +9999";
  static constexpr std::string_view kId = "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX";
  std::string out;
  for (size_t at = 0; at < text.size();) {
    if (Matches(text, at, kDate)) {
      out += "<date>";
      at += kDate.size();
    } else if (Matches(text, at, kId)) {
      out += "<id>";
      at += kId.size();
    } else {
      out += text[at++];
    }
  }
  return out;
}

// Reply lines: "ddd" then a blank or '-', no CR or LF inside. A CRAM-MD5 challenge differs between runs.
std::string CheckedReplies(const std::string& wire) {
  std::string out;
  for (size_t at = 0; at < wire.size();) {
    const size_t end = wire.find("\r\n", at);
    Check(end != std::string::npos);
    const std::string line = wire.substr(at, end - at);
    Check(line.size() >= 4 && std::isdigit(static_cast<unsigned char>(line[0])) &&
          std::isdigit(static_cast<unsigned char>(line[1])) && std::isdigit(static_cast<unsigned char>(line[2])) &&
          (line[3] == ' ' || line[3] == '-'));
    Check(line.find_first_of(std::string("\r\n\0", 3)) == std::string::npos);
    const bool challenge = line.compare(0, 4, "334 ") == 0 && line != "334 VXNlcm5hbWU6" &&
                           line != "334 UGFzc3dvcmQ6" && line != "334 ";
    out += challenge ? std::string("334 <challenge>") : Normalised(line);
    out += "\n";
    at = end + 2;
  }
  return out;
}

std::shared_ptr<amSMTP_ServerConfig> Snapshot(uint8_t options) {
  auto snapshot = std::make_shared<amSMTP_ServerConfig>();
  snapshot->serverName = "mx.test";
  snapshot->registryText = "Tessaly Email Filter";
  snapshot->replySwitches = std::make_shared<amSMTP_ReplySwitches>(0, (options & kDropInvalidSequence) != 0);
  ReceiveServiceConfig& config = snapshot->config;
  config.setRecievedPath(amwin::FromUtf8(TheFolders().receive));
  config.setSMTPPort(25);
  config.setSMTPSPort(465);
  config.setProtectedDomains({ProtectedDomain(L"example.com", L"admin@example.com")});
  config.setIsClientNameLookupEnabled(false);
  config.setIsDNSBlackListingEnabled(false);
  config.setIsAmbrelReputationEnabled(false);
  config.setIsDHADetectionEnabled(false);
  config.setIsDOSDetectionEnabled(false);
  config.setIsTLSEnabled(false);
  config.setIsPipeliningEnabled((options & kPipelining) != 0);
  config.setIsChunkingEnabled((options & kChunking) != 0);
  config.setIsAuthEnabled((options & kAuth) != 0);
  config.setIsAuthLoginEnabled(true);
  config.setIsAuthPlainEnabled(true);
  config.setIsAuthCRAMMD5Enabled(true);
  config.setAuthenticatedUsers({AuthenticatedUser(L"alice", L"Secret")});
  config.setIsMaxMessagesPerConnectionEnabled((options & kOneMessagePerConnection) != 0);
  config.setMaxMessagesPerConnection(1);
  return snapshot;
}

struct Outcome {
  std::string replies;
  bool closedBySession = false;
  std::vector<std::string> queued;
  bool operator==(const Outcome&) const = default;
};

Outcome RunSession(uint8_t options, const std::vector<std::string>& pieces, uint32_t completionCut) {
  const Folders& folders = TheFolders();
  ConnectionGuard::blat();
  // Each run starts with no AUTH failures counted for the peer, as the per-address count outlives sessions.
  amAuthFailureTable::Instance().Clear();
  amSMTP_ServerConfigFactory::Instance().SetCurrent(Snapshot(options));
  Outcome outcome;
  {
    sessiontest::ScriptedConnection conn((options & kTrustedPeer) != 0 ? "127.0.0.1" : "127.0.0.2", 25);
    conn.SetCompletionCut(completionCut);
    conn.Start();
    for (const std::string& piece : pieces) {
      if (conn.IsClosed()) break;
      conn.Feed(piece);
      Check(conn.IsClosed() || conn.IsWaitingForClient());
    }
    outcome.closedBySession = conn.IsClosed();
    if ((options & kEndByTimeout) != 0) {
      conn.TimeOut();
    } else {
      conn.Hangup();
    }
    Check(conn.IsClosed());
    Check(!conn.SawOverlappingRead());
    outcome.replies = CheckedReplies(conn.Wire());
  }
  for (const std::string& name : FilesIn(folders.queue)) {
    outcome.queued.push_back(Normalised(ReadFile(folders.queue + name)));
    ::unlink((folders.queue + name).c_str());
  }
  std::sort(outcome.queued.begin(), outcome.queued.end());
  // Nothing of the session stays behind in the temporary folder.
  Check(FilesIn(folders.receive + "tmp").empty());
  for (const std::string& name : FilesIn(folders.receive)) Check(name == "tmp");
  return outcome;
}

// An overlong command line empties the input read behind it.
bool SawOverlongLine(const Outcome& outcome) {
  return outcome.replies.find("500 SMTP Command string is overlength") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  TheFolders();
  // The run's folders go with it (the resources link is removed, not followed).
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(TheFolders().root, ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 8192) return 0;
  const uint32_t seed = data[0];
  const uint8_t options = data[1];
  const std::string in(reinterpret_cast<const char*>(data) + 2, size - 2);
  const Outcome whole = RunSession(options, {in}, 0);
  const Outcome split = RunSession(options, Cut(in, seed), 1 + seed % 7);
  if (!(whole == split) && !SawOverlongLine(whole) && !SawOverlongLine(split)) {
    // What differs, for whoever reads the crash report.
    std::fprintf(stderr, "whole (closed %d, %zu queued):\n%s\nsplit (closed %d, %zu queued):\n%s\n",
                 whole.closedBySession, whole.queued.size(), whole.replies.c_str(), split.closedBySession,
                 split.queued.size(), split.replies.c_str());
    for (size_t i = 0; i < whole.queued.size() && i < split.queued.size(); ++i) {
      if (whole.queued[i] != split.queued[i]) {
        std::fprintf(stderr, "queued %zu:\n%s\n---\n%s\n", i, whole.queued[i].c_str(), split.queued[i].c_str());
      }
    }
    std::abort();
  }
  return 0;
}
