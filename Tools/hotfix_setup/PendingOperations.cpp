// The deferred-operations file: appended by runs, replayed by --complete-pending.
#include "Tools/hotfix_setup/PendingOperations.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "Tools/hotfix_setup/HotfixLog.h"
#include "Tools/hotfix_setup/TreeCopy.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/OwnedFd.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinError.h"
#include "platform/win/WinFile.h"

namespace hotfix {

namespace {

// These strings are the first field of each record line, and Perform compares against the same
// spellings, so the two must stay in step.
const char* KindName(PendingKind kind) {
  switch (kind) {
    case PendingKind::kMove: return "move";
    case PendingKind::kCopy: return "copy";
    case PendingKind::kDelete: return "delete";
  }
  return "";
}

// Tab separates fields and a line break ends a record, so a path holding either would be split
// wrongly when Complete reads it back.
bool Recordable(const std::string& path) { return path.find_first_of("\t\r\n") == std::string::npos; }

// write may take fewer bytes than asked, so it loops; an error or a zero-byte write gives false,
// and bytes written before that stay in the file.
bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// It reads from the start whatever the offset is; a read error ends the text early, the same as
// reaching the end.
std::string ReadAll(int fd) {
  std::string text;
  char buf[4096];
  ssize_t n;
  lseek(fd, 0, SEEK_SET);
  while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  return text;
}

// A move may fall back to copy and delete and replaces the target. A delete uses only the source.
// An unknown kind fails, so Complete keeps that line.
bool Perform(const std::string& kind, const std::string& source, const std::string& target) {
  if (kind == "move") {
    const std::wstring from = amwin::FromUtf8(source);
    const std::wstring to = amwin::FromUtf8(target);
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) != FALSE;
  }
  if (kind == "copy") return CopyEntry(source, target) == 0;
  if (kind == "delete") return DeleteTree(source, nullptr);
  return false;
}

// Add writes and Withdraw searches for this exact text, so a record matches only when formed the
// same way. An empty target gives "delete\t/p\t\n".
std::string RecordLine(PendingKind kind, const std::wstring& source, const std::wstring& target) {
  return std::string(KindName(kind)) + "\t" + amwin::ToUtf8(source) + "\t" + amwin::ToUtf8(target) + "\n";
}

bool Rewrite(int fd, const std::string& text) {
  // Truncating first keeps a longer old content from surviving past the end of the new text; fsync
  // makes the new content last across a crash.
  if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0 || !WriteAll(fd, text)) return false;
  return fsync(fd) == 0;
}

// Run by root, the record is carried out, written or even locked only while nobody else could have written or
// opened it: a file of root's alone in a folder of root's alone (an earlier layout gave the configuration
// folders to the service account, which could then hold its lock for good).
bool OnlyOwnerWrote(int fd) {
  // Only root's runs are checked. The file must be a regular file with one link, owned by root,
  // unreadable and unwritable by group and others. Its folder (".../data" for
  // ".../data/hotfix_pending") is read with lstat, so a link standing for the folder fails
  // S_ISDIR. It must be root's and unwritable by group and others.
  if (geteuid() != 0) return true;
  const auto rootsAlone = [](const struct stat& info) {
    return info.st_uid == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  };
  struct stat file {}, folder {};
  const std::string path = PendingOperations::FilePath();
  return fstat(fd, &file) == 0 && S_ISREG(file.st_mode) && file.st_nlink == 1 && rootsAlone(file) &&
         (file.st_mode & (S_IRGRP | S_IROTH)) == 0 && lstat(path.substr(0, path.rfind('/')).c_str(), &folder) == 0 &&
         S_ISDIR(folder.st_mode) && rootsAlone(folder);
}

// The record opened with no link followed and no FIFO waited on, and locked once it passed OnlyOwnerWrote;
// invalid otherwise (`refused` tells which).
amwin::kobj::OwnedFd OpenRecord(int flags, bool& refused) {
  // O_NONBLOCK makes opening a FIFO return at once instead of waiting for a writer. It is cleared
  // before flock so that later reads and writes block as usual. 0600 applies only when O_CREAT
  // makes the file.
  amwin::kobj::OwnedFd fd(open(PendingOperations::FilePath().c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                               0600));
  refused = false;
  // A missing file comes back invalid with refused false; only a file that opened and then failed
  // the checks sets refused.
  if (!fd.Valid()) return fd;
  if (!OnlyOwnerWrote(fd.Get())) {
    refused = true;
    return amwin::kobj::OwnedFd();
  }
  // flock with LOCK_EX waits until any other holder of the lock lets it go.
  if (fcntl(fd.Get(), F_SETFL, fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK) != 0 || flock(fd.Get(), LOCK_EX) != 0) {
    return amwin::kobj::OwnedFd();
  }
  return fd;
}

}  // namespace

std::string PendingOperations::FilePath() { return amwin::RootFolder("data") + "/hotfix_pending"; }

bool PendingOperations::Add(PendingKind kind, const std::wstring& source, const std::wstring& target) {
  // The UTF-8 forms are tested because those are the bytes the line will hold.
  if (!Recordable(amwin::ToUtf8(source)) || !Recordable(amwin::ToUtf8(target))) return false;
  bool refused = false;
  amwin::kobj::OwnedFd fd = OpenRecord(O_WRONLY | O_APPEND | O_CREAT, refused);
  if (!fd.Valid()) return false;
  // O_APPEND puts the line at the current end even if another run wrote since; fsync keeps the
  // record across a crash before the next start.
  return WriteAll(fd.Get(), RecordLine(kind, source, target)) && fsync(fd.Get()) == 0;
}

// A missing or refused file gives false. Each entry of records removes at most one copy, so two
// equal records need two entries.
bool PendingOperations::Withdraw(const std::vector<PendingRecord>& records) {
  bool refused = false;
  amwin::kobj::OwnedFd fd = OpenRecord(O_RDWR, refused);
  if (!fd.Valid()) return false;
  std::string text = ReadAll(fd.Get());
  for (const PendingRecord& record : records) {
    const std::string line = RecordLine(record.kind, record.source, record.target);
    for (size_t at = 0; (at = text.find(line, at)) != std::string::npos; ++at) {
      // A match not at the start of a line is the tail of a longer line and is skipped; the search
      // goes on one character later.
      if (at == 0 || text[at - 1] == '\n') {
        text.erase(at, line.size());
        break;
      }
    }
  }
  return Rewrite(fd.Get(), text);
}

// Everything runs under the record's lock. Lines that succeed are dropped and lines that fail are
// kept in their order.
int PendingOperations::Complete(HotfixLog& log) {
  bool refused = false;
  amwin::kobj::OwnedFd fd = OpenRecord(O_RDWR, refused);
  // A refused record is left untouched, with nothing carried out, and counts as one failure.
  if (refused) {
    log.Write(L"Pending operations refused: the record is not root's alone.", amwin::FromUtf8(FilePath()).c_str());
    std::fprintf(stderr, "hotfix_setup: %s: the record of deferred changes is not root's alone: not carried out\n",
                 FilePath().c_str());
    return 1;
  }
  // No file means nothing is deferred.
  if (!fd.Valid()) return 0;
  std::istringstream lines(ReadAll(fd.Get()));
  std::string kept;
  int failed = 0;
  for (std::string line; std::getline(lines, line);) {
    const size_t tab1 = line.find('\t');
    const size_t tab2 = tab1 == std::string::npos ? std::string::npos : line.find('\t', tab1 + 1);
    // Lines without two tabs are also left out of kept, so the rewrite drops them.
    if (tab2 == std::string::npos) continue;  // not a record of ours
    const std::string kind = line.substr(0, tab1);
    const std::string source = line.substr(tab1 + 1, tab2 - tab1 - 1);
    const std::string target = line.substr(tab2 + 1);
    const std::wstring wsource = amwin::FromUtf8(source);
    const std::wstring wtarget = amwin::FromUtf8(target);
    // Perform takes the UTF-8 text as read; the wide forms serve only the log.
    if (Perform(kind, source, target)) {
      log.Write(L"Pending operation done.", amwin::FromUtf8(kind).c_str(), (wsource + L" -> " + wtarget).c_str());
    } else {
      log.Write(L"Pending operation failed.", amwin::FromUtf8(kind).c_str(), (wsource + L" -> " + wtarget).c_str(),
                GetLastError());
      kept += line + "\n";
      ++failed;
    }
  }
  // A rewrite that fails adds one to the count, so the caller sees a failure even when every
  // operation worked.
  return Rewrite(fd.Get(), kept) ? failed : failed + 1;
}

}  // namespace hotfix
