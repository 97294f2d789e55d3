// --frame-log: the frame log of every decoded frame, beside the run's other outputs.
#include "outputs/frame_log/frame_log_output.h"

#include "outputs/path_values.h"

namespace orvanta {

// Only the key and the option are set: the option's whole effect is to record the path in the
// command line.
extern const OutputDescriptor kFrameLogOutput{
    .key = "frame_log",
    .options = {{.name = "--frame-log",
                 .argument = "PATH",
                 .helpOrder = 90,
                 .help = "also write the frame log of every frame decoded to PATH",
                 .completion = ValueCompletion::Files,
                 .apply = [](CommandLine& line, std::string_view name,
                             std::string_view value) -> std::string {
                     // A non-empty text from FilePathProblem is returned as the option's error,
                     // and line.frameLog stays unset.
                     if (std::string error = FilePathProblem(name, value); !error.empty()) {
                         return error;
                     }
                     // An empty return means the option was accepted.
                     line.frameLog = std::string(value);
                     return {};
                 }}},
};

}  // namespace orvanta
