/*
 * Builds the field picker's search box and checkable list, with one item per field in the order of
 * `fields` and the field's index kept in Qt::UserRole. Checking an item emits FieldToggled with
 * that index. Check finds an item by field key and sets its state, which goes out through the same
 * itemChanged path. Filter hides items that fail a case-insensitive substring match; hidden items
 * keep their check state.
 */
#include "viewer/qt/plots_field_picker.h"

#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QVBoxLayout>

#include "core/telemetry_profile.h"
#include "viewer/qt/plots_shared.h"

namespace orvanta {

using plots::FieldText;
using plots::Q;

FieldPicker::FieldPicker(const std::vector<PlotField>& fields, const TelemetryProfile& profile,
                         QWidget* parent)
    : QWidget(parent), fields_(fields) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setMinimumWidth(160);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("FieldSearch"));
    search_->setPlaceholderText(QStringLiteral("Search fields"));
    search_->setClearButtonEnabled(true);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("FieldList"));
    layout->addWidget(search_);
    layout->addWidget(list_);
    Fill(profile);
    connect(search_, &QLineEdit::textChanged, this, &FieldPicker::Filter);
    connect(list_, &QListWidget::itemChanged, this, &FieldPicker::OnItemChanged);
}

void FieldPicker::Fill(const TelemetryProfile& profile) {
    // Signals are blocked while filling, so setting the initial unchecked states does not emit
    // FieldToggled.
    const QSignalBlocker blocker(list_);
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        auto* item = new QListWidgetItem(FieldText(fields_[i]), list_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
        item->setData(Qt::UserRole, static_cast<int>(i));
        // The tooltip names the field's table kind, so fields_[i].table must index
        // profile.Kinds().
        item->setToolTip(Q(std::string(profile.Kinds()[fields_[i].table].name)));
    }
}

void FieldPicker::Filter(const QString& text) {
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        // An empty search shows every item.
        item->setHidden(!text.isEmpty() && !item->text().contains(text, Qt::CaseInsensitive));
    }
}

void FieldPicker::OnItemChanged(QListWidgetItem* item) {
    emit FieldToggled(static_cast<std::size_t>(item->data(Qt::UserRole).toInt()),
                      item->checkState() == Qt::Checked);
}

bool FieldPicker::Check(const std::string& key, bool shown) {
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        // Items are matched through the index stored in UserRole, so the search holds while items
        // are hidden by the filter.
        if (fields_[static_cast<std::size_t>(item->data(Qt::UserRole).toInt())].key == key) {
            // A changed state emits itemChanged and so FieldToggled, as a click would. Only the
            // first item with the key is set.
            item->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
            return true;
        }
    }
    return false;
}

}  // namespace orvanta
