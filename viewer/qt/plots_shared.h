// What the files of the Plots window share: its time units, the colours of its traces, its
// interaction constants and the texts of fields and values.
#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>
#include <array>
#include <cstdint>
#include <string>

#include "viewer/plot_data.h"

namespace orvanta::plots {

constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::int64_t kDay = 86400 * kSecond;
constexpr double kWheelZoom = 0.8;  // range kept per wheel notch (zoom in)
constexpr double kKeyPan = 0.1;     // share of the range an arrow key moves
constexpr int kLabelRoom = 120;     // pixels per time label
constexpr int kHoverReach = 12;     // pixels around a sample that hover and click find
constexpr int kClickSlack = 3;      // pixels a click may move and stay a click

// The colour of the i-th field shown is kColours[i % size].
inline const std::array<QColor, 8> kColours = {
    QColor(31, 119, 180),  QColor(214, 39, 40), QColor(44, 160, 44),   QColor(255, 127, 14),
    QColor(148, 103, 189), QColor(140, 86, 75), QColor(227, 119, 194), QColor(23, 190, 207)};

inline QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// "Caption [unit]  (key)", as the field list and the X-Y choices show a field.
inline QString FieldText(const PlotField& field) {
    QString text = Q(field.caption);
    if (!field.unit.empty()) {
        text += QStringLiteral(" [") + Q(field.unit) + QStringLiteral("]");
    }
    return text + QStringLiteral("  (") + Q(field.key) + QStringLiteral(")");
}

// A value with its unit, as the readout shows it.
inline QString ValueText(double value, const std::string& unit) {
    QString text = QString::number(value, 'g', 10);
    if (!unit.empty()) {
        text += QLatin1Char(' ') + Q(unit);
    }
    return text;
}

}  // namespace orvanta::plots
