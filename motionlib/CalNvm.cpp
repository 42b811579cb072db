#include "CalNvm.h"

#include <string.h>

#include <mutex>

#include "LibBackend.h"
#include "LibLog.h"
#include "MotionTypes.h"

namespace {

struct ElementInfo {
  int offset;
  int size;
};
const ElementInfo kElements[] = {
    {0, 6},    // accelerometer offsets
    {6, 4},    // CRC of element 0
    {10, 24},  // magnetometer calibration
    {34, 4},   // CRC of element 2
};
const unsigned kDevice = 0;

// The image in memory is the truth while the store is open; the file is
// rewritten whole on every change. The mutex keeps the image consistent when
// the command service reads or invalidates beside the main loop.
std::mutex g_mutex;
uint8_t g_image[CAL_NVM_IMAGE_SIZE];
bool g_open = false;
// True while the file is known to hold the image: after a full read at open
// and after every successful write. A change that leaves the image as it
// was then needs no write (each costs two flushes of the flash).
bool g_file_matches = false;

bool ValidDataElement(int element) { return element == kNvmAccelOffsets || element == kNvmMagCal; }

uint32_t ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void WriteLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

struct CrcTable {
  uint32_t entry[256];
  CrcTable() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i << 24;
      for (int bit = 0; bit < 8; ++bit) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : (c << 1);
      entry[i] = c;
    }
  }
};
const CrcTable kCrcTable;

// Writes the whole image at offset 0 and flushes it (caller holds g_mutex).
int FlushImageLocked() {
  g_file_matches = false;
  if (!StoreFile_IsOpen()) return kStoreBadDevice;
  const int result = StoreFile_Write(kDevice, 0, g_image, sizeof g_image);
  g_file_matches = result == kStoreOk;
  return result;
}

// Puts `length` bytes at `offset` of the image and writes the image, unless
// the bytes are there already and the file holds the image (caller holds
// g_mutex).
int StoreBytesLocked(int offset, const uint8_t* bytes, int length) {
  if (g_file_matches && StoreFile_IsOpen() &&
      memcmp(g_image + offset, bytes, static_cast<size_t>(length)) == 0) {
    return kLibOk;
  }
  memcpy(g_image + offset, bytes, static_cast<size_t>(length));
  return FlushImageLocked();
}

}  // namespace

uint32_t CalNvm_Crc32(const void* data, int length) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint32_t crc = 0xFFFFFFFFu;
  for (int i = 0; i < length; ++i) crc = (crc << 8) ^ kCrcTable.entry[((crc >> 24) ^ p[i]) & 0xFF];
  return crc;
}

int CalNvm_Open() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_open) return kLibAlreadyOpen;
  memset(g_image, 0, sizeof g_image);
  StoreFile_ForceClose();
  if (StoreFile_Open(kDevice) != kStoreOk) return kLibFail;
  g_open = true;
  g_file_matches = false;
  if (StoreFile_Read(kDevice, 0, g_image, sizeof g_image) == kStoreOk) {
    g_file_matches = true;
    return kLibOk;
  }
  // New or short file: whatever was read stays, the rest is zero, and the
  // full image is written back so the file always holds 38 bytes.
  return FlushImageLocked();
}

int CalNvm_Close() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_open) return kLibNotOpen;
  g_open = false;
  return StoreFile_Close(kDevice) == kStoreOk ? kLibOk : kLibFail;
}

bool CalNvm_IsOpen() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_open;
}

int CalNvm_WriteElement(int element, const void* data, int size) {
  if (!ValidDataElement(element) || data == nullptr || size != kElements[element].size) return kLibFail;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_open) return kLibNotOpen;
  // The element and its CRC are adjacent: one run of bytes.
  const ElementInfo& e = kElements[element];
  uint8_t bytes[CAL_NVM_IMAGE_SIZE];
  memcpy(bytes, data, static_cast<size_t>(size));
  WriteLe32(bytes + size, CalNvm_Crc32(data, size));
  return StoreBytesLocked(e.offset, bytes, size + 4);
}

int CalNvm_ReadElement(int element, void* out, int size) {
  if (!ValidDataElement(element) || size != kElements[element].size) return kLibFail;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_open) return kLibNotOpen;
  const ElementInfo& e = kElements[element];
  uint32_t elem_crc = CalNvm_Crc32(g_image + e.offset, e.size);
  uint32_t stored_crc = ReadLe32(g_image + kElements[element + 1].offset);
  if (elem_crc != stored_crc) {
    LibLog(2, kLogModStore, "Read NVM CRC : elemCrc = %u storedCrc = %u\n", elem_crc, stored_crc);
    return kLibCrcMismatch;
  }
  if (out != nullptr) memcpy(out, g_image + e.offset, static_cast<size_t>(size));
  return kLibOk;
}

int CalNvm_InvalidateElement(int element) {
  if (!ValidDataElement(element)) return kLibFail;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_open) return kLibNotOpen;
  const uint8_t invalid_crc[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  return StoreBytesLocked(kElements[element + 1].offset, invalid_crc, 4);
}
