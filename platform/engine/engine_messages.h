// The messages between the browser process and the web-process extension, defined once for both
// sides. Every message is a WebKit user message whose name is one of the constants below and whose
// parameters are a GVariant of the type given beside it.
#pragma once

#include <cstdint>
#include <string>

#include <glib.h>

#include "platform/engine/cef_process_message.h"

namespace kelvo::engine {

// A CefProcessMessage, either direction. Parameters: kProcessMessageType.
//   (s name, s source origin, x source frame id, av arguments)
// Each argument is a variant holding s, i, d, b, () for null, a{sv} for a dictionary or av for a
// list.
inline constexpr char kProcessMessageName[] = "kelvo.process-message";
inline constexpr char kProcessMessageType[] = "(ssxav)";

// Initialisation data that the browser process gives every web process of a storage context
// (webkit_web_context_set_web_extensions_initialization_user_data). Type kExtensionInitType:
//   (as argv of the web process's command line as the renderer application sees it)
inline constexpr char kExtensionInitType[] = "(as)";

// Deepest nesting of dictionaries and lists that crosses; deeper values arrive as null.
inline constexpr int kMaxValueDepth = 8;

// Encodes `message` (its name and arguments, plus the given origin and frame id). Returns a
// floating reference.
GVariant* EncodeProcessMessage(CefProcessMessage& message,
                               const std::string& source_origin,
                               std::int64_t source_frame_id);

// Decodes parameters received from the other process; null for anything not of the expected
// type. Values of unknown types become null entries.
CefRefPtr<CefProcessMessage> DecodeProcessMessage(GVariant* parameters);

// Origin::FromUrl(url).Serialize() (platform/engine/origin.h): "scheme://host[:port]" in lower
// case, the scheme's default port left out; empty when the origin is opaque.
std::string OriginOf(const std::string& url);

}  // namespace kelvo::engine
