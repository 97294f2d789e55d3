#include "viewer/qt/file_chooser.h"

#include <QtCore/QFile>
#include <QtCore/QStringList>
#include <QtWidgets/QFileDialog>
#include <utility>

namespace orvanta {

std::optional<std::vector<std::string>> DialogFileChooser::ChooseFiles(QWidget* parent) {
    const QStringList names = QFileDialog::getOpenFileNames(
        parent, QString(), QString(), QStringLiteral("Text Files (*.txt);;All Files (*)"));
    if (names.isEmpty()) {
        return std::nullopt;
    }
    std::vector<std::string> paths;
    paths.reserve(static_cast<std::size_t>(names.size()));
    for (const QString& name : names) {
        paths.push_back(QFile::encodeName(name).toStdString());
    }
    return paths;
}

std::optional<std::string> FileChooser::ChooseOneFile(QWidget* parent) {
    auto paths = ChooseFiles(parent);
    if (!paths || paths->size() != 1) {
        return std::nullopt;
    }
    return std::move(paths->front());
}

std::optional<std::string> DialogFileChooser::ChooseOneFile(QWidget* parent) {
    const QString name =
        QFileDialog::getOpenFileName(parent, QStringLiteral("Follow"), QString(),
                                     QStringLiteral("Text Files (*.txt);;All Files (*)"));
    if (name.isEmpty()) {
        return std::nullopt;
    }
    return QFile::encodeName(name).toStdString();
}

}  // namespace orvanta
