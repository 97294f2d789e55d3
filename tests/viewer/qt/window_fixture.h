// A program's main window on the offscreen platform, with a file dialog that the test answers
// and scratch capture logs in a fresh temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtGui/QColor>
#include <QtGui/QPalette>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/telemetry_profile.h"
#include "tests/common/capture_logs.h"
#include "viewer/qt/main_window.h"
#include "viewer/viewer.h"

namespace orvanta::test {

// Answers the file dialog from a script: chosen paths, or none for a cancel.
class ScriptedChooser final : public FileChooser {
  public:
    std::optional<std::vector<std::string>> ChooseFiles(QWidget* /*parent*/,
                                                        const std::string& folder) override {
        ++calls;
        folders.push_back(folder);
        if (answers.empty()) {
            return std::nullopt;
        }
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::deque<std::optional<std::vector<std::string>>> answers;
    int calls = 0;
    std::vector<std::string> folders;  // where each dialog opened
};

inline QColor Rgb255(int r, int g, int b) {
    return {r, g, b};
}

class WindowFixture : public ::testing::Test {
  protected:
    void Start(const TelemetryProfile& profile) {
        ASSERT_TRUE(dir_.isValid());
        viewer_ = std::make_unique<Viewer>(profile, '.', Dir());
        if (!configDir_.empty()) {
            viewer_->configDir = configDir_;
        }
        window_ = std::make_unique<MainWindow>(*viewer_);
        auto chooser = std::make_unique<ScriptedChooser>();
        chooser_ = chooser.get();
        window_->SetFileChooser(std::move(chooser));
        window_->onExit = [this] { ++exits_; };
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    std::string Dir() const { return dir_.path().toStdString(); }
    std::string Path(const std::string& name) const { return Dir() + "/" + name; }
    std::string Log(const std::string& name, const std::string& text) {
        const std::string path = Path(name);
        EXPECT_TRUE(WriteFile(path, text)) << path;
        return path;
    }

    template <typename T>
    T* Child(const QString& name) {
        T* child = window_->findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name.toStdString();
        return child;
    }
    QAction* Action(const char* name) { return Child<QAction>(QString::fromLatin1(name)); }

    // File > Open answered with `answer`; waits until the batch has ended.
    bool OpenAndWait(std::optional<std::vector<std::string>> answer) {
        chooser_->answers.push_back(std::move(answer));
        QSignalSpy finished(window_.get(), &MainWindow::BatchFinished);
        Action("MenuFileOpen")->trigger();
        return finished.count() > 0 || finished.wait(20000);
    }

    static QColor Fill(const QWidget* box) { return box->palette().color(QPalette::Base); }

    QTemporaryDir dir_;
    // Where the window reads conf.ini as it is made, when not the program's folder (Dir()).
    std::string configDir_;
    std::unique_ptr<Viewer> viewer_;
    std::unique_ptr<MainWindow> window_;
    ScriptedChooser* chooser_ = nullptr;
    int exits_ = 0;
};

}  // namespace orvanta::test
