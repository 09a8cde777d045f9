// CHttpClient: a small synchronous HTTP(S) client over libcurl's easy interface. It sends the usage
// reports and downloads the update installer.
//
// Every request runs on the calling thread and returns when libcurl has finished with it. One
// object may run several requests one after another but belongs to one thread. A request's answer
// is only whether the transfer completed: an HTTP status of 404 or 500 still counts as success.
// Servers are verified against the CA bundle "curl-ca-bundle.crt" beside the executable, and
// against nothing else: the system's CA store is not consulted. Only https is spoken, by the first
// address and by every redirect; any other scheme fails with CURLE_UNSUPPORTED_PROTOCOL.
#pragma once

#include <curl/curl.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kelvo {

// Time limits of a client's requests; a zero field means no limit of that kind.
struct HttpTimeLimits {
  // Time to establish the connection, TLS handshake included.
  std::chrono::seconds connect{0};
  // Time for the whole request.
  std::chrono::seconds total{0};
  // The transfer is aborted when it moves fewer than low_speed_bytes per second for
  // low_speed_time in a row.
  long low_speed_bytes = 0;
  std::chrono::seconds low_speed_time{0};
};

// Every client starts with these: a connect limit and, instead of a total limit, a floor on the
// transfer rate, so that a slow but moving installer download still completes while a stalled one
// is given up.
inline constexpr HttpTimeLimits kDefaultTimeLimits{
    .connect = std::chrono::seconds{10},
    .total = std::chrono::seconds{0},
    .low_speed_bytes = 1024,
    .low_speed_time = std::chrono::seconds{30},
};

// Told about the progress of every transfer of a client; answering non-zero aborts the transfer.
// Called on the thread that runs the request.
class CHttpProgressObserver {
 public:
  virtual ~CHttpProgressObserver() = default;
  virtual int OnProgress(curl_off_t download_total,
                         curl_off_t downloaded,
                         curl_off_t upload_total,
                         curl_off_t uploaded) = 0;
};

class CHttpClient {
 public:
  // The first client of the process also sets up libcurl's global state and the CA bundle path;
  // both stay until the process exits.
  CHttpClient();
  ~CHttpClient();

  CHttpClient(const CHttpClient&) = delete;
  CHttpClient& operator=(const CHttpClient&) = delete;
  CHttpClient(CHttpClient&&) = delete;
  CHttpClient& operator=(CHttpClient&&) = delete;

  // The address of the following requests; it stays until it is set again.
  void SetUrl(const std::string& url);

  // The body of the next request goes to this file instead of memory. The file is created (or
  // replaced) when the first body bytes arrive. A request that fails, and one whose body is empty
  // (CURLE_GOT_NOTHING), leaves no regular file at that path, not even an older one.
  void SetDownloadFile(const std::string& path);

  // Limits of the following requests (kDefaultTimeLimits until set).
  void SetTimeLimits(const HttpTimeLimits& limits);
  // Redirects of the following requests are followed only to https addresses (downloads whose
  // address a page chose: no redirect may take them to plain http or another scheme).
  void SetRedirectsHttpsOnly();

  // Not owned; null for none. Must outlive the requests it observes.
  void SetProgressObserver(CHttpProgressObserver* observer) { progress_observer_ = observer; }

  // Sends a POST with `body` (all its bytes) as the request body. True when the transfer completed.
  bool Post(const std::string& body);

  // Sends a GET. True when the transfer completed.
  bool Get();

  // The body collected by the last request; empty when it went to a file. A body of more than
  // 64 MiB is not collected: the transfer is aborted and the request fails.
  const std::string& GetResponse() const { return response_; }

  // The header lines of every response of the last request (redirects included), as received.
  const std::string& GetResponseHeaders() const { return response_headers_; }

  // libcurl's result of the last request, and its error text (empty when there was none).
  CURLcode GetResultCode() const { return result_; }
  std::string GetErrorText() const { return error_buffer_.data(); }

  // The process-wide CA bundle path: the executable's folder followed by "curl-ca-bundle.crt".
  // Empty when the executable's path cannot be read; TLS then fails for want of a bundle.
  static const std::string& CaBundlePath();
  // Sets up libcurl and starts parsing the CA bundle on a thread of its own, so that the first
  // request does not pay for it; optional, and best called before other threads run.
  static void Prepare();

 private:
  // What libcurl hands to the write callback: which text the bytes belong to, and the client.
  enum class SinkKind : int { kBody = 0, kHeader = 1 };
  struct Sink {
    SinkKind kind;
    CHttpClient* client;
  };

  struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
  };
  struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
  };

  // The open download file; closing it is part of finishing the request, so it is kept apart.
  class DownloadFile {
   public:
    DownloadFile() = default;
    ~DownloadFile() { Close(); }
    DownloadFile(const DownloadFile&) = delete;
    DownloadFile& operator=(const DownloadFile&) = delete;

    bool is_open() const { return fd_ >= 0; }
    bool Open(const std::string& path);
    bool Write(const char* data, std::size_t size);
    // True when every byte reached the file.
    bool Close();

   private:
    int fd_ = -1;
    bool failed_ = false;
  };

  static std::size_t WriteCallback(char* data, std::size_t size, std::size_t count, void* sink);
  static int ProgressCallback(void* client,
                              curl_off_t download_total,
                              curl_off_t downloaded,
                              curl_off_t upload_total,
                              curl_off_t uploaded);
  static int SocketOptionCallback(void* client, curl_socket_t socket, curlsocktype purpose);

  void SetOptions();
  void PrepareRequest();
  bool PerformRequest();
  void FinishDownload();
  std::size_t WriteBody(const char* data, std::size_t size);

  static constexpr std::int32_t kSendBufferSize = 65536;

  std::unique_ptr<CURL, EasyDeleter> curl_;
  std::int32_t send_buffer_size_ = kSendBufferSize;
  std::string url_;
  std::string response_;
  std::string response_headers_;
  std::string download_path_;
  DownloadFile download_file_;
  bool download_opened_ = false;
  std::vector<std::pair<std::string, std::string>> request_headers_;
  std::unique_ptr<curl_slist, HeaderListDeleter> header_list_;
  std::string user_agent_ = "Mozilla/5.0";
  std::array<char, CURL_ERROR_SIZE> error_buffer_{};
  CURLcode result_ = CURLE_OK;
  CHttpProgressObserver* progress_observer_ = nullptr;
  Sink body_sink_{SinkKind::kBody, this};
  Sink header_sink_{SinkKind::kHeader, this};
};

}  // namespace kelvo
