// The main window of orvanta1_beacon, built for real on the offscreen platform, with large
// capture logs:
//
//  - choosing a field: a click on a field's option button (SelectField, the window's Render
//    and the chart's new model) and one synchronous paint of the whole window (a grab), in
//    turn on two fields, with N records loaded;
//  - responsiveness: the log loads through File > Open (a chooser answers the dialog) while a
//    10 ms timer in the user-interface thread records the gaps between its ticks, the paint
//    events the window receives and the values its progress bar shows.
//
// For each record count a beacon log of that many frames is written by orvanta1_samplegen into
// a fresh temporary directory, loaded, measured and deleted (1,000,000 records is a log of
// about 470 MB).
//
//   window_bench [--records 100000,1000000] [--reps 15] [--rounds 3] [--samplegen PATH]
#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEvent>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QObject>
#include <QtCore/QProcess>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QRadioButton>
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "profiles/beacon/beacon_profile.h"
#include "viewer/qt/file_chooser.h"
#include "viewer/qt/main_window.h"
#include "viewer/viewer.h"

namespace {

using orvanta::MainWindow;
using orvanta::Viewer;

// Two fields with different value ranges (battery voltage in mV, board temperature in C).
constexpr int kFieldA = 7;
constexpr int kFieldB = 11;
constexpr double kSelectTarget100k = 50.0;  // ms, median
constexpr double kSelectTarget1M = 300.0;
constexpr double kGapTarget = 100.0;  // ms
constexpr int kTickMs = 10;

std::string Fixed(double value, int decimals = 1) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return {buffer, result.ptr};
}

std::string Count(std::int64_t value) {
    char digits[32];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    const auto length = static_cast<int>(result.ptr - digits);
    std::string grouped;
    for (int i = 0; i < length; ++i) {
        if (i > 0 && (length - i) % 3 == 0) {
            grouped += ',';
        }
        grouped += digits[i];
    }
    return grouped;
}

double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 != 0 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

double Max(const std::vector<double>& values) {
    return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

// The smallest value that at least p of the values do not exceed.
double Percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    auto rank = static_cast<std::size_t>(p * static_cast<double>(values.size()) + 0.999999);
    rank = std::clamp<std::size_t>(rank, 1, values.size());
    return values[rank - 1];
}

double Ms(const QElapsedTimer& clock) {
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

void Settle() {
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
    }
}

class FixedChooser final : public orvanta::FileChooser {
  public:
    explicit FixedChooser(std::string path) : path_(std::move(path)) {}
    std::optional<std::vector<std::string>> ChooseFiles(QWidget* /*parent*/,
                                                        const std::string& /*folder*/) override {
        return std::vector<std::string>{path_};
    }

  private:
    std::string path_;
};

// Counts the paint events of the window and of its progress bar.
class PaintCounter final : public QObject {
  public:
    explicit PaintCounter(QWidget& window, QWidget* progress)
        : window_(window), progress_(progress) {}
    int windowPaints = 0;
    int progressPaints = 0;

  protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto* widget = qobject_cast<QWidget*>(object);
            if (widget != nullptr && (widget == &window_ || window_.isAncestorOf(widget))) {
                ++windowPaints;
                if (widget == progress_) {
                    ++progressPaints;
                }
            }
        }
        return false;
    }

  private:
    QWidget& window_;
    QWidget* progress_;
};

struct LoadRound {
    double loadMs = 0.0;          // File > Open until the batch finished
    double handOverMs = 0.0;      // the decoded file taken into the window (UI thread)
    std::vector<double> gaps;     // between timer ticks while reading (worker busy)
    std::vector<double> allGaps;  // until the batch finished, the hand-over included
    int windowPaints = 0;
    int progressPaints = 0;
    int progressValues = 0;      // distinct values the progress bar showed
    bool progressShown = false;  // visible at a tick while loading
    std::int32_t records = 0;
};

LoadRound LoadThroughFileOpen(MainWindow& window, const std::string& path) {
    LoadRound round;
    auto* progress = window.findChild<QProgressBar*>(QStringLiteral("LoadProgress"));
    auto* open = window.findChild<QAction*>(QStringLiteral("MenuFileOpen"));
    if (progress == nullptr || open == nullptr) {
        std::cerr << "window_bench: the window has no LoadProgress or MenuFileOpen\n";
        std::exit(1);
    }
    window.SetFileChooser(std::make_unique<FixedChooser>(path));
    PaintCounter paints(window, progress);
    qApp->installEventFilter(&paints);

    std::set<int> values;
    QElapsedTimer clock;
    std::optional<double> lastTick;
    std::optional<double> decodedAt;  // when the decoded file reached the window
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(kTickMs);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double now = Ms(clock);
        if (lastTick) {
            round.allGaps.push_back(now - *lastTick);
            if (!decodedAt) {
                round.gaps.push_back(now - *lastTick);
            }
        }
        lastTick = now;
        if (window.Loading() && progress->isVisible()) {
            round.progressShown = true;
            values.insert(progress->value());
        }
    });
    const QMetaObject::Connection finished = QObject::connect(
        &window, &MainWindow::FileFinished, [&] { round.handOverMs = Ms(clock) - *decodedAt; });
    // The hand-over starts when the loader's result is delivered on this thread.
    auto& loader = window.Loader();
    auto deliver = std::move(loader.onDecoded);
    loader.onDecoded = [&](orvanta::DecodedFile&& file) {
        decodedAt = Ms(clock);
        deliver(std::move(file));
    };

    QEventLoop loop;
    const QMetaObject::Connection done =
        QObject::connect(&window, &MainWindow::BatchFinished, &loop, &QEventLoop::quit);
    clock.start();
    ticker.start();
    open->trigger();  // File > Open: the chooser answers, the batch starts
    if (window.Loading()) {
        loop.exec();
    }
    round.loadMs = Ms(clock);
    // The tick that was due while the batch ended.
    QCoreApplication::processEvents();
    ticker.stop();
    QObject::disconnect(done);
    QObject::disconnect(finished);
    loader.onDecoded = std::move(deliver);
    qApp->removeEventFilter(&paints);
    round.windowPaints = paints.windowPaints;
    round.progressPaints = paints.progressPaints;
    round.progressValues = static_cast<int>(values.size());
    round.records = window.GetViewer().Tables()[orvanta::BeaconProfile::kBeaconTable].Count();
    return round;
}

struct SelectTimes {
    std::vector<double> total, select, paint;
};

SelectTimes TimeSelectField(MainWindow& window, int repetitions) {
    auto* a = window.findChild<QRadioButton*>(QStringLiteral("Option1_%1").arg(kFieldA));
    auto* b = window.findChild<QRadioButton*>(QStringLiteral("Option1_%1").arg(kFieldB));
    if (a == nullptr || b == nullptr) {
        std::cerr << "window_bench: the window has no option buttons for the fields\n";
        std::exit(1);
    }
    // One round on each field first: fonts, glyph caches and the chart's items are made.
    for (QRadioButton* option : {a, b}) {
        option->click();
        QCoreApplication::processEvents();
        (void)window.grab();
    }
    SelectTimes times;
    QElapsedTimer clock;
    for (int i = 0; i < repetitions; ++i) {
        QRadioButton* option = i % 2 == 0 ? a : b;
        clock.start();
        option->click();  // SelectField, then Render: the chart takes the new model
        const double selected = Ms(clock);
        QCoreApplication::processEvents();      // the events the new model posted
        const QPixmap picture = window.grab();  // one paint of the whole window
        const double total = Ms(clock);
        if (picture.isNull()) {
            std::cerr << "window_bench: the window did not paint\n";
            std::exit(1);
        }
        times.total.push_back(total);
        times.select.push_back(selected);
        times.paint.push_back(total - selected);
    }
    return times;
}

bool Generate(const QString& samplegen, std::int64_t frames, const QString& path) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(samplegen,
                  {QStringLiteral("--mode"), QStringLiteral("beacon"), QStringLiteral("--frames"),
                   QString::number(frames), QStringLiteral("--seed"), QStringLiteral("1"),
                   QStringLiteral("--output"), path});
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

std::optional<std::vector<std::int64_t>> ParseList(std::string_view text) {
    std::vector<std::int64_t> values;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        std::int64_t value = 0;
        const auto result = std::from_chars(item.data(), item.data() + item.size(), value);
        if (result.ec != std::errc() || result.ptr != item.data() + item.size() || value <= 0) {
            return std::nullopt;
        }
        values.push_back(value);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    if (values.empty()) {
        return std::nullopt;
    }
    return values;
}

int Usage() {
    std::cerr << "Usage: window_bench [--records N,N...] [--reps N] [--rounds N] "
                 "[--samplegen PATH]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    }
    std::vector<std::int64_t> recordCounts = {100000, 1000000};
    int repetitions = 15;
    int rounds = 3;
    QString samplegen = QStringLiteral(ORVANTA_SAMPLEGEN);
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (i + 1 >= argc) {
            return Usage();
        }
        const std::string_view value = argv[++i];
        if (arg == "--samplegen") {
            samplegen = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
            continue;
        }
        const auto list = ParseList(value);
        if (!list) {
            return Usage();
        }
        if (arg == "--records") {
            recordCounts = *list;
        } else if (arg == "--reps" && list->size() == 1) {
            repetitions = static_cast<int>(list->front());
        } else if (arg == "--rounds" && list->size() == 1) {
            rounds = static_cast<int>(list->front());
        } else {
            return Usage();
        }
    }
    int appArgc = 1;
    QApplication app(appArgc, argv);
    QTemporaryDir scratch;  // under $TMPDIR, removed at the end
    if (!scratch.isValid()) {
        std::cerr << "window_bench: no temporary directory\n";
        return 1;
    }

    const orvanta::BeaconProfile profile;
    std::cout << "== window_bench: orvanta1_beacon's main window, offscreen, "
              << QThread::idealThreadCount() << " cores\n";
    for (const std::int64_t frames : recordCounts) {
        const QString path = scratch.filePath(QStringLiteral("beacon_%1.log").arg(frames));
        QElapsedTimer generating;
        generating.start();
        if (!Generate(samplegen, frames, path)) {
            std::cerr << "window_bench: " << samplegen.toStdString() << " failed\n";
            return 1;
        }
        const double megabytes = static_cast<double>(QFile(path).size()) / 1e6;
        std::cout << "\n== " << Count(frames) << " beacon frames: a log of " << Fixed(megabytes)
                  << " MB (generated in " << Fixed(Ms(generating) / 1000.0) << " s)\n";

        auto viewer = std::make_unique<Viewer>(profile, '.', std::string());
        auto window = std::make_unique<MainWindow>(*viewer);
        window->onExit = [] {};
        window->show();
        Settle();

        // Responsiveness while the log loads through File > Open.
        std::vector<double> maxGaps, p99Gaps, maxAllGaps, loads, handOvers;
        bool progressOk = true;
        LoadRound last;
        for (int r = 0; r < rounds; ++r) {
            last = LoadThroughFileOpen(*window, path.toStdString());
            maxGaps.push_back(Max(last.gaps));
            p99Gaps.push_back(Percentile(last.gaps, 0.99));
            maxAllGaps.push_back(Max(last.allGaps));
            loads.push_back(last.loadMs);
            handOvers.push_back(last.handOverMs);
            progressOk = progressOk && last.progressShown && last.progressValues > 1;
            std::cout << "   load round " << r + 1 << ": " << Fixed(last.loadMs) << " ms, "
                      << last.gaps.size() << " ticks while reading: gap max "
                      << Fixed(Max(last.gaps)) << " ms, p99 " << Fixed(p99Gaps.back())
                      << " ms; hand-over to the window " << Fixed(last.handOverMs)
                      << " ms (largest gap overall " << Fixed(maxAllGaps.back()) << " ms); "
                      << last.windowPaints << " paints (" << last.progressPaints
                      << " of the progress bar), " << last.progressValues
                      << " progress values shown\n";
            Settle();
        }
        std::cout << "   loaded " << Count(last.records) << " records\n";
        std::cout << "   responsiveness, median of " << rounds << " rounds: load "
                  << Fixed(Median(loads)) << " ms; gaps between 10 ms ticks while reading: max "
                  << Fixed(Median(maxGaps)) << " ms, p99 " << Fixed(Median(p99Gaps))
                  << " ms (target <= " << Fixed(kGapTarget, 0)
                  << " ms: " << (Median(maxGaps) <= kGapTarget ? "met" : "NOT met")
                  << "); progress visible and advancing: " << (progressOk ? "yes" : "NO") << "\n";
        // The first load goes into a fresh window, whose chart buffers are new memory; a
        // window that loaded before reuses them.
        const std::vector<double> laterHandOvers(handOvers.begin() + 1, handOvers.end());
        const std::vector<double> laterGaps(maxAllGaps.begin() + 1, maxAllGaps.end());
        std::cout << "   the hand-over of the decoded records to the window (one UI-thread step): "
                  << "first load " << Fixed(handOvers.front()) << " ms, largest gap including it "
                  << Fixed(maxAllGaps.front()) << " ms (target <= " << Fixed(kGapTarget, 0)
                  << " ms: " << (maxAllGaps.front() <= kGapTarget ? "met" : "NOT met") << ")";
        if (!laterGaps.empty()) {
            std::cout << "; loading again, median " << Fixed(Median(laterHandOvers))
                      << " ms, largest gap " << Fixed(Median(laterGaps)) << " ms ("
                      << (Median(laterGaps) <= kGapTarget ? "met" : "NOT met") << ")";
        }
        std::cout << "\n";

        // Choosing a field.
        const SelectTimes times = TimeSelectField(*window, repetitions);
        const double target = frames <= 100000 ? kSelectTarget100k : kSelectTarget1M;
        std::cout << "   SelectField (option click) + one paint, " << repetitions
                  << " repetitions on two fields in turn: median " << Fixed(Median(times.total))
                  << " ms, max " << Fixed(Max(times.total))
                  << " ms (target median <= " << Fixed(target, 0)
                  << " ms: " << (Median(times.total) <= target ? "met" : "NOT met") << ")\n";
        std::cout << "      of which the click (model rebuilt, chart given it) median "
                  << Fixed(Median(times.select)) << " ms, the paint median "
                  << Fixed(Median(times.paint)) << " ms\n";

        window.reset();
        viewer.reset();
        QFile::remove(path);
    }
    return 0;
}
