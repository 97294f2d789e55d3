// The main window's measures, fonts and colours, shared by its two halves: main_window.cpp
// (the commands, the batches and Render) and main_window_layout.cpp (the widgets of the grid
// and the furniture around it, made and laid out).
#pragma once

#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QPalette>
#include <QtWidgets/QWidget>
#include <string_view>

#include "core/window_layout.h"

namespace orvanta::window_style {

inline constexpr double kBaseFontPoints = 8.25;

inline int Px(int twips) {
    return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel;
}

inline QRect PxRect(const TwipRect& r) {
    return {Px(r.left), Px(r.top), Px(r.width), Px(r.height)};
}

inline QColor ToQColor(const Rgb& c) {
    return {c.r, c.g, c.b};
}

inline QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline QFont WindowFont(double points, bool bold) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

inline void SetColor(QWidget* widget, QPalette::ColorRole role, const QColor& color) {
    QPalette palette = widget->palette();
    if (palette.color(role) == color) {
        return;
    }
    palette.setColor(role, color);
    widget->setPalette(palette);
}

// The window's own colours whatever the desktop's theme: the light palette with the designed
// grey, so that no text or fill follows a dark palette.
QPalette DesignedPalette();

}  // namespace orvanta::window_style
