// The Plots window: fields of any table against UTC receive time, several at once (a pane per
// unit, stacked over one time axis), zoom and pan with the mouse and the keyboard, time-range
// presets, a cursor line with every field's value beside it, an X-Y plot of two fields,
// exports of the plot (PNG, SVG) and of the samples shown (CSV), and the ground track in a tab
// beside the plots. Drawn with QCustomPlot from per-pixel-column reductions
// (viewer/plot_data.h). The class is spread over files by part: the window and its fields
// (plots_window.cpp), the field picker (plots_field_picker.h), the time plot
// (plots_time_plot.cpp), the X-Y plot (plots_xy_plot.cpp), the mouse and the cursor readout
// (plots_cursor.cpp), the exports (plots_exports.cpp) and the map tab (plots_map_tab.cpp).
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QSharedPointer>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtWidgets/QWidget>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "viewer/ground_track.h"
#include "viewer/plot_data.h"
#include "viewer/viewer.h"

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QKeyEvent;
class QMenu;
class QCPAxis;
class QCPAxisRect;
class QCPAxisTickerText;
class QCPLayoutGrid;
class QCPMarginGroup;
class QColor;
class QPushButton;
class QCustomPlot;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QCPAbstractItem;
class QCPAbstractPlottable;
class QLineEdit;
class QMouseEvent;
class QRubberBand;
class QTabWidget;
class QWheelEvent;

namespace orvanta {

class FieldPicker;
class GroundTrackView;

class PlotsWindow final : public QWidget {
    Q_OBJECT
  public:
    explicit PlotsWindow(Viewer& viewer, QWidget* parent = nullptr);
    ~PlotsWindow() override;

    PlotsWindow(const PlotsWindow&) = delete;
    PlotsWindow& operator=(const PlotsWindow&) = delete;

    // Shows the field of `key` (as --list-fields prints it); false when there is none.
    bool ShowField(const std::string& key, bool shown = true);
    // Shows the fields of `keys` with one redraw; returns the keys the program has no field of.
    std::vector<std::string> ShowFields(const std::vector<std::string>& keys);
    // Reads the records that joined the viewer's tables since the last call; when the view
    // showed the newest time it moves along with the new samples.
    void Refresh();

    // The time range shown, nanoseconds since 1970 (UTC).
    std::int64_t From() const { return from_; }
    std::int64_t To() const { return to_; }
    void SetRange(std::int64_t from, std::int64_t to);
    void ResetRange();  // everything
    void ShowLastPass();
    void ShowLast24Hours();

    // What the hover readout found: the field, its sample and the readout's text.
    struct Hover {
        std::size_t series = 0;
        PlotSample sample;
        QString text;
    };
    const std::optional<Hover>& LastHover() const { return hover_; }

    // Everything below is for tests, benchmarks and exports.
    QCustomPlot* Plot() const { return plot_; }
    const std::vector<std::unique_ptr<PlotSeries>>& Series() const { return series_; }
    int AxisCount() const;    // y axes in use
    QRect PanesRect() const;  // the panes together, in the plot's coordinates
    QStringList TimeLabels() const;
    QString UntimedText() const;
    // The pixel x of a time and y of a field's value.
    QPoint PixelOf(std::size_t series, std::int64_t time, double value) const;
    bool SavePng(const QString& path);
    bool SaveSvg(const QString& path);
    bool SaveCsv(const QString& path) const;
    std::string ShownCsv() const;
    GroundTrackView* Map() const { return map_; }
    QTabWidget* Tabs() const { return tabs_; }
    // The Limits list (null without limits) and the limit lines drawn.
    QListWidget* LimitsList() const { return limitsList_; }
    const std::vector<QCPAbstractItem*>& LimitItems() const { return limitItems_; }
    const std::vector<QCPAbstractPlottable*>& LimitMarks() const { return limitMarks_; }
    // X-Y: the pairs of the plot, when it shows one.
    const std::optional<XYPairs>& Pairs() const { return pairs_; }
    QString StatusText() const;

    // A time typed into From or To: "yyyy-MM-dd HH:mm[:ss[.fff]]" in UTC ("T" may stand for the
    // space); none when it is not one.
    static std::optional<std::int64_t> ParseTimeEntry(const QString& text);

    // A click on a sample: its field's table and slot and the record.
    std::function<void(std::size_t table, int slot, std::int32_t record)> onSampleClicked;

    // Where the window opens the first time: beside `owner` (frame rectangles) on the side
    // with room for `minimumWidth`, as wide as `wanted` allows, within `screen`; over the
    // owner's right part when neither side has the room.
    static QRect PlaceBeside(const QRect& owner, const QRect& screen, const QSize& wanted,
                             int minimumWidth);
    // The file the window's size and place are kept in between runs:
    // $XDG_STATE_HOME/orvanta1/plots_window.ini, else ~/.local/state/orvanta1/plots_window.ini.
    static QString PlaceFile();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    // Building the window, top to bottom (plots_window.cpp, and the X-Y row and the map tab
    // in their files).
    void BuildPlot();
    void ConnectPlot();
    QHBoxLayout* BuildControlRow();
    QMenu* BuildExportMenu();
    QHBoxLayout* BuildRangeRow();
    QHBoxLayout* BuildXYRow();
    void BuildCursor();
    QWidget* BuildPlotPane(QHBoxLayout* controls, QHBoxLayout* rangeRow, QHBoxLayout* xyRow);
    void BuildMapTab(QWidget* plotPane);

    // The fields shown (plots_window.cpp).
    void OnFieldToggled(std::size_t index, bool shown);
    std::optional<std::pair<std::int64_t, std::int64_t>> DataSpan() const;
    // Per table; the series read them where they are.
    void UpdateTimes();
    // The times, then every series shown; whether a series changed.
    bool UpdateSeries();
    void Redraw();
    void UpdateStatus();

    // The time plot (plots_time_plot.cpp).
    void RedrawTime();
    // One reduction per pixel column for every series shown; the y range of the samples in
    // view per axis, and how many points were drawn.
    using AxisRanges = std::map<QCPAxis*, std::pair<double, double>>;
    AxisRanges ReduceSeries(int columns, std::size_t& drawn);
    void FitPanes(const AxisRanges& ranges, bool settled);
    void SetTimeTicks();
    void PlaceAxes();
    void PlaceGraphs(const std::vector<std::string>& units);  // a graph per series shown
    // Keeps `count` panes (at least one), made or removed at the bottom.
    void KeepPanes(std::size_t count);
    static void ColourAxis(QCPAxis* axis, const QColor& colour);
    void ApplyTheme();
    QColor Paper() const;  // the plot's background
    QColor Ink() const;    // its axes and text
    double KeyOf(std::int64_t time) const;
    std::int64_t TimeOf(double key) const;
    void ApplyRangeEntry();
    void ShowRangeEntry();

    // The fields' limits (plots_limits.cpp): the Limits list beside the picker (the picker
    // alone without limits), the lines and marks of the fields shown, and the list's rows.
    QWidget* BuildLimitsList(QWidget* picker);
    void OnLimitsRow(QListWidgetItem* item);
    void ClearLimits();
    void DrawLimits();
    struct LimitFirst {
        std::size_t table = 0;
        int slot = 0;
        std::int32_t record = 0;  // the first record out of limits in view; 0: none
    };
    static constexpr int kMostLimitMarks = 20000;
    QListWidget* limitsList_ = nullptr;
    std::vector<LimitFirst> limitFirsts_;  // per row of the list
    std::vector<QCPAbstractItem*> limitItems_;
    std::vector<QCPAbstractPlottable*> limitMarks_;

    // The X-Y plot (plots_xy_plot.cpp).
    void RedrawXY();
    void DefaultXY();
    void OnXYChanged();
    std::optional<Hover> NearestPair(const QPoint& pixel) const;  // X-Y: the nearest point

    // Mouse, keys and the cursor readout (plots_cursor.cpp).
    void ZoomAt(double factor, int pixelX);
    void PanByPixels(int dx);
    void OnMousePress(QMouseEvent* event);
    void OnMouseMove(QMouseEvent* event);
    void OnMouseRelease(QMouseEvent* event);
    void OnWheel(QWheelEvent* event);
    bool OnPlotKey(const QKeyEvent* key);
    std::optional<Hover> NearestAt(const QPoint& pixel) const;
    void ShowCursor(const QPoint& at);
    QString ReadoutHtml(std::int64_t time) const;  // the time plot's readout at `time`
    void PlaceReadout(const QPoint& at, const QRect& area);
    void HideCursor();

    // Exports (plots_exports.cpp) and the map (plots_map_tab.cpp).
    void ExportDialog(const QString& filter, const QString& suffix);
    void UpdateMap();

    // The window's place (plots_window.cpp).
    void SavePlace();
    void PlaceFirstTime();

    Viewer& viewer_;
    std::vector<PlotField> fields_;
    std::vector<std::unique_ptr<PlotSeries>> series_;  // shown, in the order chosen
    std::vector<QCPAxis*> seriesAxis_;                 // each series' y axis: its pane's left axis
    // The panes, top to bottom: one per unit of the fields shown.
    struct Pane {
        QCPAxisRect* rect = nullptr;
        std::vector<std::string> keys;  // the fields drawn in it
        bool fitted = false;            // its y range was fitted to its samples
    };
    std::vector<Pane> paneList_;
    QCPLayoutGrid* panes_ = nullptr;
    QCPMarginGroup* margins_ = nullptr;
    QSharedPointer<QCPAxisTickerText> ticker_;  // the time labels, shared by the panes
    QPushButton* autoScale_ = nullptr;
    std::vector<std::unique_ptr<TableTimes>> times_;
    std::uint64_t generation_ = 0;  // the viewer's batch the times were read from
    std::optional<XYPairs> pairs_;
    std::optional<std::pair<std::size_t, std::size_t>> xy_;  // indices into fields_
    bool xyChosen_ = false;                                  // the user picked the X-Y fields

    FieldPicker* picker_ = nullptr;
    QCustomPlot* plot_ = nullptr;
    QLabel* readout_ = nullptr;  // beside the cursor line
    QWidget* cursorLine_ = nullptr;
    mutable XYPoint xyHit_;  // the X-Y point NearestPair found last
    QLabel* untimed_ = nullptr;
    QLineEdit* fromEdit_ = nullptr;
    QLineEdit* toEdit_ = nullptr;
    QComboBox* xField_ = nullptr;
    QComboBox* yField_ = nullptr;
    QCheckBox* xyBox_ = nullptr;
    QRubberBand* band_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    GroundTrackView* map_ = nullptr;
    std::optional<PositionFields> position_;

    std::int64_t origin_ = 0;  // keys are seconds after this time
    std::int64_t from_ = 0;
    std::int64_t to_ = 1'000'000'000;
    bool rangeSet_ = false;  // false until there are samples or the user chose a range
    std::optional<Hover> hover_;
    QPoint pressAt_;
    std::int64_t pressFrom_ = 0, pressTo_ = 0;
    enum class Drag { None, Pan, Band } drag_ = Drag::None;
    bool moved_ = false;
    // Graphs and axes are made again only when the fields shown change: a redraw during a
    // mouse event of the plot must not delete what the plot is handling.
    bool axesStale_ = true;
    bool batch_ = false;  // fields being added by ShowFields: one redraw at its end
    QSize reducedFor_;    // the plot's size when the shown series were last reduced
    bool redrawQueued_ = false;
    bool placed_ = false;  // shown once: placed beside the owner or where it was last
    QByteArray place_;     // the geometry when last closed
};

}  // namespace orvanta
