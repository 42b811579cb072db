#ifndef PLATFORM_HWM_HWM_DRIVER_H
#define PLATFORM_HWM_HWM_DRIVER_H

// Calibration requests of the accelerometer driver ("/dev/gsensor", type
// byte 0x85) used by libhwm. The payload is three signed 32-bit values in
// thousandths of m/s² (the unit of the driver's data text), added by the
// driver to every sample it reports.

#define GSENSOR_IOCTL_READ_SENSORDATA 0x80048503ul  // char[64] "%x %x %x"
#define GSENSOR_IOCTL_SET_CALI 0x400C8506ul         // write int32[3]
#define GSENSOR_IOCTL_GET_CALI 0x800C8507ul         // read int32[3]
#define GSENSOR_IOCTL_CLR_CALI 0x00008508ul         // no payload

// NVRAM record of the accelerometer calibration (three float32, m/s²).
#define HWM_NVRAM_ACC_PATH "/data/nvram/APCFG/APRDCL/HWMON_ACC"

#endif
