// The two registry values the session reads as it answers: the delay before each reply and whether a command
// out of sequence drops the connection. They are taken from the registry as it is now, so a change needs no
// reload; yet not every reply reads the registry: the values are read again at most once per recheck period.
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
  std::atomic<bool> m_bRead{false};
  std::atomic<int32_t> m_nResponseDelay;
  std::atomic<bool> m_bDropInvalidSequence;
};
