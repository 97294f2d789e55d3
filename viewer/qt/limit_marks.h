// How the windows show the fields' limits: the value box of a field beyond yellow is filled
// amber, beyond red red, with the limits in its tool tip below the value. The selected field keeps
// its light yellow: a selected box out of its limits shows the limit colour inside a ring of the
// selection's light yellow (with a dark outline), so neither meaning hides the other.
#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QWidget>
#include <utility>
#include <vector>

#include "core/field_limits.h"

class QLineEdit;

namespace orvanta {

inline const QColor kLimitAmber(255, 176, 0);
inline const QColor kLimitRed(235, 50, 50);

// Amber for yellow states, red for red ones; none (invalid) within.
QColor LimitColour(LimitState state);

// The limits of a field as the charts draw them: value and colour, low to high.
std::vector<std::pair<double, QColor>> LimitLines(const FieldLimits& limits);

// Shows the state of the field of a value box: its fill (`fill` within its limits), the ring
// of the selection over a limit colour, and the limits in its tool tip. `field` is null for a
// field without limits, which then looks as ever.
void ShowLimitState(QLineEdit* box, const LimitedField* field, LimitState state, bool chosen,
                    const QColor& fill);

// The ring drawn over a selected value box whose field is out of its limits.
class SelectionRing final : public QWidget {
  public:
    explicit SelectionRing(QWidget* box);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace orvanta
