#include "viewer/qt/main_window.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QVariant>
#include <QtGui/QCloseEvent>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtGui/QKeyEvent>
#include <QtGui/QKeySequence>
#include <QtGui/QPainter>
#include <QtGui/QPalette>
#include <QtGui/QRegion>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionGroupBox>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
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
#ifdef ORVANTA_HAVE_SHARING
#include "viewer/qt/sharing_controller.h"
#endif
#include "viewer/qt/plots_window.h"
#include "viewer/qt/text_fitting.h"

namespace orvanta {

namespace {

constexpr double kBaseFontPoints = 8.25;
constexpr int kProgressWidth = 150;  // pixels taken from the status line while loading
constexpr Rgb kWarningRed{176, 0, 0};

int Px(int twips) {
    return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel;
}

QRect PxRect(const TwipRect& r) {
    return {Px(r.left), Px(r.top), Px(r.width), Px(r.height)};
}

QColor ToQColor(const Rgb& c) {
    return {c.r, c.g, c.b};
}

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Receive-time lines keep the CR of the log; a label shows the line without it.
QString LineText(std::string_view line) {
    return ToQString(WithoutLineEnd(line));
}

QFont WindowFont(double points, bool bold) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

void SetColor(QWidget* widget, QPalette::ColorRole role, const QColor& color) {
    QPalette palette = widget->palette();
    if (palette.color(role) == color) {
        return;
    }
    palette.setColor(role, color);
    widget->setPalette(palette);
}

// Frame and inner margin on both sides of a framed value box's text.
constexpr int kBoxChrome = 8;
// Pixels kept free between a cell and the next column's option button.
constexpr int kColumnGap = 4;

// Radio buttons of one parent exclude each other; none chosen is a state of its own here.
void SetChosen(QRadioButton* button, bool chosen) {
    if (button->isChecked() == chosen) {
        return;
    }
    if (chosen) {
        button->setChecked(true);
        return;
    }
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(true);
}

QLineEdit* MakeBox(QWidget* parent, const QString& name, const QRect& rect, bool framed) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    box->setFrame(framed);
    box->setGeometry(rect);
    box->setTextMargins(0, 0, 0, 0);
    box->setFocusPolicy(Qt::ClickFocus);
    SetDesignedFont(box, WindowFont(kBaseFontPoints, false));
    return box;
}

// The chart's frame: the style shades the area inside its border a little darker than the
// window; here it keeps the window's own grey, as the screenshot expects of the background.
class FilledGroupBox final : public QGroupBox {
  public:
    using QGroupBox::QGroupBox;

  protected:
    void paintEvent(QPaintEvent* event) override {
        QGroupBox::paintEvent(event);
        QStyleOptionGroupBox option;
        initStyleOption(&option);
        const QRect frame =
            style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, this);
        const QRect caption =
            style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, this);
        QRegion inside(frame.adjusted(kBorder, kBorder, -kBorder, -kBorder));
        if (!title().isEmpty()) {
            inside -= QRegion(caption);  // the caption stands on the border
        }
        QPainter painter(this);
        painter.setClipRegion(inside);
        painter.fillRect(frame, palette().color(QPalette::Window));
    }

  private:
    static constexpr int kBorder = 2;
};

// The light palette the window was designed with, set out here because a style's standard
// palette follows the desktop's theme (dark under a dark theme).
QPalette LightPalette() {
    const QColor window(239, 239, 239);
    const QColor dark = window.darker(150);
    const QColor shadow = dark.darker(135);
    const QColor mid = window.darker(130);
    QPalette palette(Qt::black, window, window.lighter(150), dark, mid, Qt::black, Qt::white);
    palette.setBrush(QPalette::Midlight, mid.lighter(110));
    palette.setBrush(QPalette::Button, window);
    palette.setBrush(QPalette::Shadow, shadow);
    palette.setBrush(QPalette::HighlightedText, Qt::white);
    palette.setBrush(QPalette::PlaceholderText, QColor(0, 0, 0, 128));
    const QColor disabledText(190, 190, 190);
    palette.setBrush(QPalette::Disabled, QPalette::Text, disabledText);
    palette.setBrush(QPalette::Disabled, QPalette::WindowText, disabledText);
    palette.setBrush(QPalette::Disabled, QPalette::ButtonText, disabledText);
    palette.setBrush(QPalette::Disabled, QPalette::Base, window);
    palette.setBrush(QPalette::Disabled, QPalette::Dark, QColor(209, 209, 209).darker(110));
    palette.setBrush(QPalette::Disabled, QPalette::Shadow, shadow.lighter(150));
    palette.setBrush(QPalette::Active, QPalette::Highlight, QColor(48, 140, 198));
    palette.setBrush(QPalette::Inactive, QPalette::Highlight, QColor(48, 140, 198));
    palette.setBrush(QPalette::Disabled, QPalette::Highlight, QColor(145, 145, 145));
    return palette;
}

// The window's own colours whatever the desktop's theme: the light palette with the designed
// grey, so that no text or fill follows a dark palette.
QPalette DesignedPalette() {
    QPalette palette = LightPalette();
    palette.setColor(QPalette::Window, ToQColor(kWindowGrey));
    palette.setColor(QPalette::Button, ToQColor(kWindowGrey));
    for (const QPalette::ColorRole text :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Active, text, ToQColor(kBlack));
        palette.setColor(QPalette::Inactive, text, ToQColor(kBlack));
    }
    return palette;
}

// A line of the menu bar that shows as much of its text as fits, shortened in the middle,
// with the whole text in its tool tip.
class ElidedLine final : public QLabel {
  public:
    using QLabel::QLabel;

    void SetWholeText(const QString& text) {
        whole_ = text;
        setToolTip(text);
        Fit();
    }
    const QString& WholeText() const { return whole_; }
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        Fit();
    }

  private:
    void Fit() {
        const int room = contentsRect().width();
        const QString shown = fontMetrics().elidedText(whole_, Qt::ElideMiddle, room);
        if (text() != shown) {
            setText(shown);
        }
    }
    QString whole_;
};

// The corner of the menu bar keeps the width it is given, whatever its lines ask for.
class FixedCorner final : public QWidget {
  public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return minimumSize(); }
};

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

    setFixedSize(client->width(), client->height() + menuBar()->sizeHint().height());
    BuildMenuBarCorner();

    loader_->onDecoded = [this](DecodedFile&& file) { OnDecoded(std::move(file)); };
    loader_->onProgress = [this](int permille) { OnProgress(permille); };
    onInfo = [this] { ShowAboutWindow(this, viewer_.Profile().Layout()); };
    onScreenshot = [this] { Screenshot(); };
    onExit = [] { QCoreApplication::exit(0); };

    LoadStartSettings();
    Render();
}

// conf.ini (beside the program, or in the user's configuration folder when it runs
// installed), read once while the window is made: where screenshots go and whether the
// button "S" shows.
void MainWindow::LoadStartSettings() {
    if (viewer_.ProgramDir().empty()) {
        return;
    }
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

// The right of the menu bar, as wide as the menus leave it: the warning line, and the sharing
// counts once sharing was turned on.
void MainWindow::BuildMenuBarCorner() {
    QMenuBar* bar = menuBar();
    QWidget* sharing = bar->cornerWidget(Qt::TopRightCorner);
    auto* corner = new FixedCorner(bar);
    corner->setObjectName(QStringLiteral("MenuBarCorner"));
    auto* row = new QHBoxLayout(corner);
    row->setContentsMargins(8, 0, 0, 0);
    row->setSpacing(12);
    warning_ = new ElidedLine(corner);
    warning_->setObjectName(QStringLiteral("SettingsWarning"));
    warning_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Within the menu bar a label's text would take the bar's button-text role.
    warning_->setForegroundRole(QPalette::WindowText);
    SetColor(warning_, QPalette::WindowText, ToQColor(kWarningRed));
    warning_->hide();
    row->addWidget(warning_, 1);
    if (sharing != nullptr) {
        row->addWidget(sharing, 0);
    } else {
        row->addStretch(0);
    }
    bar->resize(width(), bar->sizeHint().height());
    int menusEnd = 0;
    for (QAction* action : bar->actions()) {
        menusEnd = std::max(menusEnd, bar->actionGeometry(action).right() + 1);
    }
    corner->setFixedSize(std::max(0, width() - menusEnd - 4), bar->sizeHint().height());
    bar->setCornerWidget(corner, Qt::TopRightCorner);
}

void MainWindow::ShowWarning(const QString& text) {
    static_cast<ElidedLine*>(warning_)->SetWholeText(text);
    warning_->setVisible(!text.isEmpty());
}

QString MainWindow::Warning() const {
    return warning_->isVisible() ? static_cast<const ElidedLine*>(warning_)->WholeText()
                                 : QString();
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
    kiss_ = AddKissMenuItem(file, this, *follow_, [this] { return loading_; });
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
    if ((!source || source->table != table) && static_cast<std::size_t>(slot) < cells_.size() &&
        cells_[static_cast<std::size_t>(slot)].option != nullptr) {
        cells_[static_cast<std::size_t>(slot)].option->click();
    }
    viewer_.MoveTo(record);
    Render();
}

void MainWindow::BuildGrid(QWidget* client) {
    const std::vector<FieldSpec>& catalogue = viewer_.Profile().Catalogue();
    int highest = 0;
    for (const FieldSpec& field : catalogue) {
        highest = std::max(highest, field.slot);
    }
    cells_.assign(static_cast<std::size_t>(highest) + 1, CellWidgets{});
    for (const FieldSpec& field : catalogue) {
        const QString index = QString::number(field.slot);
        CellWidgets& cell = cells_[static_cast<std::size_t>(field.slot)];

        cell.option = new QRadioButton(client);
        cell.option->setObjectName(QStringLiteral("Option1_") + index);
        cell.option->setGeometry(PxRect(field.OptionRect()));
        cell.option->setText(field.caption.empty() ? ToQString(kOptionPlaceholder)
                                                   : ToQString(field.caption));
        const int slot = field.slot;
        connect(cell.option, &QRadioButton::clicked, this, [this, slot] {
            viewer_.SelectField(slot);
            Render();
        });

        cell.value =
            MakeBox(client, QStringLiteral("Text1_") + index, PxRect(field.ValueRect()), true);

        cell.unit = new QLabel(client);
        cell.unit->setObjectName(QStringLiteral("Label2_") + index);
        cell.unit->setGeometry(PxRect(field.UnitRect()));
    }
    LayoutGrid(client->width());
}

// One font per grid row: the designed size, or the largest below it at which every caption of
// the row fits its option button. Then each value box grows to the right until its field's
// widest text fits at that size. Value boxes keep their left edges; in a column, every box
// with a unit beside it gets the same width and the units move right together, while a box
// without a unit may also take the empty unit label's room, up to the next column.
void MainWindow::LayoutGrid(int clientWidth) {
    const std::vector<FieldSpec>& catalogue = viewer_.Profile().Catalogue();
    const char separator = viewer_.State().decimalSeparator;
    const auto cellOf = [this](const FieldSpec& field) -> CellWidgets& {
        return cells_[static_cast<std::size_t>(field.slot)];
    };
    const auto hasUnitBeside = [](const FieldSpec& field) {
        return !field.unitRect && !QString::fromStdString(field.unit).trimmed().isEmpty();
    };

    std::map<int, QFont> rowFonts;  // by top
    for (const FieldSpec& field : catalogue) {
        rowFonts.emplace(field.y, QFont());
    }
    for (auto& [top, font] : rowFonts) {
        double points = kBaseFontPoints;
        for (;; points -= 0.25) {
            font = WindowFont(points, false);
            bool fits = true;
            for (const FieldSpec& field : catalogue) {
                if (field.y != top) {
                    continue;
                }
                CellWidgets& cell = cellOf(field);
                cell.option->setFont(font);
                fits = fits && cell.option->sizeHint().width() <= cell.option->width() &&
                       QFontMetrics(font).horizontalAdvance(ToQString(field.unit)) <=
                           cell.unit->width();
            }
            if (fits || points <= kSmallestPoints) {
                break;
            }
        }
    }

    std::map<const FieldSpec*, int> needed;
    std::map<int, int> sharedWidth;  // by column (option left)
    const int designed = PxRect(FieldSpec{}.ValueRect()).width();
    for (const FieldSpec& field : catalogue) {
        const QFont& font = rowFonts[field.y];
        CellWidgets& cell = cellOf(field);
        cell.value->setFont(font);
        cell.unit->setFont(font);
        const bool hex =
            field.format == DisplayFormat::Hex || field.format == DisplayFormat::HexPrefixed;
        const int need =
            WorstCaseAdvance(QFontMetrics(font), ToQString(field.WidestValueText(separator)), hex) +
            kBoxChrome + 1;
        needed[&field] = need;
        int& shared = sharedWidth.try_emplace(field.x, designed).first->second;
        if (hasUnitBeside(field)) {
            shared = std::max(shared, need);
        }
    }

    for (const FieldSpec& field : catalogue) {
        CellWidgets& cell = cellOf(field);
        const QRect option = PxRect(field.OptionRect());
        // The next option button of the row to the right, or the client area's edge.
        int limit = option.left() < clientWidth ? clientWidth : std::numeric_limits<int>::max();
        for (const FieldSpec& other : catalogue) {
            if (other.y == field.y && other.x > field.x) {
                limit = std::min(limit, PxRect(other.OptionRect()).left());
            }
        }
        limit = limit == std::numeric_limits<int>::max() ? limit : limit - kColumnGap;

        QRect value = PxRect(field.ValueRect());
        QRect unit = PxRect(field.UnitRect());
        const int unitGap = unit.left() - value.right() - 1;
        int width = sharedWidth[field.x];
        if (hasUnitBeside(field)) {
            // The unit label may give up what its text leaves free.
            const int unitText =
                QFontMetrics(rowFonts[field.y]).horizontalAdvance(ToQString(field.unit));
            width = std::min(width, limit - unitText - unitGap - value.left());
            unit.moveLeft(value.left() + std::max(width, value.width()) + unitGap);
            unit.setRight(std::min(unit.right(), limit - 1));
        } else {
            width = std::min(std::max(width, needed[&field]), limit - value.left());
            if (!field.unitRect) {
                // The empty unit label stays beside the box, not over it.
                unit.moveLeft(value.left() + std::max(width, value.width()) + unitGap);
                unit.setRight(std::max(unit.left(), std::min(unit.right(), limit - 1)));
            }
        }
        value.setWidth(std::max(width, value.width()));
        cell.value->setGeometry(value);
        cell.unit->setGeometry(unit);
    }
}

QLabel* MainWindow::MakeLabel(QWidget* parent, const LabelLayout& layout) {
    auto* label = new QLabel(parent);
    label->setObjectName(ToQString(layout.objectName));
    label->setGeometry(PxRect(layout.rect));
    SetDesignedFont(label, WindowFont(layout.pointSize, layout.bold));
    SetText(label, ToQString(layout.text));
    SetColor(label, QPalette::WindowText, ToQColor(layout.color));
    return label;
}

void MainWindow::BuildFurniture(QWidget* client) {
    const WindowLayout& layout = viewer_.Profile().Layout();

    for (const LampLayout& lamp : layout.lamps) {
        QLabel* caption = MakeLabel(client, lamp.caption);
        auto* shape = new QFrame(client);
        shape->setObjectName(ToQString(lamp.shapeName));
        shape->setGeometry(PxRect(lamp.rect));
        CentreInkOn(caption, shape->geometry().top() + (shape->height() - 1) / 2.0);
        shape->setFrameStyle(QFrame::Box | QFrame::Plain);
        shape->setLineWidth(1);
        shape->setAutoFillBackground(true);
        SetColor(shape, QPalette::WindowText, ToQColor(kBlack));
        lamps_.push_back(shape);
    }
    if (layout.separatorLine) {
        auto* line = new QFrame(client);
        line->setObjectName(QStringLiteral("Line1"));
        const TwipRect& r = *layout.separatorLine;
        line->setGeometry(Px(r.left), Px(r.top), Px(r.width) + 1, 1);
        line->setAutoFillBackground(true);
        SetColor(line, QPalette::Window, ToQColor(kLampGrey));
    }

    groupTitle_ = MakeLabel(client, layout.groupTitle);
    MakeLabel(client, layout.rxTimeCaption);
    rxTime_ = MakeLabel(client, layout.rxTime);
    if (layout.satTimeCaption) {
        MakeLabel(client, *layout.satTimeCaption);
    }
    if (layout.satTime) {
        satTime_ = MakeLabel(client, *layout.satTime);
    }

    fieldFrame_ = new FilledGroupBox(client);
    fieldFrame_->setObjectName(QStringLiteral("Frame1"));
    fieldFrame_->setGeometry(PxRect(layout.fieldFrame));
    fieldFrame_->setFont(WindowFont(9.75, true));

    chart_ = new ChartWidget(fieldFrame_);
    chart_->setObjectName(QStringLiteral("MSChart1"));
    chart_->setToolTip(QStringLiteral("graphical value"));
    chart_->setFont(WindowFont(kBaseFontPoints, false));
    chart_->setGeometry(PxRect({120, 240, 10095, 4335}));

    barsBox_ = new QCheckBox(QStringLiteral("B"), fieldFrame_);
    barsBox_->setObjectName(QStringLiteral("Check1"));
    barsBox_->setFont(WindowFont(kBaseFontPoints, false));
    // Anchored at its designed right edge, as wide as its caption needs.
    QRect check = PxRect({9840, 4320, 375, 255});
    check.setLeft(std::min(check.left(), check.right() + 1 - barsBox_->sizeHint().width()));
    barsBox_->setGeometry(check);
    barsBox_->setChecked(true);
    barsBox_->setAutoFillBackground(true);
    SetColor(barsBox_, QPalette::Window, ToQColor(kWindowGrey));
    barsBox_->raise();
    connect(barsBox_, &QCheckBox::clicked, this, [this](bool checked) {
        viewer_.SetBars(checked);
        Render();
    });

    screenshotButton_ = new QPushButton(QStringLiteral("S"), client);
    screenshotButton_->setObjectName(QStringLiteral("Command1"));
    screenshotButton_->setGeometry(PxRect(layout.screenshotButton));
    connect(screenshotButton_, &QPushButton::clicked, this, [this] {
        if (onScreenshot) {
            onScreenshot();
        }
    });

    statusBox_ = MakeBox(client, QStringLiteral("Text4"), PxRect(layout.statusBox), false);
    SetColor(statusBox_, QPalette::Base, ToQColor(kWindowGrey));
    SetColor(statusBox_, QPalette::Text, ToQColor(kStatusGrey));

    counterBox_ = MakeBox(client, QStringLiteral("Text2"), PxRect(layout.counterBox), false);
    counterBox_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetColor(counterBox_, QPalette::Base, ToQColor(kWindowGrey));

    progress_ = new QProgressBar(client);
    progress_->setObjectName(QStringLiteral("LoadProgress"));
    progress_->setRange(0, 1000);
    progress_->setFont(WindowFont(7.5, false));
    progress_->hide();

    navigator_ = new QScrollBar(Qt::Horizontal, client);
    navigator_->setObjectName(QStringLiteral("HScroll1"));
    navigator_->setGeometry(PxRect(layout.navigator));
    navigator_->setSingleStep(1);
    navigator_->setPageStep(1);
    // Only finished moves count: a dragged thumb reports its value when it is let go.
    navigator_->setTracking(false);
    // Tab and a click give it the keyboard: arrows, Page Up/Down, Home and End move the record.
    navigator_->setFocusPolicy(Qt::StrongFocus);
    navigator_->installEventFilter(this);
    connect(navigator_, &QScrollBar::valueChanged, this, [this](int value) {
        viewer_.MoveTo(value);
        Render();
    });
}

// The navigator's keys as on a standard horizontal scroll bar: Left, Up and Page Up go back,
// Right, Down and Page Down forward, Home and End to the first and the last record. (Qt's
// scroll bar inverts the arrow keys of a horizontal bar.)
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != navigator_ || event->type() != QEvent::KeyPress) {
        return QMainWindow::eventFilter(watched, event);
    }
    const auto* key = static_cast<QKeyEvent*>(event);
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
    navigator_->triggerAction(action);
    return true;
}

void MainWindow::Render() {
    const WindowState& state = viewer_.State();

    for (std::size_t slot = 0; slot < cells_.size(); ++slot) {
        const CellWidgets& widgets = cells_[slot];
        if (widgets.option == nullptr || !state.HasCell(static_cast<int>(slot))) {
            continue;
        }
        const FieldCell& cell = state.cells[slot];
        SetGridText(widgets.option, ToQString(cell.caption));
        SetChosen(widgets.option, cell.chosen);
        SetValueText(widgets.value, ToQString(cell.valueText));
        SetColor(widgets.value, QPalette::Base, ToQColor(cell.valueFill));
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
    status_ = ToQString(state.statusLine);
    SetPlainText(counterBox_, ToQString(state.counter));
    LayoutStatusRow();
    if (fieldFrame_->title() != ToQString(state.frameCaption)) {
        fieldFrame_->setTitle(ToQString(state.frameCaption));
    }

    {
        const QSignalBlocker blocker(barsBox_);
        barsBox_->setChecked(state.barsChecked);
    }
    barsBox_->setVisible(state.barsBoxVisible);
    screenshotButton_->setVisible(state.screenshotButtonVisible);

    {
        const Navigator& nav = state.navigator;
        const QSignalBlocker blocker(navigator_);
        navigator_->setRange(nav.minimum, std::max(nav.minimum, nav.maximum));
        navigator_->setValue(nav.position);
        navigator_->setEnabled(nav.enabled);
    }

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
    if (field != nullptr && field->table < viewer_.Tables().size()) {
        state = StateAt(*field, viewer_.Tables()[field->table], viewer_.State().navigator.position);
    }
    ShowLimitState(box, field, state, cell.chosen, ToQColor(cell.valueFill));
}

// The dialogs start in the folder of the capture log opened last (the working folder the
// first time).
std::string MainWindow::LastFolder() const {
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
    const QString text = QInputDialog::getText(
        this, QStringLiteral("Go to record"),
        QStringLiteral("Record number (1 to %1), or receive time\n"
                       "YYYY-MM-DD HH:MM[:SS] (UTC): the first record received then or later")
            .arg(nav.enabled ? nav.maximum : 0),
        QLineEdit::Normal, QString::number(nav.position), &ok);
    if (!ok) {
        return;
    }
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
    archiveNotShared_ = false;
    viewer_.StartBatch();
    if (viewer_.BatchSize() == 0) {
        emit BatchFinished();
        return;
    }
    SetBusy(true);
    NextFile();
}

void MainWindow::NextFile() {
    const std::string* path = viewer_.NextBatchFile();
    if (path == nullptr) {
        if (archiveNotShared_) {
            viewer_.State().statusLine.append("; the archive's frames are not shared");
        }
        Render();
        EndBatch();
        return;
    }
    progress_->setValue(0);
    progress_->setFormat(
        QStringLiteral("%1 / %2: %p%").arg(viewer_.BatchFileNumber()).arg(viewer_.BatchSize()));
    Render();
    loader_->Decode(*path);
}

void MainWindow::OnDecoded(DecodedFile&& file) {
    const QString path = QString::fromStdString(file.path);
#ifdef ORVANTA_HAVE_SHARING
    // Frames read back from an archive were shared, or not, when they were received.
    if (file.origin == FrameOrigin::StationArchive && sharing_ != nullptr && sharing_->Sharing()) {
        archiveNotShared_ = true;
    }
#endif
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

// The counter grows to the left when its text needs more room than designed; the status
// line gives way to it and, while a batch runs, to the progress bar at its right end.
void MainWindow::LayoutStatusRow() {
    const WindowLayout& layout = viewer_.Profile().Layout();
    QRect status = PxRect(layout.statusBox);
    QRect counter = PxRect(layout.counterBox);
    const int needed = QFontMetrics(counterBox_->font()).horizontalAdvance(counterBox_->text()) + 6;
    if (needed > counter.width()) {
        counter.setLeft(counter.right() + 1 - needed);
    }
    status.setRight(std::min(status.right(), counter.left() - 4));
    if (loading_) {
        const QRect bar(status.right() + 1 - kProgressWidth, status.top(), kProgressWidth,
                        status.height());
        if (progress_->geometry() != bar) {
            progress_->setGeometry(bar);
        }
        status.setRight(bar.left() - 4);
    }
    if (counterBox_->geometry() != counter) {
        counterBox_->setGeometry(counter);
    }
    if (statusBox_->geometry() != status) {
        statusBox_->setGeometry(status);
    }
    // No frame: the text has the inner margin on both sides.
    const QString shown =
        ElideStatus(QFontMetrics(statusBox_->font()), status_, status.width() - 4);
    SetPlainText(statusBox_, shown);
    if (statusBox_->toolTip() != status_) {
        statusBox_->setToolTip(status_);
    }
}

void MainWindow::OnProgress(int permille) {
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
    event->accept();
    if (onExit) {
        onExit();
    }
}

}  // namespace orvanta
