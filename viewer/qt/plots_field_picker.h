// The Plots window's field picker: a search box over the list of every field of the program,
// each with a check box that shows or hides it in the plots.
#pragma once

#include <QtWidgets/QWidget>
#include <cstddef>
#include <string>
#include <vector>

#include "viewer/plot_data.h"

class QLineEdit;
class QListWidget;
class QListWidgetItem;

namespace orvanta {

class TelemetryProfile;

class FieldPicker final : public QWidget {
    Q_OBJECT
  public:
    // `fields` (indices of FieldToggled) must outlive the picker.
    FieldPicker(const std::vector<PlotField>& fields, const TelemetryProfile& profile,
                QWidget* parent);

    // Checks or clears the field of `key`; false when there is none.
    bool Check(const std::string& key, bool shown);
  signals:
    // A field's box was checked or cleared: its index in the fields.
    void FieldToggled(std::size_t index, bool shown);

  private:
    void Fill(const TelemetryProfile& profile);
    void Filter(const QString& text);
    void OnItemChanged(QListWidgetItem* item);

    const std::vector<PlotField>& fields_;
    QLineEdit* search_ = nullptr;
    QListWidget* list_ = nullptr;
};

}  // namespace orvanta
