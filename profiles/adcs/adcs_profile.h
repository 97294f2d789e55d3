// The profile of orvanta1_adcs: ADCS frames into the AdcsTable (slots 0 to 44), orbit frames
// into the OrbitTable (slots 100 to 114) and the frame log, and how both are shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/telemetry_profile.h"

namespace orvanta {

class AdcsProfile final : public TelemetryProfile {
  public:
    static constexpr std::size_t kAdcsTable = 0;
    static constexpr std::size_t kOrbitTable = 1;
    static constexpr int kSlotCount = 115;
    static constexpr int kLongitudeSlot = 42;

    std::string_view ProgramName() const override { return "orvanta1_adcs"; }
    // {"AdcsTable", "OrbitTable"}, 115 slots each.
    TableSet MakeTables() const override;
    bool OnFrame(const FrameContext& context, TableSet& tables,
                 FrameLogSink* frameLog) const override;
    bool Recognises(const FrameContext& context) const override;

    // The 60 cells: slots 0 to 44, then 100 to 114.
    const std::vector<FieldSpec>& Catalogue() const override;
    const WindowLayout& Layout() const override;
    void WriteCaptions(WindowState& state) const override;
    void ShowRecord(WindowState& state, const TableSet& tables,
                    std::int32_t position) const override;
    std::optional<std::string> GroupTitle(int slot) const override;
    std::optional<std::int32_t> CounterTotal(const TableSet& tables, int slot) const override;
    std::optional<ChartSourceInfo> ChartSource(int slot) const override;

    int LastSlot() const override { return 114; }
    int ReportEnd() const override { return 114; }
    std::string ReportTitle() const override;
    std::string ReportRule() const override { return std::string(60, '='); }
    std::size_t ExportTable() const override { return kAdcsTable; }
    int DefaultSlot() const override { return 15; }
};

}  // namespace orvanta
