#ifndef PLATFORM_HWM_LIBHWM_H
#define PLATFORM_HWM_LIBHWM_H

// The handset vendor's NVRAM and accelerometer calibration library. Every
// call returns 0 on success. `fd` is the open accelerometer device.

#ifdef __cplusplus
extern "C" {
#endif

// Accelerometer calibration record: offsets in m/s² per driver axis.
typedef struct HwmSensorData {
  float x;
  float y;
  float z;
} HwmSensorData;

// Measures the accelerometer offset of a device lying flat, face up: reads
// `count` samples `period_ms` apart, refuses when the spread of any axis
// exceeds `tolerance_pct` percent of one g, and returns the offset to apply
// in `cali`. `trace` nonzero logs the samples.
int gsensor_calibration(int fd, int period_ms, int count, int tolerance_pct, int trace,
                        HwmSensorData* cali);
// Loads `cali` into the driver.
int gsensor_set_cali(int fd, HwmSensorData* cali);
// Reads the driver's current calibration into `cali`.
int gsensor_get_cali(int fd, HwmSensorData* cali);
// Resets the driver's calibration to zero.
int gsensor_rst_cali(int fd);
// Persists `cali` in NVRAM.
int gsensor_write_nvram(HwmSensorData* cali);

#ifdef __cplusplus
}
#endif

#endif
