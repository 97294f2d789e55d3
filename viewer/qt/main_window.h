// The main window Form1: real widgets that draw the viewer's WindowState and turn the user's
// clicks into viewer operations. Every command calls the viewer, then Render().
#pragma once

#include <QtCore/QString>
#include <QtWidgets/QMainWindow>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "viewer/qt/batch_loader.h"
#include "viewer/qt/file_chooser.h"
#include "viewer/qt/follow_controller.h"
#include "viewer/viewer.h"

class QAction;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QWidget;

namespace orvanta {

class ChartWidget;
class PlotsWindow;
class KissConnection;
class SharingController;

class MainWindow final : public QMainWindow {
    Q_OBJECT
  public:
    explicit MainWindow(Viewer& viewer, QWidget* parent = nullptr);
    ~MainWindow() override;

    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    Viewer& GetViewer() { return viewer_; }
    void SetFileChooser(std::unique_ptr<FileChooser> chooser);

    // Pushes the whole window state into the widgets.
    void Render();

    // File > Open: captions again, boxes emptied, counts reset, the dialog, then the batch.
    void OpenFiles();
    std::string LastFolder() const;
    // File > Follow...: one capture log loaded, then followed until File > Open, Exit or the
    // window's closing.
    void FollowFile();
    FollowController& Follower() { return *follow_; }
    // File > Connect to KISS server...
    KissConnection& Kiss() { return *kiss_; }
    // Logs named on the command line: loaded like a confirmed selection.
    void LoadAtStart(const std::vector<std::string>& paths);
    // Exit: stops a running batch at once and ends the program.
    void Exit();
    // Button "S": the client area saved as a bitmap and converted to a PNG beside it.
    void Screenshot();

    // View > Go to record... (Ctrl+G): a record number or a receive time asked for, then the
    // navigator moved there; what went wrong goes to the status line.
    void GoToRecord();
    // The warning line at the right of the menu bar (problems of conf.ini); empty when none
    // shows.
    QString Warning() const;

    // View > Plots...: the Plots window, made on first use and then shown again.
    PlotsWindow* OpenPlots();
    PlotsWindow* Plots() const { return plots_; }
    // Moves the navigator to a record of `table`; when the navigator steps through another
    // table, the field of `slot` is selected first, as a click on its option button does.
    void ShowRecordOf(std::size_t table, int slot, std::int32_t record);

    bool Loading() const { return loading_; }
    BatchLoader& Loader() { return *loader_; }

    // Menu "Info" (the default shows the About window) and button "S" (the default takes the
    // screenshot).
    std::function<void()> onInfo;
    std::function<void()> onScreenshot;
    // Ends the program; the default leaves the application's event loop.
    std::function<void()> onExit;

  signals:
    // After every file of a batch, once its result is in the window.
    void FileFinished(const QString& path, bool ok);
    // When a batch has run to its end, stopped at a failed file or was empty.
    void BatchFinished();

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct CellWidgets {
        QRadioButton* option = nullptr;
        QLineEdit* value = nullptr;
        QLabel* unit = nullptr;
    };

    void LoadStartSettings();
    void ShowCellLimits(int slot, QLineEdit* box, const FieldCell& cell);
    void BuildMenus();

    // The widgets made and laid out (main_window_layout.cpp).
    void BuildMenuBarCorner();
    void ShowWarning(const QString& text);
    void BuildGrid(QWidget* client);
    void LayoutGrid(int clientWidth);
    void BuildFurniture(QWidget* client);
    QLabel* MakeLabel(QWidget* parent, const LabelLayout& layout);
    void LayoutStatusRow();

    void StartBatch();
    void NextFile();
    void OnDecoded(DecodedFile&& file);
    void EndBatch();
    void SetBusy(bool busy);
    void OnProgress(int permille);

    void WriteCsv();
    void WriteTlm();

    Viewer& viewer_;
    std::unique_ptr<FileChooser> chooser_;
    std::unique_ptr<BatchLoader> loader_;
    std::unique_ptr<FollowController> follow_;
    KissConnection* kiss_ = nullptr;  // a child of the window

    std::vector<CellWidgets> cells_;  // indexed by slot
    std::vector<QFrame*> lamps_;
    QLabel* groupTitle_ = nullptr;
    QLabel* rxTime_ = nullptr;
    QLabel* satTime_ = nullptr;
    QGroupBox* fieldFrame_ = nullptr;  // Frame1: the selected field's chart
    ChartWidget* chart_ = nullptr;
    QCheckBox* barsBox_ = nullptr;             // Check1: bars or a line
    QPushButton* screenshotButton_ = nullptr;  // Command1
    QLineEdit* statusBox_ = nullptr;           // Text4: the status line
    QString status_;  // the whole status text; the status box shows it elided when too long
    QLineEdit* counterBox_ = nullptr;  // Text2: the record counter
    QScrollBar* navigator_ = nullptr;  // HScroll1: the record navigator
    QProgressBar* progress_ = nullptr;
    QAction* openAction_ = nullptr;
    QAction* csvAction_ = nullptr;
    QAction* tlmAction_ = nullptr;
    QAction* goToAction_ = nullptr;
    QLabel* warning_ = nullptr;
    PlotsWindow* plots_ = nullptr;

    std::optional<std::uint64_t> shownChartRevision_;
    bool loading_ = false;
    SharingController* sharing_ = nullptr;  // none in a build without sharing
    bool archiveNotShared_ = false;         // the batch read an archive while sharing was on
    bool othersNotShared_ = false;          // ... or frames of other stations
};

}  // namespace orvanta
