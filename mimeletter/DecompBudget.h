// One message's decomposition budget, shared by every archive at every depth (attached messages included) and by
// the RAR extractor: bytes written, members written and CPU time, each a total for the whole message. Each
// archive is unpacked within what is left; once any of the three is spent it stays spent, and the archive parts
// still to come are kept whole. One belongs to a message and is handed to the messages nested in it; it is used
// by one thread at a time.
#pragma once

#include <cstdint>

#include "mimeletter/ArchiveExtractor.h"

namespace mimeletter {

class DecompBudget {
 public:
  DecompBudget(uint64_t maxBytes, uint32_t maxMembers, uint64_t cpuMilliseconds);
  // The installation's budget: "MaxBytesToDecompress", "MaxFilesToDecompress", "DecompressCpuSeconds".
  static DecompBudget Configured();

  bool Spent() const { return m_spent; }
  // The limits of the next archive: what is left of the message's budget, a member at most 102,400,000 bytes,
  // and a deadline on the calling thread's CPU clock.
  ArchiveLimits Limits() const;
  // After an archive: what it wrote, the CPU time it took, and its result. A result that a budget's limit
  // gives (too many members, too many bytes, CPU time spent) spends the budget.
  void Settle(const ArchiveUsage& used, uint64_t cpuNanoseconds, int result);
  // True once: the first time it is asked after the budget was spent (the message logs it once).
  bool TakeFirstNotice();

  // The calling thread's CPU time.
  static uint64_t ThreadCpuNanoseconds();

 private:
  uint64_t m_maxBytes;
  uint32_t m_maxMembers;
  uint64_t m_cpuNanoseconds;
  uint64_t m_bytes = 0;
  uint32_t m_members = 0;
  uint64_t m_cpuUsed = 0;
  bool m_spent = false;
  bool m_noticed = false;
};

}  // namespace mimeletter
