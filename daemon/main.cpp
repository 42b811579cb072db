// korvod: the handset's sensor daemon. Started once without arguments; runs
// until killed. Returns -1 (exit status 255) only after a failed start.
// "--help" alone prints what it is and exits; any other argument is ignored.

#include <string.h>
#include <unistd.h>

#include "Daemon.h"
#include "SensorDriver.h"

namespace {

const char kHelp[] =
    "usage: korvod\n"
    "\n"
    "korvod is the handset's sensor daemon: it reads the accelerometer, magnetometer\n"
    "and (optional) gyroscope drivers, calibrates them with the motion library and\n"
    "writes posture, calibrated data and virtual-gyroscope rates back to the drivers.\n"
    "It takes no arguments and runs until it is killed; a failed start ends it with\n"
    "status 255 (see its log, tag [Tavi][Daemon]).\n"
    "\n"
    "It reads no configuration file and no environment. Its settings come from:\n"
    "  /dev/msensor            the magnetometer driver's control block: delay, debug\n"
    "                          flags, command service on/off (word 2), pacing mode\n"
    "  " MSENSOR_CHIPINFO_PATH "\n"
    "                          must start with \"" CHIP_ID_PREFIX "\"\n"
    "  /data/data/tavi/TVNVM0  the calibration store\n"
    "  the platform NVRAM      accelerometer calibration (through libhwm)\n"
    "  UDP 127.0.0.1:62823     the calibration command service while word 2 asks for\n"
    "                          it: tuning parameters and calibrations (korvoctl)\n"
    "\n"
    "On a development machine, scripts/handset runs it on a simulated handset.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "--help") == 0) {
    // write(2) rather than stdio's stdout: a program naming that variable
    // exports it (copy relocation), and korvod exports nothing.
    size_t done = 0, size = sizeof(kHelp) - 1;
    while (done < size) {
      ssize_t n = write(1, kHelp + done, size - done);
      if (n <= 0) return 1;
      done += static_cast<size_t>(n);
    }
    return 0;
  }
  return Daemon_Main();
}
