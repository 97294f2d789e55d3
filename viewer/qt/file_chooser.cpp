#include "viewer/qt/file_chooser.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStringList>
#include <QtWidgets/QFileDialog>
#include <utility>

namespace orvanta {

std::optional<std::vector<std::string>> DialogFileChooser::ChooseFiles(QWidget* parent,
                                                                       const std::string& folder) {
    const QString start = folder.empty() ? QDir::currentPath() : QFile::decodeName(folder.c_str());
    const QStringList names = QFileDialog::getOpenFileNames(
        parent, QString(), start, QStringLiteral("Text Files (*.txt);;All Files (*)"));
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

std::optional<std::string> FileChooser::ChooseOneFile(QWidget* parent, const std::string& folder) {
    auto paths = ChooseFiles(parent, folder);
    if (!paths || paths->size() != 1) {
        return std::nullopt;
    }
    return std::move(paths->front());
}

std::optional<std::string> DialogFileChooser::ChooseOneFile(QWidget* parent,
                                                            const std::string& folder) {
    const QString start = folder.empty() ? QDir::currentPath() : QFile::decodeName(folder.c_str());
    const QString name =
        QFileDialog::getOpenFileName(parent, QStringLiteral("Follow"), start,
                                     QStringLiteral("Text Files (*.txt);;All Files (*)"));
    if (name.isEmpty()) {
        return std::nullopt;
    }
    return QFile::encodeName(name).toStdString();
}

}  // namespace orvanta
