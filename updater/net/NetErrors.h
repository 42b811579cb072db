#ifndef HALYARD_NET_NETERRORS_H
#define HALYARD_NET_NETERRORS_H

// Result codes produced by the network engine. 0 is success; everything else
// travels to the caller (and, from the handler thread, to the statistics
// report) unchanged.
enum NetResult {
  NET_OK = 0,
  NET_ERR_ARGUMENT = 2,           // missing argument
  NET_ERR_NO_MEMORY = 3,          // no memory / required object missing
  NET_ERR_NO_TASK = 4,            // no task for the event's socket
  NET_ERR_HEADER_INCOMPLETE = 5,  // header incomplete (not reported)
  NET_ERR_NO_VALUE = 6,           // header key, value or line end not found
  NET_ERR_HTTP_STATUS = 7,        // status other than 2xx, 301, 302
  NET_ERR_NAME_UNKNOWN = 25,      // host name does not resolve
  NET_ERR_NOT_CACHED = 27,        // host name not in the cache (internal)
  NET_ERR_EVENT_KIND = 36,        // socket event kind above 4
  NET_ERR_SOCKET_NOT_FOUND = 4096,
  NET_ERR_SOCKET_CREATE = 4097,
  NET_ERR_GET_FLAGS = 4100,
  NET_ERR_SET_FLAGS = 4101,
  NET_ERR_ADDRESS = 4102,         // not a dotted IPv4 address
  NET_ERR_CONNECT = 4103,
  NET_ERR_SEND = 4104,
  NET_ERR_REPLY_TOO_LARGE = 4105, // message reply beyond g_MaxMessageReplySize
  NET_ERR_RECV = 4106,            // receive failed or peer closed
  NET_ERR_NOT_IPV4 = 4108,        // name resolves to a non-IPv4 address
  NET_ERR_THREAD_CREATE = 12288,
  NET_ERR_EVENT_CREATE = 24576,
  NET_ERR_EVENT_CLOSE = 24577,
  NET_ERR_EVENT_SIGNAL = 24579,
};

#endif
