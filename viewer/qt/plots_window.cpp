/*
 * The Plots window: it builds a QCustomPlot with a legend row above a grid of panes, rows of
 * controls and a typed time range around it, a cursor overlay and a map tab, and keeps its series
 * in step with the viewer's tables. Refresh pulls new rows through UpdateSeries, which first
 * brings each table's receive times up to date, then either fits the range to the data or slides
 * it along, and ends in Redraw. Redraw picks the XY or the time drawing and then refreshes the
 * status line and the map. Fields toggled in the picker add or remove series and mark the axes
 * stale; ShowFields batches such toggles so that only one redraw follows. The window's geometry
 * comes from an INI file in the user's state folder on first show, or is placed beside the owner,
 * and is saved on close and on destruction.
 */
#include "viewer/qt/plots_window.h"

#include <qcustomplot.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtGui/QScreen>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRubberBand>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

#include "viewer/qt/ground_track_view.h"
#include "viewer/qt/plots_field_picker.h"
#include "viewer/qt/plots_shared.h"

namespace orvanta {

using plots::Q;

PlotsWindow::PlotsWindow(Viewer& viewer, QWidget* parent)
    : QWidget(parent, Qt::Window), viewer_(viewer), fields_(PlotFields(viewer.Profile())) {
    setObjectName(QStringLiteral("PlotsWindow"));
    setWindowTitle(Q(std::string(viewer_.Profile().ProgramName())) + QStringLiteral(" - Plots"));
    resize(1100, 620);

    // The picker comes first: its toggles drive OnFieldToggled, and BuildLimitsList takes it
    // below.
    picker_ = new FieldPicker(fields_, viewer_.Profile(), this);
    connect(picker_, &FieldPicker::FieldToggled, this, &PlotsWindow::OnFieldToggled);
    BuildPlot();
    QHBoxLayout* controls = BuildControlRow();
    QHBoxLayout* rangeRow = BuildRangeRow();
    QHBoxLayout* xyRow = BuildXYRow();
    DefaultXY();
    // The cursor widgets are children of plot_ and the plot pane holds plot_, so both must follow
    // BuildPlot.
    BuildCursor();
    BuildMapTab(BuildPlotPane(controls, rangeRow, xyRow));

    auto* splitter = new QSplitter(this);
    splitter->addWidget(BuildLimitsList(picker_));
    splitter->addWidget(tabs_);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({250, 850});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter);

    // Refresh returns without a redraw when no series changed, so the explicit Redraw guarantees a
    // first drawing.
    Refresh();
    Redraw();
}

PlotsWindow::~PlotsWindow() {
    // Only a window that was shown saves, so one never placed does not overwrite the stored
    // geometry with its default size.
    if (placed_) {
        SavePlace();
    }
}

void PlotsWindow::BuildPlot() {
    plot_ = new QCustomPlot(this);
    plot_->setObjectName(QStringLiteral("Plot"));
    plot_->setFocusPolicy(Qt::StrongFocus);
    plot_->setMouseTracking(true);  // the hover readout
    plot_->setMinimumSize(400, 250);
    // QCustomPlot's own dragging and zooming are off; the mouse signals and the event filter
    // connected in ConnectPlot handle the mouse.
    plot_->setInteractions({});
    plot_->setNoAntialiasingOnDrag(true);
    // Thin straight polylines: a reduced month is thousands of vertical strokes per series.
    plot_->setPlottingHint(QCP::phFastPolylines, true);
    // The legend on a row of its own above the panes, where it covers no data; the panes
    // stacked below it, one per unit, their left and right edges lined up.
    QCPAxisRect* first = plot_->axisRect();
    // The legend leaves the first axis rect's inset, and the rect leaves the top layout; simplify
    // drops the emptied cell before the legend takes row 0 and the pane grid row 1.
    first->insetLayout()->take(plot_->legend);
    plot_->plotLayout()->take(first);
    plot_->plotLayout()->simplify();
    plot_->plotLayout()->addElement(0, 0, plot_->legend);
    panes_ = new QCPLayoutGrid;
    plot_->plotLayout()->addElement(1, 0, panes_);
    // A near-zero stretch keeps the legend row at its minimum height, so the panes get the rest.
    plot_->plotLayout()->setRowStretchFactor(0, 0.001);
    plot_->plotLayout()->setRowSpacing(0);
    panes_->addElement(0, 0, first);
    panes_->setRowSpacing(6);
    // Every pane joins this margin group (KeepPanes adds new ones to it), which lines up their
    // left and right edges.
    margins_ = new QCPMarginGroup(plot_);
    first->setMarginGroup(QCP::msLeft | QCP::msRight, margins_);
    plot_->legend->setVisible(true);
    plot_->legend->setFillOrder(QCPLegend::foColumnsFirst);
    plot_->legend->setWrap(4);
    plot_->legend->setBorderPen(Qt::NoPen);
    plot_->legend->setMargins(QMargins(4, 2, 4, 0));
    // One text ticker shared by all panes' time axes: SetTimeTicks clears and refills it, so every
    // pane shows the same ticks.
    ticker_ = QSharedPointer<QCPAxisTickerText>::create();
    plot_->xAxis->setTicker(ticker_);
    // yAxis belongs to the first pane; it stays visible so an empty plot still shows an axis,
    // which PlaceAxes colours when there are no series.
    plot_->yAxis->setVisible(true);
    ApplyTheme();
    ConnectPlot();
}

// The plot's mouse: fitting a pane, the band, the cursor and samples; and its resizes.
void PlotsWindow::ConnectPlot() {
    // A double click on a pane's y axis fits it to the samples shown.
    connect(plot_, &QCustomPlot::axisDoubleClick, this,
            [this](QCPAxis* axis, QCPAxis::SelectablePart, QMouseEvent*) {
                for (Pane& pane : paneList_) {
                    if (pane.rect->axis(QCPAxis::atLeft) == axis) {
                        // With fitted cleared, FitPanes fits this pane on the next time redraw
                        // even with auto-scale off; in XY mode the flag waits for the next time
                        // drawing.
                        pane.fitted = false;
                    }
                }
                if (!xy_) {
                    Redraw();
                }
            });
    plot_->installEventFilter(this);
    band_ = new QRubberBand(QRubberBand::Rectangle, plot_);
    connect(plot_, &QCustomPlot::mousePress, this, &PlotsWindow::OnMousePress);
    connect(plot_, &QCustomPlot::mouseMove, this, &PlotsWindow::OnMouseMove);
    connect(plot_, &QCustomPlot::mouseRelease, this, &PlotsWindow::OnMouseRelease);
    // A resized plot has other pixel columns: after the replot in hand, reduce for them.
    connect(plot_, &QCustomPlot::afterLayout, this, [this] {
        // Nothing to do in XY mode, with no series, when the data is already reduced for this
        // size, or while a redraw is already queued.
        if (xy_ || series_.empty() || plot_->size() == reducedFor_ || redrawQueued_) {
            return;
        }
        redrawQueued_ = true;
        // A zero-delay timer runs Redraw after the replot in progress has returned rather than
        // inside it; redrawQueued_ keeps at most one pending, and the size is checked again when
        // it fires.
        QTimer::singleShot(0, this, [this] {
            redrawQueued_ = false;
            if (!xy_ && plot_->size() != reducedFor_) {
                Redraw();
            }
        });
    });
}

// Range presets, the y scaling and the exports.
QHBoxLayout* PlotsWindow::BuildControlRow() {
    auto* controls = new QHBoxLayout;
    const auto button = [&](const QString& name, const QString& text, auto slot) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        controls->addWidget(b);
        return b;
    };
    button(QStringLiteral("LastPass"), QStringLiteral("Last pass"), [this] { ShowLastPass(); });
    button(QStringLiteral("Last24h"), QStringLiteral("Last 24 h"), [this] { ShowLast24Hours(); });
    button(QStringLiteral("All"), QStringLiteral("All"), [this] { ResetRange(); });
    // Each pane's y range stays while the time range moves; checked, it follows the samples
    // shown, and a double click on a y axis fits that pane once.
    autoScale_ = button(QStringLiteral("AutoScaleY"), QStringLiteral("Auto-scale Y"), [this] {
        // Turning auto-scale off keeps the ranges as they are; only turning it on redraws, which
        // fits every pane.
        if (autoScale_->isChecked() && !xy_) {
            Redraw();
        }
    });
    autoScale_->setCheckable(true);
    autoScale_->setToolTip(
        QStringLiteral("Fit every pane's y axis to the samples shown as the view moves "
                       "(double-click a y axis to fit it once)"));
    controls->addStretch(1);
    // The exports behind one button, which keeps the row narrow.
    QMenu* exports = BuildExportMenu();
    auto* exportButton = new QPushButton(QStringLiteral("Export"), this);
    exportButton->setObjectName(QStringLiteral("Export"));
    exportButton->setAutoDefault(false);
    exportButton->setMenu(exports);
    controls->addWidget(exportButton);
    return controls;
}

// The time range typed in, on a row of its own: the window stays narrow enough to sit beside
// the main window.
QHBoxLayout* PlotsWindow::BuildRangeRow() {
    auto* rangeRow = new QHBoxLayout;
    fromEdit_ = new QLineEdit(this);
    toEdit_ = new QLineEdit(this);
    for (QLineEdit* edit : {fromEdit_, toEdit_}) {
        edit->setPlaceholderText(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // Wide enough for a full timestamp, with 16 pixels left for the frame and padding.
        edit->setMinimumWidth(
            edit->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + 16);
        connect(edit, &QLineEdit::returnPressed, this, [this] { ApplyRangeEntry(); });
        connect(edit, &QLineEdit::textEdited, this, [edit] {
            // Typing clears the red border and invalid flag that ApplyRangeEntry sets on a refused
            // entry.
            edit->setStyleSheet(QString());
            edit->setProperty("invalid", false);
        });
    }
    fromEdit_->setObjectName(QStringLiteral("RangeFrom"));
    toEdit_->setObjectName(QStringLiteral("RangeTo"));
    rangeRow->addWidget(new QLabel(QStringLiteral("From (UTC)"), this));
    rangeRow->addWidget(fromEdit_, 1);
    rangeRow->addWidget(new QLabel(QStringLiteral("to"), this));
    rangeRow->addWidget(toEdit_, 1);
    auto* apply = new QPushButton(QStringLiteral("Apply"), this);
    apply->setObjectName(QStringLiteral("ApplyRange"));
    apply->setAutoDefault(false);
    connect(apply, &QPushButton::clicked, this, [this] { ApplyRangeEntry(); });
    rangeRow->addWidget(apply);
    return rangeRow;
}

// The cursor: a line across all panes at the pointer's time, and beside it every field's value
// at that time. Both lie over the plot and take no mouse events; moving them does not redraw
// the plot.
void PlotsWindow::BuildCursor() {
    // A child of the plot, so its geometry is in the plot's pixels and it moves with it.
    cursorLine_ = new QWidget(plot_);
    cursorLine_->setObjectName(QStringLiteral("CursorLine"));
    cursorLine_->setAttribute(Qt::WA_TransparentForMouseEvents);
    cursorLine_->setAutoFillBackground(true);
    cursorLine_->hide();
    readout_ = new QLabel(plot_);
    readout_->setObjectName(QStringLiteral("Readout"));
    readout_->setAttribute(Qt::WA_TransparentForMouseEvents);
    readout_->setTextFormat(Qt::RichText);
    readout_->setAutoFillBackground(true);
    readout_->setFrameShape(QFrame::Box);
    readout_->setMargin(4);
    readout_->hide();
}

// The rows above and below the plot, the plot and the status line and hint under them.
QWidget* PlotsWindow::BuildPlotPane(QHBoxLayout* controls, QHBoxLayout* rangeRow,
                                    QHBoxLayout* xyRow) {
    untimed_ = new QLabel(this);
    untimed_->setObjectName(QStringLiteral("Untimed"));
    untimed_->setWordWrap(true);
    untimed_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(untimed_, 1);

    auto* plotPane = new QWidget(this);
    auto* plotLayout = new QVBoxLayout(plotPane);
    plotLayout->setContentsMargins(0, 0, 0, 0);
    plotLayout->addLayout(controls);
    plotLayout->addLayout(rangeRow);
    plotLayout->addWidget(plot_, 1);
    plotLayout->addLayout(xyRow);
    plotLayout->addLayout(statusRow);
    auto* hint = new QLabel(
        QStringLiteral("Wheel or +/-: zoom   drag or arrows: pan   shift-drag or right-drag: "
                       "zoom to a range   Home: all   click a sample: show its record"),
        this);
    hint->setObjectName(QStringLiteral("Hint"));
    hint->setWordWrap(true);
    plotLayout->addWidget(hint);
    return plotPane;
}

QRect PlotsWindow::PlaceBeside(const QRect& owner, const QRect& screen, const QSize& wanted,
                               int minimumWidth) {
    // The free room on each side of the owner within the screen; QRect's right() is the last
    // pixel, so a 0..1919 screen and an owner ending at 1799 leave 120.
    const int right = screen.right() - owner.right();
    const int left = owner.left() - screen.left();
    const int height = std::min(wanted.height(), screen.height());
    // Keeps the whole height on screen: with a screen 0..1079, height 620 and the owner's top at
    // 900, top becomes 460.
    const int top = std::clamp(owner.top(), screen.top(), screen.bottom() + 1 - height);
    if (right >= minimumWidth) {
        return {owner.right() + 1, top, std::min(wanted.width(), right), height};
    }
    if (left >= minimumWidth) {
        const int width = std::min(wanted.width(), left);
        return {owner.left() - width, top, width, height};
    }
    // Neither side has room: right-aligned on the screen, as wide as wanted but at least
    // minimumWidth unless the screen is narrower; e.g. wanted 1100 on a 1920 screen gives x 820,
    // over the owner.
    const int width =
        std::clamp(wanted.width(), std::min(minimumWidth, screen.width()), screen.width());
    return {screen.right() + 1 - width, top, width, height};
}

QString PlotsWindow::PlaceFile() {
    QString folder = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored, as the XDG base directory rules require, falling back
    // to $HOME/.local/state.
    if (folder.isEmpty() || QDir::isRelativePath(folder)) {
        const QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty()) {
            // No HOME: an empty name, on which saving and loading both do nothing.
            return {};
        }
        folder = home + QStringLiteral("/.local/state");
    }
    return folder + QStringLiteral("/orvanta1/plots_window.ini");
}

void PlotsWindow::SavePlace() {
    // Kept in memory even without a file, so later shows in this session can restore it.
    place_ = saveGeometry();
    const QString file = PlaceFile();
    if (file.isEmpty()) {
        return;
    }
    // The state folder is the user's alone, as the sharing state's is.
    const QString folder = QFileInfo(file).absolutePath();
    // Permissions are set only when this call creates the folder; an existing one keeps its own,
    // and mkpath's parent folders get the default.
    if (!QDir(folder).exists() && QDir().mkpath(folder)) {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue(QStringLiteral("geometry"), place_);
}

// Where it was last, else beside the owner.
void PlotsWindow::PlaceFirstTime() {
    const QString file = PlaceFile();
    const QByteArray saved =
        file.isEmpty()
            ? QByteArray()
            : QSettings(file, QSettings::IniFormat).value(QStringLiteral("geometry")).toByteArray();
    // The owner is the top-level window of the parent, whose frame the placement works from.
    const QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    // Placed beside the owner only when nothing was saved or restoring failed, and only with a
    // visible owner on a screen; otherwise the constructor's size stays.
    if ((saved.isEmpty() || !restoreGeometry(saved)) && owner != nullptr && owner->isVisible() &&
        owner->screen() != nullptr) {
        // The frame around the client area is taken to be as wide as the owner's.
        const QSize frame = owner->frameGeometry().size() - owner->geometry().size();
        const QRect place =
            PlaceBeside(owner->frameGeometry(), owner->screen()->availableGeometry(),
                        size() + frame, minimumSizeHint().width() + frame.width());
        move(place.topLeft());
        resize(place.size() - frame);
    }
}

void PlotsWindow::showEvent(QShowEvent* event) {
    if (!placed_) {
        placed_ = true;
        PlaceFirstTime();
    } else if (!event->spontaneous() && !place_.isEmpty()) {
        restoreGeometry(place_);
    }
    QWidget::showEvent(event);
}

void PlotsWindow::closeEvent(QCloseEvent* event) {
    SavePlace();
    QWidget::closeEvent(event);
}

void PlotsWindow::changeEvent(QEvent* event) {
    // tabs_ is set only once the constructor has built the window, so palette changes during
    // construction are skipped; stale axes make PlaceAxes recolour them with the new ink.
    if (event->type() == QEvent::PaletteChange && tabs_ != nullptr) {
        ApplyTheme();
        axesStale_ = true;
        Redraw();
    }
    QWidget::changeEvent(event);
}

void PlotsWindow::OnFieldToggled(std::size_t index, bool shown) {
    // A series is matched by its field's key, not by index.
    const auto found = std::find_if(series_.begin(), series_.end(), [&](const auto& s) {
        return s->Field().key == fields_[index].key;
    });
    if (shown && found == series_.end()) {
        series_.push_back(std::make_unique<PlotSeries>(fields_[index]));
        // UpdateSeries loads the new series' samples from the tables (and any new rows for the
        // others).
        UpdateSeries();
    } else if (!shown && found != series_.end()) {
        series_.erase(found);
    } else {
        // Showing a field already shown, or hiding one not shown, changes nothing and does not
        // redraw.
        return;
    }
    axesStale_ = true;
    DefaultXY();
    // Inside ShowFields only the bookkeeping runs; ShowFields redraws once at the end.
    if (batch_) {
        return;
    }
    // The first field with no range set yet: the view is fitted to the data instead of redrawn.
    if (!rangeSet_) {
        ResetRange();
        return;
    }
    Redraw();
}

// Returns the keys for which the picker's Check returned false, after a single reset or redraw.
std::vector<std::string> PlotsWindow::ShowFields(const std::vector<std::string>& keys) {
    std::vector<std::string> unknown;
    batch_ = true;
    for (const std::string& key : keys) {
        if (!ShowField(key)) {
            unknown.push_back(key);
        }
    }
    batch_ = false;
    if (!rangeSet_) {
        ResetRange();
    } else {
        Redraw();
    }
    return unknown;
}

bool PlotsWindow::ShowField(const std::string& key, bool shown) {
    return picker_->Check(key, shown);
}

std::optional<std::pair<std::int64_t, std::int64_t>> PlotsWindow::DataSpan() const {
    std::optional<std::pair<std::int64_t, std::int64_t>> span;
    for (const auto& s : series_) {
        if (s->Empty()) {
            continue;
        }
        // The first and last samples are taken as each series' earliest and latest times.
        const std::int64_t first = s->Time(0);
        const std::int64_t last = s->Time(s->Size() - 1);
        span = span ? std::make_pair(std::min(span->first, first), std::max(span->second, last))
                    : std::make_pair(first, last);
    }
    return span;
}

void PlotsWindow::Refresh() {
    const auto before = DataSpan();
    // Taken before the update: whether the view's end reached the newest sample.
    const bool atNewest = before && to_ >= before->second;
    if (!UpdateSeries()) {
        UpdateMap();  // positions may have come without a plotted field
        return;
    }
    const auto after = DataSpan();
    // No range yet, or no data before this update: fit the view to all the data.
    if (!rangeSet_ || !before) {
        ResetRange();
        return;
    }
    if (atNewest && after && after->second > before->second) {
        // The view showed the newest time: it moves along, keeping its width.
        const std::int64_t shift = after->second - to_;
        if (shift > 0) {
            from_ += shift;
            to_ += shift;
        }
    }
    Redraw();
}

void PlotsWindow::UpdateTimes() {
    const TableSet& tables = viewer_.Tables();
    // times_ only grows, one entry per table, and is indexed by the same table index as the
    // series' fields.
    while (times_.size() < tables.size()) {
        times_.push_back(std::make_unique<TableTimes>());
    }
    // A new generation from the viewer restarts every table's times before they are updated.
    const bool newBatch = viewer_.Generation() != generation_;
    generation_ = viewer_.Generation();
    for (std::size_t t = 0; t < tables.size(); ++t) {
        if (newBatch) {
            times_[t]->Restart();
        }
        times_[t]->Update(tables[t]);
    }
}

bool PlotsWindow::UpdateSeries() {
    UpdateTimes();
    const TableSet& tables = viewer_.Tables();
    bool changed = false;
    for (auto& s : series_) {
        const std::size_t table = s->Field().table;
        if (table < tables.size()) {
            // The call comes before the ||, so every series updates even after one has reported a
            // change.
            changed = s->Update(tables[table], *times_[table]) || changed;
        }
    }
    return changed;
}

void PlotsWindow::Redraw() {
    ClearLimits();
    if (xy_) {
        RedrawXY();
    } else {
        // Cleared in time mode, so the status line drops the XY count of samples left out.
        pairs_.reset();
        RedrawTime();
    }
    UpdateStatus();
    UpdateMap();
}

void PlotsWindow::UpdateStatus() {
    std::int64_t untimed = 0;
    std::map<std::size_t, std::int64_t> byTable;
    for (const auto& s : series_) {
        // Keyed by table: several series from one table report the same records, which are counted
        // once.
        byTable[s->Field().table] = s->Untimed();
    }
    for (const auto& [table, count] : byTable) {
        untimed += count;
    }
    QString text;
    if (untimed > 0) {
        text = QString::number(untimed) +
               (untimed == 1 ? QStringLiteral(" record") : QStringLiteral(" records")) +
               QStringLiteral(" without a receive time");
    }
    if (pairs_ && pairs_->leftOut > 0) {
        text += (text.isEmpty() ? QString() : QStringLiteral("; ")) +
                QString::number(pairs_->leftOut) +
                QStringLiteral(" samples without a partner within 5 s left out");
    }
    untimed_->setText(text);
}

QString PlotsWindow::StatusText() const {
    return untimed_->text();
}

QString PlotsWindow::UntimedText() const {
    return untimed_->text();
}

}  // namespace orvanta
