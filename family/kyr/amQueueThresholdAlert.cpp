// Counting a queue folder's pending files and deciding when to alert.
#include "family/kyr/amQueueThresholdAlert.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "platform/win/Utf8.h"

namespace {

// Compares only ASCII letters without regard to case; every other byte, including each byte of a
// multibyte UTF-8 character, must match exactly. An empty suffix matches every name.
bool EndsWithNoCase(const std::string& name, const std::string& suffix) {
  if (name.size() < suffix.size()) return false;
  const size_t offset = name.size() - suffix.size();
  for (size_t i = 0; i < suffix.size(); ++i) {
    char a = name[offset + i];
    char b = suffix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// Trusts d_type when the file system fills it in. Only DT_UNKNOWN falls back to fstatat relative
// to the open directory, and that call does not follow symlinks, so a link to a regular file is
// not counted.
bool IsRegularFile(DIR* dir, const dirent* entry) {
  if (entry->d_type == DT_REG) return true;
  if (entry->d_type != DT_UNKNOWN) return false;
  struct stat st{};
  return fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

void amQueueThresholdAlert::Configure(const std::wstring& extension, int32_t threshold, bool enabled) {
  // Adds the leading dot unless the extension is empty or already has one: "msg" becomes ".msg",
  // ".msg" stays as it is, and "" stays empty.
  extension_ = extension.empty() || extension[0] == L'.' ? extension : L"." + extension;
  // A change of threshold or switch re-arms the alert. Setting the same values again keeps the
  // reminder timing running.
  if (threshold != threshold_ || enabled != enabled_) alerted_ = false;
  threshold_ = threshold;
  enabled_ = enabled;
}

bool amQueueThresholdAlert::IsAlertDue(int64_t count, Clock::time_point now) {
  // A count at or below the threshold re-arms the alert, so the next rise alerts at once. With a
  // threshold of 10, a count of 10 is not due.
  if (!enabled_ || count <= threshold_) {
    alerted_ = false;
    return false;
  }
  // Between reminders a full kReminderPeriod must pass. An alert at minute 1 is followed by
  // silence at minute 30 and a reminder at minute 61, because 60 minutes have then passed and the
  // comparison is strict.
  if (alerted_ && now - lastAlert_ < kReminderPeriod) return false;
  alerted_ = true;
  lastAlert_ = now;
  return true;
}

int64_t amQueueThresholdAlert::CountPending(const std::string& nativeFolder, const std::wstring& extension,
                                            int64_t limit) {
  std::unique_ptr<DIR, DirCloser> dir(opendir(nativeFolder.c_str()));
  if (!dir) return -1;
  const std::string suffix = amwin::ToUtf8(extension);
  int64_t count = 0;
  // `limit` caps the entries read, not the matches: dot names and non-matching names use it up
  // too. A limit of zero or less returns 0 without reading.
  for (int64_t seen = 0; seen < limit; ++seen) {
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr) break;
    // Skips "." and "..", and also every hidden name.
    if (entry->d_name[0] == '.') continue;
    // The cheap name test runs first, so the stat fallback in IsRegularFile only runs for names
    // that already match.
    if (EndsWithNoCase(entry->d_name, suffix) && IsRegularFile(dir.get(), entry)) ++count;
  }
  return count;
}
