/*
 * Implements the context's locked updates and its send path. Reset and SetClient change fields
 * under the context mutex, and sendData reads the socket and client under that same mutex, so a
 * report sent from the main thread never sees a half-written client address. sendError formats an
 * error Reply and sends it through sendData.
 */
#include "CommandContext.h"

#include <android/log.h>
#include <sys/socket.h>

#include "Reply.h"

#define LOG_TAG "Sensors"

void CommandContext::Reset(int new_port) {
  std::lock_guard<std::mutex> lock(mu);
  port = new_port;
  client_known = 0;
  socket = 0;
  client = sockaddr_in();
}

void CommandContext::SetClient(const sockaddr_in& from) {
  std::lock_guard<std::mutex> lock(mu);
  client = from;
  client_known = 1;
}

void sendData(CommandContext* ctx, const char* text, int length) {
  std::lock_guard<std::mutex> lock(ctx->mu);
  // The mutex stays held through the send, so a concurrent Reset cannot change the socket or
  // client while they are in use.
  if (ctx->socket <= 0 || !ctx->client_known) return;
  int result;
  if (ctx->transmit != nullptr) {
    result = ctx->transmit(ctx, ctx->socket, ctx->client, text, length);
  } else {
    result = static_cast<int>(sendto(ctx->socket, text, static_cast<size_t>(length), 0,
                                     reinterpret_cast<const sockaddr*>(&ctx->client),
                                     sizeof(ctx->client)));
  }
  if (result < 0) {
    __android_log_print(ANDROID_LOG_ERROR, LOG_TAG, "%s: error on sendto: %d\n", "sendData", result);
  }
}

void sendError(CommandContext* ctx, const char* text) {
  __android_log_print(ANDROID_LOG_ERROR, LOG_TAG, "%s: ERROR: %s\n", "sendError", text);
  Reply reply;
  FormatError(&reply, text);
  sendData(ctx, reply.text, reply.length);
}
