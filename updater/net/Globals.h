#ifndef HALYARD_NET_GLOBALS_H
#define HALYARD_NET_GLOBALS_H

// Process-wide constants of libhalyard shared by the network engine and the
// update flow.

inline constexpr int g_UpdateModuleVersion = 3;
// Size of request, receive and report buffers.
inline constexpr int g_MaxRecvPackageSize = 4096;
// Number of network handler threads (and event queues).
inline constexpr int g_HandleNetThreadNumber = 1;
inline constexpr unsigned short g_HttpDefaultPort = 80;
inline constexpr char g_ConfigFileName[] = "fileDesc.dat";
// End marker of a reply body sent without "content-length:".
inline constexpr char g_ConfigEndString[] = "0\r\n\r\n";
inline constexpr int g_ConfigEndStringLength = 5;
// TCP port of the statistics endpoint.
inline constexpr unsigned short g_ReportServerPort = 1863;
// Sizes of fixed text buffers: header values, locations, paths; addresses.
inline constexpr int g_MaxValueSize = 256;
inline constexpr int g_MaxAddressSize = 20;
// Largest message reply body (file list, file check, report answer) the
// engine gathers; a longer one ends its task with 4105. The biggest real
// reply is a file list of a few kilobytes.
inline constexpr int g_MaxMessageReplySize = 64 * 1024;
// Largest file reply (download) the engine takes, announced or chunked: 256
// MiB. An unpacked library may have 128 MiB (the update flow's unpacking
// cap), and an archive of it stored without compression is a little larger
// still; twice that leaves room for every archive whose entry passes while
// refusing an endless download long before a 32-bit count could overflow.
// A longer reply ends its task with 4105, like a message reply too large.
inline constexpr int g_MaxFileReplySize = 256 * 1024 * 1024;
// Seconds a connection may stay without any traffic (connecting, or
// connected and not held back by the handler) before the socket layer
// closes it as dropped: a peer that accepts and never answers holds no
// descriptor for long.
inline constexpr int g_SocketIdleSeconds = 30;
// The transfer-rate floor: a connected socket (not held back by the
// handler) that moves fewer than g_RateFloorBytes, both directions
// together, within one period of g_RateFloorSeconds is closed as dropped.
// Periods follow one another from the moment the connection is made. A
// server that sends a byte now and then, never silent long enough for the
// idle time-out, therefore holds a connection at most two periods. 1 KiB a
// minute is 17 bytes/s, far below any working mobile link (docs/updater.md).
inline constexpr int g_RateFloorBytes = 1024;
inline constexpr int g_RateFloorSeconds = 60;
// How long a name's answer is used before it is looked up again (5
// minutes). A failed connect forgets the answer at once.
inline constexpr int g_NameLifetimeSeconds = 300;
// Bytes read from one socket that may wait for the handler thread; beyond
// it the select thread stops reading that socket until the handler has
// caught up (the kernel's receive window then slows the server down).
inline constexpr int g_MaxQueuedReadBytes = 64 * 1024;

#endif
