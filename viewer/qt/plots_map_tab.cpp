// The Plots window's map tab: the ground track beside the plots, over the same time range.
#include <QtWidgets/QTabWidget>
#include <limits>

#include "outputs/settings/settings_file.h"
#include "viewer/qt/ground_track_view.h"
#include "viewer/qt/plots_window.h"

namespace orvanta {

void PlotsWindow::BuildMapTab(QWidget* plotPane) {
    map_ = new GroundTrackView(this);
    position_ = FindPositionFields(viewer_.Profile());
    if (!viewer_.ProgramDir().empty()) {
        const Settings settings = LoadSettings(viewer_.configDir, viewer_.imagePath);
        map_->SetStation(settings.Station.Latitude, settings.Station.Longitude);
    }
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("PlotTabs"));
    tabs_->addTab(plotPane, QStringLiteral("Plots"));
    tabs_->addTab(map_, QStringLiteral("Ground track"));
    connect(tabs_, &QTabWidget::currentChanged, this, [this] { UpdateMap(); });
    // A click on the track shows its record, as a click on a sample does.
    connect(map_, &GroundTrackView::RecordClicked, this, [this](std::int32_t record) {
        if (position_ && onSampleClicked) {
            onSampleClicked(position_->table, position_->latitude, record);
        }
    });
}

void PlotsWindow::UpdateMap() {
    if (map_ == nullptr || !position_ || tabs_->currentWidget() != map_) {
        return;
    }
    const TableSet& tables = viewer_.Tables();
    if (position_->table >= tables.size()) {
        return;
    }
    // Until fields or the user choose a time range the map shows every position.
    const bool whole = !rangeSet_;
    UpdateTimes();
    map_->ShowPositions(tables[position_->table], *position_, *times_[position_->table],
                        whole ? std::numeric_limits<std::int64_t>::min() : from_,
                        whole ? std::numeric_limits<std::int64_t>::max() : to_);
}

}  // namespace orvanta
