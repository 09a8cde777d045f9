/*
 * Downloads an installer over https and starts it, one update at a time. StartUpdate checks the
 * address and the folder, then keeps an UpdateJob whose thread transfers the file, while a window
 * made on the caller's thread receives progress and the end as posted messages. On the finished
 * message the job joins its thread, restores the tray tip and, after a complete download, runs the
 * start hook and asks the main window to close. CurrentJob has no lock, so StartUpdate,
 * UpdateRunning and CancelUpdate belong on that one window thread.
 */
#include "src/browser/update_command.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/win/desktop/tray_icon.h"
#include "platform/win/desktop/trusted_installer.h"
#include "platform/win/windows/winuser.h"
#include "src/data/data_directory.h"
#include "src/net/http_client.h"

namespace kelvo::update {
namespace {

// The main window's tray icon (CMainWnd's id).
constexpr UINT kTrayIconId = 1;
constexpr std::size_t kMaxNameBytes = 255;

// Messages from the transfer thread to the job's window.
constexpr UINT kProgressMessage = WM_USER + 1;  // wParam: percent
constexpr UINT kFinishedMessage = WM_USER + 2;
constexpr char16_t kWindowClass[] = u"KelvoUpdateJob";

// The name becomes the last part of a path, so separators, control characters and the two
// directory names are refused.
bool IsPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.size() > kMaxNameBytes)
    return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    // Where char is signed, a UTF-8 byte such as 0xE6 would be negative and count as a control
    // character without this cast.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F || c == '/' || c == '\\';
  });
}

void SetTrayTip(HWND main_window, const std::u16string& tip) {
  NOTIFYICONDATAW data{};
  data.hWnd = main_window;
  data.uID = kTrayIconId;
  data.uFlags = NIF_TIP;
  const std::size_t length = std::min(tip.size(), std::size(data.szTip) - 1);
  std::copy_n(tip.begin(), length, data.szTip);
  data.szTip[length] = u'\0';
  Shell_NotifyIconW(NIM_MODIFY, &data);
}

// One update: its transfer thread and the window through which the thread reports to the window
// thread.
class UpdateJob : public kelvo::CHttpProgressObserver {
 public:
  UpdateJob(std::string url, std::string path, HWND main_window, UpdateHooks hooks)
      : url_(std::move(url)),
        path_(std::move(path)),
        main_window_(main_window),
        hooks_(std::move(hooks)) {}

  ~UpdateJob() override {
    // The thread posts to window_ until its very end, so it is joined before the window is
    // destroyed.
    Cancel();
    if (window_ != nullptr && IsWindow(window_))
      DestroyWindow(window_);
  }

  bool Start() {
    // The class is registered once per process. A failure is remembered too, and every later Start
    // then returns false.
    static const bool registered = [] {
      WNDCLASSEXW wc{};
      wc.lpfnWndProc = &UpdateJob::Proc;
      wc.lpszClassName = kWindowClass;
      return RegisterClassExW(&wc) != 0;
    }();
    if (!registered)
      return false;
    window_ = CreateWindowExW(0, kWindowClass, u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, this);
    if (window_ == nullptr)
      return false;
    // The main window's title is kept as the tip to put back when the download ends.
    const int length =
        GetWindowTextW(main_window_, idle_tip_, static_cast<int>(std::size(idle_tip_)));
    idle_tip_[std::clamp(length, 0, static_cast<int>(std::size(idle_tip_)) - 1)] = u'\0';
    // Started last, because the thread uses window_, which must be set by then.
    thread_ = std::thread([this] { Transfer(); });
    return true;
  }

  bool finished() const { return finished_; }

  // Blocks until the thread has ended: the next OnProgress call returns 1 to stop the transfer, or
  // the transfer ends by itself. A second call finds nothing to join.
  void Cancel() {
    cancelled_ = true;
    if (thread_.joinable())
      thread_.join();
  }

  int OnProgress(curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) override {
    // A total of 0 means the size is not known, and no percentage is posted. With 51 of 200 bytes
    // the result is 25, and it is posted only when it differs from the last one, so the window's
    // queue is not flooded.
    if (total > 0) {
      const int percent = static_cast<int>(std::clamp<curl_off_t>(now * 100 / total, 0, 100));
      if (percent != last_percent_) {
        last_percent_ = percent;
        PostMessageW(window_, kProgressMessage, static_cast<WPARAM>(percent), 0);
      }
    }
    // A nonzero return makes libcurl abort the transfer. It stands outside the check above so that
    // a download of unknown size can be cancelled too.
    return cancelled_ ? 1 : 0;
  }

 private:
  // The transfer thread. The body goes to a file of a fresh name that this job made, which takes
  // the installer's name only once the transfer completed; a failed transfer removes nothing but
  // that file of its own.
  void Transfer() {
    const std::optional<std::string> partial = MakePartialFile(path_);
    if (partial) {
      kelvo::CHttpClient client;
      client.SetProgressObserver(this);
      client.SetRedirectsHttpsOnly();
      client.SetDownloadFile(*partial);
      client.SetUrl(url_);
      // The file is judged by its signature afterwards; an incomplete one is not even looked at.
      complete_ = client.Get() && !cancelled_ && std::rename(partial->c_str(), path_.c_str()) == 0;
      // Covers a failed transfer, a cancellation and a failed rename; after a successful rename
      // the partial name no longer exists.
      if (!complete_)
        std::remove(partial->c_str());
    }
    // Posted on every path, even when no partial file could be made: only this message leads to
    // finished_, and without it StartUpdate would refuse every later update.
    PostMessageW(window_, kFinishedMessage, 0, 0);
  }

  // Creates "<folder>/.<name>.XXXXXX.part" exclusively (private to the user); nothing when it
  // cannot be made.
  static std::optional<std::string> MakePartialFile(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
      return std::nullopt;
    // For "/d/update/setup.exe" the pattern is "/d/update/.setup.exe.XXXXXX.part". Staying in the
    // same folder lets the later rename replace the target in one step.
    std::string name = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".XXXXXX.part";
    // The 5 is the length of ".part", which mkostemps leaves alone while it fills in the six X
    // before it.
    const int fd = mkostemps(name.data(), 5, O_CLOEXEC);
    if (fd < 0)
      return std::nullopt;
    close(fd);
    return name;
  }

  // The window thread.
  void OnProgress(int percent) {
    SetTrayTip(main_window_, u"正在下载更新 " + std::u16string(AsciiNumber(percent)) + u"%");
  }

  void OnFinished() {
    // The finished message is the last thing the thread does, so this wait is short.
    if (thread_.joinable())
      thread_.join();
    // Set for failed downloads as well, so that a new update may start.
    finished_ = true;
    SetTrayTip(main_window_, idle_tip_);
    if (cancelled_ || !complete_)
      return;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path_, error))
      return;  // nothing arrived: nothing to run
    // The client is closed only when the installer started; otherwise it keeps running.
    if (hooks_.start && hooks_.start(path_))
      PostMessageW(main_window_, WM_CLOSE, 0, 0);
  }

  static std::u16string AsciiNumber(int n) {
    std::u16string text;
    for (char c : std::to_string(n))
      text.push_back(static_cast<char16_t>(c));
    return text;
  }

  static LRESULT Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    // WM_NCCREATE carries the job pointer given to CreateWindowExW. Messages that arrive before it
    // find a null self and get the default handling.
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<UpdateJob*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self != nullptr && message == kProgressMessage) {
      self->OnProgress(static_cast<int>(wparam));
      return 0;
    }
    if (self != nullptr && message == kFinishedMessage) {
      self->OnFinished();
      return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }

  const std::string url_;
  const std::string path_;
  const HWND main_window_;
  const UpdateHooks hooks_;
  HWND window_ = nullptr;
  WCHAR idle_tip_[128] = {};
  std::thread thread_;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> complete_{false};  // written by the transfer thread before it reports
  // Starts at -1 so that a first report of 0 percent counts as a change and is posted.
  int last_percent_ = -1;              // transfer thread only
};

std::unique_ptr<UpdateJob>& CurrentJob() {
  static std::unique_ptr<UpdateJob> job;
  return job;
}

bool IsHttps(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  return url.size() > kScheme.size() &&
         std::equal(kScheme.begin(), kScheme.end(), url.begin(), [](char a, char b) {
           return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
         });
}

}  // namespace

std::string UpdateFolder() {
  const std::string data = kelvo::GetDataDirectory();
  return data.empty() ? std::string() : data + "/update";
}

std::optional<std::string> InstallerFileName(std::string_view url) {
  // The name comes from the path alone: a query or a fragment names no file.
  url = url.substr(0, url.find_first_of("?#"));
  const std::size_t cut = url.find_last_of("/\\:");
  const std::string_view name = cut == std::string_view::npos ? url : url.substr(cut + 1);
  if (!IsPlainName(name))
    return std::nullopt;
  return std::string(name);
}

std::optional<std::string> InstallerPath(const std::string& folder, std::string_view url) {
  const std::optional<std::string> name = InstallerFileName(url);
  if (!name || folder.empty())
    return std::nullopt;
  std::string path = folder + "/" + *name;
  // The extra 1 leaves room for the terminating null.
  if (path.size() + 1 > kPathBufferSize)
    return std::nullopt;
  return path;
}

bool StartInstaller(const std::string& path) {
  return kelvo::win::StartTrustedInstaller(path, "/S /U") == 0;
}

bool StartUpdate(const std::string& url, HWND main_window, UpdateHooks hooks) {
  std::unique_ptr<UpdateJob>& current = CurrentJob();
  if (current && !current->finished())
    return false;
  // A finished job is freed here rather than in OnFinished, which still runs inside that job's own
  // window procedure.
  current.reset();
  if (main_window == nullptr || !IsWindow(main_window) || !IsHttps(url))
    return false;
  const std::string folder = hooks.folder ? hooks.folder() : UpdateFolder();
  if (!kelvo::EnsureDirectory(folder))
    return false;
  const std::optional<std::string> path = InstallerPath(folder, url);
  if (!path)
    return false;
  auto job = std::make_unique<UpdateJob>(url, *path, main_window, std::move(hooks));
  if (!job->Start())
    return false;
  // Only a job that started is kept; one that failed is destroyed on return, so UpdateRunning does
  // not report it.
  current = std::move(job);
  return true;
}

bool UpdateRunning() {
  const std::unique_ptr<UpdateJob>& current = CurrentJob();
  return current && !current->finished();
}

void CancelUpdate() {
  // Destroying the job waits for its thread and then removes its window, so a finished message not
  // yet handled is lost and no installer starts from it.
  CurrentJob().reset();
}

}  // namespace kelvo::update
