// The two registry values the session reads as it answers: the delay before each reply and whether a command
// out of sequence drops the connection. They are taken from the registry as it is now, so a change needs no
// reload; yet a reply must not cost a registry read (a file open, a lock and a parse), so the values are
// read again only when the registry file changed, and that is looked at no more than once per recheck period.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

class amSMTP_ReplySwitches {
 public:
  static constexpr std::chrono::milliseconds kRecheck{250};

  // Values from the registry.
  amSMTP_ReplySwitches();
  // Values fixed for the object's life (a session run without an installation).
  amSMTP_ReplySwitches(int32_t responseDelay, bool dropInvalidSequence);
  amSMTP_ReplySwitches(const amSMTP_ReplySwitches&) = delete;
  amSMTP_ReplySwitches& operator=(const amSMTP_ReplySwitches&) = delete;

  // "ResponseDelay": seconds before each reply is written.
  int32_t GetResponseDelay();
  // "DropIfInvalidCommandSequence".
  bool DropIfInvalidCommandSequence();

 private:
  void Refresh();

  const bool m_bFromRegistry;
  std::atomic<int64_t> m_nNextCheck;  // steady-clock nanoseconds; the first use reads
  std::mutex m_Reading;               // one reader of the registry at a time; the others keep the values held
  uint64_t m_nVersion = 0;
  std::atomic<bool> m_bRead{false};
  std::atomic<int32_t> m_nResponseDelay;
  std::atomic<bool> m_bDropInvalidSequence;
};
