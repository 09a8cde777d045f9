#include "src/net/http_client.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>

#include "platform/win/system/module_path.h"
#include "src/net/ca_store.h"

namespace kelvo {
namespace {

constexpr char kCaBundleFileName[] = "curl-ca-bundle.crt";
// The CA bundle path, like every path the client hands to the system, is at most this long.
constexpr std::size_t kMaxCaBundlePath = 1023;
constexpr long kReceiveBufferSize = 32768;
// The most a request collects in memory (body and header text each). The client's answers are a
// few bytes; a server that sends more gets the transfer aborted instead of the process's memory.
constexpr std::size_t kMaxTextInMemory = std::size_t{64} << 20U;

// Appends within kMaxTextInMemory; false (and nothing appended) past it or when memory runs out,
// since no exception may cross libcurl's frames.
bool AppendLimited(std::string& text, const char* data, std::size_t size) {
  if (size > kMaxTextInMemory - text.size()) {
    return false;
  }
  try {
    text.append(data, size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// libcurl's global state, the CA bundle path and the bundle parsed once for every request: set up
// by the first client (or CHttpClient::Prepare()), on the thread that constructs it, and undone
// when the process exits.
class CurlGlobal {
 public:
  static const CurlGlobal& Instance() {
    static const CurlGlobal global;
    return global;
  }

  const std::string& ca_bundle_path() const { return ca_bundle_path_; }
  // Null where each request reads the bundle file itself (libcurl over another TLS library).
  const SharedCaStore* ca_store() const { return SharedCaStore::Usable() ? &ca_store_ : nullptr; }

  CurlGlobal(const CurlGlobal&) = delete;
  CurlGlobal& operator=(const CurlGlobal&) = delete;

 private:
  CurlGlobal() {
    curl_global_init(CURL_GLOBAL_ALL);
    std::array<char, kMaxCaBundlePath + 1> exe{};
    const DWORD length = GetModuleFileNameA(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    if (length == 0 || length >= exe.size()) {
      return;
    }
    std::string path(exe.data(), length);
    path.erase(path.rfind('/') + 1);
    path += kCaBundleFileName;
    if (path.size() <= kMaxCaBundlePath) {
      ca_bundle_path_ = std::move(path);
      if (SharedCaStore::Usable()) {
        ca_store_.Start(ca_bundle_path_);
      }
    }
  }
  ~CurlGlobal() { curl_global_cleanup(); }

  std::string ca_bundle_path_;
  SharedCaStore ca_store_;  // never started without a bundle path: every handshake then fails
};

}  // namespace

bool CHttpClient::DownloadFile::Open(const std::string& path) {
  Close();
  failed_ = false;
  fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return fd_ >= 0;
}

bool CHttpClient::DownloadFile::Write(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd_, data, size);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      failed_ = true;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool CHttpClient::DownloadFile::Close() {
  if (fd_ < 0) {
    return !failed_;
  }
  // A delayed write error (a full disk on a network file system) shows only here.
  if (close(fd_) != 0) {
    failed_ = true;
  }
  fd_ = -1;
  return !failed_;
}

void CHttpClient::Prepare() {
  CurlGlobal::Instance();
}

const std::string& CHttpClient::CaBundlePath() {
  return CurlGlobal::Instance().ca_bundle_path();
}

CHttpClient::CHttpClient() : curl_(nullptr) {
  CurlGlobal::Instance();
  curl_.reset(curl_easy_init());
  if (curl_) {
    SetOptions();
    SetTimeLimits(kDefaultTimeLimits);
  }
}

CHttpClient::~CHttpClient() {
  if (curl_) {
    curl_easy_setopt(curl_.get(), CURLOPT_XFERINFOFUNCTION,
                     static_cast<curl_xferinfo_callback>(nullptr));
    // The handle goes first: its clean-up may still use the error buffer and the sinks.
    curl_.reset();
  }
}

void CHttpClient::SetOptions() {
  CURL* curl = curl_.get();
  // An empty cookie line switches on the in-memory cookie engine for this handle.
  curl_easy_setopt(curl, CURLOPT_COOKIELIST, "");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CHttpClient::WriteCallback);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body_sink_);
  // No header function: libcurl hands header lines to the write callback with this sink.
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &header_sink_);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer_.data());
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &CHttpClient::ProgressCallback);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  // Every transfer is https, the first address and every redirect: libcurl knows many schemes
  // (plain http, file, gopher and dict among them), and an address a page chose must not reach
  // a local file or put bytes of its choosing on any port.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, &CHttpClient::SocketOptionCallback);
  curl_easy_setopt(curl, CURLOPT_SOCKOPTDATA, this);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (const SharedCaStore* store = CurlGlobal::Instance().ca_store()) {
    curl_easy_setopt(curl, CURLOPT_CAINFO, static_cast<char*>(nullptr));
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &SharedCaStore::ApplyToContext);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, const_cast<SharedCaStore*>(store));
  } else {
    curl_easy_setopt(curl, CURLOPT_CAINFO, CaBundlePath().c_str());
  }
  // The bundle alone vouches for servers: libcurl keeps its built-in CA folder (the system's
  // store) beside the bundle unless it is switched off, and that store trusts far more than we do.
  curl_easy_setopt(curl, CURLOPT_CAPATH, static_cast<char*>(nullptr));
  curl_easy_setopt(curl, CURLOPT_AUTOREFERER, 1L);
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
  curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
}

void CHttpClient::SetRedirectsHttpsOnly() {
  curl_easy_setopt(curl_.get(), CURLOPT_REDIR_PROTOCOLS_STR, "https");
}

void CHttpClient::SetUrl(const std::string& url) {
  url_ = url;
  if (curl_) {
    curl_easy_setopt(curl_.get(), CURLOPT_URL, url_.c_str());
  }
}

void CHttpClient::SetDownloadFile(const std::string& path) {
  download_path_ = path;
}

void CHttpClient::SetTimeLimits(const HttpTimeLimits& limits) {
  if (!curl_) {
    return;
  }
  CURL* curl = curl_.get();
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits.connect.count()));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(limits.total.count()));
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits.low_speed_bytes);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.low_speed_time.count()));
}

bool CHttpClient::Post(const std::string& body) {
  if (!curl_) {
    return false;
  }
  PrepareRequest();
  CURL* curl = curl_.get();
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, static_cast<char*>(nullptr));
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 0L);
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  // The length is given so that a body holding a zero byte is sent whole.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  return PerformRequest();
}

bool CHttpClient::Get() {
  if (!curl_) {
    return false;
  }
  PrepareRequest();
  CURL* curl = curl_.get();
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, static_cast<char*>(nullptr));
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 0L);
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  return PerformRequest();
}

void CHttpClient::PrepareRequest() {
  response_.clear();
  response_headers_.clear();
  error_buffer_[0] = '\0';
  // "Expect" with no value: libcurl then sends no Expect header and does not wait for a
  // 100-continue answer before it sends a larger body.
  request_headers_.assign(1, {"Expect", ""});
  curl_easy_setopt(curl_.get(), CURLOPT_USERAGENT, user_agent_.c_str());
  header_list_.reset();
  for (const auto& [name, value] : request_headers_) {
    const std::string line = name + ": " + value;
    // Appending keeps the head of a non-empty list, so only the first line sets it.
    curl_slist* longer = curl_slist_append(header_list_.get(), line.c_str());
    if (longer == nullptr) {
      break;
    }
    if (!header_list_) {
      header_list_.reset(longer);
    }
  }
  curl_easy_setopt(curl_.get(), CURLOPT_HTTPHEADER, header_list_.get());
}

bool CHttpClient::PerformRequest() {
  CURL* curl = curl_.get();
  download_opened_ = false;
  result_ = curl_easy_perform(curl);

  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
  header_list_.reset();
  request_headers_.clear();
  if (!download_path_.empty()) {
    FinishDownload();
  }
  download_path_.clear();
  download_opened_ = false;
  curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(-1));
  return result_ == CURLE_OK;
}

void CHttpClient::FinishDownload() {
  if (download_opened_) {
    if (!download_file_.Close() && result_ == CURLE_OK) {
      result_ = CURLE_WRITE_ERROR;
    }
  } else if (result_ == CURLE_OK) {
    // No body, no file: answering true would hand the caller whatever an earlier download left
    // at that path.
    result_ = CURLE_GOT_NOTHING;
    std::snprintf(error_buffer_.data(), error_buffer_.size(), "the download had an empty body");
  }
  // A cut-off installer, or an older one, is of no use to anybody: a failed download leaves no
  // file at its path. Only a regular file goes; a device or a pipe named by the caller stays.
  struct stat info {};
  if (result_ != CURLE_OK && stat(download_path_.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    std::remove(download_path_.c_str());
  }
}

std::size_t CHttpClient::WriteCallback(char* data,
                                       std::size_t size,
                                       std::size_t count,
                                       void* sink) {
  const auto* target = static_cast<const Sink*>(sink);
  if (target == nullptr || target->client == nullptr) {
    return 0;
  }
  const std::size_t bytes = size * count;
  if (target->kind == SinkKind::kHeader) {
    return AppendLimited(target->client->response_headers_, data, bytes) ? bytes : 0;
  }
  return target->client->WriteBody(data, bytes);
}

std::size_t CHttpClient::WriteBody(const char* data, std::size_t size) {
  if (download_path_.empty()) {
    return AppendLimited(response_, data, size) ? size : 0;
  }
  if (!download_opened_) {
    if (!download_file_.Open(download_path_)) {
      return 0;
    }
    download_opened_ = true;
  }
  return download_file_.Write(data, size) ? size : 0;
}

int CHttpClient::ProgressCallback(void* client,
                                  curl_off_t download_total,
                                  curl_off_t downloaded,
                                  curl_off_t upload_total,
                                  curl_off_t uploaded) {
  auto* self = static_cast<CHttpClient*>(client);
  if (self == nullptr || self->progress_observer_ == nullptr) {
    return 0;
  }
  return self->progress_observer_->OnProgress(download_total, downloaded, upload_total, uploaded);
}

int CHttpClient::SocketOptionCallback(void* client,
                                      curl_socket_t socket,
                                      curlsocktype /*purpose*/) {
  const auto* self = static_cast<const CHttpClient*>(client);
  const int size = (self != nullptr ? self->send_buffer_size_ : kSendBufferSize) + 32;
  setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
  return CURL_SOCKOPT_OK;
}

}  // namespace kelvo
