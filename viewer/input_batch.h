// A File > Open batch without a window: the capture logs chosen, decoded file by file through
// the program's sources into the record tables, with what became of their frames and the
// status line a batch leaves. The headless runs load their inputs with it; the window's Viewer
// is one with the window's state and refresh on top.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/telemetry_profile.h"
#include "viewer/file_decoder.h"

namespace orvanta {

class InputBatch {
  public:
    explicit InputBatch(const TelemetryProfile& profile);
    virtual ~InputBatch() = default;
    InputBatch(const InputBatch&) = delete;
    InputBatch& operator=(const InputBatch&) = delete;

    const TelemetryProfile& Profile() const { return profile_; }
    const TableSet& Tables() const { return tables_; }
    FileDecoder& Decoder() { return decoder_; }
    const FileDecoder& Decoder() const { return decoder_; }

    std::string currentPath;                // CurrentPath: the file being read, or read last
    std::vector<std::string> selectedLogs;  // the last confirmed selection, sorted (List3)

    // Ascending by full path, ASCII letter case ignored, ties by byte order.
    static void SortPaths(std::vector<std::string>& paths);

    // A new batch: the tables emptied and the counts reset.
    virtual void BeginOpen();
    // The dialog was confirmed: selectedLogs becomes the sorted selection.
    void SetSelection(std::vector<std::string> paths);
    // Before each file of a batch: currentPath and the status line name it.
    void BeginFile(const std::string& path);

    // How LoadList loads a batch.
    struct LoadSettings {
        // Takes every frame log line besides the window's own.
        FrameLogSink* extraLog = nullptr;
        // Only the tables grow: no refresh after each file, so no record is shown and no
        // chart drawn (for outputs that read the tables alone). Without a window, always.
        bool tablesOnly = false;
        // Threads that read each file (ReadOptions::threads).
        unsigned threads = 1;
        // Told of every file read, before its records join the tables.
        std::function<void(const std::string& path, const DecodedFile& file)> fileRead;
    };
    // A batch goes file by file, so that the window can decode each file on a worker thread
    // while LoadList decodes on this one, both through these steps. StartBatch takes
    // selectedLogs; NextBatchFile begins its next file (BeginFile) and gives the path, or
    // after the last file ends the batch (FinishBatch) and gives nullptr. Each decoded file
    // goes to JoinTables (or the window's FinishFile); when that returns false, or the batch
    // is abandoned, StopBatch ends it without FinishBatch.
    void StartBatch();
    const std::string* NextBatchFile();
    void StopBatch();
    std::size_t BatchSize() const { return batch_.size(); }
    // 1 for the first file of the batch, once NextBatchFile has begun it.
    std::size_t BatchFileNumber() const { return batchNext_; }
    // Decodes and joins the whole of selectedLogs on this thread with the steps above; false
    // when a file failed (the status line names it and the reason).
    bool LoadList();
    bool LoadList(const LoadSettings& settings);
    // A decoded file's records join the tables and its frames the batch counts; false for a
    // file that could not be read (the status line names it and the reason).
    bool JoinTables(DecodedFile&& file);
    // After the last file of a batch: the status line says what was not decoded (frames of
    // other kinds, incomplete frames) or, when nothing was, whose frames the logs hold.
    void FinishBatch();
    // What became of the frames of the batch so far (since BeginOpen).
    const FrameCounts& BatchCounts() const { return batchCounts_; }

    // The status line the batch leaves: the file being read, what went wrong, or what was
    // not decoded.
    virtual const std::string& StatusLine() const { return status_; }

  protected:
    virtual void SetStatusLine(std::string text) { status_ = std::move(text); }
    // How LoadList hands on a decoded file: to JoinTables; a window refreshes too.
    virtual bool Take(DecodedFile&& file, bool tablesOnly);
    // Counts the file's frames and keeps whether it gave a record, for the status line after
    // the batch.
    void CountFile(const DecodedFile& file);
    TableSet& MutableTables() { return tables_; }

  private:
    const TelemetryProfile& profile_;
    TableSet tables_;
    FileDecoder decoder_;
    std::string status_;
    FrameCounts batchCounts_;
    std::vector<std::string> batch_;  // the files of the batch being loaded
    std::size_t batchNext_ = 0;       // how many of them were begun
    bool lastFileEmpty_ = false;      // the file finished last gave no record
    FrameCounts lastFileCounts_;      // and what became of its frames
    // "<file name>: skipped ..." of each file whose reader passed something over.
    std::vector<std::string> skippedNotes_;
};

}  // namespace orvanta
