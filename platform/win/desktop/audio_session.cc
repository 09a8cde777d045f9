/*
 * Keeps one mute flag and a list of observers for the process, both behind a single mutex. SetMute
 * changes the flag and then tells the observers; a Subscription takes its observer off the list
 * when it is reset, assigned over or destroyed.
 */
#include "platform/win/desktop/audio_session.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace kelvo::win {
namespace {

struct SessionState {
  std::mutex mutex;
  bool muted = false;
  std::vector<std::shared_ptr<ProcessAudioSession::Observer>> observers;
};

SessionState& State() {
  static SessionState state;
  return state;
}

}  // namespace

ProcessAudioSession::Subscription& ProcessAudioSession::Subscription::operator=(
    Subscription&& other) noexcept {
  if (this != &other) {
    Reset();
    observer_ = std::move(other.observer_);
  }
  return *this;
}

void ProcessAudioSession::Subscription::Reset() {
  if (!observer_)
    return;
  SessionState& state = State();
  std::lock_guard lock(state.mutex);
  // Compares pointers, not functions, so only this subscription's entry goes.
  std::erase(state.observers, observer_);
  observer_.reset();
}

void ProcessAudioSession::SetMute(bool muted) {
  SessionState& state = State();
  std::vector<std::shared_ptr<Observer>> observers;
  {
    std::lock_guard lock(state.mutex);
    if (state.muted == muted)
      return;
    state.muted = muted;
    // The copy shares ownership, so an observer unsubscribed on another thread meanwhile stays
    // alive and may still get this one call.
    observers = state.observers;
  }
  // Called outside the lock, so that an observer may read the flag.
  for (const auto& observer : observers)
    (*observer)(muted);
}

bool ProcessAudioSession::GetMute() {
  SessionState& state = State();
  std::lock_guard lock(state.mutex);
  return state.muted;
}

ProcessAudioSession::Subscription ProcessAudioSession::Subscribe(Observer observer) {
  auto shared = std::make_shared<Observer>(std::move(observer));
  SessionState& state = State();
  std::lock_guard lock(state.mutex);
  state.observers.push_back(shared);
  return Subscription(shared);
}

}  // namespace kelvo::win
