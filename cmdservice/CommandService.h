#ifndef CMDSERVICE_COMMANDSERVICE_H
#define CMDSERVICE_COMMANDSERVICE_H

// Calibration command service of korvod: a UDP text protocol on a thread of
// its own through which a calibration tool reads and tunes the motion
// library, starts calibrations and clears stored calibrations, and receives
// unsolicited status and calibration reports.
//
// This header holds the report senders. The daemon starts and stops the
// service (CommandThread.h) with its own backend; its entries
// Tavi_CommandStart / Tavi_CommandClose live in daemon/LibraryBackend.h.
//
// The report senders may be called from any thread; they send to the most
// recent requester and do nothing while the service has no socket or has not
// yet received a datagram.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The service's UDP port when the starter gives none.
#define TAVI_COMMAND_DEFAULT_PORT 62823

// "TaviDSvcStaInd,<state>,<accuracy>": state 0 waiting for a sensor to be
// enabled, 1 running; accuracy the last reported one, -1 before any.
void Tavi_CommandSendStatus(int state, int accuracy);

// "calGetResp,<selector>,<x>,<y>,<z>": accelerometer offsets in mg. The daemon
// sends selector 0 after it stored a new accelerometer calibration.
void Tavi_CommandSendAccelCal(int selector, int16_t x, int16_t y, int16_t z);

// "calGetResp,<selector>,<six values>": magnetometer offsets then gains. The
// daemon sends selector 2 when the magnetometer calibration changed.
void Tavi_CommandSendMagCal(int selector, const float values[6]);

// "calDebug,<sensor>,<values>": magnetometer calibration progress (sensor 2,
// six values).
void Tavi_CommandSendCalDebug(int sensor, const float values[6]);

#ifdef __cplusplus
}
#endif

#endif  // CMDSERVICE_COMMANDSERVICE_H
