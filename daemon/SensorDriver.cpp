/*
 * Wraps the sensor drivers. The descriptors live in the shared daemon state, and each request is
 * an ioctl on one of them. Failures are logged per repeated-line key rather than on every cycle.
 * Reads zero their output first so that a failure leaves a known value, and writes copy their
 * input into a local payload. Until _OpenDevice has set a descriptor, requests on it fail, and
 * _CloseDevice returns all three to -1.
 */
#include "SensorDriver.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "DaemonLog.h"
#include "RepeatedLog.h"

namespace {

// Opens read-write and close-on-exec. On failure it logs the path and returns -1, which callers
// store as closed.
int OpenOne(const char* path) {
  int fd = open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    DLOGE("fail to open %s\n", path);
    return -1;
  }
  return fd;
}

// A failure logs `error_line`, rate-limited as `line` (the same request fails
// again on every cycle while its driver is broken or missing).
int Request(int fd, unsigned long request, void* arg, RepeatedLine line, const char* error_line) {
  int r = ioctl(fd, request, arg);
  if (r < 0) DLOGE_REPEATED(line, "%s", error_line);
  return r;
}

}  // namespace

// Opens only descriptors still at -1, so a second call retries just the devices that failed. The
// gyroscope is optional: with the accelerometer failed and the magnetometer open the result is 0,
// and with both failed it is -1 whatever the gyroscope did.
int _OpenDevice() {
  if (Daemon_AccelFd() == -1) Daemon_SetAccelFd(OpenOne(GSENSOR_DEVICE));
  if (Daemon_MagFd() == -1) Daemon_SetMagFd(OpenOne(MSENSOR_DEVICE));
  if (Daemon_GyroFd() == -1) Daemon_SetGyroFd(OpenOne(GYROSCOPE_DEVICE));
  return (Daemon_AccelFd() == -1 && Daemon_MagFd() == -1) ? -1 : 0;
}

void _CloseDevice() {
  if (Daemon_AccelFd() != -1) close(Daemon_AccelFd());
  if (Daemon_MagFd() != -1) close(Daemon_MagFd());
  if (Daemon_GyroFd() != -1) close(Daemon_GyroFd());
  // Resetting all three after closing lets a later _OpenDevice reopen every device.
  Daemon_SetAccelFd(-1);
  Daemon_SetMagFd(-1);
  Daemon_SetGyroFd(-1);
}

int _MagChipCheck() {
  int fd = open(MSENSOR_CHIPINFO_PATH, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    DLOGE("ERR: fail to open %s\n", MSENSOR_CHIPINFO_PATH);
    return -1;
  }
  char text[CHIP_INFO_SIZE + 1];  // the text may fill all 32 bytes
  // Zeroing the buffer and reading at most CHIP_INFO_SIZE bytes keeps a terminator at the end, so
  // the text can be logged and compared.
  memset(text, 0, sizeof text);
  ssize_t n = read(fd, text, CHIP_INFO_SIZE);
  close(fd);
  if (n < 0) {
    DLOGE("ERR: fail to read %s\n", MSENSOR_CHIPINFO_PATH);
    return -1;
  }
  DLOGD("[%s] Chip-Info: %s\n", "_MagChipCheck", text);
  // Compares only the prefix; whatever follows it, such as a trailing newline, is accepted.
  if (strncmp(text, CHIP_ID_PREFIX, strlen(CHIP_ID_PREFIX)) != 0) {
    DLOGE("ERR: unknown chip: %s\n", text);
    // Whoever set up the handset needs to know what would have been right.
    DLOGD("[%s] known chips: \"%s\" (the chip-info text must start with it)\n", "_MagChipCheck",
          CHIP_ID_PREFIX);
    return -1;
  }
  return 0;
}

int Driver_ReadControl(int32_t block[CONTROL_BLOCK_WORDS]) {
  memset(block, 0, sizeof(int32_t) * CONTROL_BLOCK_WORDS);
  int r = ioctl(Daemon_MagFd(), MSENSOR_IOCTL_READ_CONTROL, block);  // a failure logs nothing
  if (r < 0) {
    // Zeroed again after a failure so that no partial data from the request reaches the caller.
    memset(block, 0, sizeof(int32_t) * CONTROL_BLOCK_WORDS);
    block[0] = 10;
  }
  return r;
}

int Driver_GetMagFlag(int16_t* flag) {
  *flag = 0;
  int r = Request(Daemon_MagFd(), ECOMPASS_IOC_GET_MFLAG, flag, kRepeatMagFlag,
                  "ERR: fail to ECOMPASS_IOC_GET_MFLAG\n");
  // Cleared again so that a failed request cannot leave a partial value behind.
  if (r < 0) *flag = 0;
  return r;
}

int Driver_GetOrientationFlag(int16_t* flag) {
  *flag = 0;
  int r = Request(Daemon_MagFd(), ECOMPASS_IOC_GET_OFLAG, flag, kRepeatOrientationFlag,
                  "ERR: fail to ECOMPASS_IOC_GET_OFLAG\n");
  if (r < 0) *flag = 0;
  return r;
}

int Driver_GetGyroFlag(int16_t* flag) {
  // The request moves four bytes; only the low 16 bits carry the flag.
  int32_t word = 0;
  int r = Request(Daemon_GyroFd(), GYROSCOPE_TAVI_IOCTL_GET_GFLAG, &word, kRepeatGyroFlag,
                  "ERR: fail to GYROSCOPE_TAVI_IOCTL_GET_GFLAG\n");
  *flag = r < 0 ? 0 : static_cast<int16_t>(word & 0xFFFF);
  return r;
}

int Driver_WaitOpenStatus() {
  int32_t status = 0;
  // The status word is not passed back; callers learn only whether the blocking request returned.
  return Request(Daemon_MagFd(), ECOMPASS_IOC_GET_OPEN_STATUS, &status, kRepeatOpenStatus,
                 "ERR: ECOMPASS_IOC_GET_OPEN_STATUS failed\n");
}

int Driver_MagInit() {
  int r = ioctl(Daemon_MagFd(), MSENSOR_IOCTL_INIT);
  if (r < 0) DLOGE_REPEATED(kRepeatMagInit, "ERR: MSENSOR_IOCTL_INIT\n");
  return r;
}

int Driver_ReadMagText(char text[DRIVER_TEXT_SIZE]) {
  memset(text, 0, DRIVER_TEXT_SIZE);
  return Request(Daemon_MagFd(), MSENSOR_IOCTL_READ_SENSORDATA, text, kRepeatMagRead,
                 "ERR: fail to read Mag sensor data\n");
}

int Driver_ReadAccelText(char text[DRIVER_TEXT_SIZE]) {
  memset(text, 0, DRIVER_TEXT_SIZE);
  return Request(Daemon_AccelFd(), GSENSOR_IOCTL_READ_SENSORDATA, text, kRepeatAccelRead,
                 "ERR: fail to read Accel sensor data\n");
}

int Driver_WritePosture(const int32_t posture[4]) {
  int32_t payload[4];
  // The request takes a writable pointer, so the driver is handed a local copy and the caller's
  // const array is left as it is.
  memcpy(payload, posture, sizeof payload);
  return Request(Daemon_MagFd(), ECOMPASS_IOC_SET_POSTURE, payload, kRepeatPostureWrite, "ERR: fail to set POSTURE!!!\n");
}

int Driver_WriteCalibratedData(const int32_t data[7]) {
  int32_t payload[7];
  memcpy(payload, data, sizeof payload);
  return Request(Daemon_MagFd(), ECOMPASS_IOC_SET_CALIDATA, payload, kRepeatCalibratedWrite,
                 "ERR: fail to set CALIDATA!!!\n");
}

int Driver_WriteGyroData(const int32_t data[4]) {
  int32_t payload[4];
  memcpy(payload, data, sizeof payload);
  return Request(Daemon_GyroFd(), GYROSCOPE_IOCTL_SET_SENSORDATA, payload, kRepeatGyroWrite,
                 "ERR: fail to set SENSORDATA!!!\n");
}

void Driver_ParseText(const char* text, float out[3]) {
  // The text buffer is always terminated: the driver fills at most 63 bytes
  // of a zeroed 64-byte buffer, and the caller forces the last byte to 0.
  unsigned int raw[3] = {0, 0, 0};
  sscanf(text, "%x %x %x", &raw[0], &raw[1], &raw[2]);
  // Casting the unsigned value to int32 reads it as two's complement: "fffffc18" gives -1000 and
  // so -1.0, and "3e8" gives 1.0.
  for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(static_cast<float>(static_cast<int32_t>(raw[i])) / 1000.0);
}
