#ifndef TOOLS_KORVOCTL_DESCRIBE_H
#define TOOLS_KORVOCTL_DESCRIBE_H

// Plain-language descriptions of the command service's replies and reports
// for a technician reading the tool's output.

#include <string>
#include <vector>

// Splits a reply at commas.
std::vector<std::string> SplitFields(const std::string& text);

// One line describing `text`; empty when the text is not a known reply.
std::string DescribeReply(const std::string& text);

// True when `text` is an unsolicited report kind (status or progress).
bool IsReport(const std::string& text);

#endif  // TOOLS_KORVOCTL_DESCRIBE_H
