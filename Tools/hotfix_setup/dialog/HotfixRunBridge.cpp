// Boxes and the close request passed from the run's thread to the dialog's.
#include "Tools/hotfix_setup/dialog/HotfixRunBridge.h"

// The worker blocks here, so only one box is ever waiting. The answer is cleared before the box is
// published and again after it is taken, so the next Show never sees an old answer.
int HotfixRunBridge::Show(HotfixLog& /*log*/, const std::wstring& text, const std::wstring& caption, UINT type) {
  std::unique_lock<std::mutex> hold(m_lock);
  m_box = Box{text, caption, type};
  m_bShown = false;
  m_answer.reset();
  m_answered.wait(hold, [this] { return m_answer.has_value(); });
  const int answer = *m_answer;
  m_answer.reset();
  return answer;
}

void HotfixRunBridge::RequestClose() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_bClose = true;
}

// m_bShown makes later timer ticks return nothing while the box is up, so it is shown once.
std::optional<HotfixRunBridge::Box> HotfixRunBridge::PendingBox() {
  std::lock_guard<std::mutex> hold(m_lock);
  if (!m_box || m_bShown) return std::nullopt;
  m_bShown = true;
  return m_box;
}

// The box is cleared with the answer so PendingBox has nothing left; the waiter is woken after the
// lock is let go.
void HotfixRunBridge::Answer(int answer) {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_box.reset();
    m_bShown = false;
    m_answer = answer;
  }
  m_answered.notify_all();
}

// The flag is never cleared once set.
bool HotfixRunBridge::CloseRequested() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_bClose;
}
