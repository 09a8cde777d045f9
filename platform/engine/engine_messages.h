// The messages between the browser process and the web-process extension, defined once for both
// sides. Every message is a WebKit user message whose name is one of the constants below and whose
// parameters are a GVariant of the type given beside it.
#pragma once

#include <cstddef>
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

// A web process names itself to each page's view when the page is created there (see
// process_identity.h). Parameters: kProcessIdentityType (i id in its namespace, t start ticks).
inline constexpr char kProcessIdentityName[] = "kelvo.process-identity";
inline constexpr char kProcessIdentityType[] = "(it)";

// Initialisation data that the browser process gives every web process of a storage context
// (webkit_web_context_set_web_extensions_initialization_user_data). Type kExtensionInitType:
//   (as argv of the web process's command line as the renderer application sees it,
//    s path of the socket on which the browser side looks at an https host before the web
//      process sends it a request, "" when there is none; see browser/tls_check_service.h,
//    as the "host port" lines the web process need not ask about: their outcome is already in
//      force in its context's network process,
//    s path of the socket on which the browser side answers the web process's questions, "" when
//      there is none; see browser_query.h)
inline constexpr char kExtensionInitType[] = "(assass)";

// Deepest nesting of dictionaries and lists that crosses; deeper values arrive as null.
inline constexpr int kMaxValueDepth = 8;

// The cap on a process message's total size, as ProcessMessageSize counts it. A web process
// refuses to send a larger message (SendProcessMessage answers false) and the browser process
// drops one that arrives anyway, so a page cannot grow the client's memory by sending.
inline constexpr std::size_t kMaxProcessMessageSize = std::size_t{8} << 20;  // 8 MiB

// The size of `message`: its name and every string and dictionary key at two bytes per UTF-16
// unit, and eight bytes for every value besides (lists and dictionaries too). Counting stops a
// little past `limit`, so a huge message costs no more than a small one to refuse.
std::size_t ProcessMessageSize(CefProcessMessage& message,
                               std::size_t limit = kMaxProcessMessageSize);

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
