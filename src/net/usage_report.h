// The start and close usage reports: one HTTPS POST of {"uuid": <installation identity>} each to
// the report service on LobbyHost. Called on the main thread; each call blocks until the request
// has finished or its time limit (kReportTimeLimits) is up. Failures are not retried.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "src/net/http_client.h"

namespace kelvo {

// The identity file, directly in the roaming application-data folder. The client never writes it.
inline constexpr char kInstallIdFileName[] = "{309D8FB6-2A8E-4A8D-8258-29D1174DAD1B}";

inline constexpr char kStartReportPath[] = "/zezodarudi/start";
inline constexpr char kCloseReportPath[] = "/zezodarudi/close";

// The start report holds up the lobby's first request and the close report the end of the
// process, so a server that is slow to take the connection or never answers is given up after a
// few seconds in all, connecting included.
inline constexpr HttpTimeLimits kReportTimeLimits{
    .connect = std::chrono::seconds{3},
    .total = std::chrono::seconds{3},
    .low_speed_bytes = 0,
    .low_speed_time = std::chrono::seconds{0},
};

// The installation identity: the first line of the identity file in `app_data_path`, at most 259
// bytes, its line feed kept when present (a carriage return before it is dropped). Empty when the
// folder is empty or the file is missing, unreadable or not a regular file (a pipe is never
// waited on).
std::string ReadInstallId(const std::string& app_data_path);

// The same for the user's roaming application-data folder (GetAppDataPath).
std::string ReadInstallId();

// The compact JSON body {"uuid":"..."}. Bytes of the identity that are not UTF-8 are written as
// U+FFFD, so that any identity file gives a valid document.
std::string BuildReportBody(std::string_view install_id);

// Posts the report body of this installation to "https://" + host + path. True when the transfer
// completed (whatever the HTTP status); the start and close reports ignore the answer.
bool SendUsageReport(std::string_view host, std::string_view path);

// The two reports, to LobbyHost.
void SendStartReport();
void SendCloseReport();

}  // namespace kelvo
