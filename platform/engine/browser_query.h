// Questions a web process asks the browser process and waits for. An extension of the engine
// interface for page functions that return their value at once but whose answer only the
// browser process can give: web processes run in the engine's sandbox, without the session bus
// and so without the desktop's keyring. The two sides speak over a private socket that only this
// user can reach (a peer of another user is refused); nothing of the bus or the keyring is given
// to web processes.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace kelvo::engine {

// The largest question or answer that crosses; longer ones are refused.
inline constexpr std::size_t kMaxBrowserQuerySize = std::size_t{1} << 20;
// How long a web process waits for an answer before it goes on without one.
inline constexpr std::chrono::milliseconds kBrowserQueryLimit{8000};

// --- Browser process ---

// Answers a question from a web process. `origin` is the serialized origin of the script context
// that asked, as a process message carries it ("" when opaque). nullopt: no answer.
using BrowserQueryHandler = std::function<std::optional<std::string>(const std::string& question,
                                                                     const std::string& origin)>;
// Sets (or with null removes) the handler; any thread, before or after the engine starts. It runs
// on a thread of the engine's own, never the main thread, so it may wait (for the keyring) while
// windows go on; questions of one web process are answered one at a time.
void SetBrowserQueryHandler(BrowserQueryHandler handler);

// --- Web process ---

// Asks the browser process, on the render thread inside a JavaScript function's call, and waits
// at most kBrowserQueryLimit. nullopt when there is no answer (no handler, no current context of
// this process, the browser process did not answer in time).
std::optional<std::string> QueryBrowserProcess(const std::string& question);

}  // namespace kelvo::engine
