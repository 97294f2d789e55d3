/*
 * Turns a field's limit state into what value boxes and charts show. LimitColour maps yellow and
 * red states to amber and red, and anything else to an invalid colour. ShowLimitState reads that
 * invalid colour as within limits and uses the caller's fill instead. LimitLines lists the
 * thresholds that are set, for a chart. SelectionRing is a mouse-transparent child drawn over a
 * chosen box that is out of its limits; it is created on first need and found again through
 * findChild.
 */
#include "viewer/qt/limit_marks.h"

#include <QtGui/QPainter>
#include <QtGui/QPalette>
#include <QtWidgets/QLineEdit>

#include "core/window_layout.h"

namespace orvanta {

QColor LimitColour(LimitState state) {
    // Red is tested first, so a state that both helpers accept shows as red.
    if (IsRed(state)) {
        return kLimitRed;
    }
    return IsYellow(state) ? kLimitAmber : QColor();
}

// Only bounds that are set appear, in the order red low, yellow low, yellow high, red high. A
// field with only redHigh gives one line.
std::vector<std::pair<double, QColor>> LimitLines(const FieldLimits& limits) {
    std::vector<std::pair<double, QColor>> lines;
    if (limits.redLow) {
        lines.emplace_back(*limits.redLow, kLimitRed);
    }
    if (limits.yellowLow) {
        lines.emplace_back(*limits.yellowLow, kLimitAmber);
    }
    if (limits.yellowHigh) {
        lines.emplace_back(*limits.yellowHigh, kLimitAmber);
    }
    if (limits.redHigh) {
        lines.emplace_back(*limits.redHigh, kLimitRed);
    }
    return lines;
}

SelectionRing::SelectionRing(QWidget* box) : QWidget(box) {
    setObjectName(QStringLiteral("SelectionRing"));
    // Clicks pass through to the line edit beneath, which keeps working as before.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(box->rect());
}

void SelectionRing::paintEvent(QPaintEvent*) {
    // A dark outline, then three pixels of the selection's light yellow inside it; the limit
    // colour fills the rest of the box.
    QPainter painter(this);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(40, 40, 40), 1));
    // Shrunk by one pixel so the one-pixel pen stays inside the bottom and right edges.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    QPen ring(QColor(kHighlight.r, kHighlight.g, kHighlight.b), 3);
    ring.setJoinStyle(Qt::MiterJoin);
    painter.setPen(ring);
    // The 3-pixel pen, centred 2.5 pixels in, covers pixels 1 to 3 from each edge, just inside the
    // outline.
    painter.drawRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5));
}

void ShowLimitState(QLineEdit* box, const LimitedField* field, LimitState state, bool chosen,
                    const QColor& fill) {
    // Only a direct child is searched, and one is created only when none is found, so each box has
    // at most one ring.
    auto* ring = box->findChild<SelectionRing*>(QString(), Qt::FindDirectChildrenOnly);
    if (field == nullptr) {
        if (ring != nullptr) {
            ring->hide();
        }
        return;
    }
    // The value's text, as every box's tool tip holds it, then the limits.
    const QString limits =
        QStringLiteral("Limits: ") + QString::fromStdString(LimitsText(field->limits));
    const QString tip = box->text().isEmpty() ? limits : box->text() + QLatin1Char('\n') + limits;
    // Tool tip and palette are set only when they differ, so renders that change nothing leave the
    // box untouched.
    if (box->toolTip() != tip) {
        box->setToolTip(tip);
    }
    const QColor colour = LimitColour(state);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, colour.isValid() ? colour : fill);
    if (palette != box->palette()) {
        box->setPalette(palette);
    }
    // The ring shows only on a chosen box whose state has a limit colour; a chosen box within
    // limits gets the caller's fill and no ring.
    const bool ringShown = chosen && colour.isValid();
    if (ringShown && ring == nullptr) {
        ring = new SelectionRing(box);
    }
    if (ring != nullptr) {
        // Geometry is applied again each time because the box may have been resized since the ring
        // was made.
        ring->setGeometry(box->rect());
        ring->setVisible(ringShown);
    }
}

}  // namespace orvanta
