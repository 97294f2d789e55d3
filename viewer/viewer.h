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

#include "core/telemetry_profile.h"
#include "viewer/file_decoder.h"
#include "viewer/window_state.h"

namespace orvanta {

class Viewer {
  public:
    Viewer(const TelemetryProfile& profile, char decimalSeparator, std::string programDir);

    const TelemetryProfile& Profile() const { return profile_; }
    WindowState& State() { return state_; }
    const WindowState& State() const { return state_; }
    const TableSet& Tables() const { return tables_; }
    FileDecoder& Decoder() { return decoder_; }
    const FileDecoder& Decoder() const { return decoder_; }
    // The running program's directory.
    const std::string& ProgramDir() const { return programDir_; }
    // Where the window module and the image converter lie, and the folder of conf.ini; both
    // the program's directory unless the program runs installed.
    std::string ModuleDir;
    std::string ConfigDir;
    // Keys of the fields the Plots window shows as the window opens (--plot); none: it stays
    // closed.
    std::vector<std::string> PlotKeys;

    std::string CurrentPath;
    std::string ImagePath;           // program directory and a separator, or conf.ini's
    std::vector<std::string> List3;  // the last confirmed selection, sorted
    int SelectedSlot = 0;

    // Ascending by full path, ASCII letter case ignored, ties by byte order.
    static void SortPaths(std::vector<std::string>& paths);

    // File > Open before the dialog: captions again, value boxes emptied, counts reset.
    void BeginOpen();
    // The dialog was confirmed: List3 becomes the sorted selection.
    void SetSelection(std::vector<std::string> paths);
    // Before each file of a batch: CurrentPath and the status line name it.
    void BeginFile(const std::string& path);
    // After a file was decoded: its records join the tables, then RefreshAfterLoad. A file
    // that could not be read ends the batch: the status line names it and the reason, and
    // false comes back.
    bool FinishFile(DecodedFile&& file);
    // How LoadList loads a batch.
    struct LoadSettings {
        // Takes every frame log line besides the window's own.
        FrameLogSink* extraLog = nullptr;
        // Only the tables grow: no refresh after each file, so no record is shown and no
        // chart drawn (for outputs that read the tables alone).
        bool tablesOnly = false;
        // Threads that read each file (ReadOptions::threads).
        unsigned threads = 1;
        // Told of every file read, before its records join the tables.
        std::function<void(const std::string& path, const DecodedFile& file)> fileRead;
    };
    // A batch goes file by file, so that the window can decode each file on a worker thread
    // while LoadList decodes on this one, both through these steps. StartBatch takes List3;
    // NextBatchFile begins its next file (BeginFile) and gives the path, or after the last
    // file ends the batch (FinishBatch) and gives nullptr. Each decoded file goes to
    // FinishFile or JoinTables; when that returns false, or the batch is abandoned, StopBatch
    // ends it without FinishBatch.
    void StartBatch();
    const std::string* NextBatchFile();
    void StopBatch();
    std::size_t BatchSize() const { return batch_.size(); }
    // 1 for the first file of the batch, once NextBatchFile has begun it.
    std::size_t BatchFileNumber() const { return batchNext_; }
    // Decodes and finishes the whole of List3 on this thread with the steps above; false
    // when a file failed (the status line names it and the reason).
    bool LoadList();
    bool LoadList(const LoadSettings& settings);
    // A decoded file's records join the tables and its frames the batch counts, without the
    // refresh of FinishFile; false for a file that could not be read, as FinishFile.
    bool JoinTables(DecodedFile&& file);
    // After the last file of a batch: the status line says what was not decoded (frames of
    // other kinds, incomplete frames) or, when nothing was, whose frames the logs hold.
    void FinishBatch();
    // What became of the frames of the batch so far (since BeginOpen).
    const FrameCounts& BatchCounts() const { return batchCounts_; }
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

  private:
    // Why the export or report of `extension` is not written: no record of the program, or a
    // file of its name that the other program wrote. Nothing when it can be written.
    std::optional<std::string> RefuseOutput(std::string_view extension) const;
    void SetNavigatorMaximum(std::int32_t count);
    // Keeps whether a file of the batch gave no record, for the status line after the batch.
    void NoteFileRecords(const DecodedFile& file);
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
    TableSet tables_;
    FileDecoder decoder_;
    std::string programDir_;
    // The chart model's rows are those of records 1..chartRows_ of table chartTable_ for
    // chartSlot_ (-1: unknown). Tables only grow within a batch, so a refresh after the next
    // file adds the new records' rows instead of making every row again.
    FrameCounts batchCounts_;
    std::vector<std::string> batch_;  // the files of the batch being loaded
    std::size_t batchNext_ = 0;       // how many of them were begun
    bool lastFileEmpty_ = false;      // the file finished last gave no record
    FrameCounts lastFileCounts_;      // and what became of its frames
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
