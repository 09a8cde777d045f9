// The entry point WebKit looks for in a web-process extension module.
#include <gmodule.h>
#include <webkit2/webkit-web-extension.h>

#include "platform/engine/renderer/extension_state.h"

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension,
    const GVariant* user_data) {
  kelvo::engine::renderer::ExtensionState::Start(extension, const_cast<GVariant*>(user_data));
}
