// The main window's logic without widgets: File > Open batches, the refresh after every
// file, the navigator, field selection and the chart model. The Qt window and the command
// line both drive it, so they behave the same.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/field_limits.h"
#include "core/telemetry_profile.h"
#include "viewer/file_decoder.h"
#include "viewer/input_batch.h"
#include "viewer/window_state.h"

namespace orvanta {

class Viewer final : public InputBatch {
  public:
    Viewer(const TelemetryProfile& profile, char decimalSeparator, std::string programDir);

    WindowState& State() { return state_; }
    const WindowState& State() const { return state_; }
    // The running program's directory.
    const std::string& ProgramDir() const { return programDir_; }
    // Where the window module and the image converter lie, and the folder of conf.ini; both
    // the program's directory unless the program runs installed.
    std::string moduleDir;
    std::string configDir;
    // Keys of the fields the Plots window shows as the window opens (--plot); none: it stays
    // closed.
    std::vector<std::string> plotKeys;
    // The fields' limits of limits.ini, read as the window is made; empty without the file.
    LimitSet limits;

    // ImagePath: the program directory and a separator, or conf.ini's.
    std::string imagePath;
    int selectedSlot = 0;  // SelectedSlot: the field selected

    // File > Open before the dialog: captions again, value boxes emptied, counts reset.
    void BeginOpen() override;
    // After a file was decoded: its records join the tables, then RefreshAfterLoad. A file
    // that could not be read ends the batch: the status line names it and the reason, and
    // false comes back.
    bool FinishFile(DecodedFile&& file);
    // Counts the batches begun (BeginOpen): views that keep what they read of the tables read
    // them again from the first record when it changes.
    std::uint64_t Generation() const { return generation_; }

    void RefreshAfterLoad();
    void SelectField(int slot);
    // The navigator was moved (a finished move); the position is kept within its range.
    void MoveTo(int position);
    void ShowPosition();
    void DrawChart(int slot);
    // A click on the bars box (Check1).
    void SetBars(bool checked);
    // Go to record: `text` is a record number of the counted table (the navigator's), or a
    // receive time (YYYY-MM-DD[ HH:MM[:SS[.fff]]], a "T" for the blank and a final "Z" taken
    // too, UTC) that moves to the first record, in record order, received at or after it.
    // Gives what went wrong, or empty when the navigator moved.
    std::string GoTo(std::string_view text);

    // Menu "TLM File": write the export or the report of the shown record and set the
    // status line; false when nothing was written.
    bool WriteCsvFile();
    bool WriteTlmFile();

    const std::string& StatusLine() const override { return state_.statusLine; }

  protected:
    void SetStatusLine(std::string text) override { state_.statusLine = std::move(text); }
    // A file of LoadList: its tables joined, and unless only the tables are asked for, the
    // window refreshed (FinishFile).
    bool Take(DecodedFile&& file, bool tablesOnly) override;

  private:
    // Why the export or report of `extension` is not written: no record of the program, or a
    // file of its name that the other program wrote. Nothing when it can be written.
    std::optional<std::string> RefuseOutput(std::string_view extension) const;
    void SetNavigatorMaximum(std::int32_t count);
    // Joins rows made for records after the first `before` records of their table.
    void AdoptChartRows(ChartRows&& rows, std::int32_t before);
    // Makes the chart model hold the rows of `slot` of `table` (ready to be extended to every
    // record): those it holds, the parked ones, or none; the others are parked.
    void TurnChartTo(int slot, std::size_t table);

    // Rows 1..rows of a table for one field, as the chart model holds them.
    struct ParkedRows {
        int slot = -1;
        std::size_t table = 0;
        std::int32_t rows = 0;
        std::uint64_t rowSet = 0;
        std::vector<double> values;
        std::vector<ChartLabel> labels;
    };

    const TelemetryProfile& profile_;
    WindowState state_;
    std::string programDir_;
    // The chart model's rows are those of records 1..chartRows_ of table chartTable_ for
    // chartSlot_ (-1: unknown). Tables only grow within a batch, so a refresh after the next
    // file adds the new records' rows instead of making every row again.
    int chartSlot_ = -1;
    std::size_t chartTable_ = 0;
    std::int32_t chartRows_ = 0;
    std::uint64_t lastRowSet_ = 0;
    std::uint64_t generation_ = 0;
    // The rows of the field the chart showed before the last one, kept and extended with
    // every file while they are of the batch: the refresh after a piece of a followed log
    // selects the default field before the user's own comes back, and neither field's rows
    // are made again from the first record.
    ParkedRows parked_;
};

}  // namespace orvanta
