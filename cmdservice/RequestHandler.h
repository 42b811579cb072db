#ifndef CMDSERVICE_REQUESTHANDLER_H
#define CMDSERVICE_REQUESTHANDLER_H

// Executes received requests: parses a datagram, runs its command through
// the backend under the backend's lock and sends the reply or error.

#include <netinet/in.h>

#include "CommandBackend.h"
#include "CommandContext.h"
#include "Request.h"

// Handles one received datagram of `length` bytes (`data` may hold any bytes
// and needs no terminating zero; a datagram longer than kMaxRequestBytes is
// refused). `from` is only logged. A "quit" from a client is refused like any
// unknown command: only the service's own stop (Tavi_CommandClose) ends the
// service, and that never reaches this function.
void HandleMessage(CommandContext* ctx, CommandBackend* backend, const char* data, int length,
                   const sockaddr_in& from);

// Runs one parsed request and replies; unknown codes do nothing.
void processRequest(CommandContext* ctx, CommandBackend* backend, int code, const Request& request);

#endif  // CMDSERVICE_REQUESTHANDLER_H
