/*
 * Adapts the command service's abstract backend to the daemon. Each LibraryBackend method forwards
 * one call, unchanged, to one of these: the library lock, the motion library's calibration
 * entries, the daemon's calibration handler, the single-point or clear flows, or the calibration
 * store. The C entry points start, stop and query the service and hand it the one static backend.
 */
#include "LibraryBackend.h"

#include "AccelNvram.h"
#include "CommandThread.h"
#include "LibraryLock.h"
#include "MotionLib.h"

void LibraryBackend::Lock() { LibraryLock_Acquire(); }
void LibraryBackend::Unlock() { LibraryLock_Release(); }
int LibraryBackend::GetParam(int id, float* value) { return LibCal_GetParam(id, value); }
int LibraryBackend::SetParam(int id, float value) { return LibCal_SetParam(id, value); }
int LibraryBackend::StartCalibration(int sensor, int type) {
  return LibCal_StartCalibration(sensor, type);
}
void LibraryBackend::ResetAccelCalibration() { LibCal_ResetAccelCalibration(); }
int LibraryBackend::DoSinglePoint() { return TaviDaemon_LibCalDoSinglePoint(); }
int LibraryBackend::CalHandler(int sensor, int event, void* data) {
  return Tavi_LibCalHandler(sensor, event, data);
}
int LibraryBackend::ClearCalibrationData() { return TaviDaemon_LibCalClearCalibrationData(); }
int LibraryBackend::ReadElement(int element, void* out, int size) {
  return CalNvm_ReadElement(element, out, size);
}
int LibraryBackend::InvalidateElement(int element) { return CalNvm_InvalidateElement(element); }

// ---- The daemon's entry points.

namespace {
// Lives for the whole process, so the pointer the service thread holds stays valid across every
// start and close.
LibraryBackend g_library_backend;
}  // namespace

int Tavi_CommandStart(int port) { return CommandService_Start(port, &g_library_backend); }

void Tavi_CommandClose(void) { CommandService_Close(); }

int Tavi_CommandIsRunning(void) { return CommandService_IsRunning() ? 1 : 0; }
