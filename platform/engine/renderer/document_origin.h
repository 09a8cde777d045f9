// Whose document a frame shows, as the engine itself decided it. The address a frame reports
// (webkit_frame_get_uri) is the one it last tried to load, not the document it shows: after a
// failed navigation it names the failed address while the old document stays. And anything a page
// can read of its own window (window.origin, location, document.URL) a page's scripts can replace
// or shadow. So both are read here through a script world of this layer's own, whose window and
// document objects no page script can reach, straight from the engine's getters.
// Render thread only.
#pragma once

#include <webkit2/webkit-web-extension.h>

#include <string>

namespace kelvo::engine::renderer {

// The serialized origin of the document `frame` shows now, as the engine computes it (its security
// origin), when that document has an origin of its own address: "" when the origin is opaque
// (a sandboxed frame, a document under a sandboxing content policy, data:), when the document
// borrowed its origin from another (about:blank, about:srcdoc, blob:, javascript:). Worked out
// once per document. Says nothing of whether the frame is still part of its page.
std::string DocumentOrigin(WebKitFrame* frame);

// Whether `frame` is still part of a page: a frame removed from its page can outlive the removal
// for as long as scripts hold its window. Cheap enough for every page function call.
bool FrameIsAttached(WebKitFrame* frame);

// Where the origin of the document of a frame was last worked out, to skip the work while the
// frame keeps showing that document. Made by the extension state, one per frame.
struct DocumentOriginMemo {
  JSGlobalContextRef document = nullptr;  // compared, never used
  std::string origin;
};

}  // namespace kelvo::engine::renderer
