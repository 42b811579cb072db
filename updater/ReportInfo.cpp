/*
 * Builds a binary error report, made of a 22-byte big-endian header followed by typed items, and
 * hands it to PackageDispatch for delivery to the report server, whose address DNSManager
 * resolves. One instance is shared through CreateInstance and GetInstance. Its lock guards the
 * server host, the application version name and the header fields that FillReportData assembles.
 * SetReportServer must have given a host before ReportError sends anything. The dispatch callbacks
 * at the end ignore their input and answer NET_OK.
 */
#include "ReportInfo.h"

#include <arpa/inet.h>
#include <stdio.h>
#include <string.h>

#include <new>

#include "net/AutoLock.h"
#include "net/DNSManager.h"
#include "net/Globals.h"
#include "net/HalyardLog.h"
#include "net/NetErrors.h"
#include "net/PackageDispatch.h"
#include "net/RAIIPtr.h"

namespace {

// Packet header constants.
const uint32_t kReportMagic = 11223344;
// Header values, written in network byte order by FillReportData.
const uint16_t kReportVersion = 31;
const uint16_t kReportField10 = 2;
const uint16_t kReportField12 = 2;
const uint32_t kReportCommand = 331523825;
const int kReportHeaderSize = 22;
const int kItemHeaderSize = 4;
// Reports whose connection is still open at most; more are dropped.
const int kMaxOpenReports = 64;

// Item types.
const uint16_t kItemResultCode = 3101;
const uint16_t kItemAppVersionName = 3102;
const uint16_t kItemUpdaterVersion = 3103;

// Room for the "update.N" text, which is cut at 49 characters. The version name gets the package
// size less 88 bytes: 22 for the header, 8 for the result item, 4 for its own item header and 54
// for the updater item.
const int kUpdaterVersionSize = 50;
// Room left for the application's version name once the other items and
// their headers are accounted for.
const size_t kMaxAppVersionName = g_MaxRecvPackageSize - kReportHeaderSize -
                                  (kItemHeaderSize + 4) - kItemHeaderSize -
                                  (kItemHeaderSize + kUpdaterVersionSize);

const char kReportKey[] = "reportInfo";

// Item types and lengths are little-endian, unlike the header: 3101 is written as 1D 0C.
void PutLittle16(char* out, uint16_t value) {
  out[0] = static_cast<char>(value & 0xff);
  out[1] = static_cast<char>(value >> 8);
}

// Appends one item (type and length little-endian) at `*offset`.
void AppendItem(char* buffer, int* offset, uint16_t type, const void* value, uint16_t length) {
  PutLittle16(buffer + *offset, type);
  PutLittle16(buffer + *offset + 2, length);
  memcpy(buffer + *offset + kItemHeaderSize, value, length);
  *offset += kItemHeaderSize + length;
}

}  // namespace

ReportInfo* ReportInfo::m_report = nullptr;

ReportInfo::ReportInfo()
    : m_totalLength(0),
      m_magic(0),
      m_version(0),
      m_field10(0),
      m_field12(0),
      m_itemSize(0),
      m_command(0),
      m_itemCount(0),
      m_hasAppVersionName(false) {}

ReportInfo::~ReportInfo() {}

ReportInfo* ReportInfo::CreateInstance() {
  // Repeated calls return the same instance. A failed allocation leaves it null, so a later call
  // tries again.
  if (m_report == nullptr) m_report = new (std::nothrow) ReportInfo;
  return m_report;
}

ReportInfo* ReportInfo::GetInstance() { return m_report; }

// After this, GetInstance returns null until CreateInstance runs again.
void ReportInfo::ReleaseInstance() {
  delete m_report;
  m_report = nullptr;
}

void ReportInfo::SetReportServer(const char* host) {
  AutoLock<CriticalSectionLock> guard(&m_csReportLock);
  m_serverHost = host != nullptr ? host : "";
}

void ReportInfo::SetAppVersionName(const char* name) {
  AutoLock<CriticalSectionLock> guard(&m_csReportLock);
  // A null name turns off both the version-name item and the updater-version item, rather than
  // sending an empty name.
  m_hasAppVersionName = name != nullptr;
  m_appVersionName = name != nullptr ? name : "";
}

int ReportInfo::ReportError(int code) {
  // The buffer is zero-filled and package-sized. The report is filled in before the host is
  // checked, so the console line appears even for a report that is never sent.
  char* buffer = new (std::nothrow) char[g_MaxRecvPackageSize]();
  if (buffer == nullptr) return NET_ERR_NO_MEMORY;
  RAIIPtr owner(buffer);
  int length = 0;
  FillReportData(buffer, code, &length);

  PackageDispatch* dispatch = PackageDispatch::GetInstance();
  if (dispatch == nullptr) return NET_ERR_NO_MEMORY;

  std::string host;
  {
    // The host is copied under the lock, so the lookup and the send below run without holding it.
    AutoLock<CriticalSectionLock> guard(&m_csReportLock);
    host = m_serverHost;
  }
  if (host.empty()) {
    HalyardLog("no report server, report %d not sent", code);
    return NET_ERR_ARGUMENT;
  }
  // Each report holds a connection until the endpoint closes it or it has
  // been silent for the idle time-out; a flood of reports to an endpoint
  // that never answers must not use up the descriptors the updates need.
  if (PackageDispatch::TaskCount(this) >= kMaxOpenReports) {
    HalyardLog("%d reports still open, report %d dropped", kMaxOpenReports, code);
    // A dropped report is answered with the socket-creation error code.
    return NET_ERR_SOCKET_CREATE;
  }
  char address[g_MaxAddressSize] = {0};
  int rc = DNSManager::SearchIPFromDNS(host.c_str(), address);
  if (rc != NET_OK) return rc;
  return dispatch->CreateDownlandTask(PACKAGE_MESSAGE, address, g_ReportServerPort, kReportKey,
                                      buffer, length, this);
}

int ReportInfo::FillReportData(char* buffer, int code, int* length) {
  printf("\r\n=========REPORT:err=%d=========\r\n", code);
  fflush(stdout);

  // The header image is shared by every report: one report at a time.
  AutoLock<CriticalSectionLock> guard(&m_csReportLock);
  m_totalLength = 0;
  m_magic = htonl(kReportMagic);
  m_version = htons(kReportVersion);
  m_field10 = htons(kReportField10);
  m_field12 = htons(kReportField12);
  m_itemSize = 0;
  m_command = htonl(kReportCommand);
  m_itemCount = 0;

  int offset = kReportHeaderSize;
  uint16_t count = 0;
  uint16_t size = 0;

  // The result code is packed low byte first: 258 gives 02 01 00 00 and -1 gives FF FF FF FF.
  unsigned char value[4] = {static_cast<unsigned char>(code & 0xff),
                            static_cast<unsigned char>((code >> 8) & 0xff),
                            static_cast<unsigned char>((code >> 16) & 0xff),
                            static_cast<unsigned char>((static_cast<unsigned>(code) >> 24) & 0xff)};
  AppendItem(buffer, &offset, kItemResultCode, value, 4);
  count = 1;
  // size counts only item bytes, headers included; the fixed 22-byte header is added to it for the
  // total length.
  size = kItemHeaderSize + 4;

  if (m_hasAppVersionName) {
    size_t nameLength = m_appVersionName.size();
    if (nameLength > kMaxAppVersionName) {
      HalyardLog("app version name of %u bytes cut to %u", static_cast<unsigned>(nameLength),
                 static_cast<unsigned>(kMaxAppVersionName));
      nameLength = kMaxAppVersionName;
    }
    AppendItem(buffer, &offset, kItemAppVersionName, m_appVersionName.data(),
               static_cast<uint16_t>(nameLength));
    count++;
    size = static_cast<uint16_t>(size + nameLength + kItemHeaderSize);

    char updater[kUpdaterVersionSize] = {0};
    int written = snprintf(updater, sizeof(updater), "update.%d", g_UpdateModuleVersion);
    uint16_t updaterLength = static_cast<uint16_t>(
        written < 0 ? 0 : (written >= kUpdaterVersionSize ? kUpdaterVersionSize - 1 : written));
    AppendItem(buffer, &offset, kItemUpdaterVersion, updater, updaterLength);
    count++;
    // With the name "1.2" and module version 7, size grows from 8 to 15 to 27, since the item
    // "update.7" adds 8 bytes plus 4. The total length then becomes 22 + 27 = 49.
    size = static_cast<uint16_t>(size + updaterLength + kItemHeaderSize);
  }

  m_itemCount = htons(count);
  m_itemSize = htons(size);
  m_totalLength = htonl(static_cast<uint32_t>(kReportHeaderSize + size));

  // Header layout: total length at 0, magic at 4, version at 8, the two constants at 10 and 12,
  // item bytes at 14, command at 16 and item count at 20, each already in network order.
  memcpy(buffer + 0, &m_totalLength, 4);
  memcpy(buffer + 4, &m_magic, 4);
  memcpy(buffer + 8, &m_version, 2);
  memcpy(buffer + 10, &m_field10, 2);
  memcpy(buffer + 12, &m_field12, 2);
  memcpy(buffer + 14, &m_itemSize, 2);
  memcpy(buffer + 16, &m_command, 4);
  memcpy(buffer + 20, &m_itemCount, 2);
  *length = kReportHeaderSize + size;
  return NET_OK;
}

// Callbacks from the dispatch layer: the report's reply, its size and any redirection are ignored.
int ReportInfo::RealData(PackageType, const char*, int, int, const char*, int) { return NET_OK; }

int ReportInfo::SetFileSize(const char*, int) { return NET_OK; }

int ReportInfo::RedirectRequest(const char*, unsigned, PackageType, const char*, unsigned) {
  return NET_OK;
}
