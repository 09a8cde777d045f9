// The process's audio session: one mute flag for every sound the client makes. The client mutes
// and unmutes through SetMute; the browser engine layer subscribes and applies the flag to every
// browser it has, and reads it for every browser it creates later, so that a browser opened while
// muted starts muted.
#pragma once

#include <functional>
#include <memory>

namespace kelvo::win {

class ProcessAudioSession {
 public:
  using Observer = std::function<void(bool muted)>;

  // Keeps an observer subscribed while it lives.
  class Subscription {
   public:
    Subscription() = default;
    explicit Subscription(std::shared_ptr<Observer> observer) : observer_(std::move(observer)) {}
    Subscription(Subscription&&) = default;
    Subscription& operator=(Subscription&& other) noexcept;
    ~Subscription() { Reset(); }

    // Ends the subscription now.
    void Reset();

   private:
    std::shared_ptr<Observer> observer_;
  };

  // Sets the flag and, when it changed, calls every observer with the new value on the calling
  // thread (the main thread, in the client), after the flag is in place. Thread-safe.
  static void SetMute(bool muted);
  static bool GetMute();

  // The observer is called on every change until the subscription ends. Observers must not
  // subscribe or unsubscribe from inside the call.
  [[nodiscard]] static Subscription Subscribe(Observer observer);
};

}  // namespace kelvo::win
