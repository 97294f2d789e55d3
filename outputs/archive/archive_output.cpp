// --archive: every decoded frame imported into the station archive (outputs/archive/archive.h),
// beside the run's other outputs or alone.
#include "outputs/output_descriptor.h"

#include "outputs/path_values.h"

namespace orvanta {

// Registers --archive PATH. With other outputs it imports alongside them; alone it selects the
// archive run mode; and it is marked as usable with --follow.
extern const OutputDescriptor kArchiveOutput{
    .key = "archive",
    .options = {{.name = "--archive",
                 .argument = "PATH",
                 .helpOrder = 110,
                 .help = "also import every decoded frame into the station archive\n"
                         "PATH (SQLite, made when missing), each frame once (same\n"
                         "kind, receive line and bytes); alone, the import is the only\n"
                         "output; one transaction, committed after every read with\n"
                         "--follow",
                 .completion = ValueCompletion::Files,
                 .aloneMode = RunMode::Archive,
                 .apply = [](CommandLine& line, std::string_view name,
                             std::string_view value) -> std::string {
                     // A non-empty message rejects the path and is returned as the option's error.
                     if (std::string error = FilePathProblem(name, value); !error.empty()) {
                         return error;
                     }
                     // The path is kept only after it passes the check.
                     line.archive = std::string(value);
                     return {};
                 }}},
    .follows = true,
    .buildSwitch = "ORVANTA_ARCHIVE",
#ifdef ORVANTA_HAVE_ARCHIVE
    .built = true,
#else
    .built = false,
#endif
};

}  // namespace orvanta
