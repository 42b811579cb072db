#ifndef CMDSERVICE_COMMANDSERVICE_H
#define CMDSERVICE_COMMANDSERVICE_H

// Calibration command service of korvod: a UDP text protocol on a thread of
// its own through which a calibration tool reads and tunes the motion
// library, starts calibrations and clears stored calibrations, and receives
// unsolicited status and calibration reports.
//
// The main loop starts and stops the service from word 2 of the magnetometer
// control block. The service's library and calibration work is serialised
// with the cycle through the daemon's library lock, so the cycle must not hold
// that lock while it calls Tavi_CommandClose().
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

// Zeroes the service context and starts the service thread on `port`
// (TAVI_COMMAND_DEFAULT_PORT when `port` is 0 or negative). Returns 0 when
// the thread was created, else -1 (logged). A socket or bind failure ends the
// thread on its own (Tavi_CommandIsRunning() then answers 0); starting again
// closes the ended thread first.
int Tavi_CommandStart(int port);

// Stops the service thread (waking its blocked receive with a loopback
// "quit") and joins it. Harmless when the thread has already ended or was
// never started. A "quit" from anyone else is refused as an unknown command.
void Tavi_CommandClose(void);

// Non-zero from a successful start until the service thread has ended or was
// closed. Called by the thread that starts and closes the service.
int Tavi_CommandIsRunning(void);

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
