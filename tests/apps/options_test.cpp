// The options' descriptors against what is written by hand about them: the man page's option
// list and its description, the bash completion, the user guide (README.md and docs/ taken
// together), and the table of which options go together.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "apps/common/command_line.h"
#include "apps/common/general_options.h"
#include "apps/common/option_rules.h"

namespace orvanta {
namespace {

namespace fs = std::filesystem;

// Where the documents checked are: the project's, or a copy with more in it (a build of the
// programs with parts of its own registered checks its own documents).
#ifndef ORVANTA_DOCS_ROOT
#define ORVANTA_DOCS_ROOT ORVANTA_SOURCE_DIR
#endif

std::string ReadSource(const fs::path& path) {
    std::ifstream in(fs::path(ORVANTA_DOCS_ROOT) / path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The options a text names: "--name" and, with `singleDash`, "-name" too (not inside a word).
std::set<std::string> OptionsIn(const std::string& text, bool singleDash) {
    static const std::regex longOption(R"((^|[^A-Za-z0-9_-])(--[a-z][a-z0-9-]*))");
    static const std::regex anyOption(R"((^|[^A-Za-z0-9_-])(--?[A-Za-z][a-z0-9-]*))");
    std::set<std::string> names;
    const std::regex& pattern = singleDash ? anyOption : longOption;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
         it != std::sregex_iterator(); ++it) {
        names.insert((*it)[2].str());
    }
    return names;
}

std::set<std::string> DescriptorNames(bool withShortNames) {
    std::set<std::string> names;
    for (const OptionDescriptor* option : AllOptions()) {
        names.emplace(option->name);
        if (withShortNames && !option->shortName.empty()) {
            names.emplace(option->shortName);
        }
    }
    return names;
}

// A man page's text without its font changes, with "\-" as "-".
std::string Unescaped(std::string text) {
    text = std::regex_replace(text, std::regex(R"(\\f[RBIP])"), "");
    return std::regex_replace(text, std::regex(R"(\\-)"), "-");
}

std::string Section(const std::string& page, const std::string& title) {
    const std::size_t start = page.find("\n.SH " + title + "\n");
    const std::size_t end = page.find("\n.SH ", start + 1);
    return start == std::string::npos ? std::string() : page.substr(start, end - start);
}

TEST(Options, ManPageListsEveryOptionAndNoOther) {
    const std::string page = ReadSource("packaging/man/orvanta1.1.in");
    const std::string options = Section(page, "OPTIONS");
    ASSERT_FALSE(options.empty());
    // The first line after each .TP names the entry's options.
    std::set<std::string> listed;
    std::istringstream lines(options);
    std::string line;
    bool entry = false;
    while (std::getline(lines, line)) {
        if (entry) {
            const std::set<std::string> names = OptionsIn(Unescaped(line), true);
            listed.insert(names.begin(), names.end());
        }
        entry = line == ".TP";
    }
    EXPECT_EQ(listed, DescriptorNames(true));

    // The description names every option that makes a run without the window.
    const std::string description = Unescaped(Section(page, "DESCRIPTION"));
    const std::size_t without = description.find("\nWithout\n");
    ASSERT_NE(without, std::string::npos);
    const std::string sentence =
        description.substr(without, description.find("it opens its window", without) - without);
    const std::set<std::string> named = OptionsIn(sentence, false);
    for (const OptionDescriptor* option : AllOptions()) {
        if (option->mode != RunMode::Window || option->aloneMode != RunMode::Window) {
            EXPECT_TRUE(named.contains(std::string(option->name))) << option->name;
        }
    }
}

// The completion offers every option and completes each value as its descriptor says: file
// names, words, or nothing.
TEST(Options, CompletionOffersEveryOptionAndCompletesItsValue) {
    const std::string script = ReadSource("packaging/completion/orvanta1");
    std::istringstream lines(script);
    std::string line;
    std::set<std::string> offered;
    std::set<std::string> files, none;
    std::map<std::string, std::set<std::string>> words;
    std::vector<std::string> branch;  // the options of the case branch being read
    const std::regex pattern(R"(^\s*(-[-|a-z]+)\)\s*$)");
    const std::regex wordList(R"re(compgen -W "([^"]*)")re");
    while (std::getline(lines, line)) {
        std::smatch match;
        if (std::regex_match(line, match, pattern)) {
            branch.clear();
            std::istringstream names(match[1].str());
            for (std::string name; std::getline(names, name, '|');) {
                branch.push_back(name);
            }
            continue;
        }
        if (std::regex_search(line, match, wordList) && match[1].str().starts_with("--")) {
            const std::set<std::string> names = OptionsIn(match[1].str(), true);
            offered.insert(names.begin(), names.end());
            continue;
        }
        for (const std::string& name : branch) {
            if (line.find("compgen -f") != std::string::npos) {
                files.insert(name);
            } else if (std::regex_search(line, match, wordList)) {
                std::istringstream list(match[1].str());
                for (std::string word; list >> word;) {
                    words[name].insert(word);
                }
            } else if (line.find("return 0") != std::string::npos && !files.contains(name) &&
                       !words.contains(name)) {
                none.insert(name);
            }
        }
        if (line.find(";;") != std::string::npos) {
            branch.clear();
        }
    }
    EXPECT_EQ(offered, DescriptorNames(false));
    std::set<std::string> wantFiles, wantNone;
    std::map<std::string, std::set<std::string>> wantWords;
    for (const OptionDescriptor* option : AllOptions()) {
        const std::string name(option->name);
        if (option->argument.empty()) {
            continue;
        }
        switch (option->completion) {
            case ValueCompletion::Files:
                wantFiles.insert(name);
                break;
            case ValueCompletion::None:
                wantNone.insert(name);
                break;
            case ValueCompletion::Words: {
                std::istringstream list{std::string(option->words)};
                for (std::string word; list >> word;) {
                    wantWords[name].insert(word);
                }
                break;
            }
        }
    }
    EXPECT_EQ(files, wantFiles);
    EXPECT_EQ(none, wantNone);
    EXPECT_EQ(words, wantWords);
}

// The guide: README.md and every page under docs/, whichever file holds which part.
std::string UserGuide() {
    std::string guide = ReadSource("README.md");
    const fs::path docs = fs::path(ORVANTA_DOCS_ROOT) / "docs";
    std::vector<fs::path> pages;
    if (fs::is_directory(docs)) {
        for (const auto& entry : fs::recursive_directory_iterator(docs)) {
            if (entry.is_regular_file() && entry.path().extension() == ".md") {
                pages.push_back(entry.path());
            }
        }
    }
    std::sort(pages.begin(), pages.end());
    for (const fs::path& page : pages) {
        guide.append("\n\n").append(ReadSource(fs::relative(page, ORVANTA_DOCS_ROOT)));
    }
    return guide;
}

// Every option is in the guide, and every option the guide names exists. A block of the guide
// (a paragraph, a table row) that shows another program's command line may name that
// program's options.
TEST(Options, UserGuideNamesEveryOptionAndNoOther) {
    const std::string guide = UserGuide();
    ASSERT_FALSE(guide.empty());
    static const char* const kOtherPrograms[] = {
        "cmake", "ctest", "curl",  "bench/", "orvanta1_samplegen", "perf ", "tools/", "fuzz/",
        "git ",  "apt",   "ninja", "influx "};
    std::vector<std::string> blocks(1);
    std::istringstream lines(guide);
    for (std::string line; std::getline(lines, line);) {
        const bool tableRow = line.starts_with("|");
        if (line.empty() || tableRow) {
            blocks.emplace_back();
        }
        blocks.back().append(line).push_back('\n');
        if (tableRow) {
            blocks.emplace_back();
        }
    }
    const std::set<std::string> known = DescriptorNames(false);
    for (const std::string& block : blocks) {
        const bool otherProgram =
            std::any_of(std::begin(kOtherPrograms), std::end(kOtherPrograms),
                        [&](const char* name) { return block.find(name) != std::string::npos; });
        if (otherProgram) {
            continue;
        }
        for (const std::string& name : OptionsIn(block, false)) {
            EXPECT_TRUE(known.contains(name)) << name << " is no option, in:\n" << block;
        }
    }
    const std::set<std::string> named = OptionsIn(guide, true);
    for (const std::string& name : known) {
        EXPECT_TRUE(named.contains(name)) << name << " is not in the user guide";
    }
}

// --help lists every option, and its synopsis and notes name no other.
TEST(Options, HelpNamesEveryOptionAndNoOther) {
    const std::set<std::string> named = OptionsIn(UsageText("orvanta1_test", "Decodes."), true);
    EXPECT_EQ(named, DescriptorNames(true));
}

// The table of which options go together names only options that exist.
TEST(Options, RulesNameRegisteredOptions) {
    const std::set<std::string> known = DescriptorNames(false);
    for (const OptionRule& rule : OptionRules()) {
        EXPECT_TRUE(known.contains(std::string(rule.option))) << rule.option;
        for (std::string_view other : rule.others) {
            EXPECT_TRUE(other == kCaptureLogs || known.contains(std::string(other))) << other;
        }
        EXPECT_EQ(rule.kind == OptionRule::Kind::Value, rule.broken != nullptr) << rule.option;
    }
    for (const OptionDescriptor* option : AllOptions()) {
        for (const auto* list : {&option->needs, &option->excludes}) {
            for (std::string_view other : *list) {
                EXPECT_TRUE(known.contains(std::string(other))) << option->name << ": " << other;
            }
        }
    }
}

// Each name is one option's, and every output and option can be told apart in --help.
TEST(Options, NamesAreUniqueAndEveryOutputHasAnOption) {
    std::set<std::string> names;
    for (const OptionDescriptor* option : AllOptions()) {
        EXPECT_TRUE(names.emplace(option->name).second) << option->name;
        if (!option->shortName.empty()) {
            EXPECT_TRUE(names.emplace(option->shortName).second) << option->shortName;
        }
    }
    for (const OutputDescriptor* output : RegisteredOutputs()) {
        EXPECT_FALSE(output->options.empty()) << output->key;
        EXPECT_TRUE(output->makeSink == nullptr || output->selected != nullptr) << output->key;
    }
}

}  // namespace
}  // namespace orvanta
