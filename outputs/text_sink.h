// Where an output's text goes as it is made: a file being written, standard output, or a
// string. The writers hand over pieces in order; a sink remembers its first failure.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace orvanta {

class TextSink {
  public:
    virtual ~TextSink() = default;
    virtual void Write(std::string_view text) = 0;
};

class StringSink final : public TextSink {
  public:
    explicit StringSink(std::string& out) : out_(out) {}
    void Write(std::string_view text) override { out_.append(text); }

  private:
    std::string& out_;
};

// An open stdio stream (standard output); the stream stays open.
class StreamSink final : public TextSink {
  public:
    explicit StreamSink(std::FILE* stream) : stream_(stream) {}
    void Write(std::string_view text) override;
    // Flushes; false with `error` (the reason) when a write failed.
    bool Finish(std::string& error);

  private:
    std::FILE* stream_;
    int errno_ = 0;
};

}  // namespace orvanta
