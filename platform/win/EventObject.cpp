// Events; see EventObject.h.
#include "platform/win/EventObject.h"

#include <atomic>

namespace amwin::kobj {

namespace {

// Gives atomic access to plain fields, including state that lies in memory shared with other
// processes.
std::atomic_ref<uint32_t> Word(uint32_t& word) { return std::atomic_ref<uint32_t>(word); }

}  // namespace

std::shared_ptr<EventObject> EventObject::CreateLocal(bool manualReset, bool initialState) {
  std::shared_ptr<EventObject> event(new EventObject);
  event->local_.manualReset = manualReset ? 1 : 0;
  event->local_.signaled = initialState ? 1 : 0;
  return event;
}

std::shared_ptr<EventObject> EventObject::OpenShared(const std::string& stem, bool create, bool manualReset,
                                                     bool initialState, bool* existed) {
  auto init = [&](SharedObjectFile& file) {
    // The filler writes the requested reset kind and initial state into the file's state block.
    auto* state = static_cast<State*>(file.State());
    state->manualReset = manualReset ? 1 : 0;
    state->signaled = initialState ? 1 : 0;
    return true;
  };
  std::unique_ptr<SharedObjectFile> file = SharedObjectFile::Open(stem, ObjectKind::kEvent, create, init, existed);
  if (!file) return nullptr;
  std::shared_ptr<EventObject> event(new EventObject);
  // state_ and wake_ point into the file's memory, and file_ keeps that memory alive as long as
  // the event.
  event->state_ = static_cast<State*>(file->State());
  event->wake_ = file->WakeWord();
  event->file_ = std::move(file);
  return event;
}

void EventObject::Set() {
  DispatcherLock lock;
  // Setting the word under the dispatcher lock and bumping the wake word makes a waiter between
  // its snapshot and its sleep return at once.
  Word(state_->signaled).store(1);
  WakeWaiters(wake_, file_ != nullptr);
}

void EventObject::Reset() {
  DispatcherLock lock;
  Word(state_->signaled).store(0);
}

bool EventObject::IsWaitable() const { return true; }

bool EventObject::IsSignaled(pid_t) { return Word(state_->signaled).load() != 0; }

DWORD EventObject::TryAcquire(pid_t) {
  if (state_->manualReset != 0) return Word(state_->signaled).load() != 0 ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
  uint32_t expected = 1;
  // An auto-reset event goes from 1 to 0 in one step, so one Set lets exactly one waiter through.
  return Word(state_->signaled).compare_exchange_strong(expected, 0) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

void EventObject::Unacquire(pid_t, DWORD) {
  if (state_->manualReset != 0) return;
  // TryAll gives back an auto-reset event it took, and other waiters may have slept meanwhile, so
  // they are woken.
  Word(state_->signaled).store(1);
  WakeWaiters(wake_, file_ != nullptr);
}

WakeWord EventObject::GetWakeWord() { return WakeWord{wake_, file_ != nullptr, 0}; }

}  // namespace amwin::kobj
