#include "platform/engine/renderer/socket_guard.h"

namespace kelvo::engine::renderer {
namespace {

// Captures what it uses when the document starts, so a page that later replaces URL or Reflect
// only changes what its own sockets see. An address the original would refuse is still refused by
// the original, with its own exception.
constexpr char kInstaller[] = R"JS((function (check) {
  'use strict';
  const Original = globalThis.WebSocket;
  if (typeof Original !== 'function')
    return;
  const construct = Reflect.construct;
  const toText = String;
  const Address = URL;
  const base = () => document.baseURI;
  const guarded = new Proxy(Original, {
    construct(target, args, newTarget) {
      try {
        if (args.length > 0) {
          const url = new Address(toText(args[0]), base());
          if (url.protocol === 'wss:' || url.protocol === 'https:')
            check('https://' + url.host + '/');
        }
      } catch (e) {
      }
      return construct(target, args, newTarget);
    }
  });
  const slot = {value: guarded, writable: true, enumerable: false, configurable: true};
  Object.defineProperty(globalThis, 'WebSocket', slot);
  // A socket's constructor is the WebSocket pages see, and making one through it is checked too.
  Object.defineProperty(Original.prototype, 'constructor', slot);
}))JS";

void OnCheck(const char* https_origin, gpointer data) {
  if (https_origin)
    (*static_cast<const SocketCheck*>(data))(https_origin);
}

}  // namespace

void GuardWebSockets(WebKitFrame* frame, WebKitScriptWorld* world, const SocketCheck* check) {
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  if (!context)
    return;
  JSCValue* installer = jsc_context_evaluate(context, kInstaller, -1);
  if (installer && jsc_value_is_function(installer)) {
    JSCValue* native = jsc_value_new_function(context, nullptr, G_CALLBACK(OnCheck),
                                              const_cast<SocketCheck*>(check), nullptr, G_TYPE_NONE,
                                              1, G_TYPE_STRING);
    JSCValue* result = jsc_value_function_call(installer, JSC_TYPE_VALUE, native, G_TYPE_NONE);
    if (result)
      g_object_unref(result);
    g_object_unref(native);
  }
  if (installer)
    g_object_unref(installer);
  // An exception of the installer (a document without WebSocket, say) leaves the page as it was.
  jsc_context_clear_exception(context);
  g_object_unref(context);
}

}  // namespace kelvo::engine::renderer
