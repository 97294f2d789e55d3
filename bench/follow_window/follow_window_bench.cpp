// File > Follow in orvanta1_beacon's real main window on the offscreen platform. A log of
// --preload records is written first (orvanta1_samplegen) and followed; then a writer thread
// appends --frames more blocks at --rate blocks per second, each in one write. Measured:
//
//  - latency: from a block written (its closing line) to its record in the window (the
//    follow's piece shown: tables, counter, navigator, chart model and widgets updated),
//    median and 95th percentile                        target: <= 250 ms median, <= 500 ms p95
//  - the gaps between the ticks of a 10 ms timer of the user-interface thread while the blocks
//    arrive, largest and 99th percentile                     target: never more than 100 ms
//
//   follow_window_bench [--preload 0] [--frames 1000] [--rate 20]
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "profiles/beacon/beacon_profile.h"
#include "viewer/qt/file_chooser.h"
#include "viewer/qt/main_window.h"
#include "viewer/viewer.h"

namespace {

using Clock = std::chrono::steady_clock;

// Answers every file dialog with the same path, so File > Follow opens the live log with no user
// present.
class OneFile final : public orvanta::FileChooser {
  public:
    explicit OneFile(std::string path) : path_(std::move(path)) {}
    std::optional<std::vector<std::string>> ChooseFiles(QWidget*, const std::string&) override {
        return std::vector<std::string>{path_};
    }

  private:
    std::string path_;
};

// Runs the sample generator for `frames` records with `seed`, writing to dir/name, and returns the
// bytes of that file. The result is empty when the file cannot be opened.
std::string Generate(const QString& dir, const QString& name, int frames, int seed) {
    const QString path = dir + "/" + name;
    QProcess::execute(
        QStringLiteral(ORVANTA_SAMPLEGEN),
        {"--frames", QString::number(frames), "--seed", QString::number(seed), "--output", path});
    std::ifstream in(path.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The log cut after every closing line.
std::vector<std::string> Blocks(const std::string& text) {
    std::vector<std::string> blocks;
    std::size_t start = 0;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') {
            continue;
        }
        // The line ending at i closes a block when a run of 33 asterisks starts before its
        // newline. Any text after the last closing line is left out of the blocks.
        if (text.find(std::string(33, '*'), lineStart) < i) {
            blocks.push_back(text.substr(start, i + 1 - start));
            start = i + 1;
        }
        lineStart = i + 1;
    }
    return blocks;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

// Uses the first `name` that has a value after it. atoi turns a value that is not a number into 0.
int Option(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == name) {
            return std::atoi(argv[i + 1]);
        }
    }
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    // With no platform and no X display set, Qt is sent to the offscreen platform so that the
    // window can still be made.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const int preload = Option(argc, argv, "--preload", 0);
    const int frames = Option(argc, argv, "--frames", 1000);
    // A rate of at least 1 keeps 1'000'000 / rate and frames / rate away from division by zero.
    const int rate = std::max(1, Option(argc, argv, "--rate", 20));

    QTemporaryDir dir;
    const std::string path = (dir.path() + "/live.txt").toStdString();
    // The blocks to append come from their own log (seed 2, new.txt). Only their text is kept in
    // memory.
    const std::vector<std::string> blocks = Blocks(Generate(dir.path(), "new.txt", frames, 2));
    if (preload > 0) {
        Generate(dir.path(), "live.txt", preload, 1);
    } else {
        // With no preload, an empty live.txt is created so that Follow has a file to open.
        std::ofstream(path, std::ios::binary).flush();
    }

    orvanta::BeaconProfile profile;
    orvanta::Viewer viewer(profile, '.', std::string());
    orvanta::MainWindow window(viewer);
    window.SetFileChooser(std::make_unique<OneFile>(path));
    window.onExit = [] {};
    window.show();

    // Records 1..preload stand in the log; record preload + k is the k-th block written.
    std::vector<Clock::time_point> written(blocks.size());
    // shown[k] belongs to record preload + k + 1. A default time_point means it has not been shown
    // yet.
    std::vector<Clock::time_point> shown(blocks.size());
    std::atomic<std::size_t> writtenCount{0};
    // For each piece shown, every record above the preload that is now in the table gets this
    // time, unless it already has one. For example, with preload 0 and the count going from 3 to
    // 5, shown[3] and shown[4] are stamped.
    QObject::connect(&window.Follower(), &orvanta::FollowController::PieceShown, [&] {
        const auto now = Clock::now();
        const std::int64_t count = viewer.Tables()[0].Count();
        for (std::int64_t n = preload + 1; n <= count; ++n) {
            auto& at = shown[static_cast<std::size_t>(n - preload - 1)];
            if (at == Clock::time_point{}) {
                at = now;
            }
        }
    });
    std::vector<double> gaps;
    bool measuring = false;
    QElapsedTimer tick;
    QTimer timer;
    timer.setInterval(10);
    // Restarting `tick` on every timeout makes each gap the time between two ticks, in
    // milliseconds. Gaps are recorded only while `measuring` is true.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (measuring) {
            gaps.push_back(static_cast<double>(tick.nsecsElapsed()) / 1e6);
        }
        tick.restart();
    });
    timer.start();

    QElapsedTimer loading;
    loading.start();
    // Triggers the File > Follow action by its object name; OneFile supplies the path.
    window.findChild<QAction*>(QStringLiteral("MenuFileFollow"))->trigger();
    // Each pass waits at most 50 ms for events, until the preloaded records are in the table.
    while (viewer.Tables()[0].Count() < preload) {
        app.processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    std::cout << "preloaded " << preload << " records in " << loading.elapsed() << " ms\n";

    measuring = true;
    // Restarting here keeps the loading time out of the first gap.
    tick.restart();
    std::thread writer([&] {
        std::FILE* file = std::fopen(path.c_str(), "ab");
        auto next = Clock::now();
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            // The writer is paced by absolute deadlines that advance by 1'000'000 / rate µs each
            // (50 000 µs at 20/s), so a late write does not delay the ones after it. Each block is
            // one fwrite and a flush, and it is stamped after the flush.
            std::this_thread::sleep_until(next);
            std::fwrite(blocks[i].data(), 1, blocks[i].size(), file);
            std::fflush(file);
            written[i] = Clock::now();
            writtenCount.store(i + 1);
            next += std::chrono::microseconds(1'000'000 / rate);
        }
        std::fclose(file);
    });
    // The main thread stops waiting after frames / rate + 30 s, for example 80 s for 1000 frames
    // at 20/s.
    const auto giveUp = Clock::now() + std::chrono::seconds(frames / rate + 30);
    while (viewer.Tables()[0].Count() < preload + static_cast<std::int64_t>(blocks.size()) &&
           Clock::now() < giveUp) {
        app.processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    measuring = false;
    // The writer is joined only after measuring stops. It always writes every block before it
    // ends, so written[] is complete here.
    writer.join();

    std::vector<double> delays;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        // Records that were never shown are left out of the latencies; the exit status below
        // reports them.
        if (shown[i] != Clock::time_point{}) {
            delays.push_back(
                std::chrono::duration<double, std::milli>(shown[i] - written[i]).count());
        }
    }
    std::printf(
        "latency: %zu of %zu records shown at %d/s: median %.1f ms, 95th percentile "
        "%.1f ms, max %.1f ms (targets 250 / 500 ms)\n",
        delays.size(), blocks.size(), rate, Percentile(delays, 0.5), Percentile(delays, 0.95),
        Percentile(delays, 1.0));
    std::printf(
        "ui gaps while following (%d records loaded first): largest %.1f ms, 99th "
        "percentile %.1f ms over %zu ticks (target 100 ms)\n",
        preload, Percentile(gaps, 1.0), Percentile(gaps, 0.99), gaps.size());
    window.Exit();
    // The exit status is 0 only when every block written was shown in the window.
    return delays.size() == blocks.size() ? 0 : 1;
}
