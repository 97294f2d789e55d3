// The file-open dialog of File > Open behind a small interface, so that tests can answer it.
#pragma once

#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace orvanta {

class FileChooser {
  public:
    virtual ~FileChooser() = default;
    // The full paths of the chosen files, or none when the user cancelled. The dialog opens
    // in `folder` (the working folder when it is empty).
    virtual std::optional<std::vector<std::string>> ChooseFiles(QWidget* parent,
                                                                const std::string& folder) = 0;
    // One capture log (File > Follow): by default the choice of ChooseFiles when it is one
    // file, else none.
    virtual std::optional<std::string> ChooseOneFile(QWidget* parent, const std::string& folder);
};

// The toolkit's modal dialogs, with the registered sources' filters: File > Open lists every
// file by default, File > Follow every file but those of sources that cannot be followed (the
// station archives).
class DialogFileChooser final : public FileChooser {
  public:
    std::optional<std::vector<std::string>> ChooseFiles(QWidget* parent,
                                                        const std::string& folder) override;
    std::optional<std::string> ChooseOneFile(QWidget* parent, const std::string& folder) override;
};

}  // namespace orvanta
