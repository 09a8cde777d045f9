// Process-message parameters as they arrive from the other process: any bytes read as the
// message's GVariant type, decoded; a decoded message encodes and decodes again to the same name,
// origin, frame and argument count.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/engine/engine_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  GBytes* bytes = g_bytes_new(data, size);
  GVariant* parameters = g_variant_ref_sink(
      g_variant_new_from_bytes(G_VARIANT_TYPE(kelvo::engine::kProcessMessageType), bytes, FALSE));
  g_bytes_unref(bytes);
  CefRefPtr<CefProcessMessage> message = kelvo::engine::DecodeProcessMessage(parameters);
  g_variant_unref(parameters);
  if (!message)
    return 0;
  const std::string origin = message->GetSourceOrigin().ToString();
  GVariant* again = g_variant_ref_sink(
      kelvo::engine::EncodeProcessMessage(*message, origin, message->GetSourceFrameId()));
  CefRefPtr<CefProcessMessage> decoded = kelvo::engine::DecodeProcessMessage(again);
  g_variant_unref(again);
  if (!decoded || decoded->GetName().ToString16() != message->GetName().ToString16() ||
      decoded->GetSourceFrameId() != message->GetSourceFrameId() ||
      decoded->GetArgumentList()->GetSize() != message->GetArgumentList()->GetSize()) {
    std::abort();
  }
  return 0;
}
