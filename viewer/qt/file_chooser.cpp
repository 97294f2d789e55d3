#include "viewer/qt/file_chooser.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSortFilterProxyModel>
#include <QtCore/QStringList>
#include <QtGui/QFileSystemModel>
#include <QtWidgets/QFileDialog>
#include <utility>

#include "sources/frame_sources.h"

namespace orvanta {

namespace {

// The filters come from the registered sources: File > Open lists every file by default (each
// source knows its files by their content, whatever their names), then each source's own.
QString OpenFilters(const FrameSources& sources) {
    return QString::fromStdString(OpenDialogFilters(sources));
}

// File > Follow reads a file as it grows: files of a source that cannot be followed (station
// archives) are left out of the list whatever the filter.
class FollowableOnly final : public QSortFilterProxyModel {
  public:
    FollowableOnly(const FrameSources& sources, QObject* parent)
        : QSortFilterProxyModel(parent), sources_(sources) {}

  protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (files == nullptr) {
            return true;
        }
        const QModelIndex index = files->index(row, 0, parent);
        return files->isDir(index) ||
               Followable(sources_, QFile::encodeName(files->filePath(index)).toStdString());
    }

  private:
    const FrameSources& sources_;
};

QString StartFolder(const std::string& folder) {
    return folder.empty() ? QDir::currentPath() : QFile::decodeName(folder.c_str());
}

}  // namespace

std::optional<std::vector<std::string>> DialogFileChooser::ChooseFiles(QWidget* parent,
                                                                       const std::string& folder) {
    const QStringList names = QFileDialog::getOpenFileNames(parent, QString(), StartFolder(folder),
                                                            OpenFilters(MakeFrameSources()));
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
    const FrameSources sources = MakeFrameSources();
    dialog.setNameFilters(
        QString::fromStdString(FollowDialogFilters(sources)).split(QStringLiteral(";;")));
    dialog.setProxyModel(new FollowableOnly(sources, &dialog));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return QFile::encodeName(dialog.selectedFiles().front()).toStdString();
}

}  // namespace orvanta
