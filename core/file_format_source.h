// A source of one file format, told apart by the head of its files, described by one table:
// its texts and two functions. A new format of this kind (the KISS files, the hex frame lines,
// the SatNOGS exports) is the table, the two functions and its factory:
//
//     extern const FileFormat kMyFormat{.name = "My Frames", ..., .recognisesHead = MyHead,
//                                       .read = ReadMy};
//     std::unique_ptr<FrameSource> MakeMySource() {
//         return std::make_unique<FileFormatSource>(kMyFormat);
//     }
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/frame_source.h"
#include "core/input_head.h"

namespace orvanta {

struct FileFormat {
    std::string_view name;          // FrameSource::Name: "KISS Files"
    std::string_view dialogFilter;  // FrameSource::DialogFilter
    std::string_view helpLine;      // FrameSource::HelpLine
    std::string_view key;           // FrameSource::Key: "kiss"
    std::string_view fileNoun;      // FrameSource::FileNoun: "KISS file"
    // FrameSource::Origin: whose receiver the files' frames come from.
    FrameOrigin origin = FrameOrigin::ThisStation;
    // The bytes of a file's head that the format is told apart by.
    std::size_t headBytes = kInputHeadSize;
    // Whether these first bytes of an input are the format's.
    bool (*recognisesHead)(std::string_view head) = nullptr;
    // Reads a whole file (or -): FrameSource::Read.
    ReadResult (*read)(const std::string& path, FrameHandler& handler,
                       const SourceRead& read) = nullptr;
};

// Frames from files of the format; not followed.
class FileFormatSource : public FrameSource {
  public:
    explicit FileFormatSource(const FileFormat& format) : format_(format) {}

    std::string_view Name() const override { return format_.name; }
    std::string_view DialogFilter() const override { return format_.dialogFilter; }
    std::string_view HelpLine() const override { return format_.helpLine; }
    std::string Key() const override { return std::string(format_.key); }
    std::string_view FileNoun() const override { return format_.fileNoun; }
    FrameOrigin Origin() const override { return format_.origin; }
    bool Recognises(const std::string& path) const override {
        return format_.recognisesHead(RegularFileHead(path, format_.headBytes));
    }
    bool RecognisesHead(std::string_view head) const override {
        return format_.recognisesHead(head);
    }
    ReadResult Read(const std::string& path, FrameHandler& handler,
                    const SourceRead& read) override {
        return format_.read(path, handler, read);
    }

  private:
    const FileFormat& format_;
};

}  // namespace orvanta
