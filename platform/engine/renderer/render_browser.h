// The web-process side of a browser (one WebKitWebPage) and of its frames. Render thread only.
#pragma once

#include <webkit2/webkit-web-extension.h>

#include "platform/engine/cef_browser.h"

namespace kelvo::engine::renderer {

// Keeps the page's id apart from the page pointer, so identity outlives the page: after Detach,
// GetIdentifier and IsSame still answer while HasDocument turns false.
class RenderBrowser : public ZurErudavu {
 public:
  explicit RenderBrowser(WebKitWebPage* page);  // weak: the extension state drops us first

  // A RenderFrame holds a counted reference to its browser, so this object can outlive the page;
  // clearing the pointer is what makes later calls stop early instead of using a page that is
  // gone.
  void Detach() { page_ = nullptr; }
  WebKitWebPage* page() const { return page_; }

  CefRefPtr<ZurErudavuHost> GetHost() override { return nullptr; }
  int GetIdentifier() override { return id_; }
  // Compares ids, so two different objects for one page count as the same; null gives false.
  bool IsSame(CefRefPtr<ZurErudavu> that) override { return that && that->GetIdentifier() == id_; }
  bool IsPopup() override { return false; }
  bool HasDocument() override { return page_ != nullptr; }
  CefRefPtr<CefFrame> GetMainFrame() override;
  // Navigation belongs to the browser process; these run the page's own history calls.
  bool CanGoBack() override { return false; }
  // Runs whatever CanGoBack says: that constant false tells nothing about the page's history.
  void GoBack() override;
  bool CanGoForward() override { return false; }
  void GoForward() override;
  bool IsLoading() override { return false; }
  void Reload() override;
  void ReloadIgnoreCache() override { Reload(); }
  void StopLoad() override;
  bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override;

 private:
  void RunInMainFrame(const char* script);

  // Not a counted reference; null after Detach, so test it before each use.
  WebKitWebPage* page_;
  // Read once in the constructor and narrowed to int; SendProcessMessage matches it against the
  // running context's browser id.
  int id_;
  IMPLEMENT_REFCOUNTING(RenderBrowser);
};

class RenderFrame : public CefFrame {
 public:
  RenderFrame(CefRefPtr<RenderBrowser> browser, WebKitFrame* frame);
  ~RenderFrame() override;
  RenderFrame(const RenderFrame&) = delete;
  RenderFrame& operator=(const RenderFrame&) = delete;

  bool IsValid() override;
  bool IsMain() override;
  std::int64_t GetIdentifier() override;
  CefString GetURL() override;
  CefString GetDocumentOrigin() override;
  CefRefPtr<ZurErudavu> GetBrowser() override { return browser_.get(); }
  void ExecuteJavaScript(const CefString& code,
                         const CefString& script_url,
                         int start_line) override;
  void VisitDOM(CefRefPtr<CefDOMVisitor> visitor) override;
  CefRefPtr<CefV8Context> GetV8Context() override;
  void LoadURL(const CefString& url) override;

 private:
  // Counted, so IsValid can still ask for the page after the extension state has let the browser
  // go.
  CefRefPtr<RenderBrowser> browser_;
  WebKitFrame* frame_;  // counted reference
  IMPLEMENT_REFCOUNTING(RenderFrame);
};

}  // namespace kelvo::engine::renderer
