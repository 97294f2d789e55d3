#pragma once

#include <cstdint>
#include <vector>

#include "outputs/output_descriptor.h"
#include "outputs/record_exports.h"

namespace orvanta {

extern const OutputDescriptor kLineProtocolOutput;

// The points of every piece into `out`; the records left out of the points (no receive time)
// are counted over all pieces and said at the end.
class LineProtocolSink final : public RecordSink {
  public:
    LineProtocolSink(const SinkContext& context, TextSink& out);
    bool Start(std::string&) override { return true; }
    bool Piece(const TableSet& tables, std::string& error) override;
    bool End(std::string& error) override;

  private:
    TextSink& out_;
    std::vector<ExportTable> tables_;
    InfluxSettings influx_;
    SayFunction say_;
    std::int64_t withoutTime_ = 0;
};

// The measurement and station tag of the points (INFLUX_MEASUREMENT, CALLSIGN).
InfluxSettings InfluxSettingsOf(const Settings& settings);

}  // namespace orvanta
