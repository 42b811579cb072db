#ifndef MOTIONLIB_MOTIONTYPES_H
#define MOTIONLIB_MOTIONTYPES_H

// Records, identifiers, result codes and tuning-parameter ids shared by
// both halves of the motion library (CAL and MUI) and by the daemon that
// drives them. Everything here is plain data with a fixed layout: records are
// passed by pointer and stay owned by the caller.

#include <stddef.h>
#include <stdint.h>

// ---- Sensor identifiers (first argument of the process entries and of both
// ---- daemon callbacks).
enum MotionSensorId {
  kSensorAccel = 0,        // accelerometer input; source of gesture events
  kSensorMag = 2,          // magnetometer input
  kSensorGyroSlot = 3,     // gyroscope input slot of MUI (accepted, ignored)
  kSensorVirtualGyro = 4,  // virtual-gyroscope output (MUI events only)
  kSensorOrientation = 5,  // orientation output (MUI events only)
};

// ---- Result codes shared by every library entry.
enum MotionResult {
  kLibOk = 0,
  kLibFail = 1,            // not open, unknown id, size mismatch, callback refused
  kLibBadSensor = 2,       // sensor not handled by this entry
  kLibNullSamples = 3,     // null sample pointer
  kLibCalResult = 4,       // a calibration run produced a result
  kLibAlreadyOpen = 6,
  kLibNotOpen = 7,         // close entries and the calibration store
  kLibBadTiltConfig = 9,   // LibMui_Open: tilt configuration out of range
  kLibCrcMismatch = 10,    // calibration store element failed its CRC check
};

// ---- Callback event codes: the one name of each (sensor, event) pair.
enum MotionEventCode {
  // Tavi_LibCalHandler, sensor 0 (accelerometer).
  kCalEvtAccelClear = 0,      // clear driver and NVRAM calibration (command service only)
  kCalEvtAccelLoaded = 1,     // stored offsets loaded at open (AccelOffsetRecord)
  kCalEvtAccelDone = 2,       // new total offsets (AccelOffsetRecord); 0 = applied
  kCalEvtAccelOffsetReq = 3,  // fill the AccelOffsetRecord treated as applied
  // Tavi_LibCalHandler, sensor 2 (magnetometer).
  kCalEvtMagDoneAlt = 1,      // never sent by the library; the daemon takes it as kCalEvtMagDone
  kCalEvtMagDone = 2,         // new or loaded MagCalData; 0 = accepted
  kCalEvtMagGetCached = 3,    // copy the daemon's cached MagCalData into data (command service only)
  kCalEvtMagProgress = 5,     // six floats: DOP x,y,z, threshold, radius, radius limit
  // Tavi_LibMuiHandler.
  kMuiEvtOrientationChange = 0,  // sensor 0: class and face (two int32)
  kMuiEvtFlat = 1,               // sensor 0: face code (int32)
  kMuiEvtSingleTapTimeout = 2,   // sensor 0
  kMuiEvtDoubleTap = 3,          // sensor 0
  kMuiEvtShake = 4,              // sensor 0: axis mask (int32)
  kMuiEvtSecondFlag = 5,         // sensor 0
  kMuiEvtStep = 6,               // sensor 0: step flag, active flag (two int32)
  kMuiEvtVirtualGyro = 8,        // sensor 4: MotionVectorEvent (rad/s)
  kMuiEvtOrientation = 9,        // sensor 5: MotionVectorEvent (radians)
};

// One m/s² per g as used throughout the library and the daemon.
#define MOTION_GRAVITY 9.8017f

// ---- Input record. Both sensors use the same 24-byte record; the two field
// orders share the timestamp position (byte 16).
struct AccelFields {
  uint8_t status;  // 0x20 tap flag, 0x40 second event flag
  uint8_t pad[3];
  float x, y, z;   // m/s²
};
struct MagFields {
  float x, y, z;      // microtesla
  uint32_t reserved;  // no meaning; never written by the daemon
};
struct MotionSample {
  union {
    AccelFields acc;
    MagFields mag;
  };
  uint64_t timestamp;  // milliseconds
};
static_assert(offsetof(MotionSample, timestamp) == 16, "timestamp at byte 16");
static_assert(sizeof(MotionSample) == 24, "24-byte sample record");

#define MOTION_SAMPLE_TAP_FLAG 0x20
#define MOTION_SAMPLE_SECOND_FLAG 0x40

// Data of events (4, 8) and (5, 9): three floats (rates in rad/s, or heading,
// pitch, roll in radians), then the timestamp in ms at byte 16.
struct MotionVectorEvent {
  float v[3];
  uint32_t pad;
  uint64_t timestamp;
};
static_assert(offsetof(MotionVectorEvent, timestamp) == 16, "timestamp at byte 16");

// Magnetometer calibration: offsets (µT) then gains (dimensionless).
struct MagCalData {
  float offset[3];
  float gain[3];
};
static_assert(sizeof(MagCalData) == 24, "MagCalData is six floats");

// Accelerometer offsets in mg (thousandths of MOTION_GRAVITY).
struct AccelOffsetRecord {
  int16_t x, y, z;
};
static_assert(sizeof(AccelOffsetRecord) == 6, "AccelOffsetRecord is three int16");

// ---- Open configurations.
struct CalConfig {
  uint32_t accelLayout;  // 0..7 axis mapping of accelerometer results; >7 identity
  uint32_t magWord;      // stored, no effect
};
static_assert(sizeof(CalConfig) == 8, "CAL configuration is two words");

// Tilt/orientation detector configuration (MUI configuration words 4-9).
struct TiltConfig {
  uint8_t orientationEnable;
  uint16_t repeatRateHz;     // 0 = report only on change
  uint8_t flatEnable;
  float historyFactor;       // 0.6..1.5
  float flipTimeLimit;       // 0.1..2.0
  float flatWeight;          // 0.3..1.0
  float flipLimit;           // -0.5..0.0
};
static_assert(sizeof(TiltConfig) == 24, "tilt record is six words");

struct MuiConfig {
  int32_t unused0;          // daemon: 50
  float unused1;            // daemon: 0.0762
  int32_t unused2;          // daemon: 3
  int32_t accelWord;        // stored, no effect
  TiltConfig tilt;          // words 4-9
  int32_t pedSensitivity;   // 0, 1 or 2
  int32_t magWord;          // stored, no effect
  int32_t gyroWord;         // stored, no effect
};
static_assert(sizeof(MuiConfig) == 52, "MUI configuration is 13 words");

// ---- Tuning parameters (LibCal_SetParam / LibCal_GetParam).
enum MotionParamId {
  // Accelerometer calibration (reset to defaults when a type-1 run starts).
  kParamAccelStillLimit = 0,     // m/s², std-dev of the norm
  kParamAccelStillWindow = 1,    // s
  kParamAccelMinGap = 2,         // s between accepted positions
  kParamAccelDetThreshold = 3,   // determinant threshold
  // Magnetometer calibration (reset by LibCal_Open).
  kParamMagMinRadius = 4,        // µT
  kParamMagTolerance = 5,        // fraction
  kParamMagDopThreshold = 6,
  kParamMagNoiseLimit = 7,       // µT
  kParamMagNoveltyCos = 8,
  kParamMagNoveltyDist = 9,      // µT
  kParamMagDecimationRate = 10,  // Hz
  // 11-32: the virtual-gyroscope tuning table (VGyroEstimator.h), never reset.
};

// Log modules used with LibLog.
enum LibLogModule {
  kLogModStore = 1,
  kLogModAccelCal = 2,
  kLogModMagCal = 4,
  kLogModPedometer = 5,
  kLogModSrm = 7,
};

#endif  // MOTIONLIB_MOTIONTYPES_H
