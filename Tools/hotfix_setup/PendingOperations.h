// File changes deferred to the next start: a failed move or copy of a run, or a folder to delete, is
// appended to "hotfix_pending" in the installation's data folder; `hotfix_setup --complete-pending` (at
// boot and at each installer start) carries them out in order. One record per line, UTF-8:
// "move|copy|delete" TAB source TAB target. A path holding a tab or a line break cannot be recorded.
#pragma once

#include <string>
#include <vector>

class HotfixLog;

namespace hotfix {

enum class PendingKind { kMove, kCopy, kDelete };

struct PendingRecord {
  PendingKind kind;
  std::wstring source;
  std::wstring target;
};

class PendingOperations {
 public:
  // The file of the installation root in effect.
  static std::string FilePath();
  // Appends one record under the file's lock; false (nothing written) when it cannot.
  static bool Add(PendingKind kind, const std::wstring& source, const std::wstring& target = std::wstring());
  // Takes one matching record out of the file for each of records (an undone run's own).
  static bool Withdraw(const std::vector<PendingRecord>& records);
  // Carries out every record. Records that fail stay in the file; returns how many failed (logged).
  static int Complete(HotfixLog& log);
};

}  // namespace hotfix
