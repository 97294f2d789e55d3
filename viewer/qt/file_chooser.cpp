#include "viewer/qt/file_chooser.h"

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSortFilterProxyModel>
#include <QtCore/QStringList>
#include <QtGui/QFileSystemModel>
#include <QtWidgets/QFileDialog>
#include <utility>

namespace orvanta {

namespace {

// Capture logs are known by their content whatever their names, and so are station archives:
// the dialog of File > Open lists every file by default.
const QString kOpenFilters =
    QStringLiteral("All Files (*);;Text Files (*.txt);;Station Archives (*.db *.sqlite *.sqlite3)");
const QString kFollowFilters = QStringLiteral("Capture Logs (*);;Text Files (*.txt)");

// The first bytes of every station archive.
const QByteArray kArchiveHeader("SQLite format 3\0", 16);

bool IsArchive(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(kArchiveHeader.size()) == kArchiveHeader;
}

// File > Follow reads a capture log as it grows: archives, which cannot be followed, are left
// out of the list whatever the filter.
class WithoutArchives final : public QSortFilterProxyModel {
  public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

  protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (files == nullptr) {
            return true;
        }
        const QModelIndex index = files->index(row, 0, parent);
        return files->isDir(index) || !IsArchive(files->filePath(index));
    }
};

QString StartFolder(const std::string& folder) {
    return folder.empty() ? QDir::currentPath() : QFile::decodeName(folder.c_str());
}

}  // namespace

std::optional<std::vector<std::string>> DialogFileChooser::ChooseFiles(QWidget* parent,
                                                                       const std::string& folder) {
    const QStringList names =
        QFileDialog::getOpenFileNames(parent, QString(), StartFolder(folder), kOpenFilters);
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
    // The toolkit's own dialog: a desktop's dialog would not take the filter of archives.
    QFileDialog dialog(parent, QStringLiteral("Follow"), StartFolder(folder));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(kFollowFilters.split(QStringLiteral(";;")));
    dialog.setProxyModel(new WithoutArchives(&dialog));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return QFile::encodeName(dialog.selectedFiles().front()).toStdString();
}

}  // namespace orvanta
