// The Plots window's exports: the plot as PNG or SVG, the samples shown as CSV, and the menu
// and file dialog they are chosen from.
#include <qcustomplot.h>

#include <QtCore/QFile>
#include <QtSvg/QSvgGenerator>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>

#include "viewer/qt/plots_window.h"

namespace orvanta {

// Builds the menu with one action per format. Each action passes its dialog filter and suffix to
// ExportDialog, which chooses the writer from the suffix.
QMenu* PlotsWindow::BuildExportMenu() {
    auto* exports = new QMenu(this);
    // The reference capture of `exports` lives only while the menu is built; the connected slot
    // copies filter and suffix by value.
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
    return exports;
}

// Collects every series shown and exports them over the current time range.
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
    // Success requires the whole text to be written and flushed; a short write returns false.
    return file.write(text.data(), static_cast<qint64>(text.size())) ==
               static_cast<qint64>(text.size()) &&
           file.flush();
}

bool PlotsWindow::SavePng(const QString& path) {
    return plot_->savePng(path);
}

// Paints the plot through a QCPPainter into an SVG the size of the widget. Success is judged by
// the file existing after end().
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
    // The suffix is appended only when the name lacks it, compared case-insensitively, so a name
    // already ending in ".PNG" is kept as it is.
    if (!path.endsWith(suffix, Qt::CaseInsensitive)) {
        path += suffix;
    }
    bool ok = false;
    // Any suffix other than .png and .svg writes CSV.
    if (suffix == QStringLiteral(".png")) {
        ok = SavePng(path);
    } else if (suffix == QStringLiteral(".svg")) {
        ok = SaveSvg(path);
    } else {
        ok = SaveCsv(path);
    }
    // The result, success or failure, is reported in the untimed_ label.
    untimed_->setText(ok ? QStringLiteral("Written: ") + path
                         : QStringLiteral("Could not write ") + path);
}

}  // namespace orvanta
