// --sids and --sids-dry-run: every complete frame shared with the servers of SIDS_URL
// (outputs/sharing), beside the run's other outputs or alone.
#include "outputs/output_descriptor.h"

namespace orvanta {

// Two options, both running RunMode::Sids when given alone. The output counts as built only when
// ORVANTA_HAVE_SHARING is defined, and ORVANTA_NETWORK is named as its buildSwitch.
extern const OutputDescriptor kSharingOutput{
    .key = "sharing",
    .options = {{.name = "--sids",
                 .helpOrder = 160,
                 .help = "share every complete frame with a receive time with the\n"
                         "servers of SIDS_URL (default the SatNOGS database), each frame\n"
                         "once: alone, or with any of the above; with --follow each\n"
                         "frame as it arrives. Needs CALLSIGN, LATITUDE, LONGITUDE and\n"
                         "NORAD_ID in conf.ini. A batch waits until the frames are\n"
                         "sent, at most 60 s of failures; frames still waiting (exit\n"
                         "status 1) are sent by a later run. Frames of --from-archive\n"
                         "are never shared",
                 .aloneMode = RunMode::Sids,
                 .apply =
                     [](CommandLine& line, std::string_view, std::string_view) {
                         // Only sets the flag; the two string_view arguments go unused, so the
                         // option takes no value.
                         line.sids = true;
                         return std::string();
                     }},
                {.name = "--sids-dry-run",
                 .helpOrder = 170,
                 .help = "print each request --sids would send to standard output, one\n"
                         "line \"POST URL BODY\" each, and send nothing",
                 .aloneMode = RunMode::Sids,
                 .apply =
                     [](CommandLine& line, std::string_view, std::string_view) {
                         // Sets sidsDryRun alone and leaves sids untouched, so the two flags stay
                         // separate in CommandLine.
                         line.sidsDryRun = true;
                         return std::string();
                     }}},
    .follows = true,
    .buildSwitch = "ORVANTA_NETWORK",
#ifdef ORVANTA_HAVE_SHARING
    .built = true,
#else
    .built = false,
#endif
};

}  // namespace orvanta
