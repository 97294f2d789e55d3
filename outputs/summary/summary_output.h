#pragma once

#include <string>

#include "outputs/output_descriptor.h"

namespace orvanta {

extern const OutputDescriptor kSummaryOutput;

// One line per table: its name, record count, and the first and last receive time.
std::string SummaryText(const TableSet& tables);

}  // namespace orvanta
