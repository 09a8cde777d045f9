// Which failed loads are the network's fault, and how the user is told. Such a failure is shown in
// place of the page (network_notice.h) and the page is tried again by itself; handing the address
// to the system browser would only fail the same way on the same network.
#pragma once

#include "platform/engine/cef_types.h"

enum class NetworkFailure : int {
  kNone = 0,     // not the network's fault: the load's usual handling applies
  kUnreachable,  // no route, no name, no network at all
  kRefused,      // nobody listens at the address
  kInterrupted,  // the connection was reset or closed before the page arrived
  kTimedOut,     // the server took too long to answer
  kSecurity,     // the secure connection failed (a certificate nobody vouches for, a bad handshake)
  kServerError,  // the server answered with a 5xx status
};

// The failure an engine error code stands for; kNone for cancelled loads and for errors the
// network did not cause (bad addresses, unknown schemes, files).
NetworkFailure NetworkFailureFromError(cef_errorcode_t code);
// kServerError for a 5xx status, kNone for any other.
NetworkFailure NetworkFailureFromStatus(int http_status);

// What failed, in the user's words (one short line), and what the client does about it.
const char16_t* NetworkFailureHeadline(NetworkFailure failure);
const char16_t* NetworkFailureDetail(NetworkFailure failure);
