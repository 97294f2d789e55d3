/*
 * Makes the station archive usable as a frame source. A path counts as an archive when its content
 * looks like SQLite, and reading is passed on to ReadArchive with the profile, time range and
 * options. The handler is wrapped first, so that each frame reaches it marked with the
 * StationArchive origin.
 */
#include "sources/archive/archive_source.h"

#include "outputs/archive/archive.h"

namespace orvanta {

namespace {

// Marks every frame as one read back from the archive.
class ArchiveOrigin final : public FrameHandler {
  public:
    explicit ArchiveOrigin(FrameHandler& next) : next_(next) {}
    void OnFrame(const FrameContext& context) override {
        // The context arrives const, so the origin is changed on a copy.
        FrameContext marked = context;
        marked.Origin = FrameOrigin::StationArchive;
        next_.OnFrame(marked);
    }

  private:
    FrameHandler& next_;
};

}  // namespace

bool ArchiveSource::Recognises(const std::string& path) const {
    return LooksLikeSqlite(path);
}

ReadResult ArchiveSource::Read(const std::string& path, FrameHandler& handler,
                               const SourceRead& read) {
    // marked holds a reference to handler and lives only while ReadArchive runs.
    ArchiveOrigin marked(handler);
    return ReadArchive(path, read.profile, {read.range.since, read.range.until}, marked,
                       read.options);
}

std::unique_ptr<FrameSource> MakeArchiveSource() {
    return std::make_unique<ArchiveSource>();
}

}  // namespace orvanta
