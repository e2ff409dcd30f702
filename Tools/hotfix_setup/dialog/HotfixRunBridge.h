// The hand-over between a run's worker thread and the dialog's GUI thread: the window layer is used from
// the GUI thread only, so a run's boxes and its close request wait here until the dialog's timer picks them
// up; the worker waits for the answer. Thread-safe; the dialog owns it and outlives the run.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "Tools/hotfix_setup/HotfixPrompt.h"

class HotfixRunBridge : public HotfixPrompt {
 public:
  struct Box {
    std::wstring text;
    std::wstring caption;
    UINT type;
  };

  // Worker side: waits until the GUI thread answered the box.
  int Show(HotfixLog& log, const std::wstring& text, const std::wstring& caption, UINT type) override;
  void RequestClose();

  // GUI side: the box waiting to be shown, if any; then its answer.
  std::optional<Box> PendingBox();
  void Answer(int answer);
  bool CloseRequested();

 private:
  std::mutex m_lock;
  std::condition_variable m_answered;
  std::optional<Box> m_box;
  bool m_bShown = false;  // taken by the GUI thread, not answered yet
  std::optional<int> m_answer;
  bool m_bClose = false;
};
