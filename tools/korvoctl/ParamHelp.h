#ifndef TOOLS_KORVOCTL_PARAMHELP_H
#define TOOLS_KORVOCTL_PARAMHELP_H

// The tuning parameters 0-32 as korvoctl shows them ("help params") and the
// check of a "set" value before it is sent, both from the library's
// parameter table (motionlib/ParamTable.h).

#include <string>

// The table: id, name, unit, default, accepted range, note; one line each.
std::string ParamTableText();

// The accepted range of parameter `id` in words ("any", "0 or more",
// "-1 to 1", "more than 0").
std::string ParamRangeText(int id);

// Empty when "set ID VALUE" is a request the service takes; otherwise what
// is wrong with the value, in one line.
std::string CheckSetValue(int id, const std::string& value);

#endif  // TOOLS_KORVOCTL_PARAMHELP_H
