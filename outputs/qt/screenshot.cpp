#include "outputs/qt/screenshot.h"

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QSaveFile>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>
#include <optional>
#include <vector>

#include "outputs/settings/screenshot_name.h"

namespace orvanta {

namespace {

constexpr qsizetype kReasonLimit = 200;  // characters of the converter's message shown
constexpr const char* kConverterNotFoundText = "nconvert.exe not found";
constexpr const char* kConverterNotFoundTitle = "Error";

QString QtPath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string Text(const QString& text) {
    return text.toStdString();
}

// Saves the picture as a BMP file, replacing one of that name only once it is complete.
// Empty on success, else the reason.
std::string SaveBitmap(const QImage& image, const std::string& path) {
    QSaveFile file(QtPath(path));
    if (!file.open(QIODevice::WriteOnly)) {
        return Text(file.errorString());
    }
    if (!image.save(&file, "BMP")) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason.isEmpty() || file.error() == QFileDevice::NoError
                   ? std::string("the picture could not be encoded")
                   : Text(reason);
    }
    if (!file.commit()) {
        return Text(file.errorString());
    }
    return {};
}

// The first line of what the converter wrote to its error output.
QString FirstLine(const QByteArray& output) {
    QString line = QString::fromLocal8Bit(output).section(QLatin1Char('\n'), 0, 0).trimmed();
    if (line.size() > kReasonLimit) {
        line = line.left(kReasonLimit) + QChar(0x2026);
    }
    return line;
}

std::string ConversionOutcome(const std::string& png, QProcess& process, int exitCode,
                              QProcess::ExitStatus exitStatus) {
    if (exitStatus == QProcess::NormalExit && exitCode == 0 && QFileInfo::exists(QtPath(png))) {
        return png + " converted and saved";
    }
    std::string reason;
    if (exitStatus != QProcess::NormalExit) {
        reason = "the converter stopped unexpectedly";
    } else if (exitCode != 0) {
        reason = "exit code " + std::to_string(exitCode);
        const QString message = FirstLine(process.readAllStandardError());
        if (!message.isEmpty()) {
            reason += ", " + Text(message);
        }
    } else {
        reason = "the converter wrote no file";
    }
    return "conversion to " + png + " failed: " + reason;
}

// Starts the converter on the bitmap and reports its outcome in the status line when it ends.
// The window does not wait for it.
void StartConverter(const ScreenshotContext& context, const std::string& converter,
                    const std::string& bitmap) {
    QStringList arguments;
    for (const std::string& argument : ConverterArguments(bitmap)) {
        arguments.push_back(QtPath(argument));
    }
    // Not a child of the window: a conversion under way when the window closes runs to its end.
    auto* process = new QProcess;
    process->setProgram(QtPath(converter));
    process->setArguments(arguments);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardInputFile(QProcess::nullDevice());

    QWidget* owner = context.clientArea;
    const auto setStatus = context.setStatus;
    const std::string png = PngNameFor(bitmap);
    QObject::connect(process, &QProcess::finished, owner,
                     [process, setStatus, png](int exitCode, QProcess::ExitStatus exitStatus) {
                         setStatus(ConversionOutcome(png, *process, exitCode, exitStatus));
                     });
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    const QPointer<QWidget> parent = owner->window();
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, parent](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart) {
                             return;
                         }
                         if (parent != nullptr) {
                             ShowConverterNotFound(parent);
                         }
                         process->deleteLater();
                     });
    process->start(QIODevice::ReadOnly);
}

}  // namespace

void ShowConverterNotFound(QWidget* parent) {
    QMessageBox box(QMessageBox::Information, QString::fromLatin1(kConverterNotFoundTitle),
                    QString::fromLatin1(kConverterNotFoundText), QMessageBox::Ok, parent);
    box.exec();
}

void TakeScreenshot(const ScreenshotContext& context) {
    const std::optional<std::string> bitmap =
        ScreenshotName(context.imagePath, context.currentPath);
    if (!bitmap) {
        context.setStatus("no input file");
        return;
    }

    context.hideControls(true);
    // One pass of the event loop repaints the window without the two controls. The user's
    // clicks and keys wait until the screenshot is over, so no command runs in between.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const QImage image = context.clientArea->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const std::string failure = SaveBitmap(image, *bitmap);
    if (!failure.empty()) {
        context.setStatus(*bitmap + " has not been saved: " + failure);
        context.hideControls(false);
        return;
    }
    context.setStatus(*bitmap + " saved");
    context.hideControls(false);

    const std::string converter = FindConverter(context.programDir);
    if (converter.empty()) {
        ShowConverterNotFound(context.clientArea->window());
        return;
    }
    StartConverter(context, converter, *bitmap);
}

}  // namespace orvanta
