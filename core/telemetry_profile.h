// What a program's profile offers the shared parts: frame decoding into record tables, the
// field catalogue, the window layout and the presentation rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/capture_log_reader.h"
#include "core/record_table.h"
#include "core/window_state.h"

namespace orvanta {

using TableSet = std::vector<RecordTable>;

// Receives frame log lines ("<length> | <hex text>\r\n").
class FrameLogSink {
  public:
    virtual ~FrameLogSink() = default;
    virtual void AppendLine(std::string_view line) = 0;
};

// Builds the frame log line of a frame and hands it to the sink (if any).
void WriteFrameLogLine(FrameLogSink* sink, const FrameContext& context);

// Keeps every frame log line it is given.
class FrameLogLines final : public FrameLogSink {
  public:
    void AppendLine(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

enum class LabelSource { RxTimeLine, SatTime };

struct ChartSourceInfo {
    std::size_t table = 0;  // index into the TableSet
    LabelSource labelFrom = LabelSource::RxTimeLine;
    bool writesSettings = true;
};

struct LabelLayout {
    std::string objectName;
    std::string text;  // initial text
    TwipRect rect;
    double pointSize = 8.25;
    bool bold = false;
    Rgb color = kBlack;
};

struct LampLayout {
    std::string shapeName;  // Shape1 ..
    TwipRect rect;
    LabelLayout caption;  // Label8 ..
    std::uint8_t bit = 0;
};

struct WindowLayout {
    std::string caption;
    int clientWidth = 0, clientHeight = 0;      // twips
    LabelLayout groupTitle;                     // Label7
    LabelLayout rxTimeCaption;                  // "RX Time:"
    LabelLayout rxTime;                         // Label3 (ADCS) / Label5 (beacon)
    std::optional<LabelLayout> satTimeCaption;  // beacon Label4, off-window
    std::optional<LabelLayout> satTime;         // beacon Label3, off-window
    TwipRect frame1, command1, text4, text2, hscroll1;
    std::vector<LampLayout> lamps;
    std::optional<TwipRect> line1;  // from (left, top) to (left + width, top)
    std::string aboutVersion, aboutDate;
};

class TelemetryProfile {
  public:
    virtual ~TelemetryProfile() = default;

    virtual std::string_view ProgramName() const = 0;
    // Empty tables of this program, in a fixed order; ExportTable and ChartSource index it.
    virtual TableSet MakeTables() const = 0;
    // Decodes a frame of a known kind into tables and returns true; other frames change
    // nothing and give false.
    virtual bool OnFrame(const FrameContext& context, TableSet& tables,
                         FrameLogSink* frameLog) const = 0;
    // Whether OnFrame would decode this frame.
    virtual bool Recognises(const FrameContext& context) const = 0;

    virtual const std::vector<FieldSpec>& Catalogue() const = 0;
    virtual const WindowLayout& Layout() const = 0;
    // Makes the cells of the catalogue exist (placeholder captions, initial units).
    virtual void InitCells(WindowState& state) const;
    virtual void WriteCaptions(WindowState& state) const = 0;
    // Shows the records at `position`; above a table's Count its cells show empty texts.
    virtual void ShowRecord(WindowState& state, const TableSet& tables,
                            std::int32_t position) const = 0;
    // The group title SelectField writes, or none when ShowRecord writes it instead.
    virtual std::optional<std::string> GroupTitle(int slot) const = 0;
    virtual std::optional<std::int32_t> CounterTotal(const TableSet& tables, int slot) const = 0;
    virtual std::optional<ChartSourceInfo> ChartSource(int slot) const = 0;

    virtual int LastSlot() const = 0;
    virtual int ReportEnd() const = 0;
    virtual std::string ReportTitle() const = 0;
    virtual std::string ReportRule() const = 0;
    virtual std::size_t ExportTable() const = 0;
    virtual int DefaultSlot() const { return 15; }
};

// What became of the frames the reader handed on.
struct FrameCounts {
    std::int64_t handedOn = 0;
    std::int64_t decoded = 0;     // into a record
    std::int64_t other = 0;       // of other lengths or signatures
    std::int64_t incomplete = 0;  // with bytes of an earlier frame in them (decoded or not)
    // Of `other`: frames that the sibling program `foreignProgram` decodes.
    std::int64_t foreign = 0;
    std::string foreignProgram;

    FrameCounts& operator+=(const FrameCounts& more);
};

// "Frames: <n> read, <n> decoded, <n> of other kinds, <n> incomplete"
std::string FramesLine(const FrameCounts& counts);
// "  (<n> frames of other kinds, <n> incomplete)", or empty when every frame was decoded
// and complete.
std::string FramesNote(const FrameCounts& counts);
// "no frame of a known kind in this capture log", with "; it holds <n> frames for <program>"
// when the frames were a sibling program's.
std::string NoKnownFrameText(const FrameCounts& counts);

// The other programs of the family; a frame this program does not decode is checked against
// them, so that a user who opened the wrong program's log is told which one to use.
using SiblingProfiles = std::vector<const TelemetryProfile*>;

// Hands every closed frame of the reader to a profile, with the tables and frame log it
// decodes into, and counts what became of the frames.
class ProfileFrameHandler final : public FrameHandler {
  public:
    ProfileFrameHandler(const TelemetryProfile& profile, TableSet& tables, FrameLogSink* log,
                        const SiblingProfiles* siblings = nullptr)
        : profile_(profile), tables_(tables), log_(log), siblings_(siblings) {}
    void OnFrame(const FrameContext& context) override;
    const FrameCounts& Counts() const { return counts_; }

  private:
    const TelemetryProfile& profile_;
    TableSet& tables_;
    FrameLogSink* log_;
    const SiblingProfiles* siblings_;
    FrameCounts counts_;
};

}  // namespace orvanta
