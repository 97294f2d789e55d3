// The options that are not an output's own: where outputs go, following, the archive read
// in place of capture logs, the window's options, and the program's questions (--help ...).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "outputs/output_descriptor.h"
#include "sources/kiss/kiss_tcp_follower.h"

namespace orvanta {

const std::vector<OptionDescriptor>& GeneralOptions();

// The source of --input-format, or empty: every file is read by what it holds.
std::string InputFormatOf(const CommandLine& line);

// The KISS server of --kiss, or none.
std::optional<KissAddress> KissAddressOf(const CommandLine& line);

// Every option of the programs, general and of every registered output, in --help order.
const std::vector<const OptionDescriptor*>& AllOptions();

}  // namespace orvanta
