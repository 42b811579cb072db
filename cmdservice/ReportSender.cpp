// Unsolicited reports to the service's most recent requester, sent from the
// daemon's main loop and calibration handlers.

#include "CommandService.h"
#include "CommandThread.h"
#include "Reply.h"

namespace {

void Send(const Reply& reply) { sendData(CommandService_Context(), reply.text, reply.length); }

}  // namespace

void Tavi_CommandSendStatus(int state, int accuracy) {
  Reply reply;
  FormatStatus(&reply, state, accuracy);
  Send(reply);
}

void Tavi_CommandSendAccelCal(int selector, int16_t x, int16_t y, int16_t z) {
  Reply reply;
  FormatAccelCal(&reply, selector, x, y, z);
  Send(reply);
}

void Tavi_CommandSendMagCal(int selector, const float values[6]) {
  Reply reply;
  FormatMagCal(&reply, selector, values);
  Send(reply);
}

void Tavi_CommandSendCalDebug(int sensor, const float values[6]) {
  Reply reply;
  FormatCalDebug(&reply, sensor, values, 6);
  Send(reply);
}
