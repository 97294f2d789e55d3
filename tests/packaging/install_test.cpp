// The programs as a user installs them: into a prefix that is moved afterwards, and from the
// Debian package; the installed-or-not rule of where settings and pictures go; the files the
// desktop reads, checked by the tools Debian checks them with.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/child.h"
#include "tests/common/scratch_dir.h"

namespace orvanta {
namespace {

namespace fs = std::filesystem;
using testing::Child;
using testing::ReadBytes;
using testing::ScratchDir;
using testing::WriteBytes;

// The build and source folders come from compile-time definitions. kSamples ends in a slash, so a
// sample name can be appended directly.
const std::string kBuild = ORVANTA_BINARY_DIR;
const std::string kSamples = ORVANTA_SOURCE_DIR "/samples/";

// Wraps text in single quotes for the POSIX shell. Each embedded quote becomes '\'' (close,
// escaped quote, reopen), so "it's" becomes 'it'\''s'.
std::string Quote(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// exitCode stays -1 when the shell did not exit normally, for example when it was killed by a
// signal.
struct ShellRun {
    int exitCode = -1;
    std::string out;  // standard output and standard error together
};

// The parentheses let one redirection capture the output of the whole compound command, including
// an "env ..." prefix or a trailing ">/dev/null". The output file is read before the scratch
// folder goes out of scope at return.
ShellRun Shell(const std::string& command) {
    ScratchDir dir("orvanta-shell-");
    const std::string outFile = dir / "out.txt";
    const int status = std::system(("(" + command + ") >" + Quote(outFile) + " 2>&1").c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(outFile)};
}

// "command -v" exits with 0 only when the shell finds the name, so a missing tool is detected
// without running it.
bool HaveTool(const std::string& name) {
    return Shell("command -v " + name).exitCode == 0;
}

// What a program prints and writes for a sample: its summary and its CSV export.
std::string Outputs(const std::string& program, const std::string& sample,
                    const std::string& env = "") {
    // env may be empty, leaving a leading space the shell ignores. The exit codes are concatenated
    // with the texts, so a changed exit status fails the comparison even when the printed text
    // matches.
    const ShellRun summary = Shell(env + " " + Quote(program) + " --summary " + Quote(sample));
    const ShellRun csv = Shell(env + " " + Quote(program) + " --csv --output - " + Quote(sample));
    return std::to_string(summary.exitCode) + summary.out + std::to_string(csv.exitCode) + csv.out;
}

// Starts the window on the offscreen platform and waits until it has loaded the module at
// `module` and the platform plugin; then closes it.
void ExpectWindowOpensWithModule(const std::string& program, const std::string& module) {
    using namespace std::chrono_literals;
    // The child gets a fresh HOME in its own scratch folder and the offscreen platform, so no
    // display is needed.
    ScratchDir dir;
    Child run(dir, program, {kSamples + "beacon_pass.txt"},
              {"QT_QPA_PLATFORM=offscreen", "DISPLAY", "WAYLAND_DISPLAY", "LC_ALL=C",
               "HOME=" + dir.Str(), "XDG_CONFIG_HOME"});
    // The loop polls every 20 ms for up to 60 s. It stops early once both Maps checks succeed or
    // the child has exited, and the child's error output is printed on failure.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    bool opened = false;
    while (!opened && run.Running() && std::chrono::steady_clock::now() < deadline) {
        opened = run.Maps(module) && run.Maps("libqoffscreen");
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(opened) << program << ": " << run.Err();
    // The window is terminated and then waited for, so it is reaped before the scratch folder goes
    // away.
    run.Signal(SIGTERM);
    run.Wait();
}

// One installation is shared by every test in the suite. It is made once into "first", then
// renamed to "moved", so any absolute path recorded at install time no longer exists and the
// programs must find their files from where they now are. root_ is heap-allocated because
// SetUpTestSuite is static. An ASSERT failure returns from setup before the rename.
class Installed : public ::testing::Test {
  protected:
    // Installs the build into a prefix, then moves the prefix elsewhere.
    static void SetUpTestSuite() {
        root_ = new ScratchDir("orvanta-install-");
        const ShellRun install =
            Shell("cmake --install " + Quote(kBuild) + " --prefix " + Quote(*root_ / "first"));
        ASSERT_EQ(install.exitCode, 0) << install.out;
        fs::rename(*root_ / "first", *root_ / "moved");
    }
    static void TearDownTestSuite() {
        delete root_;
        root_ = nullptr;
    }
    static std::string Prefix() { return *root_ / "moved"; }

    static ScratchDir* root_;
};

ScratchDir* Installed::root_ = nullptr;

// This checks the installed layout: the converter sits under libexec and not in bin. Then each
// program's summary and CSV for each sample must match the build tree's byte for byte, and each
// window must load the module from the moved prefix.
TEST_F(Installed, MovedPrefixRunsLikeTheBuildTree) {
    EXPECT_TRUE(fs::exists(Prefix() + "/libexec/orvanta1/" ORVANTA_WINDOW_MODULE));
    EXPECT_TRUE(fs::exists(Prefix() + "/libexec/orvanta1/nconvert"));
    EXPECT_FALSE(fs::exists(Prefix() + "/bin/nconvert")) << "the converter is not in PATH";
    EXPECT_TRUE(fs::is_directory(Prefix() + "/share/orvanta1"));
    EXPECT_TRUE(fs::exists(Prefix() + "/share/orvanta1/samples/beacon_pass.satnogs.csv"));
    // The KISS sample installed beside the logs holds the beacon pass's frames and times.
    EXPECT_EQ(Outputs(Prefix() + "/bin/orvanta1_beacon",
                      Prefix() + "/share/orvanta1/samples/beacon_pass.kiss"),
              Outputs(kBuild + "/bin/orvanta1_beacon", kSamples + "beacon_pass.txt"));
    for (const std::string program : {"orvanta1_beacon", "orvanta1_adcs"}) {
        SCOPED_TRACE(program);
        for (const std::string sample : {"beacon_pass.txt", "adcs_pass.txt"}) {
            EXPECT_EQ(Outputs(Prefix() + "/bin/" + program, kSamples + sample),
                      Outputs(kBuild + "/bin/" + program, kSamples + sample));
        }
        ExpectWindowOpensWithModule(Prefix() + "/bin/" + program,
                                    Prefix() + "/libexec/orvanta1/" ORVANTA_WINDOW_MODULE);
    }
}

TEST_F(Installed, SettingsComeFromTheUsersConfigurationFolder) {
    // Beside the installed program, conf.ini is not read; the user's is.
    ScratchDir home("orvanta-home-");
    WriteBytes(Prefix() + "/bin/conf.ini", "LATITUDE=95\n");
    fs::create_directories(home / "config/orvanta1");
    WriteBytes(home / "config/orvanta1/conf.ini", "LONGITUDE=200\n");
    fs::create_directories(home / ".config/orvanta1");
    WriteBytes(home / ".config/orvanta1/conf.ini", "NORAD_ID=abc\n");
    const std::string program = Quote(Prefix() + "/bin/orvanta1_beacon");
    const std::string sample = Quote(kSamples + "beacon_pass.txt");
    struct Case {
        std::string env;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"HOME=" + Quote(home.Str()) + " XDG_CONFIG_HOME=" + Quote(home / "config"),
         home / "config/orvanta1/conf.ini line 1: LONGITUDE"},
        {"HOME=" + Quote(home.Str()) + " XDG_CONFIG_HOME=",
         home / ".config/orvanta1/conf.ini line 1: NORAD_ID"},
        {"HOME=" + Quote(home.Str()) + " XDG_CONFIG_HOME=relative/dir",
         home / ".config/orvanta1/conf.ini line 1: NORAD_ID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env);
        const ShellRun run = Shell("env " + c.env + " " + program + " --summary " + sample);
        EXPECT_EQ(run.exitCode, 0) << run.out;
        EXPECT_NE(run.out.find("orvanta1_beacon: " + c.expected), std::string::npos) << run.out;
        // LATITUDE only appears in the conf.ini written beside the installed program. Its absence
        // shows that this file is never read.
        EXPECT_EQ(run.out.find("LATITUDE"), std::string::npos) << run.out;
    }
    // The stray conf.ini is removed so later tests on the shared prefix do not see it. Only
    // EXPECTs precede this line, so the removal runs even when a case fails.
    fs::remove(Prefix() + "/bin/conf.ini");
}

// Only the binary is copied, with no share/orvanta1 beside its parent folder, so the program
// behaves as not installed. The "bin" case shows that the folder's name alone does not count as
// installed.
TEST(NotInstalled, CopiedFolderReadsTheSettingsBesideTheProgram) {
    // A program whose folder is not <prefix>/bin with <prefix>/share/orvanta1 beside it keeps
    // everything beside itself, even in a folder named bin.
    for (const std::string folder : {"unpacked", "bin"}) {
        SCOPED_TRACE(folder);
        ScratchDir dir;
        fs::create_directories(dir / folder);
        fs::copy_file(kBuild + "/bin/orvanta1_beacon", dir / (folder + "/orvanta1_beacon"));
        WriteBytes(dir / (folder + "/conf.ini"), "LATITUDE=95\n");
        ScratchDir home("orvanta-home-");
        fs::create_directories(home / ".config/orvanta1");
        WriteBytes(home / ".config/orvanta1/conf.ini", "NORAD_ID=abc\n");
        const ShellRun run = Shell("env HOME=" + Quote(home.Str()) + " XDG_CONFIG_HOME= " +
                                   Quote(dir / (folder + "/orvanta1_beacon")) + " --summary " +
                                   Quote(kSamples + "beacon_pass.txt"));
        EXPECT_EQ(run.exitCode, 0) << run.out;
        EXPECT_NE(run.out.find(dir / (folder + "/conf.ini line 1: LATITUDE")), std::string::npos)
            << run.out;
        // NORAD_ID is only in the user's configuration, so its absence shows that the user's
        // folder is ignored when the program runs uninstalled.
        EXPECT_EQ(run.out.find("NORAD_ID"), std::string::npos) << run.out;
    }
}

TEST_F(Installed, DesktopFilesMetadataAndManPagesPassTheirCheckers) {
    // GTEST_SKIP ends the test here, so none of these checks count as failures on machines without
    // the tools.
    if (!HaveTool("desktop-file-validate") || !HaveTool("appstreamcli") || !HaveTool("man")) {
        GTEST_SKIP() << "desktop-file-utils, appstream or man-db is not installed";
    }
    for (const std::string program : {"orvanta1_beacon", "orvanta1_adcs"}) {
        SCOPED_TRACE(program);
        const ShellRun desktop =
            Shell("desktop-file-validate " +
                  Quote(Prefix() + "/share/applications/" + program + ".desktop"));
        EXPECT_EQ(desktop.exitCode, 0) << desktop.out;
        EXPECT_EQ(desktop.out, "");
        const std::string page = Prefix() + "/share/man/man1/" + program + ".1.gz";
        // With --warnings, man reports rendering warnings on standard error. Standard output is
        // discarded, so any captured text is a warning.
        const ShellRun man = Shell("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l " +
                                   Quote(page) + " >/dev/null");
        EXPECT_EQ(man.exitCode, 0) << man.out;
        EXPECT_EQ(man.out, "") << "warnings while rendering";
        const ShellRun text = Shell("LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l " + Quote(page));
        for (const char* section :
             {"SYNOPSIS", "OPTIONS", "FILES", "ENVIRONMENT", "EXIT STATUS", "EXAMPLES", "SEE ALSO",
              "--frame-log", "--follow", "--stamp-arrival", "--list-fields"}) {
            EXPECT_NE(text.out.find(section), std::string::npos) << section;
        }
        const std::string completion =
            ReadBytes(Prefix() + "/share/bash-completion/completions/" + program);
        // Every option that --help lists is in the man page and the completion.
        const ShellRun help = Shell(Quote(Prefix() + "/bin/" + program) + " --help");
        std::size_t options = 0;
        // Each option line in --help starts with a newline and two spaces. Adding 3 to the match
        // lands on "--", and the option runs to the next space or newline, so "\n  --csv  Write
        // ..." yields "--csv".
        for (std::size_t at = help.out.find("\n  --"); at != std::string::npos;
             at = help.out.find("\n  --", at + 1)) {
            const std::size_t start = at + 3;
            const std::string option =
                help.out.substr(start, help.out.find_first_of(" \n", start) - start);
            EXPECT_NE(text.out.find(option), std::string::npos) << option << " in the man page";
            EXPECT_NE(completion.find(option), std::string::npos) << option << " in the completion";
            ++options;
        }
        // If the help format changed so that no line matched, the loop would check nothing and
        // pass. The minimum count catches that.
        EXPECT_GE(options, 9U) << help.out;  // the parse found the option list
    }
    const ShellRun metainfo =
        Shell("appstreamcli validate --no-net " +
              Quote(Prefix() + "/share/metainfo/io.github.orvanta1.decoders.metainfo.xml"));
    EXPECT_EQ(metainfo.exitCode, 0) << metainfo.out;
    // One PNG icon must exist under hicolor for each of these six sizes.
    for (const char* size : {"16x16", "32x32", "48x48", "64x64", "128x128", "256x256"}) {
        EXPECT_TRUE(fs::exists(Prefix() + "/share/icons/hicolor/" + size + "/apps/orvanta1.png"))
            << size;
    }
}

TEST(DebianPackage, UnpacksAndRunsAndLintianFindsNoError) {
    if (!HaveTool("cpack") || !HaveTool("dpkg-deb") || !HaveTool("dpkg-shlibdeps")) {
        GTEST_SKIP() << "cpack or the Debian package tools are not installed";
    }
    ScratchDir dir("orvanta-deb-");
    // cpack builds the package from the build folder's CPack configuration. The expected file name
    // combines the package name, the compile-time version and amd64.
    const ShellRun pack = Shell("cpack -G DEB -B " + Quote(dir.Str()) + " --config " +
                                Quote(kBuild + "/CPackConfig.cmake"));
    ASSERT_EQ(pack.exitCode, 0) << pack.out;
    const std::string deb = dir / ("orvanta1-decoders_" ORVANTA_VERSION "_amd64.deb");
    ASSERT_TRUE(fs::exists(deb)) << pack.out;

    const ShellRun fields = Shell("dpkg-deb -f " + Quote(deb) + " Section Depends");
    EXPECT_NE(fields.out.find("Section: hamradio"), std::string::npos) << fields.out;
    EXPECT_NE(fields.out.find("libqt6widgets6"), std::string::npos) << fields.out;

    // "dpkg-deb -x" only unpacks the files, so the programs are run from the unpacked usr tree
    // without installing the package.
    const ShellRun unpack = Shell("dpkg-deb -x " + Quote(deb) + " " + Quote(dir / "root"));
    ASSERT_EQ(unpack.exitCode, 0) << unpack.out;
    const std::string usr = dir / "root/usr";
    EXPECT_TRUE(fs::exists(usr + "/share/doc/orvanta1-decoders/copyright"));
    EXPECT_EQ(Outputs(usr + "/bin/orvanta1_adcs", kSamples + "adcs_pass.txt"),
              Outputs(kBuild + "/bin/orvanta1_adcs", kSamples + "adcs_pass.txt"));
    ExpectWindowOpensWithModule(usr + "/bin/orvanta1_beacon",
                                usr + "/libexec/orvanta1/" ORVANTA_WINDOW_MODULE);

    // Lintian is checked last because GTEST_SKIP only ends the test from here on. The packaging,
    // unpacking and run checks above still count without it.
    if (!HaveTool("lintian")) {
        GTEST_SKIP() << "lintian is not installed";
    }
    const ShellRun lintian = Shell("lintian --allow-root " + Quote(deb));
    // A lintian error is a line starting with "E: ". The first check finds one after any newline,
    // and rfind with position 0 checks whether the very first line is one.
    EXPECT_EQ(lintian.out.find("\nE: "), std::string::npos) << lintian.out;
    EXPECT_NE(lintian.out.rfind("E: ", 0), 0U) << lintian.out;
}

}  // namespace
}  // namespace orvanta
