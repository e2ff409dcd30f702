// A message's decomposition budget; see DecompBudget.h.
#include "mimeletter/DecompBudget.h"

#include <ctime>

#include "mimeletter/MimeLetterSettings.h"

namespace mimeletter {

DecompBudget::DecompBudget(uint64_t maxBytes, uint32_t maxMembers, uint64_t cpuMilliseconds)
    : m_maxBytes(maxBytes), m_maxMembers(maxMembers), m_cpuNanoseconds(cpuMilliseconds * 1000000u) {}

DecompBudget DecompBudget::Configured() {
  const SettingsValues& settings = Settings();
  // A zero or negative file count becomes 0, so no member may be written at all. The seconds
  // become milliseconds for the constructor: 30 gives 30,000.
  const uint32_t members = settings.maxFilesToDecompress > 0 ? static_cast<uint32_t>(settings.maxFilesToDecompress) : 0;
  return DecompBudget(settings.maxBytesToDecompress, members, uint64_t{settings.decompressCpuSeconds} * 1000u);
}

ArchiveLimits DecompBudget::Limits() const {
  ArchiveLimits limits;
  // The subtractions cannot wrap, because Settle clamps every total to its maximum. A spent budget
  // leaves 0 of everything.
  limits.maxEntries = m_spent ? 0 : m_maxMembers - m_members;
  limits.maxTotalBytes = m_spent ? 0 : m_maxBytes - m_bytes;
  const uint64_t cpuLeft = m_spent ? 0 : m_cpuNanoseconds - m_cpuUsed;
  // The deadline is absolute on this thread's CPU clock: with 5 s left and the thread at 12 s, it
  // lies at 17 s.
  limits.cpuDeadline = ThreadCpuNanoseconds() + cpuLeft;
  return limits;
}

void DecompBudget::Settle(const ArchiveUsage& used, uint64_t cpuNanoseconds, int result) {
  m_bytes += used.bytes;
  m_members += used.members;
  m_cpuUsed += cpuNanoseconds;
  // Clamping keeps the remainders in Limits from going below zero. Reaching a maximum exactly
  // spends the budget, just as a limit result does.
  if (m_bytes >= m_maxBytes) m_bytes = m_maxBytes;
  if (m_members >= m_maxMembers) m_members = m_maxMembers;
  if (m_cpuUsed >= m_cpuNanoseconds) m_cpuUsed = m_cpuNanoseconds;
  if (result == kArchiveTooManyEntries || result == kArchiveTotalTooLarge || result == kArchiveTimeSpent ||
      m_bytes == m_maxBytes || m_members == m_maxMembers || m_cpuUsed == m_cpuNanoseconds) {
    m_spent = true;
  }
}

bool DecompBudget::TakeFirstNotice() {
  if (!m_spent || m_noticed) return false;
  m_noticed = true;
  return true;
}

uint64_t DecompBudget::ThreadCpuNanoseconds() {
  timespec now{};
  // Only this thread's CPU time is counted, so a deadline from Limits holds only on the thread
  // that asked for it.
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

}  // namespace mimeletter
