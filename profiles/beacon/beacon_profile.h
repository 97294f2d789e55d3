// The profile of orvanta1_beacon: decodes beacon frames into the BeaconTable and presents a
// beacon record in the field grid, the four status lamps and the time labels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/telemetry_profile.h"

namespace orvanta {

class BeaconProfile final : public TelemetryProfile {
  public:
    static constexpr std::size_t kBeaconTable = 0;  // index in the TableSet
    static constexpr std::string_view kBeaconTableName = "BeaconTable";
    static constexpr std::string_view kGroupTitle = "Beacon Telemetry";

    BeaconProfile();

    std::string_view ProgramName() const override { return "orvanta1_beacon"; }
    TableSet MakeTables() const override;
    bool OnFrame(const FrameContext& context, TableSet& tables,
                 FrameLogSink* frameLog) const override;
    bool Recognises(const FrameContext& context) const override;

    const std::vector<FieldSpec>& Catalogue() const override { return catalogue_; }
    const WindowLayout& Layout() const override { return layout_; }
    // The cells of the catalogue with empty unit labels, and grey lamps.
    void InitCells(WindowState& state) const override;
    void WriteCaptions(WindowState& state) const override;
    void ShowRecord(WindowState& state, const TableSet& tables,
                    std::int32_t position) const override;
    // ShowRecord writes the group title itself.
    std::optional<std::string> GroupTitle(int /*slot*/) const override { return std::nullopt; }
    std::optional<std::int32_t> CounterTotal(const TableSet& tables, int slot) const override;
    std::optional<ChartSourceInfo> ChartSource(int slot) const override;

    int LastSlot() const override { return 37; }
    int ReportEnd() const override { return 19; }
    std::string ReportTitle() const override;
    std::string ReportRule() const override { return std::string(69, '='); }
    std::size_t ExportTable() const override { return kBeaconTable; }
    int DefaultSlot() const override { return 15; }

  private:
    std::vector<FieldSpec> catalogue_;
    WindowLayout layout_;
};

// The window furniture of orvanta1_beacon.
WindowLayout MakeBeaconLayout();

}  // namespace orvanta
