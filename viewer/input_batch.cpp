/*
 * Decodes a batch of capture logs into one set of record tables and builds its status line.
 * SetSelection sorts and keeps the chosen paths, and StartBatch copies them. NextBatchFile hands
 * the paths out one by one, and each decoded file goes through Take to JoinTables, which counts
 * its frames and appends its tables. FinishBatch then writes the closing status line from the
 * batch totals and the last file's counts. JoinTables only appends and the counts only grow, so
 * BeginOpen has to come before a new batch.
 */
#include "viewer/input_batch.h"

#include <algorithm>
#include <filesystem>
#include <utility>

namespace orvanta {

namespace {

// Folds only the ASCII capitals; every other byte stays as it is.
unsigned char FoldCase(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

// Folded bytes decide first, then the shorter path, then plain byte order, so "Log" ('L' is 76)
// sorts before "log" ('l' is 108) and no two distinct paths tie.
bool PathLess(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char ca = FoldCase(static_cast<unsigned char>(a[i]));
        const unsigned char cb = FoldCase(static_cast<unsigned char>(b[i]));
        if (ca != cb) {
            return ca < cb;
        }
    }
    if (a.size() != b.size()) {
        return a.size() < b.size();
    }
    return a < b;
}

}  // namespace

InputBatch::InputBatch(const TelemetryProfile& profile)
    : profile_(profile), tables_(profile.MakeTables()), decoder_(profile) {}

void InputBatch::SortPaths(std::vector<std::string>& paths) {
    std::stable_sort(paths.begin(), paths.end(), PathLess);
}

void InputBatch::BeginOpen() {
    for (RecordTable& table : tables_) {
        table.ResetCount();
    }
    batchCounts_ = {};
    skippedNotes_.clear();
}

void InputBatch::SetSelection(std::vector<std::string> paths) {
    SortPaths(paths);
    selectedLogs = std::move(paths);
}

void InputBatch::BeginFile(const std::string& path) {
    currentPath = path;
    SetStatusLine(path);
}

bool InputBatch::LoadList() {
    return LoadList(LoadSettings{});
}

bool InputBatch::LoadList(const LoadSettings& settings) {
    StartBatch();
    while (const std::string* path = NextBatchFile()) {
        ReadOptions options;
        options.threads = settings.threads;
        // Only the tables asked for: the records go straight into the batch's.
        DecodedFile file = decoder_.Decode(*path, options, settings.extraLog,
                                           settings.tablesOnly ? &tables_ : nullptr);
        // fileRead hears only of files that were read without error.
        if (file.result.ok && settings.fileRead) {
            settings.fileRead(*path, file);
        }
        // A failed file ends the batch without FinishBatch, so the error that JoinTables wrote
        // stays on the status line.
        if (!Take(std::move(file), settings.tablesOnly)) {
            StopBatch();
            return false;
        }
    }
    return true;
}

bool InputBatch::Take(DecodedFile&& file, bool) {
    return JoinTables(std::move(file));
}

void InputBatch::StartBatch() {
    // A copy, so a selection made while the batch runs leaves the running batch as it is.
    batch_ = selectedLogs;
    batchNext_ = 0;
    lastFileEmpty_ = false;
}

const std::string* InputBatch::NextBatchFile() {
    if (batchNext_ >= batch_.size()) {
        FinishBatch();
        StopBatch();
        return nullptr;
    }
    const std::string& path = batch_[batchNext_++];
    BeginFile(path);
    return &path;
}

void InputBatch::StopBatch() {
    batch_.clear();
    batchNext_ = 0;
}

bool InputBatch::JoinTables(DecodedFile&& file) {
    if (!file.result.ok) {
        SetStatusLine(file.result.error);
        return false;
    }
    CountFile(file);
    // Tables are joined by index, as many as both sides have.
    for (std::size_t i = 0; i < tables_.size() && i < file.tables.size(); ++i) {
        tables_[i].AppendTable(std::move(file.tables[i]));
    }
    return true;
}

void InputBatch::CountFile(const DecodedFile& file) {
    batchCounts_ += file.counts;
    lastFileEmpty_ = file.Records() == 0;
    lastFileCounts_ = file.counts;
    if (!file.result.skipped.empty()) {
        skippedNotes_.push_back(std::filesystem::path(file.path).filename().string() + ": " +
                                file.result.skipped);
    }
}

void InputBatch::FinishBatch() {
    // When no frame at all was decoded but some were of other kinds, the line names the last path
    // with the batch totals, and no skipped notes follow.
    if (batchCounts_.decoded == 0 && batchCounts_.foreign > 0) {
        SetStatusLine(currentPath + ": " + NoKnownFrameText(batchCounts_));
        return;
    }
    // Otherwise the line the files left, normally the last path set by BeginFile, is kept and the
    // notes are appended to it.
    std::string status = StatusLine();
    if (lastFileEmpty_) {
        // The line names the last file; when it gave no record, that is said after its path.
        status = currentPath + ": " + NoKnownFrameText(lastFileCounts_);
    }
    status.append(FramesNote(batchCounts_));
    // What the readers of KISS files and hex frame lines passed over.
    for (const std::string& note : skippedNotes_) {
        status.append("; ").append(note);
    }
    SetStatusLine(std::move(status));
}

}  // namespace orvanta
