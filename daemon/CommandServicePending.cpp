// Do-nothing entry points of the command service, linked only while the
// service library is not part of the build: the daemon then runs without its
// UDP service and sends no reports.

#include "CommandService.h"

extern "C" {

int Tavi_CommandStart(int) { return 0; }
void Tavi_CommandClose(void) {}
void Tavi_CommandSendStatus(int, int) {}
void Tavi_CommandSendAccelCal(int, int16_t, int16_t, int16_t) {}
void Tavi_CommandSendMagCal(int, const float*) {}
void Tavi_CommandSendCalDebug(int, const float*) {}

}  // extern "C"
