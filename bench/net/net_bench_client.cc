// The client side of the network benchmark, one request per run:
//   net_bench_client report HOST          the start report to https://HOST (identity from
//                                         $XDG_DATA_HOME), as the client sends it
//   net_bench_client download URL FILE    a CHttpClient download into FILE
// Exits 0 when the transfer completed.
#include <cstdio>
#include <string>

#include "src/net/http_client.h"
#include "src/net/usage_report.h"

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "report" && argc == 3) {
    return kelvo::SendUsageReport(argv[2], kelvo::kStartReportPath) ? 0 : 1;
  }
  if (command == "download" && argc == 4) {
    kelvo::CHttpClient client;
    client.SetUrl(argv[2]);
    client.SetDownloadFile(argv[3]);
    if (!client.Get()) {
      std::fprintf(stderr, "download failed: %s\n", client.GetErrorText().c_str());
      return 1;
    }
    return 0;
  }
  std::fprintf(stderr, "usage: %s report HOST | download URL FILE\n", argv[0]);
  return 2;
}
