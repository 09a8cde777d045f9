#include "src/net/usage_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

#include <nlohmann/json.hpp>

#include "build_settings.h"
#include "src/data/data_directory.h"

namespace kelvo {
namespace {

// One line of at most this many bytes, as the identity was always read.
constexpr std::size_t kMaxInstallIdLength = 259;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::string ReadInstallId(const std::string& app_data_path) {
  if (app_data_path.empty()) {
    return {};
  }
  const std::string path = app_data_path + "/" + kInstallIdFileName;
  // Opened without waiting, and only a regular file is read: a pipe planted under the name would
  // otherwise hold the start-up until somebody writes to it.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return {};
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return {};
  }
  const std::unique_ptr<std::FILE, FileCloser> file(fdopen(fd, "r"));
  if (!file) {
    close(fd);
    return {};
  }
  std::array<char, kMaxInstallIdLength + 1> line{};
  if (std::fgets(line.data(), static_cast<int>(line.size()), file.get()) == nullptr) {
    return {};
  }
  // The identity is a C string: it ends at the first zero byte.
  std::string id(line.data(), std::strlen(line.data()));
  // The file may come with Windows line ends; the line feed alone is part of the identity.
  if (id.size() >= 2 && id.ends_with("\r\n")) {
    id.erase(id.size() - 2, 1);
  }
  return id;
}

std::string ReadInstallId() {
  return ReadInstallId(GetAppDataPath());
}

std::string BuildReportBody(std::string_view install_id) {
  const nlohmann::json body = {{"uuid", std::string(install_id)}};
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool SendUsageReport(std::string_view host, std::string_view path) {
  const std::string body = BuildReportBody(ReadInstallId());
  CHttpClient client;
  client.SetTimeLimits(kReportTimeLimits);
  client.SetUrl("https://" + std::string(host) + std::string(path));
  // The answer's body is collected and dropped with the client: nobody reads it.
  return client.Post(body);
}

void SendStartReport() {
  SendUsageReport(settings::LobbyHost, kStartReportPath);
}

void SendCloseReport() {
  SendUsageReport(settings::LobbyHost, kCloseReportPath);
}

}  // namespace kelvo
