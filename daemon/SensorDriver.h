#ifndef DAEMON_SENSORDRIVER_H
#define DAEMON_SENSORDRIVER_H

// The daemon's side of the handset's sensor drivers: device open/close, the
// ioctl requests with their exact numbers and payloads, the sysfs chip-info
// check. Each request is a thin wrapper that logs its fixed error line when
// the driver answers with a negative value and returns that value; a request
// on a closed descriptor (-1) fails the same way.

#include <stdint.h>

#define GSENSOR_DEVICE "/dev/gsensor"
#define MSENSOR_DEVICE "/dev/msensor"
#define GYROSCOPE_DEVICE "/dev/gyroscope"
#define MSENSOR_CHIPINFO_PATH "/sys/bus/platform/drivers/msensor/chipinfo"
#define GSENSOR_ACCURACY_PATH "/sys/bus/platform/drivers/gsensor/accuracy"

// Request numbers (Linux encoding; the size fields do not always match the
// payload that moves).
#define MSENSOR_IOCTL_READ_CONTROL 0x80048306u       // int32[10]
#define ECOMPASS_IOC_GET_MFLAG 0x8002831Eu           // int16
#define ECOMPASS_IOC_GET_OFLAG 0x8002831Fu           // int16
#define ECOMPASS_IOC_GET_OPEN_STATUS 0x80048320u     // int32, blocks
#define MSENSOR_IOCTL_INIT 0x00008301u               // no payload
#define MSENSOR_IOCTL_READ_SENSORDATA 0x80048303u    // char[64]
#define ECOMPASS_IOC_SET_POSTURE 0x40048309u         // int32[4]
#define ECOMPASS_IOC_SET_CALIDATA 0x4004830Au        // int32[7]
#define GSENSOR_IOCTL_READ_SENSORDATA 0x80048503u    // char[64]
#define GYROSCOPE_TAVI_IOCTL_GET_GFLAG 0x80048681u   // int32 (low 16 bits tested)
#define GYROSCOPE_IOCTL_SET_SENSORDATA 0x400C8682u   // int32[4]

#define DRIVER_TEXT_SIZE 64
#define CONTROL_BLOCK_WORDS 10
#define CHIP_INFO_SIZE 32
#define CHIP_ID_PREFIX "KORVO5 - 0x49"

// Opens every device whose descriptor is still -1 ("fail to open %s").
// 0 when at least the accelerometer or the magnetometer is open, else -1.
int _OpenDevice();
// Closes every open descriptor and sets all three to -1.
void _CloseDevice();
// Reads the chip-info file and checks its prefix; 0 or -1 (logged).
int _MagChipCheck();

// Zeroes `block` and reads it; on failure word 0 becomes 10.
int Driver_ReadControl(int32_t block[CONTROL_BLOCK_WORDS]);
// Flag requests; the flag is zeroed first and stays 0 on failure.
int Driver_GetMagFlag(int16_t* flag);
int Driver_GetOrientationFlag(int16_t* flag);
int Driver_GetGyroFlag(int16_t* flag);
// Blocks in the driver until a sensor is enabled.
int Driver_WaitOpenStatus();
int Driver_MagInit();
// Text reads into a zeroed 64-byte buffer.
int Driver_ReadMagText(char text[DRIVER_TEXT_SIZE]);
int Driver_ReadAccelText(char text[DRIVER_TEXT_SIZE]);
// Writes: heading, pitch, roll, status / mag xyz, accel xyz, status /
// rates xyz (×1e6), status.
int Driver_WritePosture(const int32_t posture[4]);
int Driver_WriteCalibratedData(const int32_t data[7]);
int Driver_WriteGyroData(const int32_t data[4]);

// Parses a driver text "%x %x %x" (two's-complement 32-bit values) into
// values / 1000.0; missing numbers stay 0.
void Driver_ParseText(const char* text, float out[3]);

#endif  // DAEMON_SENSORDRIVER_H
