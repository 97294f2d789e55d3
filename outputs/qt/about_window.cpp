/*
 * Builds and shows the program's About window, a fixed-size white window whose labels, frame and
 * picture are placed from twip rectangles converted to pixels. The constructor creates every child
 * and paints the picture once into a pixmap sized to its label. It then shrinks label fonts in
 * three groups, so the texts still fit where the font found is wider than the layout assumed.
 * ShowAboutWindow keeps one instance through a guarded pointer. The window deletes itself after it
 * closes and marks itself as closing first, so a call made before the deletion builds a new window
 * instead of reusing the one that is going away.
 */
#include "outputs/qt/about_window.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtGui/QCloseEvent>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPalette>
#include <QtGui/QPixmap>
#include <QtGui/QRadialGradient>
#include <QtGui/QScreen>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include "core/window_layout.h"

namespace orvanta {

namespace {

// The client size in twips; the constructor divides it by kTwipsPerPixel, just as Px does for
// every child rectangle.
constexpr int kClientWidth = 8610, kClientHeight = 4245;  // twips

const QString kCreditLine1 = QStringLiteral("Telemetry decoder for the downlink");
const QString kCreditLine2 = QStringLiteral("Ground station software by");
const QString kMaker = QStringLiteral("Nortavel");
const QString kHomepage = QStringLiteral("www.example.org");
const QString kEmail = QStringLiteral("info@example.org");
const QString kDisclaimer = QStringLiteral(
    "This program is free software under the GNU General Public License, version 3 or (at "
    "your option) any later version. It comes WITHOUT ANY WARRANTY, without even the implied "
    "warranty of MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE. Decoded values are shown "
    "as they were received from the downlink and are not checked against the satellite's own "
    "records: verify them before relying on them for operations.");

// Each part is converted by integer division, so fractions of a pixel are dropped; e.g. if
// kTwipsPerPixel is 15, Px(120, 600, 3255, 255) gives (8, 40, 217, 17).
QRect Px(int left, int top, int width, int height) {
    return {left / kTwipsPerPixel, top / kTwipsPerPixel, width / kTwipsPerPixel,
            height / kTwipsPerPixel};
}

QFont SansFont(const QString& family, double points, bool bold = false, bool underline = false) {
    QFont font(family);
    // The style hint lets Qt choose a sans-serif substitute when the named family is not
    // installed.
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setUnderline(underline);
    return font;
}

// A wrapped label is measured by the height of its wrapped text block. A single-line label must
// fit the box by advance width, and by line height with 2 pixels of slack.
bool Fits(const QLabel* label, const QFont& font) {
    const QFontMetricsF metrics(font);
    const QRect box = label->contentsRect();
    if (label->wordWrap()) {
        return metrics.boundingRect(QRectF(box), Qt::TextWordWrap, label->text()).height() <=
               box.height();
    }
    return metrics.horizontalAdvance(label->text()) <= box.width() &&
           metrics.height() <= box.height() + 2;
}

// The window's fonts were chosen for narrow system fonts; where the font found here is wider,
// a group of labels that share a size shrinks together until every text of it fits its label.
template <typename Labels>
void FitFonts(const Labels& labels) {
    // Starts from the largest size in the group; each label is capped at its own size, so a
    // smaller label shrinks only once the shared size drops below it.
    double points = 0.0;
    for (const QLabel* label : labels) {
        points = std::max(points, label->font().pointSizeF());
    }
    // Each trial measures a copy of the font, so the labels stay untouched until the size is
    // settled.
    const auto allFit = [&labels](double size) {
        return std::all_of(labels.begin(), labels.end(), [size](const QLabel* label) {
            QFont font = label->font();
            font.setPointSizeF(std::min(size, font.pointSizeF()));
            return Fits(label, font);
        });
    };
    // Steps down a quarter point at a time until all labels fit or the size is no longer above 6.
    // E.g. from 13.5 there are at most 30 steps, and the loop can end at 6 with a text still
    // overflowing.
    while (!allFit(points) && points > 6.0) {
        points -= 0.25;
    }
    // Applies the settled size, again capped per label, so no label grows beyond its designed
    // size.
    for (QLabel* label : labels) {
        QFont font = label->font();
        font.setPointSizeF(std::min(points, font.pointSizeF()));
        label->setFont(font);
    }
}

// The label is owned by parent, so Qt deletes it with the parent.
QLabel* AddLabel(QWidget* parent, const QString& name, const QRect& rect, const QString& text,
                 const QFont& font, const QColor& color = Qt::black) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);  // keeps runs of blanks, such as in the version text
    label->setGeometry(rect);
    label->setText(text);
    label->setFont(font);
    // The palette sets the text colour and a white background for the label.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Window, Qt::white);
    label->setPalette(palette);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// A small satellite over the horizon, talking to a dish on the ground.
QPixmap DrawPicture(QSize size) {
    // The sky fill below covers the whole pixmap, so its initial contents never show.
    QPixmap pixmap(size);
    const double w = size.width(), h = size.height();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0.0, 0.0, 0.0, h);
    sky.setColorAt(0.0, QColor(8, 14, 40));
    sky.setColorAt(1.0, QColor(34, 64, 120));
    painter.fillRect(QRectF(0.0, 0.0, w, h), sky);

    // Stars from a fixed sequence, so the picture is the same every time.
    std::uint32_t seed = 20170717U;
    // One linear congruential step with 32-bit unsigned wrap-around. The top 24 bits divided by
    // 2^24 give a value in [0, 1).
    const auto next = [&seed] {
        seed = seed * 1664525U + 1013904223U;
        return static_cast<double>(seed >> 8) / static_cast<double>(1U << 24);
    };
    painter.setPen(Qt::NoPen);
    // Each star takes four draws in a fixed order: x, y within the upper 70% of the height, a
    // radius from 0.4 up to 1.3, and an alpha from 120 to 254. Changing the order or count changes
    // every later star.
    for (int i = 0; i < 70; ++i) {
        const double x = next() * w, y = next() * h * 0.7, r = 0.4 + next() * 0.9;
        painter.setBrush(QColor(255, 255, 255, 120 + static_cast<int>(next() * 135)));
        painter.drawEllipse(QPointF(x, y), r, r);
    }

    // The earth's limb.
    QRadialGradient earth(QPointF(w * 0.5, h * 2.55), h * 2.0);
    // The earth is a circle of radius 2h centred 2.55h below the top, so only its upper edge
    // shows, from 0.55h down; the last gradient stops tint that edge.
    earth.setColorAt(0.85, QColor(40, 110, 60));
    earth.setColorAt(0.97, QColor(70, 150, 90));
    earth.setColorAt(1.0, QColor(150, 200, 255));
    painter.setBrush(earth);
    painter.drawEllipse(QPointF(w * 0.5, h * 2.55), h * 2.0, h * 2.0);

    // The orbit, a thin dashed arc.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(200, 210, 255, 140), 1.0, Qt::DashLine));
    // Qt arc angles are in sixteenths of a degree, so this arc starts at 35 degrees and spans 110.
    painter.drawArc(QRectF(-w * 0.3, h * 0.12, w * 1.6, h * 1.9), 35 * 16, 110 * 16);

    // Ground station: mast, dish and feed, pointing up to the right.
    const QPointF foot(w * 0.2, h * 0.86);
    // The mast rises 0.16h from the foot and has a 16-pixel base line; the dish is centred 0.18h
    // above the foot.
    painter.setPen(QPen(QColor(60, 60, 60), 2.0));
    painter.drawLine(foot, foot + QPointF(0.0, -h * 0.16));
    painter.drawLine(foot + QPointF(-8.0, 4.0), foot + QPointF(8.0, 4.0));
    // save and restore confine the translation and rotation to the dish, so the drawing after it
    // uses window coordinates again.
    painter.save();
    painter.translate(foot + QPointF(0.0, -h * 0.18));
    painter.rotate(-35.0);
    painter.setPen(QPen(QColor(90, 90, 90), 1.0));
    painter.setBrush(QColor(235, 235, 240));
    // A half ellipse 44 by 22 pixels; the two feed lines meet 16 pixels above its centre.
    painter.drawChord(QRectF(-22.0, -10.0, 44.0, 22.0), 180 * 16, 180 * 16);
    painter.setPen(QPen(QColor(200, 200, 200), 1.5));
    painter.drawLine(QPointF(-18.0, 3.0), QPointF(0.0, -16.0));
    painter.drawLine(QPointF(18.0, 3.0), QPointF(0.0, -16.0));
    painter.restore();

    // Satellite: body, two solar wings and a whip antenna.
    const QPointF sat(w * 0.7, h * 0.3);
    painter.save();
    painter.translate(sat);
    painter.rotate(-18.0);
    // Draws the left wing (side -1) and then the right one. Each wing is 46 pixels long and starts
    // 12 pixels from the body centre; a short strut joins it to the body edge 10 pixels out.
    for (const double side : {-1.0, 1.0}) {
        const QRectF wing(side < 0 ? -58.0 : 12.0, -9.0, 46.0, 18.0);
        painter.setPen(QPen(QColor(170, 170, 180), 1.0));
        painter.drawLine(QPointF(side * 10.0, 0.0), QPointF(side * 12.0, 0.0));
        QLinearGradient cells(wing.topLeft(), wing.bottomRight());
        cells.setColorAt(0.0, QColor(40, 70, 160));
        cells.setColorAt(1.0, QColor(20, 40, 110));
        painter.setBrush(cells);
        painter.setPen(QPen(QColor(190, 190, 200), 1.0));
        painter.drawRect(wing);
        painter.setPen(QPen(QColor(120, 140, 200), 0.6));
        // Three inner lines split the wing into four columns of cells, and one lengthwise line
        // runs through its middle.
        for (int i = 1; i < 4; ++i) {
            const double x = wing.left() + wing.width() * i / 4.0;
            painter.drawLine(QPointF(x, wing.top()), QPointF(x, wing.bottom()));
        }
        painter.drawLine(QPointF(wing.left(), 0.0), QPointF(wing.right(), 0.0));
    }
    // The body is a 20-pixel square at the satellite's origin, and the antenna runs from its
    // bottom edge.
    QLinearGradient body(-10.0, -10.0, 10.0, 10.0);
    body.setColorAt(0.0, QColor(230, 200, 120));
    body.setColorAt(1.0, QColor(170, 130, 60));
    painter.setBrush(body);
    painter.setPen(QPen(QColor(110, 90, 40), 1.0));
    painter.drawRect(QRectF(-10.0, -10.0, 20.0, 20.0));
    painter.setPen(QPen(QColor(220, 220, 220), 1.2));
    painter.drawLine(QPointF(0.0, 10.0), QPointF(-6.0, 26.0));
    painter.restore();

    // The downlink: arcs travelling from the satellite to the dish.
    const QPointF dish = foot + QPointF(4.0, -h * 0.24);
    // Three arcs of radius 10, 19 and 28 around the midpoint between satellite and dish, each
    // spanning 80 degrees from 170.
    const QPointF mid = (sat + dish) / 2.0;
    painter.setPen(QPen(QColor(255, 220, 120, 200), 1.4));
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        const double r = 10.0 + 9.0 * i;
        painter.drawArc(QRectF(mid.x() - r, mid.y() - r, 2 * r, 2 * r), 170 * 16, 80 * 16);
    }

    painter.setPen(QColor(230, 235, 255));
    // The name is centred in an 80 by 16 box placed 24 pixels below the satellite's centre.
    QFont font = SansFont(QStringLiteral("Sans Serif"), 8.0, true);
    painter.setFont(font);
    painter.drawText(QRectF(sat.x() - 40.0, sat.y() + 24.0, 80.0, 16.0), Qt::AlignCenter,
                     QStringLiteral("Orvanta-1"));
    return pixmap;
}

// A top-level window owned by the main window; its content is built once in the constructor.
class AboutWindow : public QWidget {
  public:
    // The flags ask for a title bar with only a close button, and the fixed-size hint, together
    // with setFixedSize, keeps the window at its designed size.
    AboutWindow(QWidget* owner, const WindowLayout& layout)
        : QWidget(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                             Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
        setObjectName(QStringLiteral("Info"));
        // Qt deletes the window after it closes, and that clears the QPointer held in
        // ShowAboutWindow.
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(QStringLiteral("Info"));
        setFixedSize(kClientWidth / kTwipsPerPixel, kClientHeight / kTwipsPerPixel);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, Qt::white);
        setPalette(palette);
        setAutoFillBackground(true);

        // Fonts are chosen by family name; FitFonts corrects their sizes afterwards where the font
        // found runs wider.
        const QString system = QStringLiteral("MS Sans Serif");
        const QFont normal = SansFont(system, 8.25);
        setFont(normal);
        const QColor blue(0, 0, 255);
        auto* title =
            AddLabel(this, QStringLiteral("Label1"), Px(120, 120, 3735, 375),
                     QStringLiteral("Orvanta-1 Telemetry Decoder"), SansFont(system, 13.5));
        // The eight texts of the normal size form one fitting group, so they shrink together; the
        // title and the disclaimer are each fitted alone.
        std::array<QLabel*, 8> texts{};
        texts[0] =
            AddLabel(this, QStringLiteral("Label3"), Px(120, 600, 3255, 255), kCreditLine1, normal);
        texts[1] = AddLabel(this, QStringLiteral("Label10"), Px(120, 840, 3255, 255), kCreditLine2,
                            normal);
        texts[2] = AddLabel(this, QStringLiteral("Label8"), Px(120, 1080, 735, 255), kMaker,
                            SansFont(system, 8.25, true));

        // The version label is a child of the frame, so its rectangle is relative to the frame's
        // corner.
        auto* frame = new QFrame(this);
        frame->setObjectName(QStringLiteral("Frame1"));
        frame->setFrameShape(QFrame::Box);
        frame->setFrameShadow(QFrame::Sunken);
        frame->setGeometry(Px(120, 1440, 3375, 615));
        texts[3] = AddLabel(frame, QStringLiteral("Label2"), Px(120, 240, 3135, 255),
                            AboutVersionText(layout), normal);
        // The version is the only label centred horizontally.
        texts[3]->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

        texts[4] = AddLabel(this, QStringLiteral("Label6"), Px(120, 2280, 855, 255),
                            QStringLiteral("Homepage:"), normal);
        texts[5] = AddLabel(this, QStringLiteral("Label4"), Px(1080, 2280, 1815, 255), kHomepage,
                            SansFont(system, 8.25, false, true), blue);
        texts[6] = AddLabel(this, QStringLiteral("Label7"), Px(120, 2520, 615, 255),
                            QStringLiteral("e-mail:"), normal);
        texts[7] = AddLabel(this, QStringLiteral("Label5"), Px(1080, 2520, 1815, 255), kEmail,
                            SansFont(system, 8.25, false, true), blue);
        auto* disclaimer =
            AddLabel(this, QStringLiteral("Label11"), Px(120, 2880, 8295, 1215), kDisclaimer,
                     SansFont(QStringLiteral("Arial"), 8.25), QColor(128, 128, 128));
        // Only the disclaimer wraps, so Fits measures it by the height of its wrapped text.
        disclaimer->setWordWrap(true);

        auto* image = new QLabel(this);
        image->setObjectName(QStringLiteral("Image1"));
        image->setGeometry(Px(3960, 120, 4605, 2625));
        // setGeometry has already given the label its final size, so the pixmap matches it
        // exactly.
        image->setPixmap(DrawPicture(image->size()));

        // Fitting runs after every geometry is set, because Fits measures against each label's
        // contents rectangle.
        FitFonts(std::array<QLabel*, 1>{title});
        FitFonts(texts);
        FitFonts(std::array<QLabel*, 1>{disclaimer});
    }

    // True from the close event on, during the time the object still exists until its deferred
    // deletion.
    bool Closing() const { return closing_; }

  protected:
    // Setting the flag before the base handler runs lets ShowAboutWindow tell a closing window
    // from an open one.
    void closeEvent(QCloseEvent* event) override {
        closing_ = true;  // deleted once control returns to the event loop
        QWidget::closeEvent(event);
    }
    // Escape closes it, as it closes a dialog.
    void keyPressEvent(QKeyEvent* event) override {
        // Only Escape without modifiers closes the window; every other key goes to the base
        // handler.
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            close();
            return;
        }
        QWidget::keyPressEvent(event);
    }

  private:
    bool closing_ = false;
};

// Centres the window on the owner's frame when the owner is visible, and otherwise on the primary
// screen's available area; with neither, the window stays where Qt places it.
void CentreOn(QWidget* window, const QWidget* owner) {
    QRect area;
    if (owner != nullptr && owner->isVisible()) {
        area = owner->frameGeometry();
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    if (area.isValid()) {
        // Moves the corner so that the centres meet. E.g. with an area centre of (500, 400) and a
        // 574 by 283 window, rect().center() is (286, 141), so the corner goes to (214, 259).
        window->move(area.center() - window->rect().center());
    }
}

}  // namespace

QString AboutVersionText(const WindowLayout& layout) {
    // Both fields are decoded as UTF-8; empty fields still give the fixed parts.
    return QStringLiteral("Version ") + QString::fromStdString(layout.aboutVersion) +
           QStringLiteral("    (") + QString::fromStdString(layout.aboutDate) + QStringLiteral(")");
}

void ShowAboutWindow(QWidget* mainWindow, const WindowLayout& layout) {
    // The one About window of the program; the pointer clears itself when the window is gone.
    static QPointer<AboutWindow> open;
    // A new window is built when none exists or the one that exists is closing, so a call during
    // the close never shows a window that is about to be deleted.
    if (open.isNull() || open->Closing()) {
        // With mainWindow as owner, the window stays a separate top-level window but is deleted
        // along with the main window.
        open = new AboutWindow(mainWindow, layout);
        CentreOn(open, mainWindow);
    }
    // show, raise and activateWindow together bring an existing window to the front and give it
    // focus.
    open->show();
    open->raise();
    open->activateWindow();
}

}  // namespace orvanta
