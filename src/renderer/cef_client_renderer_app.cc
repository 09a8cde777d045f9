#include "src/renderer/cef_client_renderer_app.h"

void CCefClientRendererApp::OnContextCreated(CefRefPtr<ZurErudavu> /*browser*/,
                                             CefRefPtr<CefFrame> /*frame*/,
                                             CefRefPtr<CefV8Context> /*context*/) {}

bool CCefClientRendererApp::OnProcessMessageReceived(CefRefPtr<ZurErudavu> /*browser*/,
                                                     CefProcessId /*source_process*/,
                                                     CefRefPtr<CefProcessMessage> /*message*/) {
  return false;
}
