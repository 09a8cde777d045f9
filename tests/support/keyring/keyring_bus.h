// A session bus as a desktop user has one, on which the desktop's keyring is started on demand:
// the bus daemon activates gnome-keyring-daemon for org.freedesktop.secrets, and the keyring asks
// its questions in gcr-prompter windows on the test's display. The keyring starts with no keyring
// at all, as for a new user, so the first key stored opens the "new keyring" prompt, which the
// test answers, cancels or leaves open. Everything (bus socket, the keyring's files, the daemons'
// log) lives in a folder of its own, and the daemons end with the object.
//
// The bus becomes this process's session bus (DBUS_SESSION_BUS_ADDRESS), so that programs the test
// starts afterwards (the client, a tray host) use it. Make it before anything that connects to the
// session bus, and Activate() it before a ClientSandbox is made: the sandbox then finds the Secret
// Service's name taken and leaves it to the keyring.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/real_client/child_process.h"

namespace kelvo::test {

class KeyringBus {
 public:
  // `folder` is made afresh (and removed with the object). The prompter shows on $DISPLAY.
  explicit KeyringBus(const std::string& folder);
  ~KeyringBus();
  KeyringBus(const KeyringBus&) = delete;
  KeyringBus& operator=(const KeyringBus&) = delete;

  // The bus runs and is the session bus of this process.
  bool ok() const { return bus_.running(); }
  const std::string& address() const { return address_; }
  const std::string& log_file() const { return log_; }

  // Starts the keyring through the bus (as a first client call would) and waits until it owns
  // its name; false when it did not come up within `limit`.
  bool Activate(std::chrono::milliseconds limit);

  // The keyring prompts shown on the display.
  std::vector<unsigned long> PromptWindows() const;
  // Waits for a prompt to be shown; 0 when none came within `limit`.
  unsigned long WaitForPrompt(std::chrono::milliseconds limit) const;
  // Answers the "new keyring" prompt with `password` (typed twice) and Continue; true once the
  // prompt has gone.
  bool AnswerNewKeyring(unsigned long prompt, const std::string& password) const;
  // Minimises a prompt, as a user puts it aside to go on with other windows. A shown prompt holds
  // the keyboard (no other window, nor any global hotkey, gets a key meanwhile); a minimised one
  // lets it go. AnswerNewKeyring and CancelPrompt bring it back first.
  bool PutAside(unsigned long prompt) const;
  // Cancels a prompt as the user would (Escape); true once it has gone.
  bool CancelPrompt(unsigned long prompt) const;

  // Locks the default keyring, as the user or a screen lock does; true when the keyring did.
  bool LockDefaultKeyring() const;

  // Whether the keyring has a default keyring now (the user answered the prompt).
  bool HasDefaultKeyring() const;

 private:
  // Runs a program to its end; its standard output, or nothing when it failed.
  static bool Run(const std::vector<std::string>& argv, std::string* output = nullptr);
  pid_t OwnerOf(const std::string& name) const;
  // Waits until `prompt` is no longer shown.
  bool Gone(unsigned long prompt) const;

  std::string folder_;
  std::string address_;
  std::string log_;
  std::string previous_address_;
  bool had_address_ = false;
  ChildProcess bus_;
};

}  // namespace kelvo::test
