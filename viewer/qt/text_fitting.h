// How the main window fits texts into the places its layout gives them: fonts made smaller
// for labels made for a narrower system font, status texts and receive lines elided where
// they give way, value widths for any digits, and captions set level with their lamps.
#pragma once

#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>

namespace orvanta {

// Labels outside the grid were made for a narrower system font: a text that does not fit its
// label is drawn a little smaller rather than cut off, down to this size.
inline constexpr double kSmallestPoints = 6.0;

// The font a widget was designed with, kept apart from the one it shows now.
void SetDesignedFont(QWidget* widget, const QFont& font);
QFont DesignedFont(const QWidget* widget);
// The designed font, made smaller in quarter points (not below kSmallestPoints) until the text fits
// `room` pixels.
QFont Fitted(const QFont& designed, const QString& text, int room);
void SetFont(QWidget* widget, const QFont& font);

void SetValueText(QLineEdit* box, const QString& text);
void SetText(QLabel* label, const QString& text);
// Grid labels and buttons keep their row's font.
template <typename Widget>
void SetGridText(Widget* widget, const QString& text) {
    if (widget->text() != text) {
        widget->setText(text);
    }
}

int WorstCaseAdvance(const QFontMetrics& metrics, const QString& text, bool hex);
QString ElideStatus(const QFontMetrics& metrics, const QString& text, int room);
void SetLineText(QLabel* label, const QString& line);
void SetPlainText(QLineEdit* box, const QString& text);
void CentreInkOn(QLabel* label, double centreY);

}  // namespace orvanta
