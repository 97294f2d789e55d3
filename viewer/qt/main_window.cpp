/*
 * Builds the main window and routes user actions into the viewer, redrawing everything from the
 * viewer's window state through Render after each change. File > Open and the start-up load run a
 * batch. StartBatch sets the busy state and NextFile hands each path to the batch loader.
 * OnDecoded stores the result and moves on, and EndBatch, reached at the end or on a failed file,
 * clears the busy state. The loading_ flag guards most actions while a batch runs. The destructor
 * and both exit paths stop the follow controller and the loader.
 */
#include "viewer/qt/main_window.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QVariant>
#include <QtGui/QCloseEvent>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QKeyEvent>
#include <QtGui/QKeySequence>
#include <QtGui/QPalette>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollBar>
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/receive_time.h"
#include "outputs/qt/about_window.h"
#include "outputs/qt/screenshot.h"
#include "outputs/settings/limits_file.h"
#include "outputs/settings/settings_file.h"
#include "viewer/qt/chart_widget.h"
#include "viewer/qt/desktop_notice.h"
#include "viewer/qt/kiss_connection.h"
#include "viewer/qt/limit_marks.h"
#include "viewer/qt/main_window_style.h"
#ifdef ORVANTA_HAVE_SHARING
#include "viewer/qt/sharing_controller.h"
#endif
#include "viewer/qt/plots_window.h"
#include "viewer/qt/satnogs_download.h"
#include "viewer/qt/text_fitting.h"

namespace orvanta {

using namespace window_style;

namespace {

// Receive-time lines keep the CR of the log; a label shows the line without it.
QString LineText(std::string_view line) {
    return ToQString(WithoutLineEnd(line));
}

// Radio buttons of one parent exclude each other; none chosen is a state of its own here.
void SetChosen(QRadioButton* button, bool chosen) {
    // Returns early when already in the wanted state, so a render that changes nothing does not
    // toggle the button.
    if (button->isChecked() == chosen) {
        return;
    }
    if (chosen) {
        button->setChecked(true);
        return;
    }
    // An auto-exclusive button that is the checked one of its group cannot be unchecked directly,
    // so exclusivity is lifted for the uncheck and then restored.
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(true);
}

}  // namespace

MainWindow::MainWindow(Viewer& viewer, QWidget* parent)
    : QMainWindow(parent),
      viewer_(viewer),
      chooser_(std::make_unique<DialogFileChooser>()),
      loader_(std::make_unique<BatchLoader>(viewer.Decoder())),
      follow_(std::make_unique<FollowController>(viewer, [this] { Render(); })) {
    // A field that enters or leaves its limits while a log is followed: the status line says
    // it, and a desktop notification too.
    connect(
        follow_.get(), &FollowController::LimitsChanged, this,
        [this](const QString& text, int changes) {
            // The program name is converted by its data and size. Two or more changes at once show
            // their count in the title, e.g. 3 gives "Limits (3 changes)".
            SendDesktopNotice(
                QString::fromUtf8(viewer_.Profile().ProgramName().data(),
                                  static_cast<qsizetype>(viewer_.Profile().ProgramName().size())),
                changes > 1 ? QStringLiteral("Limits (%1 changes)").arg(changes)
                            : QStringLiteral("Limits"),
                text);
        });
    const WindowLayout& layout = viewer_.Profile().Layout();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(ToQString(layout.caption));
    // Title and close button only; setFixedSize below pins the size as well.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    setPalette(DesignedPalette());
    setFont(WindowFont(kBaseFontPoints, false));

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setAutoFillBackground(true);
    client->setFixedSize(Px(layout.clientWidth), Px(layout.clientHeight));
    setCentralWidget(client);

    BuildMenus();
#ifdef ORVANTA_HAVE_SHARING
    // File > Share frames, off until the user turns it on; its messages go to the status line.
    sharing_ = new SharingController(
        viewer_, menuBar(),
        [this](const std::string& text) {
            viewer_.State().statusLine = text;
            Render();
        },
        this);
#endif
    BuildGrid(client);
    BuildFurniture(client);

    // The height is the client area plus the menu bar's hint, which is read after BuildMenus has
    // filled the bar.
    setFixedSize(client->width(), client->height() + menuBar()->sizeHint().height());
    BuildMenuBarCorner();

    // The loader callbacks are wired before any batch can start, so every decoded file and
    // progress step reaches this window.
    loader_->onDecoded = [this](DecodedFile&& file) { OnDecoded(std::move(file)); };
    loader_->onProgress = [this](int permille) { OnProgress(permille); };
    onInfo = [this] { ShowAboutWindow(this, viewer_.Profile().Layout()); };
    onScreenshot = [this] { Screenshot(); };
    onExit = [] { QCoreApplication::exit(0); };

    // Settings are loaded before the first Render, so the screenshot button's visibility and the
    // limits apply from the first paint.
    LoadStartSettings();
    Render();
}

// conf.ini (beside the program, or in the user's configuration folder when it runs
// installed), read once while the window is made: where screenshots go and whether the
// button "S" shows.
void MainWindow::LoadStartSettings() {
    // Without a program folder, neither conf.ini nor limits.ini is read and the defaults stay.
    if (viewer_.ProgramDir().empty()) {
        return;
    }
    // Kept to tell whether the settings left the default folder in place. Only that default folder
    // is created; a folder the user named is not.
    const std::string defaultImagePath = WithFinalSeparator(viewer_.imagePath);
    const Settings settings = LoadSettings(viewer_.configDir, viewer_.imagePath);
    viewer_.imagePath = settings.ImagePath;
    if (settings.ImagePath == defaultImagePath) {
        // The user's pictures folder of an installed program may not exist yet.
        std::error_code ignored;
        std::filesystem::create_directories(settings.ImagePath, ignored);
    }
    viewer_.State().screenshotButtonVisible = settings.ScreenshotVisible;
    // limits.ini lies beside conf.ini.
    viewer_.limits = LoadLimits(viewer_.configDir, viewer_.Profile(), viewer_.Decoder().siblings);
    // Problems from both files are joined with "; ", so "a" and "b" give "a; b". No problems give
    // an empty text.
    std::string problems;
    for (const std::string& problem : settings.Problems) {
        problems.append(problems.empty() ? "" : "; ").append(problem);
    }
    for (const std::string& problem : viewer_.limits.problems) {
        problems.append(problems.empty() ? "" : "; ").append(problem);
    }
    // Stays in its own line until the next File > Open; a load's status does not replace it.
    ShowWarning(ToQString(problems));
}

MainWindow::~MainWindow() {
    // Ends a running read before the widgets go; no result reaches them afterwards.
    follow_.reset();
    loader_.reset();
}

void MainWindow::SetFileChooser(std::unique_ptr<FileChooser> chooser) {
    chooser_ = std::move(chooser);
}

void MainWindow::BuildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("menuBar"));

    QMenu* file = bar->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("MnuFile"));
    openAction_ = file->addAction(QStringLiteral("Open"));
    openAction_->setObjectName(QStringLiteral("MenuFileOpen"));
    QAction* followAction = file->addAction(QStringLiteral("Follow..."));
    followAction->setObjectName(QStringLiteral("MenuFileFollow"));
    connect(followAction, &QAction::triggered, this, [this] { FollowFile(); });
    // The KISS item reads loading_ at each click, so it does nothing during a batch.
    kiss_ = AddKissMenuItem(file, this, *follow_, [this] { return loading_; });
    // File > Download from SatNOGS... (viewer/qt/satnogs_download.h).
    auto* satnogs = new SatnogsDownload(
        viewer_.Decoder(), viewer_.configDir,
        [this](const std::string& path) { LoadAtStart({path}); }, this);
    // A failed download is reported in the status line.
    satnogs->onFailed = [this](const QString& text) {
        viewer_.State().statusLine = text.toStdString();
        Render();
    };
    QAction* download = file->addAction(QStringLiteral("Download from SatNOGS..."));
    download->setObjectName(QStringLiteral("MenuFileSatnogs"));
    // Checked at click time, so the download dialog does not open during a batch.
    connect(download, &QAction::triggered, satnogs, [this, satnogs] {
        if (!loading_) {
            satnogs->Ask();
        }
    });
    QAction* exitAction = file->addAction(QStringLiteral("Exit"));
    exitAction->setObjectName(QStringLiteral("MenuFileExit"));

    QMenu* settings = bar->addMenu(QStringLiteral("TLM File"));
    settings->setObjectName(QStringLiteral("MnuSettings"));
    csvAction_ = settings->addAction(QStringLiteral("Write CSV File"));
    csvAction_->setObjectName(QStringLiteral("WriteCSVFile"));
    tlmAction_ = settings->addAction(QStringLiteral("Write TLM File"));
    tlmAction_->setObjectName(QStringLiteral("WriteTLMFile"));

    // A click on the title itself acts: an action of the bar, not a menu.
    QAction* info = bar->addAction(QStringLiteral("Info"));
    info->setObjectName(QStringLiteral("MnuInfo"));

    openAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    exitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    csvAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    tlmAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    info->setShortcut(QKeySequence(Qt::Key_F1));
    info->setToolTip(QStringLiteral("Info (F1)"));

    connect(openAction_, &QAction::triggered, this, [this] { OpenFiles(); });
    connect(exitAction, &QAction::triggered, this, [this] { Exit(); });
    connect(csvAction_, &QAction::triggered, this, [this] { WriteCsv(); });
    connect(tlmAction_, &QAction::triggered, this, [this] { WriteTlm(); });
    connect(info, &QAction::triggered, this, [this] {
        if (onInfo) {
            onInfo();
        }
    });

    QMenu* view = bar->addMenu(QStringLiteral("View"));
    view->setObjectName(QStringLiteral("MnuView"));
    QAction* plots = view->addAction(QStringLiteral("Plots..."));
    plots->setObjectName(QStringLiteral("MenuViewPlots"));
    connect(plots, &QAction::triggered, this, [this] { OpenPlots(); });
    goToAction_ = view->addAction(QStringLiteral("Go to record..."));
    goToAction_->setObjectName(QStringLiteral("MenuViewGoTo"));
    goToAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    connect(goToAction_, &QAction::triggered, this, [this] { GoToRecord(); });
}

PlotsWindow* MainWindow::OpenPlots() {
    // Created once as a child of this window; later calls only show, raise and activate it, so
    // Render and sample clicks always reach the same plots window.
    if (plots_ == nullptr) {
        plots_ = new PlotsWindow(viewer_, this);
        plots_->onSampleClicked = [this](std::size_t table, int slot, std::int32_t record) {
            ShowRecordOf(table, slot, record);
        };
    }
    plots_->show();
    plots_->raise();
    plots_->activateWindow();
    return plots_;
}

void MainWindow::ShowRecordOf(std::size_t table, int slot, std::int32_t record) {
    const auto source = viewer_.Profile().ChartSource(viewer_.selectedSlot);
    // The slot's option is clicked only when the selected slot's chart shows another table, so the
    // field changes through the same handler as a user's click. A slot outside cells_ or without
    // an option only moves the record.
    if ((!source || source->table != table) && static_cast<std::size_t>(slot) < cells_.size() &&
        cells_[static_cast<std::size_t>(slot)].option != nullptr) {
        cells_[static_cast<std::size_t>(slot)].option->click();
    }
    // The record moves after the field switch, so the newly chosen field shows that record.
    viewer_.MoveTo(record);
    Render();
}

// The navigator's keys as on a standard horizontal scroll bar: Left, Up and Page Up go back,
// Right, Down and Page Down forward, Home and End to the first and the last record. (Qt's
// scroll bar inverts the arrow keys of a horizontal bar.)
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses on the navigator are handled here; everything else goes to the default
    // filter.
    if (watched != navigator_ || event->type() != QEvent::KeyPress) {
        return QMainWindow::eventFilter(watched, event);
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    // Any modifier other than the keypad one, e.g. Shift+Left, leaves the key to the scroll bar.
    if (key->modifiers() & ~Qt::KeypadModifier) {
        return QMainWindow::eventFilter(watched, event);
    }
    QAbstractSlider::SliderAction action = QAbstractSlider::SliderNoAction;
    switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            action = QAbstractSlider::SliderSingleStepSub;
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            action = QAbstractSlider::SliderSingleStepAdd;
            break;
        case Qt::Key_PageUp:
            action = QAbstractSlider::SliderPageStepSub;
            break;
        case Qt::Key_PageDown:
            action = QAbstractSlider::SliderPageStepAdd;
            break;
        case Qt::Key_Home:
            action = QAbstractSlider::SliderToMinimum;
            break;
        case Qt::Key_End:
            action = QAbstractSlider::SliderToMaximum;
            break;
        default:
            return QMainWindow::eventFilter(watched, event);
    }
    // triggerAction steps the value as a user action would. Returning true keeps the scroll bar
    // from also handling the key.
    navigator_->triggerAction(action);
    return true;
}

void MainWindow::Render() {
    const WindowState& state = viewer_.State();

    for (std::size_t slot = 0; slot < cells_.size(); ++slot) {
        const CellWidgets& widgets = cells_[slot];
        // Slots without widgets, or without a cell in the state, are left as they are.
        if (widgets.option == nullptr || !state.HasCell(static_cast<int>(slot))) {
            continue;
        }
        const FieldCell& cell = state.cells[slot];
        SetGridText(widgets.option, ToQString(cell.caption));
        SetChosen(widgets.option, cell.chosen);
        SetValueText(widgets.value, ToQString(cell.valueText));
        SetColor(widgets.value, QPalette::Base, ToQColor(cell.valueFill));
        // Runs only when some limits are loaded. It replaces the fill just set with the limit
        // colour wherever the field is beyond a limit.
        if (!viewer_.limits.Empty()) {
            ShowCellLimits(static_cast<int>(slot), widgets.value, cell);
        }
        SetGridText(widgets.unit, ToQString(cell.unitText));
    }

    for (std::size_t i = 0; i < lamps_.size() && i < state.lamps.size(); ++i) {
        SetColor(lamps_[i], QPalette::Window, ToQColor(state.lamps[i].color));
    }
    SetText(groupTitle_, ToQString(state.groupTitle));
    SetLineText(rxTime_, LineText(state.rxTimeText));
    if (satTime_ != nullptr) {
        SetLineText(satTime_, LineText(state.satTimeText));
    }
    // Kept in a member and placed by LayoutStatusRow rather than set on a widget here.
    status_ = ToQString(state.statusLine);
    SetPlainText(counterBox_, ToQString(state.counter));
    LayoutStatusRow();
    if (fieldFrame_->title() != ToQString(state.frameCaption)) {
        fieldFrame_->setTitle(ToQString(state.frameCaption));
    }

    {
        // Signals are blocked so that copying the state into the check box is not taken as a user
        // toggle.
        const QSignalBlocker blocker(barsBox_);
        barsBox_->setChecked(state.barsChecked);
    }
    barsBox_->setVisible(state.barsBoxVisible);
    screenshotButton_->setVisible(state.screenshotButtonVisible);

    {
        const Navigator& nav = state.navigator;
        const QSignalBlocker blocker(navigator_);
        // The maximum is never set below the minimum; for example, a minimum of 1 and a maximum of
        // 0 give the range 1 to 1.
        navigator_->setRange(nav.minimum, std::max(nav.minimum, nav.maximum));
        navigator_->setValue(nav.position);
        navigator_->setEnabled(nav.enabled);
    }

    // The chart is redrawn only when the model's revision changes. Limit lines follow the selected
    // slot and are cleared for a field without limits.
    if (shownChartRevision_ != state.chart.revision) {
        shownChartRevision_ = state.chart.revision;
        chart_->ShowModel(state.chart);
        if (!viewer_.limits.Empty()) {
            const LimitedField* field = viewer_.limits.FindSlot(viewer_.selectedSlot);
            chart_->SetLimitLines(field != nullptr ? LimitLines(field->limits)
                                                   : std::vector<std::pair<double, QColor>>{});
        }
    }
    if (plots_ != nullptr) {
        plots_->Refresh();
    }
}

// A value box of a field with limits: its fill by the state of the record shown.
void MainWindow::ShowCellLimits(int slot, QLineEdit* box, const FieldCell& cell) {
    const LimitedField* field = viewer_.limits.FindSlot(slot);
    LimitState state = LimitState::Within;
    // A field whose table index is out of range counts as within its limits.
    if (field != nullptr && field->table < viewer_.Tables().size()) {
        // The state is taken at the navigator's position, so the fill follows the record shown.
        state = StateAt(*field, viewer_.Tables()[field->table], viewer_.State().navigator.position);
    }
    ShowLimitState(box, field, state, cell.chosen, ToQColor(cell.valueFill));
}

// The dialogs start in the folder of the capture log opened last (the working folder the
// first time).
std::string MainWindow::LastFolder() const {
    // An empty path, or a folder that no longer exists, gives an empty string as the dialog's
    // start folder.
    if (!viewer_.currentPath.empty()) {
        const QFileInfo last(QFile::decodeName(viewer_.currentPath.c_str()));
        if (last.absoluteDir().exists()) {
            return QFile::encodeName(last.absolutePath()).toStdString();
        }
    }
    return {};
}

void MainWindow::OpenFiles() {
    if (loading_) {
        return;
    }
    // A running follow stops and the warning line clears before the chooser opens. A cancelled
    // choice leaves the selection unchanged, and StartBatch still runs.
    follow_->Stop();
    ShowWarning({});
    viewer_.BeginOpen();
    Render();
    if (auto chosen = chooser_->ChooseFiles(this, LastFolder())) {
        viewer_.SetSelection(std::move(*chosen));
    }
    StartBatch();
}

// The navigator's steps stay one record; on a long log a record number or a receive time
// takes the user there at once.
void MainWindow::GoToRecord() {
    if (loading_) {
        return;
    }
    const Navigator& nav = viewer_.State().navigator;
    bool ok = false;
    // The dialog starts with the current position; the upper bound shown is 0 while the navigator
    // is disabled.
    const QString text = QInputDialog::getText(
        this, QStringLiteral("Go to record"),
        QStringLiteral("Record number (1 to %1), or receive time\n"
                       "YYYY-MM-DD HH:MM[:SS] (UTC): the first record received then or later")
            .arg(nav.enabled ? nav.maximum : 0),
        QLineEdit::Normal, QString::number(nav.position), &ok);
    if (!ok) {
        return;
    }
    // The viewer parses the text; only a non-empty error text is put in the status line.
    if (const std::string error = viewer_.GoTo(text.toStdString()); !error.empty()) {
        viewer_.State().statusLine = error;
    }
    Render();
}

void MainWindow::FollowFile() {
    if (loading_) {
        return;
    }
    if (auto chosen = chooser_->ChooseOneFile(this, LastFolder())) {
        follow_->Start(*chosen);
    }
}

// Ignored while a batch runs, so a download that finishes during a load is not opened.
void MainWindow::LoadAtStart(const std::vector<std::string>& paths) {
    if (loading_) {
        return;
    }
    viewer_.BeginOpen();
    viewer_.SetSelection(paths);
    Render();
    StartBatch();
}

void MainWindow::StartBatch() {
    // The not-shared flags are reset for each batch, so notes from an earlier batch are not added
    // again.
    archiveNotShared_ = false;
    othersNotShared_ = false;
    viewer_.StartBatch();
    // An empty batch finishes at once, without entering the busy state, and still emits
    // BatchFinished.
    if (viewer_.BatchSize() == 0) {
        emit BatchFinished();
        return;
    }
    SetBusy(true);
    NextFile();
}

void MainWindow::NextFile() {
    // A null path ends the batch; notes on unshared frames are appended to the status the last
    // file left.
    const std::string* path = viewer_.NextBatchFile();
    if (path == nullptr) {
        if (archiveNotShared_) {
            viewer_.State().statusLine.append("; the archive's frames are not shared");
        }
        if (othersNotShared_) {
            viewer_.State().statusLine.append("; other stations' frames are not shared");
        }
        Render();
        EndBatch();
        return;
    }
    progress_->setValue(0);
    // Each file restarts the bar at 0; the text shows its place in the batch, e.g. "2 / 5: "
    // followed by the bar's percent.
    progress_->setFormat(
        QStringLiteral("%1 / %2: %p%").arg(viewer_.BatchFileNumber()).arg(viewer_.BatchSize()));
    Render();
    // The loader reports back through onDecoded, which carries the chain on in OnDecoded.
    loader_->Decode(*path);
}

void MainWindow::OnDecoded(DecodedFile&& file) {
    // The path is copied first because the file is moved into the viewer below.
    const QString path = QString::fromStdString(file.path);
#ifdef ORVANTA_HAVE_SHARING
    // Frames read back from an archive were shared, or not, when they were received.
    if (file.origin == FrameOrigin::StationArchive && sharing_ != nullptr && sharing_->Sharing()) {
        archiveNotShared_ = true;
    }
    // Other stations' frames (a SatNOGS DB export) are theirs to share.
    if (file.origin == FrameOrigin::OtherStation && sharing_ != nullptr && sharing_->Sharing()) {
        othersNotShared_ = true;
    }
#endif
    // A failed file ends the whole batch, and the files after it are not read.
    const bool ok = viewer_.FinishFile(std::move(file));
    Render();
    emit FileFinished(path, ok);
    if (!ok) {
        EndBatch();
        return;
    }
    NextFile();
}

void MainWindow::EndBatch() {
    viewer_.StopBatch();
    SetBusy(false);
    emit BatchFinished();
}

void MainWindow::SetBusy(bool busy) {
    loading_ = busy;
    openAction_->setEnabled(!busy);
    csvAction_->setEnabled(!busy);
    goToAction_->setEnabled(!busy);
    tlmAction_->setEnabled(!busy);
    screenshotButton_->setEnabled(!busy);
    LayoutStatusRow();
    progress_->setVisible(busy);
}

void MainWindow::OnProgress(int permille) {
    // Progress that arrives after the batch has ended is ignored.
    if (loading_) {
        progress_->setValue(permille);
    }
}

void MainWindow::WriteCsv() {
    if (loading_) {
        return;
    }
    viewer_.WriteCsvFile();
    Render();
}

void MainWindow::WriteTlm() {
    if (loading_) {
        return;
    }
    viewer_.WriteTlmFile();
    Render();
}

void MainWindow::Screenshot() {
    if (loading_) {
        return;
    }
    const WindowState& state = viewer_.State();
    ScreenshotContext context;
    context.clientArea = centralWidget();
    context.imagePath = viewer_.imagePath;
    context.currentPath = viewer_.currentPath;
    context.programDir = viewer_.moduleDir;
    // Through the window state, so that a render while the picture is taken keeps them hidden.
    context.hideControls = [this, check1 = state.barsBoxVisible,
                            command1 = state.screenshotButtonVisible](bool hidden) {
        // Each control's visibility from before the shot is captured, so un-hiding brings a
        // control back only if it was shown then.
        viewer_.State().barsBoxVisible = check1 && !hidden;
        viewer_.State().screenshotButtonVisible = command1 && !hidden;
        Render();
    };
    context.setStatus = [this](const std::string& text) {
        viewer_.State().statusLine = text;
        Render();
    };
    orvanta::TakeScreenshot(context);
}

void MainWindow::Exit() {
    // Stops the follow, the loader and the batch before onExit ends the application, just as a
    // window close does.
    follow_->Stop();
    loader_->Stop();
    viewer_.StopBatch();
    if (onExit) {
        onExit();
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    follow_->Stop();
    loader_->Stop();
    viewer_.StopBatch();
    // The close is accepted before onExit runs, so the window closes even when onExit is unset.
    event->accept();
    if (onExit) {
        onExit();
    }
}

}  // namespace orvanta
