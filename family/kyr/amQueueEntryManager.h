// The queue entry manager: the queue folders of this machine, the hand-off of finished message files into
// them, and the alert when too many messages wait in a folder.
//
// Folder types (SetQueues' three texts, in order):
//   0  incoming   the folder the receive service hands received messages to, which the rules service picks
//                 them up from (the receive service passes its received-mail folder here);
//   1  processed  the rules service's drop-off folder, which the send service picks up from;
//   2  work       the rules service's work folder.
// An empty text keeps the default folder under the installation root: RootFolder("queue") + "/incoming",
// "/processed" and "/work". Each folder type has an extension that its readers pick up (".msg" unless
// SetAlertThreshold names another); a handed-off file gets it.
//
// A hand-off (amMoveFile) is durable and never overwrites: the file's data is synced, then it is renamed
// into the folder without replacing anything (across file systems: copied under a temporary dot name in
// the folder, synced, renamed the same way, and only then the source removed), and the folder is synced.
// The file keeps its own name with the folder's extension; when that name is taken it gets a GUID suffix.
// HandOff is the same hand-off for a stream of messages: one rename, then one sync for the data and the name,
// shared with every other hand-off of the moment (group commit, amQueueCommitter).
#pragma once

#include <sys/types.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "family/kyr/amQueueCommitter.h"
#include "family/kyr/amQueueThresholdAlert.h"
#include "platform/win/WinTypes.h"

class amQueueEntryManager {
 public:
  static constexpr int kFolderTypes = 3;
  // How often the background check counts the folders.
  static constexpr std::chrono::seconds kCheckPeriod{60};

  // The process's manager: one set of queue folders and one alert check per service process.
  static amQueueEntryManager* GetInstance();

  amQueueEntryManager();
  ~amQueueEntryManager();
  amQueueEntryManager(const amQueueEntryManager&) = delete;
  amQueueEntryManager& operator=(const amQueueEntryManager&) = delete;

  // The folders of types 0, 1 and 2 (see above); null or empty keeps the default.
  void SetQueues(LPCWSTR incoming, LPCWSTR processed, LPCWSTR work);
  // The folder of a type with a trailing '/', '\' written as '/'; empty for an unknown type.
  std::wstring GetFolderPath(int folderType) const;

  // The alert of a folder type: the extension of its files, the count above which it alerts, the switch.
  void SetAlertThreshold(int folderType, LPCWSTR extension, int32_t threshold, bool enabled);
  // The alert text with FormatMessage inserts: %1 the machine's name, %2 the pending count, %3 the
  // threshold, %4 the folder.
  void SetAlertLogFormat(LPCWSTR format);

  // Starts the background check (every kCheckPeriod); a second call leaves the running one. False when the
  // thread could not be started.
  bool Start();
  void Stop();
  // Forgets alerts already written and has the background check count at once.
  void InitThresholdAlert();
  // One check of every folder type now, as the background check runs it; the number of alerts written.
  int CheckThresholds();

  // Hands `sourcePath` to the folder of `folderType`. True with the file's new name and full path; false
  // with the last error set and the file left where it was (or, when removing it after a copy to another
  // file system failed, in both places: never in neither).
  bool amMoveFile(LPCWSTR sourcePath, int folderType, std::wstring& fileName, std::wstring& filePath);

  // The hand-off with a group commit, for a stream of messages: chooses the name `sourcePath` (a file on the
  // queue folder's file system) will have in the folder of `folderType` (its own base name with the folder's
  // extension; a taken one gets a GUID suffix), making the folder when it is missing, and returns at once with
  // that name. The committer then renames the file there without replacing anything and syncs its data and
  // name; `done` follows on the commit thread, with false when any step failed, the file then being
  // removed (from wherever it was). On another file system the file goes the amMoveFile way and `done` is
  // called before returning. False with the last error set when the file could not be handed off: it is left
  // where it was and `done` is not called.
  // `askerMayWait`: the commit may run before HandOff returns when nothing else is syncing (amQueueCommitter).
  // `handle` (-1 for none): an open descriptor of the source file, given to HandOff whatever the outcome
  // (the file is then synced through it, and it is closed once the commit is answered or the hand-off fails).
  // A folder's file system is looked up once and remembered (forgotten when a rename into it fails); a
  // folder removed meanwhile is made again by the rename.
  bool HandOff(LPCWSTR sourcePath, int folderType, std::wstring& fileName, std::wstring& filePath,
               amQueueCommitter::Done done, bool askerMayWait = false, int handle = -1);
  amQueueCommitter& GetCommitter() { return committer_; }

 private:
  static bool IsValidType(int folderType) { return folderType >= 0 && folderType < kFolderTypes; }
  // The folder and extension a hand-off of `sourcePath` goes to; false (invalid parameter) for none.
  bool Destination(LPCWSTR sourcePath, int folderType, std::wstring& folder, std::wstring& extension) const;
  // The device of a queue folder (made when missing), remembered after the first look.
  bool FolderDevice(const std::wstring& folder, const std::string& nativeFolder, dev_t& device);
  void ForgetFolder(const std::wstring& folder);
  void Run();
  void WriteAlert(const std::wstring& folder, int64_t count, int32_t threshold);

  mutable std::mutex mutex_;  // guards everything below but the thread
  std::array<std::wstring, kFolderTypes> folders_;
  std::array<amQueueThresholdAlert, kFolderTypes> alerts_;
  std::wstring alertFormat_;
  std::map<std::wstring, dev_t> folderDevices_;
  bool stopping_ = false;
  bool checkNow_ = false;
  std::condition_variable wake_;
  std::thread thread_;
  amQueueCommitter committer_;
};
