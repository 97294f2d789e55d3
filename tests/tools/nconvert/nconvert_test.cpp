// Runs the built converter as the screenshot command does: a real process with an argument
// vector, on real bitmaps in a directory whose name holds blanks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "outputs/settings/screenshot_name.h"
#include "tests/common/scratch_dir.h"

// Declared so that posix_spawn can pass the test's own environment on to the converter.
extern char** environ;

namespace orvanta {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// Opaque grey with every channel 240, the colour the tests pass as -transpcolor 240 240 240.
constexpr QRgb kGrey = 0xFFF0F0F0;

// exitCode stays -1 when the process cannot be started or does not end with a normal exit.
struct RunResult {
    int exitCode = -1;
    std::string out, err;
};

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Starts the converter with these arguments (no shell) and waits for it.
RunResult RunConverter(const std::vector<std::string>& arguments) {
    const std::string program = ORVANTA_BINARY_DIR "/bin/nconvert";
    // A separate scratch directory, so the captured stdout and stderr files never show up in the
    // listing of the directory under test.
    const ScratchDir logs("orvanta converter output ");
    const std::string outPath = logs / "stdout";
    const std::string errPath = logs / "stderr";
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings of all, which must outlive the spawn call; posix_spawn needs
    // the closing null pointer.
    for (std::string& argument : all) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout and stderr go to fresh files that ReadAll picks up after the child has
    // ended.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT, 0600);
    pid_t pid = 0;
    // No shell is involved, so a path holding blanks reaches the converter as one argument.
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    RunResult result;
    // On a failed start the test is marked failed, and the caller gets exit code -1 with empty
    // output.
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << program;
        return result;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A converter killed by a signal also reports -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadAll(outPath);
    result.err = ReadAll(errPath);
    return result;
}

// A window-like picture: a grey background, a smooth many-coloured chart area, a few text-like
// dark pixels and one pixel a step away from the grey.
QImage ScreenshotLike() {
    // The chart area spans 180 by 160 pixels and gives far more than 256 colours. For example
    // x=100, y=90 gives red 127, green 127 and blue 190. The pixel at 250,100 differs from the
    // grey by one step in red, so it must stay opaque: only the exact grey turns transparent.
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(kGrey);
    for (int y = 20; y < 180; ++y) {
        for (int x = 20; x < 200; ++x) {
            image.setPixel(x, y, qRgb(x * 255 / 200, y * 255 / 180, (x + y) % 256));
        }
    }
    for (int x = 220; x < 300; x += 3) {
        image.setPixel(x, 50, qRgb(0, 0, 0));
        image.setPixel(x, 60, qRgb(0, 0, 192));
    }
    image.setPixel(250, 100, qRgb(239, 240, 240));
    return image;
}

// A failed save is reported, but the path is still returned so that the test goes on.
std::string SaveBitmap(const ScratchDir& dir, const std::string& name, const QImage& image) {
    const std::string path = dir / name;
    EXPECT_TRUE(image.save(QString::fromStdString(path), "BMP"));
    return path;
}

// Only file names directly in the directory, used to show that no stray or half-written file
// appears.
std::set<std::string> Listing(const ScratchDir& dir) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.Path())) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// The distinct ARGB values, alpha included, so a transparent entry counts as a colour.
QSet<QRgb> Colours(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            colours.insert(image.pixel(x, y));
        }
    }
    return colours;
}

// With the screenshot command's arguments, the converter must stay silent, exit 0 and replace the
// bitmap with a PNG of the same stem. The PNG keeps the size, has at most 256 colours, is
// transparent exactly where the grey was and opaque elsewhere.
TEST(Converter, ScreenshotCommandLineMakesATransparentPngAndDeletesTheBitmap) {
    const ScratchDir dir("orvanta shots with blanks ");
    const QImage original = ScreenshotLike();
    ASSERT_GT(Colours(original).size(), 256);
    const std::string bitmap = SaveBitmap(dir, "beacon 0727.bmp", original);

    const RunResult run = RunConverter(ConverterArguments(bitmap));

    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Listing(dir), std::set<std::string>{"beacon 0727.png"});
    QImageReader reader(QString::fromStdString(dir / "beacon 0727.png"));
    EXPECT_EQ(reader.format(), "png");
    const QImage png = reader.read().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(png.size(), original.size());
    EXPECT_LE(Colours(png).size(), 256);

    // Summed absolute channel differences over opaque pixels; dividing by three per pixel gives
    // the mean per channel, so every channel off by 2 gives 2.0.
    long long error = 0, opaque = 0;
    for (int y = 0; y < png.height(); ++y) {
        for (int x = 0; x < png.width(); ++x) {
            const QRgb before = original.pixel(x, y);
            const QRgb after = png.pixel(x, y);
            if (before == kGrey) {
                ASSERT_EQ(qAlpha(after), 0) << x << "," << y;
                continue;
            }
            ASSERT_EQ(qAlpha(after), 255) << x << "," << y;
            error += std::abs(qRed(before) - qRed(after)) +
                     std::abs(qGreen(before) - qGreen(after)) +
                     std::abs(qBlue(before) - qBlue(after));
            ++opaque;
        }
    }
    // Reduced, not ruined: the colours stay close on average.
    EXPECT_LT(static_cast<double>(error) / static_cast<double>(3 * opaque), 6.0);
}

// With 16 colours asked for, the transparent grey must be one of the 16. The corner pixel lies in
// the grey background, so it must come out transparent.
TEST(Converter, ColourLimitCountsTheTransparentEntry) {
    const ScratchDir dir("orvanta shots ");
    const std::string bitmap = SaveBitmap(dir, "chart.bmp", ScreenshotLike());
    const RunResult run = RunConverter(
        {"-colors", "16", "-out", "png", "-transpcolor", "240", "240", "240", "-quiet", bitmap});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const QImage png(QString::fromStdString(dir / "chart.png"));
    EXPECT_LE(Colours(png).size(), 16);
    EXPECT_EQ(qAlpha(png.pixel(0, 0)), 0);
    EXPECT_TRUE(fs::exists(bitmap)) << "without -D the bitmap stays";
}

TEST(Converter, FewColoursAreKeptExactly) {
    const ScratchDir dir("orvanta shots ");
    // Five coloured rows (2, 7, 12, 17 and 22) plus the grey make six colours, within the limit of
    // 8. So no reduction is needed, and each pixel must come through exactly.
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(kGrey);
    const QRgb colours[] = {qRgb(0, 0, 0), qRgb(255, 255, 192), qRgb(0, 255, 0), qRgb(255, 0, 0),
                            qRgb(128, 128, 128)};
    for (int i = 0; i < 5; ++i) {
        for (int x = 0; x < 40; ++x) {
            image.setPixel(x, 5 * i + 2, colours[i]);
        }
    }
    const std::string bitmap = SaveBitmap(dir, "lamps.bmp", image);
    const RunResult run = RunConverter(
        {"-out", "png", "-transpcolor", "240", "240", "240", "-colors", "8", "-D", bitmap});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out, "") << "without -quiet the converter reports";
    const QImage png =
        QImage(QString::fromStdString(dir / "lamps.png")).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            // The grey turns into alpha 0 with its channels kept as 240, not into transparent
            // black.
            const QRgb want = image.pixel(x, y) == kGrey ? 0x00F0F0F0 : image.pixel(x, y);
            ASSERT_EQ(png.pixel(x, y), want) << x << "," << y;
        }
    }
    // With -D the bitmap is removed once the PNG is written.
    EXPECT_FALSE(fs::exists(bitmap));
}

// Whatever goes wrong, the bitmap and every other file stay as they were, no PNG (nor a
// half-written one) appears, and the converter says why on stderr.
TEST(Converter, FailuresKeepTheBitmap) {
    struct FailureCase {
        const char* name;
        std::vector<std::string> arguments;  // "@" stands for the bitmap's path
        int exitCode;
    };
    // Each bad command line ends with exit code 2, unlike the input and output failures below,
    // which end with 1.
    const FailureCase cases[] = {
        {"unknown option", {"-out", "png", "-resize", "10", "10", "-D", "@"}, 2},
        {"other format", {"-out", "jpeg", "-D", "@"}, 2},
        {"no format", {"-colors", "256", "-D", "@"}, 2},
        {"too many colours", {"-out", "png", "-colors", "300", "-D", "@"}, 2},
        {"colour channel missing", {"-out", "png", "-transpcolor", "240", "240", "-D", "@"}, 2},
        {"colour out of range", {"-out", "png", "-transpcolor", "240", "256", "0", "-D", "@"}, 2},
        {"no input", {"-out", "png", "-D"}, 2},
        {"two inputs", {"-out", "png", "-D", "@", "@"}, 2},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh directory for each case, so the listing sees only that case's bitmap.
        const ScratchDir dir("orvanta shots ");
        const std::string bitmap = SaveBitmap(dir, "shot one.bmp", ScreenshotLike());
        // A copy, because "@" is replaced in place and the case table is const.
        std::vector<std::string> arguments = c.arguments;
        for (std::string& argument : arguments) {
            if (argument == "@") {
                argument = bitmap;
            }
        }
        const RunResult run = RunConverter(arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.err, "");
        EXPECT_EQ(Listing(dir), std::set<std::string>{"shot one.bmp"});
    }
}

// A missing input exits with 1, names the file on stderr and leaves the other bitmap in the
// directory alone.
TEST(Converter, MissingInputDeletesNothing) {
    const ScratchDir dir("orvanta shots ");
    SaveBitmap(dir, "other.bmp", ScreenshotLike());
    const RunResult run = RunConverter(ConverterArguments(dir / "missing.bmp"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("missing.bmp"), std::string::npos) << run.err;
    EXPECT_EQ(Listing(dir), std::set<std::string>{"other.bmp"});
}

TEST(Converter, UnreadableImageStays) {
    const ScratchDir dir("orvanta shots ");
    // The bytes start with "BM" but are no bitmap, so reading fails and the file is left as it
    // was.
    const std::string bitmap = dir.Write("broken.bmp", "BM this is no bitmap");
    const RunResult run = RunConverter(ConverterArguments(bitmap));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("broken.bmp"), std::string::npos) << run.err;
    EXPECT_EQ(Listing(dir), std::set<std::string>{"broken.bmp"});
}

TEST(Converter, UnwritablePngKeepsTheBitmap) {
    const ScratchDir dir("orvanta shots ");
    const std::string bitmap = SaveBitmap(dir, "shot.bmp", ScreenshotLike());
    // A directory in the PNG's place: even a privileged user cannot write the file there.
    fs::create_directory(dir / "shot.png");
    // A file inside the directory shows afterwards that the directory was neither removed nor
    // replaced.
    dir.Write("shot.png/keep", "x");
    const RunResult run = RunConverter(ConverterArguments(bitmap));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("shot.png"), std::string::npos) << run.err;
    EXPECT_EQ(Listing(dir), (std::set<std::string>{"shot.bmp", "shot.png"}));
    EXPECT_TRUE(fs::exists(dir / "shot.png/keep"));
}

// The input already has the name that the PNG would get, so the converter refuses with 1 and the
// file keeps every byte.
TEST(Converter, InputWithThePngNameIsRefused) {
    const ScratchDir dir("orvanta shots ");
    const std::string input = dir / "shot.png";
    ASSERT_TRUE(ScreenshotLike().save(QString::fromStdString(input), "PNG"));
    const std::string before = ReadAll(input);
    const RunResult run = RunConverter(ConverterArguments(input));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(ReadAll(input), before);
}

}  // namespace
}  // namespace orvanta
