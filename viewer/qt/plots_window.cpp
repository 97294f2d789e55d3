#include "viewer/qt/plots_window.h"

#include <qcustomplot.h>

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>
#include <QtCore/QTimeZone>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtGui/QWheelEvent>
#include <QtSvg/QSvgGenerator>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRubberBand>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>

#include "outputs/settings/settings_file.h"
#include "viewer/qt/ground_track_view.h"

namespace orvanta {

namespace {

constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::int64_t kDay = 86400 * kSecond;
constexpr double kWheelZoom = 0.8;  // range kept per wheel notch (zoom in)
constexpr double kKeyPan = 0.1;     // share of the range an arrow key moves
constexpr int kLabelRoom = 120;     // pixels per time label
constexpr int kHoverReach = 12;     // pixels around a sample that hover and click find
constexpr int kClickSlack = 3;      // pixels a click may move and stay a click

const std::array<QColor, 8> kColours = {
    QColor(31, 119, 180),  QColor(214, 39, 40), QColor(44, 160, 44),   QColor(255, 127, 14),
    QColor(148, 103, 189), QColor(140, 86, 75), QColor(227, 119, 194), QColor(23, 190, 207)};

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

QString FieldText(const PlotField& field) {
    QString text = Q(field.caption);
    if (!field.unit.empty()) {
        text += QStringLiteral(" [") + Q(field.unit) + QStringLiteral("]");
    }
    return text + QStringLiteral("  (") + Q(field.key) + QStringLiteral(")");
}

QString ValueText(double value, const std::string& unit) {
    QString text = QString::number(value, 'g', 10);
    if (!unit.empty()) {
        text += QLatin1Char(' ') + Q(unit);
    }
    return text;
}

QDateTime ToDateTime(std::int64_t time) {
    return QDateTime::fromMSecsSinceEpoch(time / 1'000'000, QTimeZone::utc());
}

// A line graph of a per-column reduction, where most points share their pixel column with
// others. Without antialiasing it hands the painter one vertical stroke per run of points in
// a column (from the lowest to the highest) and one stroke from each run's last point to the
// next run's first: the pixels of the polyline through the points, in one call instead of a
// call per point pair. A NaN value breaks the line, as in the graph it derives from.
class ColumnGraph final : public QCPGraph {
  public:
    using QCPGraph::QCPGraph;

  protected:
    void draw(QCPPainter* painter) override {
        const QCPAxis* keys = mKeyAxis.data();
        const QCPAxis* values = mValueAxis.data();
        if (painter->antialiasing() || mLineStyle != lsLine || !mScatterStyle.isNone() ||
            keys == nullptr || values == nullptr || keys->orientation() != Qt::Horizontal ||
            keys->scaleType() != QCPAxis::stLinear || values->scaleType() != QCPAxis::stLinear ||
            keys->range().size() <= 0 || values->range().size() <= 0) {
            QCPGraph::draw(painter);
            return;
        }
        // Both axes are linear: a pixel is an offset and a scale of a coordinate.
        const double x0 = keys->coordToPixel(keys->range().lower);
        const double xScale = (keys->coordToPixel(keys->range().upper) - x0) / keys->range().size();
        const double y0 = values->coordToPixel(values->range().lower);
        const double yScale =
            (values->coordToPixel(values->range().upper) - y0) / values->range().size();
        const auto pixel = [](double at) {
            return static_cast<int>(std::floor(std::clamp(at, -1e6, 1e6) + 0.5));
        };
        strokes_.clear();
        qsizetype vertical = -1;  // the last vertical stroke: runs of one column overlap
        bool open = false;        // a run is open: [x, low..high], ending at `last`
        int x = 0;
        int low = 0, high = 0, last = 0;
        const auto close = [&] {
            if (!open) {
                return;
            }
            if (vertical >= 0) {
                QLine& v = strokes_[vertical];
                if (v.x1() == x && low <= v.y2() + 1 && high >= v.y1() - 1) {
                    v.setLine(x, std::min(low, v.y1()), x, std::max(high, v.y2()));
                    return;
                }
            }
            vertical = strokes_.size();
            strokes_.append(QLine(x, low, x, high));
        };
        for (const QCPGraphData& point : *mDataContainer) {
            if (std::isnan(point.value)) {
                close();
                open = false;
                continue;
            }
            const int px = pixel(x0 + (point.key - keys->range().lower) * xScale);
            const int py = pixel(y0 + (point.value - values->range().lower) * yScale);
            if (open && px == x) {
                low = std::min(low, py);
                high = std::max(high, py);
                last = py;
                continue;
            }
            if (open) {
                close();
                strokes_.append(QLine(x, last, px, py));
            }
            x = px;
            low = high = last = py;
            open = true;
        }
        close();
        painter->setPen(mPen);
        painter->setBrush(Qt::NoBrush);
        painter->drawLines(strokes_.constData(), static_cast<int>(strokes_.size()));
    }

  private:
    QVector<QLine> strokes_;
};

}  // namespace

PlotsWindow::PlotsWindow(Viewer& viewer, QWidget* parent)
    : QWidget(parent, Qt::Window), viewer_(viewer), fields_(PlotFields(viewer.Profile())) {
    setObjectName(QStringLiteral("PlotsWindow"));
    setWindowTitle(Q(std::string(viewer_.Profile().ProgramName())) + QStringLiteral(" - Plots"));
    resize(1100, 620);

    auto* fieldsPane = new QWidget(this);
    auto* fieldsLayout = new QVBoxLayout(fieldsPane);
    fieldsLayout->setContentsMargins(0, 0, 0, 0);
    fieldsPane->setMinimumWidth(160);
    search_ = new QLineEdit(fieldsPane);
    search_->setObjectName(QStringLiteral("FieldSearch"));
    search_->setPlaceholderText(QStringLiteral("Search fields"));
    search_->setClearButtonEnabled(true);
    list_ = new QListWidget(fieldsPane);
    list_->setObjectName(QStringLiteral("FieldList"));
    fieldsLayout->addWidget(search_);
    fieldsLayout->addWidget(list_);
    BuildFieldList();
    connect(search_, &QLineEdit::textChanged, this, &PlotsWindow::FilterFields);
    connect(list_, &QListWidget::itemChanged, this, &PlotsWindow::OnItemChanged);

    plot_ = new QCustomPlot(this);
    plot_->setObjectName(QStringLiteral("Plot"));
    plot_->setFocusPolicy(Qt::StrongFocus);
    plot_->setMouseTracking(true);  // the hover readout
    plot_->setMinimumSize(400, 250);
    plot_->setInteractions({});
    plot_->setNoAntialiasingOnDrag(true);
    // Thin straight polylines: a reduced month is thousands of vertical strokes per series.
    plot_->setPlottingHint(QCP::phFastPolylines, true);
    // The legend on a row of its own above the panes, where it covers no data; the panes
    // stacked below it, one per unit, their left and right edges lined up.
    QCPAxisRect* first = plot_->axisRect();
    first->insetLayout()->take(plot_->legend);
    plot_->plotLayout()->take(first);
    plot_->plotLayout()->simplify();
    plot_->plotLayout()->addElement(0, 0, plot_->legend);
    panes_ = new QCPLayoutGrid;
    plot_->plotLayout()->addElement(1, 0, panes_);
    plot_->plotLayout()->setRowStretchFactor(0, 0.001);
    plot_->plotLayout()->setRowSpacing(0);
    panes_->addElement(0, 0, first);
    panes_->setRowSpacing(6);
    margins_ = new QCPMarginGroup(plot_);
    first->setMarginGroup(QCP::msLeft | QCP::msRight, margins_);
    plot_->legend->setVisible(true);
    plot_->legend->setFillOrder(QCPLegend::foColumnsFirst);
    plot_->legend->setWrap(4);
    plot_->legend->setBorderPen(Qt::NoPen);
    plot_->legend->setMargins(QMargins(4, 2, 4, 0));
    ticker_ = QSharedPointer<QCPAxisTickerText>::create();
    plot_->xAxis->setTicker(ticker_);
    plot_->yAxis->setVisible(true);
    ApplyTheme();
    // A double click on a pane's y axis fits it to the samples shown.
    connect(plot_, &QCustomPlot::axisDoubleClick, this,
            [this](QCPAxis* axis, QCPAxis::SelectablePart, QMouseEvent*) {
                for (Pane& pane : paneList_) {
                    if (pane.rect->axis(QCPAxis::atLeft) == axis) {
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
        if (xy_ || series_.empty() || plot_->size() == reducedFor_ || redrawQueued_) {
            return;
        }
        redrawQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            redrawQueued_ = false;
            if (!xy_ && plot_->size() != reducedFor_) {
                Redraw();
            }
        });
    });

    // Range row: presets, from/to entry, exports.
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
    auto* exports = new QMenu(this);
    const auto exportAction = [&](const QString& name, const QString& text, const QString& filter,
                                  const QString& suffix) {
        QAction* action = exports->addAction(text);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this,
                [this, filter, suffix] { ExportDialog(filter, suffix); });
    };
    exportAction(QStringLiteral("ExportPng"), QStringLiteral("PNG..."),
                 QStringLiteral("PNG image (*.png)"), QStringLiteral(".png"));
    exportAction(QStringLiteral("ExportSvg"), QStringLiteral("SVG..."),
                 QStringLiteral("SVG image (*.svg)"), QStringLiteral(".svg"));
    exportAction(QStringLiteral("ExportCsv"), QStringLiteral("CSV..."),
                 QStringLiteral("CSV (*.csv)"), QStringLiteral(".csv"));
    auto* exportButton = new QPushButton(QStringLiteral("Export"), this);
    exportButton->setObjectName(QStringLiteral("Export"));
    exportButton->setAutoDefault(false);
    exportButton->setMenu(exports);
    controls->addWidget(exportButton);
    // The time range typed in, on a row of its own: the window stays narrow enough to sit
    // beside the main window.
    auto* rangeRow = new QHBoxLayout;
    fromEdit_ = new QLineEdit(this);
    toEdit_ = new QLineEdit(this);
    for (QLineEdit* edit : {fromEdit_, toEdit_}) {
        edit->setPlaceholderText(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        edit->setMinimumWidth(
            edit->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + 16);
        connect(edit, &QLineEdit::returnPressed, this, [this] { ApplyRangeEntry(); });
        connect(edit, &QLineEdit::textEdited, this, [edit] {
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

    // X-Y row.
    auto* xyRow = new QHBoxLayout;
    xyBox_ = new QCheckBox(QStringLiteral("X-Y plot:"), this);
    xyBox_->setObjectName(QStringLiteral("XYPlot"));
    xField_ = new QComboBox(this);
    yField_ = new QComboBox(this);
    xField_->setObjectName(QStringLiteral("XField"));
    yField_->setObjectName(QStringLiteral("YField"));
    for (QComboBox* box : {xField_, yField_}) {
        for (const PlotField& field : fields_) {
            box->addItem(FieldText(field));
        }
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(12);
    }
    xyRow->addWidget(xyBox_);
    xyRow->addWidget(new QLabel(QStringLiteral("X"), this));
    xyRow->addWidget(xField_, 1);
    xyRow->addWidget(new QLabel(QStringLiteral("Y"), this));
    xyRow->addWidget(yField_, 1);
    const auto xyChanged = [this] {
        if (xyBox_->isChecked() && xField_->currentIndex() >= 0 && yField_->currentIndex() >= 0) {
            xy_ = std::make_pair(static_cast<std::size_t>(xField_->currentIndex()),
                                 static_cast<std::size_t>(yField_->currentIndex()));
        } else {
            xy_.reset();
        }
        axesStale_ = true;
        Redraw();
    };
    connect(xyBox_, &QCheckBox::toggled, this, xyChanged);
    connect(xField_, &QComboBox::currentIndexChanged, this, xyChanged);
    connect(yField_, &QComboBox::currentIndexChanged, this, xyChanged);
    // Until the user picks the X-Y fields they follow the fields plotted.
    for (QComboBox* box : {xField_, yField_}) {
        connect(box, &QComboBox::activated, this, [this] { xyChosen_ = true; });
    }
    DefaultXY();

    // The cursor: a line across all panes at the pointer's time, and beside it every field's
    // value at that time. Both lie over the plot and take no mouse events; moving them does
    // not redraw the plot.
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

    // The ground track: a tab beside the plots, over the same time range.
    map_ = new GroundTrackView(this);
    position_ = FindPositionFields(viewer_.Profile());
    if (!viewer_.ProgramDir().empty()) {
        const Settings settings = LoadSettings(viewer_.ConfigDir, viewer_.ImagePath);
        map_->SetStation(settings.Station.Latitude, settings.Station.Longitude);
    }
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("PlotTabs"));
    tabs_->addTab(plotPane, QStringLiteral("Plots"));
    tabs_->addTab(map_, QStringLiteral("Ground track"));
    connect(tabs_, &QTabWidget::currentChanged, this, [this] { UpdateMap(); });
    // A click on the track shows its record, as a click on a sample does.
    connect(map_, &GroundTrackView::RecordClicked, this, [this](std::int32_t record) {
        if (position_ && onSampleClicked) {
            onSampleClicked(position_->table, position_->latitude, record);
        }
    });

    auto* splitter = new QSplitter(this);
    splitter->addWidget(fieldsPane);
    splitter->addWidget(tabs_);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({250, 850});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter);

    Refresh();
    Redraw();
}

PlotsWindow::~PlotsWindow() {
    if (placed_) {
        SavePlace();
    }
}

QRect PlotsWindow::PlaceBeside(const QRect& owner, const QRect& screen, const QSize& wanted,
                               int minimumWidth) {
    const int right = screen.right() - owner.right();
    const int left = owner.left() - screen.left();
    const int height = std::min(wanted.height(), screen.height());
    const int top = std::clamp(owner.top(), screen.top(), screen.bottom() + 1 - height);
    if (right >= minimumWidth) {
        return {owner.right() + 1, top, std::min(wanted.width(), right), height};
    }
    if (left >= minimumWidth) {
        const int width = std::min(wanted.width(), left);
        return {owner.left() - width, top, width, height};
    }
    const int width =
        std::clamp(wanted.width(), std::min(minimumWidth, screen.width()), screen.width());
    return {screen.right() + 1 - width, top, width, height};
}

QString PlotsWindow::PlaceFile() {
    QString folder = qEnvironmentVariable("XDG_STATE_HOME");
    if (folder.isEmpty() || QDir::isRelativePath(folder)) {
        const QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty()) {
            return {};
        }
        folder = home + QStringLiteral("/.local/state");
    }
    return folder + QStringLiteral("/orvanta1/plots_window.ini");
}

void PlotsWindow::SavePlace() {
    place_ = saveGeometry();
    const QString file = PlaceFile();
    if (file.isEmpty()) {
        return;
    }
    // The state folder is the user's alone, as the sharing state's is.
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir(folder).exists() && QDir().mkpath(folder)) {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue(QStringLiteral("geometry"), place_);
}

void PlotsWindow::showEvent(QShowEvent* event) {
    if (!placed_) {
        placed_ = true;
        const QString file = PlaceFile();
        const QByteArray saved = file.isEmpty() ? QByteArray()
                                                : QSettings(file, QSettings::IniFormat)
                                                      .value(QStringLiteral("geometry"))
                                                      .toByteArray();
        const QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
        if ((saved.isEmpty() || !restoreGeometry(saved)) && owner != nullptr &&
            owner->isVisible() && owner->screen() != nullptr) {
            // The frame around the client area is taken to be as wide as the owner's.
            const QSize frame = owner->frameGeometry().size() - owner->geometry().size();
            const QRect place =
                PlaceBeside(owner->frameGeometry(), owner->screen()->availableGeometry(),
                            size() + frame, minimumSizeHint().width() + frame.width());
            move(place.topLeft());
            resize(place.size() - frame);
        }
    } else if (!event->spontaneous() && !place_.isEmpty()) {
        restoreGeometry(place_);
    }
    QWidget::showEvent(event);
}

void PlotsWindow::closeEvent(QCloseEvent* event) {
    SavePlace();
    QWidget::closeEvent(event);
}

void PlotsWindow::BuildFieldList() {
    const QSignalBlocker blocker(list_);
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        auto* item = new QListWidgetItem(FieldText(fields_[i]), list_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
        item->setData(Qt::UserRole, static_cast<int>(i));
        item->setToolTip(Q(std::string(viewer_.Profile().Kinds()[fields_[i].table].name)));
    }
}

void PlotsWindow::FilterFields(const QString& text) {
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        item->setHidden(!text.isEmpty() && !item->text().contains(text, Qt::CaseInsensitive));
    }
}

void PlotsWindow::OnItemChanged(QListWidgetItem* item) {
    const auto index = static_cast<std::size_t>(item->data(Qt::UserRole).toInt());
    const bool shown = item->checkState() == Qt::Checked;
    const auto found = std::find_if(series_.begin(), series_.end(), [&](const auto& s) {
        return s->Field().key == fields_[index].key;
    });
    if (shown && found == series_.end()) {
        series_.push_back(std::make_unique<PlotSeries>(fields_[index]));
        UpdateSeries();
    } else if (!shown && found != series_.end()) {
        series_.erase(found);
    } else {
        return;
    }
    axesStale_ = true;
    DefaultXY();
    if (batch_) {
        return;
    }
    if (!rangeSet_) {
        ResetRange();
        return;
    }
    Redraw();
}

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
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        if (fields_[static_cast<std::size_t>(item->data(Qt::UserRole).toInt())].key == key) {
            item->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
            return true;
        }
    }
    return false;
}

std::optional<std::pair<std::int64_t, std::int64_t>> PlotsWindow::DataSpan() const {
    std::optional<std::pair<std::int64_t, std::int64_t>> span;
    for (const auto& s : series_) {
        if (s->Empty()) {
            continue;
        }
        const std::int64_t first = s->Time(0);
        const std::int64_t last = s->Time(s->Size() - 1);
        span = span ? std::make_pair(std::min(span->first, first), std::max(span->second, last))
                    : std::make_pair(first, last);
    }
    return span;
}

void PlotsWindow::Refresh() {
    const auto before = DataSpan();
    const bool atNewest = before && to_ >= before->second;
    if (!UpdateSeries()) {
        UpdateMap();  // positions may have come without a plotted field
        return;
    }
    const auto after = DataSpan();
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
    while (times_.size() < tables.size()) {
        times_.push_back(std::make_unique<TableTimes>());
    }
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
            changed = s->Update(tables[table], *times_[table]) || changed;
        }
    }
    return changed;
}

void PlotsWindow::SetRange(std::int64_t from, std::int64_t to) {
    if (to <= from) {
        to = from + kSecond;
    }
    from_ = from;
    to_ = to;
    rangeSet_ = true;
    Redraw();
}

void PlotsWindow::ResetRange() {
    const auto span = DataSpan();
    if (!span) {
        rangeSet_ = false;
        Redraw();
        return;
    }
    const std::int64_t margin = std::max<std::int64_t>((span->second - span->first) / 50, kSecond);
    SetRange(span->first - margin, span->second + margin);
}

void PlotsWindow::ShowLastPass() {
    std::optional<std::pair<std::int64_t, std::int64_t>> pass;
    for (const auto& s : series_) {
        const auto last = LastPass(*s);
        if (last && (!pass || last->second > pass->second)) {
            pass = last;
        }
    }
    if (pass) {
        const std::int64_t margin =
            std::max<std::int64_t>((pass->second - pass->first) / 50, kSecond);
        SetRange(pass->first - margin, pass->second + margin);
    }
}

void PlotsWindow::ShowLast24Hours() {
    if (const auto span = DataSpan()) {
        SetRange(span->second - kDay, span->second);
    }
}

double PlotsWindow::KeyOf(std::int64_t time) const {
    return static_cast<double>(time - origin_) / static_cast<double>(kSecond);
}

std::int64_t PlotsWindow::TimeOf(double key) const {
    return origin_ + static_cast<std::int64_t>(std::llround(key * static_cast<double>(kSecond)));
}

QRect PlotsWindow::PanesRect() const {
    QRect area;
    for (const Pane& pane : paneList_) {
        area = area.united(pane.rect->rect());
    }
    return area;
}

int PlotsWindow::AxisCount() const {
    std::vector<QCPAxis*> axes = seriesAxis_;
    std::sort(axes.begin(), axes.end());
    return static_cast<int>(std::unique(axes.begin(), axes.end()) - axes.begin());
}

QStringList PlotsWindow::TimeLabels() const {
    QStringList labels;
    const auto ticker = plot_->xAxis->ticker().dynamicCast<QCPAxisTickerText>();
    if (ticker) {
        for (const QString& label : ticker->ticks().values()) {
            labels << label;
        }
    }
    return labels;
}

QString PlotsWindow::UntimedText() const {
    return untimed_->text();
}

QPoint PlotsWindow::PixelOf(std::size_t series, std::int64_t time, double value) const {
    QCPAxis* axis = series < seriesAxis_.size() ? seriesAxis_[series] : plot_->yAxis;
    return {static_cast<int>(std::lround(plot_->xAxis->coordToPixel(KeyOf(time)))),
            static_cast<int>(std::lround(axis->coordToPixel(value)))};
}

void PlotsWindow::KeepPanes(std::size_t count) {
    while (static_cast<std::size_t>(panes_->rowCount()) > std::max<std::size_t>(count, 1)) {
        panes_->removeAt(panes_->rowCount() - 1);
        panes_->simplify();
    }
    while (static_cast<std::size_t>(panes_->rowCount()) < count) {
        auto* rect = new QCPAxisRect(plot_);
        rect->setMarginGroup(QCP::msLeft | QCP::msRight, margins_);
        rect->axis(QCPAxis::atBottom)->setTicker(ticker_);
        panes_->addElement(panes_->rowCount(), 0, rect);
    }
    paneList_.resize(count);
    for (std::size_t p = 0; p < count; ++p) {
        paneList_[p].rect = static_cast<QCPAxisRect*>(panes_->element(static_cast<int>(p), 0));
    }
}

void PlotsWindow::PlaceAxes() {
    // One pane per unit, in the order the units first come; a pane's y axis in the colour of
    // its first trace. All panes share the time axis; the lowest one labels it.
    plot_->clearGraphs();
    std::vector<std::string> units;
    for (const auto& s : series_) {
        if (std::find(units.begin(), units.end(), s->Field().unit) == units.end()) {
            units.push_back(s->Field().unit);
        }
    }
    const std::vector<Pane> before = paneList_;
    KeepPanes(std::max<std::size_t>(units.size(), 1));
    seriesAxis_.clear();
    for (std::size_t p = 0; p < paneList_.size(); ++p) {
        Pane& pane = paneList_[p];
        const std::string unit = p < units.size() ? units[p] : std::string();
        std::vector<std::string> keys;
        for (const auto& s : series_) {
            if (s->Field().unit == unit) {
                keys.push_back(s->Field().key);
            }
        }
        // A pane that keeps its fields keeps its y range.
        pane.fitted = p < before.size() && before[p].keys == keys && before[p].fitted;
        pane.keys = std::move(keys);
        QCPAxis* x = pane.rect->axis(QCPAxis::atBottom);
        x->setTicker(ticker_);
        ColourAxis(x, Ink());
        const bool lowest = p + 1 == paneList_.size();
        x->setTickLabels(lowest);
        x->setLabel(lowest ? QStringLiteral("UTC") : QString());
        QCPAxis* y = pane.rect->axis(QCPAxis::atLeft);
        y->setLabel(p < units.size() ? (unit.empty() ? QStringLiteral("(no unit)") : Q(unit))
                                     : QString());
        y->setTickLabels(true);
        y->setTicker(QSharedPointer<QCPAxisTicker>::create());
        // Stacked panes are low: fewer labels, that do not run into each other.
        y->ticker()->setTickCount(units.size() > 2 ? 3 : 5);
    }
    for (std::size_t i = 0; i < series_.size(); ++i) {
        const PlotField& field = series_[i]->Field();
        const auto p = static_cast<std::size_t>(std::find(units.begin(), units.end(), field.unit) -
                                                units.begin());
        QCPAxis* axis = paneList_[p].rect->axis(QCPAxis::atLeft);
        const QColor colour = kColours[i % kColours.size()];
        if (std::find(seriesAxis_.begin(), seriesAxis_.end(), axis) == seriesAxis_.end()) {
            ColourAxis(axis, colour);
        }
        seriesAxis_.push_back(axis);
        auto* graph = new ColumnGraph(paneList_[p].rect->axis(QCPAxis::atBottom), axis);
        graph->setName(Q(field.caption) +
                       (field.unit.empty()
                            ? QString()
                            : QStringLiteral(" [") + Q(field.unit) + QStringLiteral("]")));
        QPen pen(colour, 1);
        pen.setCosmetic(true);
        graph->setPen(pen);
        graph->setAdaptiveSampling(false);
    }
    if (series_.empty()) {
        ColourAxis(plot_->yAxis, Ink());
    }
    ApplyTheme();
}

QColor PlotsWindow::Paper() const {
    // The plot in the window's colours, a light or a dark theme alike: on the colour of a text
    // field, unless a theme gave text fields no contrast of their own (a style sheet that sets
    // only the window's colours).
    const QPalette& p = palette();
    const int contrast =
        std::abs(p.color(QPalette::Base).lightness() - p.color(QPalette::Text).lightness());
    return contrast >= 96 ? p.color(QPalette::Base) : p.color(QPalette::Window);
}

QColor PlotsWindow::Ink() const {
    const QPalette& p = palette();
    const int contrast =
        std::abs(p.color(QPalette::Base).lightness() - p.color(QPalette::Text).lightness());
    return contrast >= 96 ? p.color(QPalette::Text) : p.color(QPalette::WindowText);
}

void PlotsWindow::ApplyTheme() {
    const QColor base = Paper();
    const QColor text = Ink();
    plot_->setBackground(base);
    plot_->legend->setBrush(base);
    plot_->legend->setTextColor(text);
    QColor grid = text;
    grid.setAlpha(45);
    for (QCPAxisRect* rect : plot_->axisRects()) {
        for (QCPAxis* axis : rect->axes()) {
            axis->grid()->setPen(QPen(grid, 0, Qt::DotLine));
            axis->grid()->setZeroLinePen(QPen(grid, 0));
        }
    }
}

void PlotsWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange && tabs_ != nullptr) {
        ApplyTheme();
        axesStale_ = true;
        Redraw();
    }
    QWidget::changeEvent(event);
}

void PlotsWindow::ColourAxis(QCPAxis* axis, const QColor& colour) {
    QPen pen(colour, 1);
    axis->setBasePen(pen);
    axis->setTickPen(pen);
    axis->setSubTickPen(pen);
    axis->setTickLabelColor(colour);
    axis->setLabelColor(colour);
}

void PlotsWindow::Redraw() {
    if (xy_) {
        RedrawXY();
    } else {
        pairs_.reset();
        RedrawTime();
    }
    UpdateStatus();
    UpdateMap();
}

void PlotsWindow::RedrawTime() {
    if (axesStale_ || plot_->graphCount() != static_cast<int>(series_.size())) {
        PlaceAxes();
        axesStale_ = false;
    }
    if (from_ != 0 && (origin_ == 0 || std::llabs(from_ - origin_) > 1000 * kDay)) {
        origin_ = from_ - from_ % kDay;
    }
    for (const Pane& pane : paneList_) {
        pane.rect->axis(QCPAxis::atBottom)->setRange(KeyOf(from_), KeyOf(to_));
    }
    // One reduction per pixel column of the axis rect; its width follows from the axes' labels,
    // which follow from the values: when laying out the axes changes it, reduce again.
    for (int pass = 0; pass < 2; ++pass) {
        const int columns = std::max(1, plot_->axisRect()->width());
        // A point is drawn at the nearest pixel: pixel column c holds the times from half a column
        // before c to half a column after it, and so does column c of the reduction.
        const std::int64_t half = (to_ - from_) / (2 * static_cast<std::int64_t>(columns));
        std::map<QCPAxis*, std::pair<double, double>> ranges;
        std::size_t drawn = 0;
        for (std::size_t i = 0; i < series_.size(); ++i) {
            const std::vector<PlotPoint> points =
                ReducePerColumn(*series_[i], from_ - half, to_ + half, columns + 1);
            QVector<QCPGraphData> data;
            data.reserve(static_cast<qsizetype>(points.size()));
            for (const PlotPoint& p : points) {
                data.append(QCPGraphData(KeyOf(p.time), p.value));
            }
            drawn += points.size();
            plot_->graph(static_cast<int>(i))->data()->set(data, true);
            // The reduction keeps every column's extremes: the range of its points within the
            // view is the range of the samples.
            std::optional<std::pair<double, double>> range;
            for (const PlotPoint& p : points) {
                if (p.time < from_ || p.time > to_ || !std::isfinite(p.value)) {
                    continue;
                }
                range = range ? std::make_pair(std::min(range->first, p.value),
                                               std::max(range->second, p.value))
                              : std::make_pair(p.value, p.value);
            }
            if (range) {
                auto found = ranges.find(seriesAxis_[i]);
                if (found == ranges.end()) {
                    ranges.emplace(seriesAxis_[i], *range);
                } else {
                    found->second.first = std::min(found->second.first, range->first);
                    found->second.second = std::max(found->second.second, range->second);
                }
            }
        }
        // A pane's y range is fitted when it is made, when asked for, and all along while
        // auto-scale is on; otherwise it stays as panning and new samples move the time.
        for (Pane& pane : paneList_) {
            QCPAxis* axis = pane.rect->axis(QCPAxis::atLeft);
            const auto range = ranges.find(axis);
            if (range == ranges.end() || (pane.fitted && !autoScale_->isChecked())) {
                continue;
            }
            double pad = (range->second.second - range->second.first) * 0.05;
            if (pad == 0) {
                pad = std::max(std::abs(range->second.first) * 0.05, 0.5);
            }
            axis->setRange(range->second.first - pad, range->second.second + pad);
            if (pass == 1 || plot_->axisRect()->width() == columns) {
                pane.fitted = true;
            }
        }
        // Smooth lines while they are few; a dense view is drawn without antialiasing, which
        // costs a fraction of the time and looks the same at one line per pixel column.
        constexpr std::size_t kSmoothPoints = 4000;
        if (drawn <= kSmoothPoints) {
            plot_->setAntialiasedElements(QCP::aePlottables);
        } else {
            plot_->setNotAntialiasedElements(QCP::aePlottables);
        }
        const auto& ticker = ticker_;
        ticker->clear();
        for (const TimeTick& tick :
             TimeTicks(from_, to_, std::max(2, plot_->axisRect()->width() / kLabelRoom))) {
            ticker->addTick(KeyOf(tick.time), Q(tick.label));
        }
        if (pass == 0) {
            for (const auto phase : {QCPLayoutElement::upPreparation, QCPLayoutElement::upMargins,
                                     QCPLayoutElement::upLayout}) {
                plot_->plotLayout()->update(phase);
            }
            if (plot_->axisRect()->width() == columns) {
                break;
            }
        }
    }
    ShowRangeEntry();
    reducedFor_ = plot_->size();
    plot_->replot();
}

void PlotsWindow::RedrawXY() {
    axesStale_ = true;
    plot_->clearGraphs();
    seriesAxis_.clear();
    KeepPanes(1);
    paneList_[0].fitted = false;
    paneList_[0].keys.clear();
    plot_->xAxis->setTickLabels(true);
    ColourAxis(plot_->xAxis, Ink());
    ColourAxis(plot_->yAxis, Ink());
    const PlotField& xf = fields_[xy_->first];
    const PlotField& yf = fields_[xy_->second];
    PlotSeries xs(xf), ys(yf);
    const TableSet& tables = viewer_.Tables();
    if (xf.table < tables.size() && yf.table < tables.size()) {
        UpdateSeries();
        xs.Update(tables[xf.table], *times_[xf.table]);
        ys.Update(tables[yf.table], *times_[yf.table]);
    }
    pairs_ = PairXY(xs, ys, from_, to_);
    plot_->xAxis->setTicker(QSharedPointer<QCPAxisTicker>::create());
    plot_->xAxis->setLabel(FieldText(xf));
    plot_->yAxis->setLabel(FieldText(yf));
    QCPGraph* graph = plot_->addGraph(plot_->xAxis, plot_->yAxis);
    graph->setName(Q(yf.caption) + QStringLiteral(" against ") + Q(xf.caption));
    graph->setLineStyle(QCPGraph::lsNone);
    graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, kColours[0], 3));
    QVector<double> x, y;
    for (const XYPoint& p : pairs_->points) {
        x.append(p.x);
        y.append(p.y);
    }
    graph->setData(x, y);
    graph->rescaleAxes();
    // Padded, so that the extreme points are drawn whole inside the frame.
    for (QCPAxis* axis : {plot_->xAxis, plot_->yAxis}) {
        const QCPRange range = axis->range();
        double pad = range.size() * 0.05;
        if (pad == 0) {
            pad = std::max(std::abs(range.lower) * 0.05, 0.5);
        }
        axis->setRange(range.lower - pad, range.upper + pad);
    }
    plot_->replot();
}

void PlotsWindow::DefaultXY() {
    if (xyChosen_ || fields_.size() < 2) {
        return;
    }
    // X the first field plotted, Y the second, else the field after X in the list.
    std::vector<int> shown;
    for (const auto& s : series_) {
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            if (fields_[i].key == s->Field().key) {
                shown.push_back(static_cast<int>(i));
                break;
            }
        }
    }
    const int x = shown.empty() ? 0 : shown[0];
    const int y = shown.size() > 1 ? shown[1] : (x + 1) % static_cast<int>(fields_.size());
    const QSignalBlocker a(xField_);
    const QSignalBlocker b(yField_);
    xField_->setCurrentIndex(x);
    yField_->setCurrentIndex(y);
    if (xy_) {
        xy_ = std::make_pair(static_cast<std::size_t>(x), static_cast<std::size_t>(y));
    }
}

void PlotsWindow::UpdateMap() {
    if (map_ == nullptr || !position_ || tabs_->currentWidget() != map_) {
        return;
    }
    const TableSet& tables = viewer_.Tables();
    if (position_->table >= tables.size()) {
        return;
    }
    // Until fields or the user choose a time range the map shows every position.
    const bool whole = !rangeSet_;
    UpdateTimes();
    map_->ShowPositions(tables[position_->table], *position_, *times_[position_->table],
                        whole ? std::numeric_limits<std::int64_t>::min() : from_,
                        whole ? std::numeric_limits<std::int64_t>::max() : to_);
}

void PlotsWindow::UpdateStatus() {
    std::int64_t untimed = 0;
    std::map<std::size_t, std::int64_t> byTable;
    for (const auto& s : series_) {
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

void PlotsWindow::ShowRangeEntry() {
    const auto show = [](QLineEdit* edit, std::int64_t time) {
        edit->setText(ToDateTime(time).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        edit->setStyleSheet(QString());
        edit->setProperty("invalid", false);
    };
    show(fromEdit_, from_);
    show(toEdit_, to_);
}

std::optional<std::int64_t> PlotsWindow::ParseTimeEntry(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*(\d{4})-(\d{2})-(\d{2})[ T]+(\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,9}))?)?\s*$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const auto number = [&](int i) { return match.captured(i).toInt(); };
    const QDate date(number(1), number(2), number(3));
    const QTime time(number(4), number(5), match.captured(6).isEmpty() ? 0 : number(6));
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    std::int64_t nanoseconds = 0;
    if (!match.captured(7).isEmpty()) {
        nanoseconds = match.captured(7).leftJustified(9, QLatin1Char('0')).toLongLong();
    }
    const QDateTime at(date, time, QTimeZone::utc());
    return at.toSecsSinceEpoch() * kSecond + nanoseconds;
}

void PlotsWindow::ApplyRangeEntry() {
    const std::optional<std::int64_t> from = ParseTimeEntry(fromEdit_->text());
    const std::optional<std::int64_t> to = ParseTimeEntry(toEdit_->text());
    // A time that is not one is refused where it was typed; the range stays as it is.
    QStringList wrong;
    for (const auto& [edit, time, name] : {std::tuple(fromEdit_, from, QStringLiteral("From")),
                                           std::tuple(toEdit_, to, QStringLiteral("To"))}) {
        if (!time) {
            edit->setStyleSheet(QStringLiteral("QLineEdit { border: 2px solid #d62728; }"));
            edit->setProperty("invalid", true);
            wrong << name + QStringLiteral(" \"") + edit->text() + QStringLiteral("\"");
        }
    }
    if (!wrong.isEmpty()) {
        untimed_->setText(wrong.join(QStringLiteral(", ")) +
                          QStringLiteral(": not a time (yyyy-MM-dd HH:mm:ss, UTC)"));
        (from ? toEdit_ : fromEdit_)->setFocus();
        return;
    }
    SetRange(std::min(*from, *to), std::max(*from, *to));
}

QString PlotsWindow::StatusText() const {
    return untimed_->text();
}

void PlotsWindow::ZoomAt(double factor, int pixelX) {
    const std::int64_t at = TimeOf(plot_->xAxis->pixelToCoord(pixelX));
    const auto from = static_cast<std::int64_t>(static_cast<double>(at) +
                                                static_cast<double>(from_ - at) * factor);
    const auto to =
        static_cast<std::int64_t>(static_cast<double>(at) + static_cast<double>(to_ - at) * factor);
    if (to - from < 1'000'000) {
        return;  // a millisecond is as narrow as it gets
    }
    SetRange(from, to);
}

void PlotsWindow::PanByPixels(int dx) {
    const double perPixel =
        static_cast<double>(to_ - from_) / std::max(1, plot_->axisRect()->width());
    const auto shift = static_cast<std::int64_t>(std::llround(-dx * perPixel));
    SetRange(from_ + shift, to_ + shift);
}

void PlotsWindow::OnWheel(QWheelEvent* event) {
    if (xy_) {
        return;
    }
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0) {
        return;
    }
    ZoomAt(std::pow(kWheelZoom, notches), static_cast<int>(event->position().x()));
    ShowCursor(event->position().toPoint());
}

void PlotsWindow::OnMousePress(QMouseEvent* event) {
    pressAt_ = event->pos();
    pressFrom_ = from_;
    pressTo_ = to_;
    moved_ = false;
    if (xy_) {
        drag_ = Drag::None;
        return;
    }
    const bool band =
        event->button() == Qt::RightButton ||
        (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier));
    drag_ = band ? Drag::Band : (event->button() == Qt::LeftButton ? Drag::Pan : Drag::None);
    if (drag_ == Drag::Band) {
        band_->setGeometry(QRect(pressAt_, QSize()));
        band_->show();
    }
}

void PlotsWindow::OnMouseMove(QMouseEvent* event) {
    if (drag_ == Drag::None || (event->buttons() == Qt::NoButton)) {
        ShowCursor(event->pos());
        return;
    }
    HideCursor();
    if ((event->pos() - pressAt_).manhattanLength() > kClickSlack) {
        moved_ = true;
    }
    if (drag_ == Drag::Pan && moved_) {
        from_ = pressFrom_;
        to_ = pressTo_;
        PanByPixels(event->pos().x() - pressAt_.x());
    } else if (drag_ == Drag::Band) {
        const QRect area = PanesRect();
        band_->setGeometry(
            QRect(QPoint(pressAt_.x(), area.top()), QPoint(event->pos().x(), area.bottom()))
                .normalized());
    }
}

void PlotsWindow::OnMouseRelease(QMouseEvent* event) {
    const Drag drag = drag_;
    drag_ = Drag::None;
    band_->hide();
    if (drag == Drag::Band && moved_) {
        const std::int64_t a = TimeOf(plot_->xAxis->pixelToCoord(pressAt_.x()));
        const std::int64_t b = TimeOf(plot_->xAxis->pixelToCoord(event->pos().x()));
        SetRange(std::min(a, b), std::max(a, b));
        return;
    }
    if (moved_ || event->button() != Qt::LeftButton) {
        return;
    }
    const std::optional<Hover> hit = NearestAt(event->pos());
    if (hit && onSampleClicked) {
        const PlotField& field = xy_ ? fields_[xy_->first] : series_[hit->series]->Field();
        onSampleClicked(field.table, field.slot, hit->sample.record);
    }
}

std::optional<PlotsWindow::Hover> PlotsWindow::NearestAt(const QPoint& pixel) const {
    if (xy_) {
        return NearestPair(pixel);
    }
    if (series_.empty()) {
        return std::nullopt;
    }
    const std::int64_t time = TimeOf(plot_->xAxis->pixelToCoord(pixel.x()));
    const double perPixel =
        static_cast<double>(to_ - from_) / std::max(1, plot_->axisRect()->width());
    const auto reach = static_cast<std::int64_t>(perPixel * kHoverReach);
    std::optional<Hover> best;
    double bestDistance = 0;
    for (std::size_t i = 0; i < series_.size(); ++i) {
        const PlotSeries& series = *series_[i];
        // Within the reach the sample nearest in pixels wins; many samples of one column are
        // looked at through their neighbours in time only.
        const std::size_t begin = series.LowerBound(time - reach);
        const std::size_t end = std::min(series.Size(), series.LowerBound(time + reach + 1));
        const std::size_t step = std::max<std::size_t>(1, (end - begin) / 64);
        auto consider = [&](std::size_t k) {
            const PlotSample s = series.Sample(k);
            const QPoint at = PixelOf(i, s.time, s.value);
            const double dx = at.x() - pixel.x();
            const double dy = at.y() - pixel.y();
            const double distance = std::hypot(dx, dy);
            if (distance <= kHoverReach && (!best || distance < bestDistance)) {
                best = Hover{i, s, {}};
                bestDistance = distance;
            }
        };
        for (std::size_t k = begin; k < end; k += step) {
            consider(k);
        }
        if (const auto nearest = NearestSample(series, time)) {
            consider(*nearest);
        }
    }
    if (best) {
        const PlotField& field = series_[best->series]->Field();
        best->text = Q(UtcText(best->sample.time)) + QStringLiteral(" UTC   ") + Q(field.caption) +
                     QStringLiteral(": ") + ValueText(best->sample.value, field.unit) +
                     QStringLiteral("   record ") + QString::number(best->sample.record);
    }
    return best;
}

std::optional<PlotsWindow::Hover> PlotsWindow::NearestPair(const QPoint& pixel) const {
    if (!pairs_ || !xy_ || plot_->graphCount() == 0) {
        return std::nullopt;
    }
    const QCPAxis* x = plot_->xAxis;
    const QCPAxis* y = plot_->yAxis;
    std::optional<Hover> best;
    double bestDistance = 0;
    for (const XYPoint& p : pairs_->points) {
        const double distance =
            std::hypot(x->coordToPixel(p.x) - pixel.x(), y->coordToPixel(p.y) - pixel.y());
        if (distance <= kHoverReach && (!best || distance < bestDistance)) {
            best = Hover{0, PlotSample{p.time, p.y, p.record}, {}};
            bestDistance = distance;
            xyHit_ = p;
        }
    }
    if (best) {
        const PlotField& xf = fields_[xy_->first];
        const PlotField& yf = fields_[xy_->second];
        best->text = Q(UtcText(xyHit_.time)) + QStringLiteral(" UTC   ") + Q(xf.caption) +
                     QStringLiteral(": ") + ValueText(xyHit_.x, xf.unit) + QStringLiteral("   ") +
                     Q(yf.caption) + QStringLiteral(": ") + ValueText(xyHit_.y, yf.unit) +
                     QStringLiteral("   record ") + QString::number(xyHit_.record);
    }
    return best;
}

void PlotsWindow::HideCursor() {
    cursorLine_->hide();
    readout_->hide();
}

void PlotsWindow::ShowCursor(const QPoint& at) {
    hover_ = NearestAt(at);
    const QRect area = PanesRect();
    if (!area.contains(at) || (!xy_ && series_.empty())) {
        HideCursor();
        return;
    }
    QString html;
    if (xy_) {
        cursorLine_->hide();
        if (!hover_) {
            readout_->hide();
            return;
        }
        html = hover_->text.toHtmlEscaped().replace(QStringLiteral("   "), QStringLiteral("<br>"));
    } else {
        // The time under the pointer, or the hovered sample's; then every field's sample
        // nearest that time, when one is within reach of the line.
        const std::int64_t time =
            hover_ ? hover_->sample.time : TimeOf(plot_->xAxis->pixelToCoord(at.x()));
        const double perPixel =
            static_cast<double>(to_ - from_) / std::max(1, plot_->axisRect()->width());
        const auto reach = static_cast<std::int64_t>(perPixel * kHoverReach);
        html = QStringLiteral("<b>") + Q(UtcText(time)) + QStringLiteral(" UTC</b>");
        for (std::size_t i = 0; i < series_.size(); ++i) {
            const PlotSeries& series = *series_[i];
            const PlotField& field = series.Field();
            html += QStringLiteral("<br><span style=\"color:") +
                    kColours[i % kColours.size()].name() + QStringLiteral("\">&#9632;</span> ") +
                    Q(field.caption).toHtmlEscaped() + QStringLiteral(": ");
            const bool hovered = hover_ && hover_->series == i;
            const std::optional<std::size_t> k =
                hovered ? std::nullopt : NearestSample(series, time);
            if (hovered) {
                html += QStringLiteral("<b>") +
                        ValueText(hover_->sample.value, field.unit).toHtmlEscaped() +
                        QStringLiteral("</b> (record ") + QString::number(hover_->sample.record) +
                        QStringLiteral(")");
            } else if (k && std::llabs(series.Time(*k) - time) <= reach) {
                html += ValueText(series.Sample(*k).value, field.unit).toHtmlEscaped();
            } else {
                html += QStringLiteral("&ndash;");
            }
        }
        const int x = hover_ ? PixelOf(hover_->series, time, 0).x() : at.x();
        QPalette linePalette = cursorLine_->palette();
        linePalette.setColor(QPalette::Window, Ink());
        cursorLine_->setPalette(linePalette);
        cursorLine_->setGeometry(x, area.top(), 1, area.height());
        cursorLine_->show();
        cursorLine_->raise();
    }
    readout_->setText(html);
    readout_->adjustSize();
    // Beside the pointer, on the side with room, within the panes.
    const QSize size = readout_->size();
    int left = at.x() + 14;
    if (left + size.width() > area.right()) {
        left = at.x() - 14 - size.width();
    }
    left = std::max(left, area.left());
    const int top = std::clamp(at.y() - size.height() / 2, area.top(),
                               std::max(area.top(), area.bottom() - size.height()));
    readout_->move(left, top);
    readout_->show();
    readout_->raise();
}

bool PlotsWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == plot_ && event->type() == QEvent::Leave) {
        HideCursor();
    }
    if (watched == plot_ && event->type() == QEvent::Wheel) {
        // Taken here: the plot would otherwise hit-test every graph's lines for each notch.
        OnWheel(static_cast<QWheelEvent*>(event));
        return true;
    }
    if (watched == plot_ && event->type() == QEvent::KeyPress && !xy_) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const int centre = plot_->axisRect()->center().x();
        const int width = plot_->axisRect()->width();
        switch (key->key()) {
            case Qt::Key_Plus:
            case Qt::Key_Equal:
                ZoomAt(kWheelZoom, centre);
                return true;
            case Qt::Key_Minus:
                ZoomAt(1 / kWheelZoom, centre);
                return true;
            case Qt::Key_Left:
                PanByPixels(static_cast<int>(width * kKeyPan));
                return true;
            case Qt::Key_Right:
                PanByPixels(-static_cast<int>(width * kKeyPan));
                return true;
            case Qt::Key_Home:
            case Qt::Key_0:
                ResetRange();
                return true;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

std::string PlotsWindow::ShownCsv() const {
    std::vector<const PlotSeries*> shown;
    for (const auto& s : series_) {
        shown.push_back(s.get());
    }
    return RangeCsv(shown, from_, to_);
}

bool PlotsWindow::SaveCsv(const QString& path) const {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    const std::string text = ShownCsv();
    return file.write(text.data(), static_cast<qint64>(text.size())) ==
               static_cast<qint64>(text.size()) &&
           file.flush();
}

bool PlotsWindow::SavePng(const QString& path) {
    return plot_->savePng(path);
}

bool PlotsWindow::SaveSvg(const QString& path) {
    QSvgGenerator generator;
    generator.setFileName(path);
    generator.setSize(plot_->size());
    generator.setViewBox(QRect(QPoint(0, 0), plot_->size()));
    generator.setTitle(windowTitle());
    QCPPainter painter;
    if (!painter.begin(&generator)) {
        return false;
    }
    plot_->toPainter(&painter, plot_->width(), plot_->height());
    painter.end();
    return QFile::exists(path);
}

void PlotsWindow::ExportDialog(const QString& filter, const QString& suffix) {
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export"), QString(), filter);
    if (path.isEmpty()) {
        return;
    }
    if (!path.endsWith(suffix, Qt::CaseInsensitive)) {
        path += suffix;
    }
    bool ok = false;
    if (suffix == QStringLiteral(".png")) {
        ok = SavePng(path);
    } else if (suffix == QStringLiteral(".svg")) {
        ok = SaveSvg(path);
    } else {
        ok = SaveCsv(path);
    }
    untimed_->setText(ok ? QStringLiteral("Written: ") + path
                         : QStringLiteral("Could not write ") + path);
}

}  // namespace orvanta
