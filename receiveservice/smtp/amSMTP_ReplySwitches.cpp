// The registry values read as replies are written, held between changes of the registry file.
#include "receiveservice/smtp/amSMTP_ReplySwitches.h"

#include "family/qelregistry/SMTPRegistry.h"

namespace {

int64_t Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

amSMTP_ReplySwitches::amSMTP_ReplySwitches()
    : m_bFromRegistry(true), m_nNextCheck(0), m_nResponseDelay(0), m_bDropInvalidSequence(false) {}

amSMTP_ReplySwitches::amSMTP_ReplySwitches(int32_t responseDelay, bool dropInvalidSequence)
    : m_bFromRegistry(false),
      m_nNextCheck(0),
      m_nResponseDelay(responseDelay),
      m_bDropInvalidSequence(dropInvalidSequence) {}

int32_t amSMTP_ReplySwitches::GetResponseDelay() {
  Refresh();
  return m_nResponseDelay.load(std::memory_order_relaxed);
}

bool amSMTP_ReplySwitches::DropIfInvalidCommandSequence() {
  Refresh();
  return m_bDropInvalidSequence.load(std::memory_order_relaxed);
}

void amSMTP_ReplySwitches::Refresh() {
  if (!m_bFromRegistry) return;
  const int64_t now = Now();
  // Acquire: a thread that skips the read sees the values stored before the next check was set.
  if (now < m_nNextCheck.load(std::memory_order_acquire)) return;
  // The first use waits for the values; later checks are skipped while another thread makes one.
  std::unique_lock<std::mutex> reading(m_Reading, std::defer_lock);
  if (m_bRead) {
    if (!reading.try_lock()) return;
  } else {
    reading.lock();
  }
  if (m_bRead && now < m_nNextCheck.load(std::memory_order_relaxed)) return;
  const SMTPRegistry registry;
  m_nResponseDelay.store(registry.getResponseDelay(), std::memory_order_relaxed);
  m_bDropInvalidSequence.store(registry.dropIfInvalidCommandSequnce(), std::memory_order_relaxed);
  m_bRead = true;
  m_nNextCheck.store(now + std::chrono::duration_cast<std::chrono::nanoseconds>(kRecheck).count(),
                     std::memory_order_release);
}
