#ifndef TOOLS_KORVOCTL_RECORDCSV_H
#define TOOLS_KORVOCTL_RECORDCSV_H

// The CSV that `korvoctl record` writes for the plot tool (tools/korvoplot),
// one row per report of the daemon.
//
// Columns (kRecordHeader): time_s, seconds since the recording started on the
// tool's clock (reports carry no time of their own); report, one of
//   status       state (0 waiting for a sensor, 1 running), accuracy (-1: none
//                reported yet, else the magnetometer accuracy status 0-3)
//   calibration  offsets x, y, z (uT) and gains x, y, z of the magnetometer
//                calibration in use (the reply to the tool's first request,
//                then every calibration the daemon adopts)
//   progress     DOP x, y, z of the collected samples, the DOP threshold a new
//                calibration must beat, the mean radius of the samples (uT)
//                and the least mean radius a calibration needs
//   end          the last row, when the recording ran its time or was
//                interrupted
// and the fields of that report; the fields of other reports stay empty.
// Every row ends with a newline, so a row cut off by a killed recording is
// recognisable.

#include <string>

extern const char kRecordHeader[];

// The CSV row for the datagram `text` received `seconds` after the start.
// False (row untouched) for anything but a well-formed report of the first
// three kinds above.
bool RecordRow(double seconds, const std::string& text, std::string* row);

// The end row.
std::string RecordEndRow(double seconds);

#endif  // TOOLS_KORVOCTL_RECORDCSV_H
