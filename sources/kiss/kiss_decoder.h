// Turns a KISS byte stream into frames: frames between FEND bytes, FESC escapes, the command
// byte before each frame's bytes (its low nibble the command, its high nibble the port), and
// the timestamp frames (command 9: the receive time as a big-endian 64-bit count of
// milliseconds since 1970-01-01 UTC) that stand before the data frame (command 0) they time.
// Fed piece by piece, so a file and a live connection read alike.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/byte_codecs.h"
#include "core/frame_context.h"

namespace orvanta {

inline constexpr std::uint8_t kKissFend = 0xC0;
inline constexpr std::uint8_t kKissFesc = 0xDB;
inline constexpr std::uint8_t kKissTfend = 0xDC;
inline constexpr std::uint8_t kKissTfesc = 0xDD;
inline constexpr std::uint8_t kKissData = 0x00;
inline constexpr std::uint8_t kKissTimestamp = 0x09;

// What a KISS stream held that gave no frame.
struct KissCounts {
    std::int64_t frames = 0;         // data frames handed on
    std::int64_t truncated = 0;      // cut off before their closing FEND (or their opening one)
    std::int64_t badEscapes = 0;     // frames with an FESC not followed by TFEND or TFESC
    std::int64_t unknown = 0;        // frames of commands other than data and timestamp
    std::int64_t tooLong = 0;        // data frames longer than the frame buffer
    std::int64_t empty = 0;          // data frames without a byte
    std::int64_t badTimestamps = 0;  // timestamp frames that are not 8 bytes of a usable time
    std::int64_t untimed = 0;        // data frames without a timestamp frame before them

    // "2 frames cut short, 1 frame with a bad escape, ..."; empty when all were read.
    std::string SkippedText() const;
};

class KissDecoder {
  public:
    // Reads the bytes of one piece; every data frame closed in it goes to `handler`.
    void Feed(const std::uint8_t* data, std::size_t size, FrameHandler& handler);
    // The input ended (or broke off): an unclosed frame is counted as cut short and dropped.
    void Finish();
    // Marks frames without a timestamp frame with this arrival time, as their receive time
    // ("YYYY-MM-DD HH:MM:SS.mmm arrival"); unset, they have no receive time.
    std::optional<std::chrono::system_clock::time_point> arrival;

    const KissCounts& Counts() const { return counts_; }

  private:
    void CloseFrame(FrameHandler& handler);

    std::vector<std::uint8_t> frame_;  // the command byte and the frame's bytes so far
    std::size_t length_ = 0;           // the frame's bytes so far, kept or not
    bool inFrame_ = false;             // an opening FEND came (or bytes without one)
    bool opened_ = false;              // the frame began with a FEND
    bool escape_ = false;
    bool badEscape_ = false;
    std::optional<std::int64_t> timestampMs_;
    KissCounts counts_;
    FrameBytes buffer_{};
    std::string line_;
};

// The bytes of a KISS frame: FEND, the command byte, the escaped bytes, FEND.
std::string KissFrame(std::uint8_t command, const std::uint8_t* data, std::size_t size);
// A timestamp frame of `milliseconds` since 1970 followed by the data frame of `data`.
std::string KissTimedFrame(std::int64_t milliseconds, const std::uint8_t* data, std::size_t size);

}  // namespace orvanta
