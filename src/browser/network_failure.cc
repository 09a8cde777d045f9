#include "src/browser/network_failure.h"

NetworkFailure NetworkFailureFromError(cef_errorcode_t code) {
  switch (code) {
    case ERR_ADDRESS_UNREACHABLE:
    case ERR_NAME_NOT_RESOLVED:
    case ERR_INTERNET_DISCONNECTED:
    case ERR_CONNECTION_FAILED:
      return NetworkFailure::kUnreachable;
    case ERR_CONNECTION_REFUSED:
      return NetworkFailure::kRefused;
    case ERR_CONNECTION_RESET:
    case ERR_CONNECTION_CLOSED:
    case ERR_EMPTY_RESPONSE:
      return NetworkFailure::kInterrupted;
    case ERR_TIMED_OUT:
      return NetworkFailure::kTimedOut;
    case ERR_SSL_PROTOCOL_ERROR:
    case ERR_CERT_COMMON_NAME_INVALID:
    case ERR_CERT_DATE_INVALID:
    case ERR_CERT_AUTHORITY_INVALID:
    case ERR_CERT_REVOKED:
    case ERR_CERT_INVALID:
      return NetworkFailure::kSecurity;
    default:
      return NetworkFailure::kNone;
  }
}

NetworkFailure NetworkFailureFromStatus(int http_status) {
  return http_status >= 500 && http_status <= 599 ? NetworkFailure::kServerError
                                                  : NetworkFailure::kNone;
}

const char16_t* NetworkFailureHeadline(NetworkFailure failure) {
  switch (failure) {
    case NetworkFailure::kUnreachable:
      return u"无法连接到服务器，请检查网络连接";
    case NetworkFailure::kRefused:
      return u"服务器暂时无法访问";
    case NetworkFailure::kInterrupted:
      return u"网络连接中断，页面未能完整载入";
    case NetworkFailure::kTimedOut:
      return u"服务器长时间没有响应";
    case NetworkFailure::kSecurity:
      return u"无法建立安全连接，服务器的证书不受信任";
    case NetworkFailure::kServerError:
      return u"服务器出现故障，暂时无法打开页面";
    case NetworkFailure::kNone:
      break;
  }
  return u"页面无法打开";
}

const char16_t* NetworkFailureDetail(NetworkFailure /*failure*/) {
  return u"网络恢复后将自动重新载入，也可以点击“重试”立即重新载入。";
}
