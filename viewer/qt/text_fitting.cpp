#include "viewer/qt/text_fitting.h"

#include <QtCore/QVariant>
#include <QtGui/QFontMetrics>
#include <algorithm>
#include <cmath>

namespace orvanta {

namespace {

constexpr const char* kDesignedFont = "designedFont";

}  // namespace

void SetDesignedFont(QWidget* widget, const QFont& font) {
    widget->setFont(font);
    widget->setProperty(kDesignedFont, font);
}

QFont DesignedFont(const QWidget* widget) {
    const QVariant font = widget->property(kDesignedFont);
    return font.isValid() ? font.value<QFont>() : widget->font();
}

QFont Fitted(const QFont& designed, const QString& text, int room) {
    QFont font = designed;
    while (font.pointSizeF() > kSmallestPoints &&
           QFontMetrics(font).horizontalAdvance(text) > room) {
        font.setPointSizeF(font.pointSizeF() - 0.25);
    }
    return font;
}

void SetFont(QWidget* widget, const QFont& font) {
    if (widget->font() != font) {
        widget->setFont(font);
    }
}

// A value box keeps its grid row's font; the box is wide enough for the field's widest text,
// which the tool tip repeats.
void SetValueText(QLineEdit* box, const QString& text) {
    if (box->text() == text) {
        return;
    }
    box->setText(text);
    box->setCursorPosition(0);
    box->setToolTip(text);
}

void SetText(QLabel* label, const QString& text) {
    if (label->text() == text) {
        return;
    }
    SetFont(label, Fitted(DesignedFont(label), text, label->width()));
    label->setText(text);
}

// The width a value text needs whatever digits it holds: each digit counts as the widest of
// its kind, hexadecimal digits as the widest of 0 to F.
int WorstCaseAdvance(const QFontMetrics& metrics, const QString& text, bool hex) {
    const auto widest = [&](QStringView glyphs) {
        int most = 0;
        for (const QChar glyph : glyphs) {
            most = std::max(most, metrics.horizontalAdvance(glyph));
        }
        return most;
    };
    const int digit = widest(u"0123456789");
    const int hexDigit = widest(u"0123456789ABCDEF");
    int sum = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool prefix = hex && i == 1 && c == 'x';
        if (hex && !prefix && (c.isDigit() || (c >= 'A' && c <= 'F'))) {
            sum += hexDigit;
        } else if (c.isDigit()) {
            sum += digit;
        } else {
            sum += metrics.horizontalAdvance(c);
        }
    }
    return std::max(sum, metrics.horizontalAdvance(text));
}

// A status text wider than its line gives way in the middle: the start stays, and so does
// the end from the last path separator on (the file name and what became of it), with an
// ellipsis between them.
QString ElideStatus(const QFontMetrics& metrics, const QString& text, int room) {
    if (metrics.horizontalAdvance(text) <= room) {
        return text;
    }
    const QString ellipsis(QChar(0x2026));
    const qsizetype separator = std::max(text.lastIndexOf('/'), text.lastIndexOf('\\'));
    if (separator > 0) {
        const QString tail = ellipsis + text.mid(separator);
        if (metrics.horizontalAdvance(tail) <= room) {
            qsizetype low = 0;
            qsizetype high = separator;
            while (low < high) {
                const qsizetype mid = (low + high + 1) / 2;
                if (metrics.horizontalAdvance(text.left(mid) + tail) <= room) {
                    low = mid;
                } else {
                    high = mid - 1;
                }
            }
            return text.left(low) + tail;
        }
    }
    return metrics.elidedText(text, Qt::ElideMiddle, room);
}

// A receive-timestamp line is longer than its label when the receiving chain wrote more after
// the time. The label then shows the longest run of whole words that fits, with an ellipsis,
// and never less than the date and the time; the whole line is its tool tip.
void SetLineText(QLabel* label, const QString& line) {
    if (label->text() == line || (!label->toolTip().isEmpty() && label->toolTip() == line)) {
        return;
    }
    const QFont designed = DesignedFont(label);
    const QFontMetrics metrics(designed);
    const int room = label->width();
    QString shown = line;
    QFont font = designed;
    if (metrics.horizontalAdvance(line) > room) {
        const QString ellipsis(QChar(0x2026));
        qsizetype dateAndTime = line.indexOf(' ', line.indexOf(' ') + 1);
        if (dateAndTime < 0) {
            dateAndTime = line.size();
        }
        qsizetype end = line.lastIndexOf(' ');
        while (end > dateAndTime && end > 0 &&
               metrics.horizontalAdvance(line.left(end) + ellipsis) > room) {
            end = line.lastIndexOf(' ', end - 1);
        }
        if (end > dateAndTime) {
            shown = line.left(end) + ellipsis;
        } else {
            shown = line.left(dateAndTime);
            if (shown.size() < line.size() && metrics.horizontalAdvance(shown + ellipsis) <= room) {
                shown += ellipsis;
            }
            font = Fitted(designed, shown, room);
        }
    }
    SetFont(label, font);
    label->setText(shown);
    label->setToolTip(shown == line ? QString() : line);
}

// The counter keeps its font and gets room instead.
void SetPlainText(QLineEdit* box, const QString& text) {
    if (box->text() != text) {
        box->setText(text);
        box->setCursorPosition(0);
    }
}

// Puts a caption's ink, not its line box, level with the middle of its lamp.
void CentreInkOn(QLabel* label, double centreY) {
    const QFontMetrics metrics(label->font());
    const QRect ink = metrics.tightBoundingRect(label->text());
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // With top alignment the baseline lies one ascent below the label's top.
    const double inkCentre = metrics.ascent() + ink.top() + (ink.height() - 1) / 2.0;
    QRect rect = label->geometry();
    rect.moveTop(static_cast<int>(std::lround(centreY - inkCentre)));
    label->setGeometry(rect);
}

}  // namespace orvanta
