// The main window's widgets made and laid out: the grid of fields (option buttons, value boxes,
// units), the furniture around it (lamps, captions, times, the chart's frame, the buttons, the
// status row, the navigator), the corner of the menu bar, and the window's palette. The
// commands, the batches and Render are in main_window.cpp.
#include "viewer/qt/main_window.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtGui/QRegion>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionGroupBox>
#include <algorithm>
#include <limits>
#include <map>

#include "viewer/qt/chart_widget.h"
#include "viewer/qt/main_window_style.h"
#include "viewer/qt/text_fitting.h"

namespace orvanta {

using namespace window_style;

namespace {

constexpr int kProgressWidth = 150;  // pixels taken from the status line while loading
constexpr Rgb kWarningRed{176, 0, 0};

// Frame and inner margin on both sides of a framed value box's text.
constexpr int kBoxChrome = 8;
// Pixels kept free between a cell and the next column's option button.
constexpr int kColumnGap = 4;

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

QPalette window_style::DesignedPalette() {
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

}  // namespace orvanta
