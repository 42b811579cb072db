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

#endif
