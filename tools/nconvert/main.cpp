// The image converter the screenshot command starts: turns a bitmap into a PNG beside it,
// makes one colour transparent, reduces the colours and deletes the bitmap once the PNG is
// safely written. Every failure leaves the bitmap in place and ends with a message on stderr
// and a non-zero exit status.
#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QSaveFile>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "outputs/atomic_file.h"
#include "outputs/settings/screenshot_name.h"
#include "tools/nconvert/converter_options.h"
#include "tools/nconvert/palette_reduction.h"

namespace {

// Exit statuses: 2 for a command line the parser rejects, 1 for any failure while converting.
constexpr int kUsageError = 2;
constexpr int kConversionError = 1;

// Returns kConversionError, so each failure in Convert is a single return Fail(...).
int Fail(const std::string& message) {
    std::cerr << "nconvert: " << message << '\n';
    return kConversionError;
}

// QFile::decodeName here and toLocal8Bit in Text use the local 8-bit encoding, so paths and
// messages cross between std::string and Qt in one encoding.
QString QtPath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string Text(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

int Convert(const orvanta::ConverterOptions& options) {
    const std::string& input = options.input;
    const std::string output = orvanta::PngNameFor(input);
    std::error_code error;
    // The error_code overloads do not throw. A path that cannot be examined is reported the same
    // way as a missing one.
    if (!std::filesystem::exists(input, error)) {
        return Fail("cannot read " + input + ": no such file");
    }
    if (!std::filesystem::is_regular_file(input, error)) {
        return Fail("cannot read " + input + ": not a regular file");
    }
    // Without this check, the committed PNG would overwrite the input, and -D would then delete
    // the PNG.
    if (orvanta::SameFile(input, output)) {
        return Fail("cannot convert " + input + ": the PNG would replace it");
    }

    QImageReader reader(QtPath(input));
    // Pixels are read as stored, with no orientation transform applied.
    reader.setAutoTransform(false);
    QImage image = reader.read();
    if (image.isNull()) {
        return Fail("cannot read " + input + ": " + Text(reader.errorString()));
    }
    // MakeTransparent and ReduceColours read and write scan lines as 32-bit QRgb values, so the
    // image must be in this format first.
    image = image.convertToFormat(QImage::Format_ARGB32);
    if (options.transparent) {
        const orvanta::TransparentColour& c = *options.transparent;
        orvanta::MakeTransparent(image, qRgb(c.r, c.g, c.b));
    }
    if (options.colours) {
        // ReduceColours returns a null image when the indexed copy cannot be allocated.
        image = orvanta::ReduceColours(image, *options.colours);
        if (image.isNull()) {
            return Fail("cannot convert " + input + ": out of memory");
        }
    }

    // QSaveFile puts the PNG in place only on commit, so a failed save leaves any existing file at
    // the output name as it was.
    QSaveFile file(QtPath(output));
    if (!file.open(QIODevice::WriteOnly)) {
        return Fail("cannot write " + output + ": " + Text(file.errorString()));
    }
    if (!image.save(&file, "PNG")) {
        file.cancelWriting();
        return Fail("cannot write " + output + ": " + Text(file.errorString()));
    }
    if (!file.commit()) {
        return Fail("cannot write " + output + ": " + Text(file.errorString()));
    }

    // The input is removed only after a successful commit. remove returns false without setting an
    // error when the file is already gone, hence the fallback text.
    if (options.deleteInput && !std::filesystem::remove(input, error)) {
        return Fail(output + " written, but " + input +
                    " not deleted: " + (error ? error.message() : std::string("no such file")));
    }
    if (!options.quiet) {
        std::cout << "Conversion of " << input << " into " << output << ": OK\n";
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // argv[0] is left out.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const orvanta::ParsedOptions parsed = orvanta::ParseConverterOptions(arguments);
    if (!parsed.error.empty()) {
        std::cerr << "nconvert: " << parsed.error << '\n' << orvanta::kConverterUsage;
        return kUsageError;
    }
    return Convert(parsed.options);
}
