// What a program's profile offers the shared parts: frame decoding into record tables, the
// field catalogue, the window layout and the presentation rules, all derived from the
// program's frame kinds (core/frame_table.h) and a short description.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/frame_context.h"
#include "core/frame_table.h"
#include "core/record_table.h"
#include "core/window_layout.h"

namespace orvanta {

using TableSet = std::vector<RecordTable>;

// The records of every table of a set.
inline std::int64_t RecordCount(const TableSet& tables) {
    std::int64_t count = 0;
    for (const RecordTable& table : tables) {
        count += table.Count();
    }
    return count;
}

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
    // The frame around the field grid (Frame1), the screenshot button (Command1), the status
    // line (Text4), the record counter (Text2) and the record navigator (HScroll1).
    TwipRect fieldFrame, screenshotButton, statusBox, counterBox, navigator;
    // Lamps light by the bits of a whole number 0 to 255 in slot `lampSlot` of the record.
    std::vector<LampLayout> lamps;
    int lampSlot = 0;
    // The line under the lamps (Line1), from (left, top) to (left + width, top).
    std::optional<TwipRect> separatorLine;
    // Where each field's cell stands in the grid; a row without a place stands at (0, 0).
    std::span<const FieldPlace> places;
    std::string aboutVersion, aboutDate;
};

// When the window's group title is written.
enum class GroupTitleShown {
    OnSelect,    // selecting a field writes the title of its kind
    WithRecord,  // showing a record writes the title of the first kind
};

// What a program is, apart from its window furniture: its frame kinds and the few texts and
// rules of its presentation.
struct ProgramDescription {
    std::string_view programName;
    KindSet kinds;  // the first kind's records drive the navigator and the time labels
    std::string_view reportTitle;
    int reportEnd = 0;  // last slot of the report
    std::size_t reportRuleWidth = 60;
    GroupTitleShown groupTitle = GroupTitleShown::OnSelect;
    // Unit labels start empty and WriteCaptions writes them; otherwise they show from the start
    // and WriteCaptions leaves them.
    bool unitsWithCaptions = false;
    std::size_t exportTable = 0;
    int defaultSlot = 15;
};

// A field cell as the exports and the report write it: its caption and unit as the grid shows
// them once the captions are written, and the text of the record shown.
struct FieldText {
    bool exists = false;
    std::string caption{kOptionPlaceholder};
    std::string unit;
    std::string value;
};

// The field cells by slot, with the decimal separator their values are written with.
struct FieldTexts {
    char decimalSeparator = '.';
    std::vector<FieldText> cells;

    const FieldText* Find(int slot) const {
        return slot >= 0 && static_cast<std::size_t>(slot) < cells.size() &&
                       cells[static_cast<std::size_t>(slot)].exists
                   ? &cells[static_cast<std::size_t>(slot)]
                   : nullptr;
    }
};

// A program's profile: everything the shared parts ask about frames, fields and their
// presentation, derived from the program's description and kinds.
class TelemetryProfile {
  public:
    TelemetryProfile(ProgramDescription description, WindowLayout layout);

    std::string_view ProgramName() const { return description_.programName; }
    std::span<const FrameKind> Kinds() const { return description_.kinds.kinds; }
    // One empty table per kind, in the order of the kinds; ExportTable and ChartSource index
    // it. Every table has LastSlot() + 1 slots.
    TableSet MakeTables() const;
    // Decodes a frame of a known kind into tables and returns true; other frames change
    // nothing and give false.
    bool OnFrame(const FrameContext& context, TableSet& tables, FrameLogSink* frameLog) const;
    // Whether OnFrame would decode this frame.
    bool Recognises(const FrameContext& context) const;
    // The index of the kind (and table) OnFrame would decode this frame into.
    std::optional<std::size_t> KindOf(const FrameContext& context) const;

    // Every cell of the grid, kind by kind in table order.
    const std::vector<FieldSpec>& Catalogue() const { return catalogue_; }
    const WindowLayout& Layout() const { return layout_; }
    const ProgramDescription& Program() const { return description_; }
    // The cells' captions and units, without values.
    FieldTexts Captions(char decimalSeparator) const;
    // Writes the values of the records at `position` into the cells their kinds hold; above a
    // table's Count they are empty.
    void ShowValues(FieldTexts& fields, const TableSet& tables, std::int32_t position) const;
    // The group title SelectField writes, or none when ShowRecord writes it instead.
    std::optional<std::string> GroupTitle(int slot) const;
    std::optional<std::int32_t> CounterTotal(const TableSet& tables, int slot) const;
    std::optional<ChartSourceInfo> ChartSource(int slot) const;

    int LastSlot() const { return lastSlot_; }
    int ReportEnd() const { return description_.reportEnd; }
    std::string ReportTitle() const { return std::string(description_.reportTitle); }
    std::string ReportRule() const { return std::string(description_.reportRuleWidth, '='); }
    std::size_t ExportTable() const { return description_.exportTable; }
    int DefaultSlot() const { return description_.defaultSlot; }

  private:
    // The index of the kind whose records hold `slot`; a program of one kind holds every slot.
    std::optional<std::size_t> KindOfSlot(int slot) const;

    ProgramDescription description_;
    WindowLayout layout_;
    std::vector<FieldSpec> catalogue_;
    int lastSlot_ = 0;
};

// The highest slot a field of the catalogue takes: the grid's and the exports' cells run to it.
int HighestFieldSlot(const std::vector<FieldSpec>& catalogue);

// One line per field (a row with a caption) of every kind, tab-separated: kind, slot, key,
// caption, unit, format, description.
std::string FieldListText(const TelemetryProfile& profile);
// The name of a display format in the field list ("plain", "fixed2", ...).
std::string_view FormatName(DisplayFormat format);
// A unit of blanks only is no unit: empty.
std::string_view TrimmedUnit(std::string_view unit);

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
std::string NoKnownFrameText(const FrameCounts& counts, std::string_view file = "capture log");

// The other programs of the family; a frame this program does not decode is checked against
// them, so that a user who opened the wrong program's log is told which one to use.
using SiblingProfiles = std::vector<const TelemetryProfile*>;

// Told of every frame decoded into a record, with the frame's whole bytes in the context
// (a record keeps only the bytes its fields read). Runs on the decoding thread.
class DecodedFrameSink {
  public:
    virtual ~DecodedFrameSink() = default;
    // `table` indexes the program's tables (and kinds); `record` is the new record's number.
    virtual void OnDecodedFrame(const FrameContext& context, std::size_t table,
                                std::int32_t record) = 0;
};

// Tells several sinks of every decoded frame, in the order they were added.
class DecodedFrameSinks final : public DecodedFrameSink {
  public:
    // A null sink is left out.
    void Add(DecodedFrameSink* sink) {
        if (sink != nullptr) {
            sinks_.push_back(sink);
        }
    }
    bool Empty() const { return sinks_.empty(); }
    void OnDecodedFrame(const FrameContext& context, std::size_t table,
                        std::int32_t record) override {
        for (DecodedFrameSink* sink : sinks_) {
            sink->OnDecodedFrame(context, table, record);
        }
    }

  private:
    std::vector<DecodedFrameSink*> sinks_;
};

// Hands every closed frame of the reader to a profile, with the tables and frame log it
// decodes into, and counts what became of the frames.
class ProfileFrameHandler final : public FrameHandler {
  public:
    ProfileFrameHandler(const TelemetryProfile& profile, TableSet& tables, FrameLogSink* log,
                        const SiblingProfiles* siblings = nullptr)
        : profile_(profile), tables_(tables), log_(log), siblings_(siblings) {}
    void OnFrame(const FrameContext& context) override;
    const FrameCounts& Counts() const { return counts_; }
    // Also tells `sink` of every decoded frame (none when null).
    void TellDecodedFrames(DecodedFrameSink* sink) { decodedFrames_ = sink; }

  private:
    void Handle(const FrameContext& context);

    const TelemetryProfile& profile_;
    TableSet& tables_;
    FrameLogSink* log_;
    const SiblingProfiles* siblings_;
    DecodedFrameSink* decodedFrames_ = nullptr;
    FrameCounts counts_;
    std::string madeLine_;  // the receive line made from a frame's time
};

}  // namespace orvanta
