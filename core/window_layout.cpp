/*
 * Picks the widest value text of a field by formatting each edge value; ties keep the earlier
 * text, and no edge values give an empty string.
 */
#include "core/window_layout.h"

#include <utility>

namespace orvanta {

std::string FieldSpec::WidestValueText(char decimalSeparator) const {
    std::string widest;
    for (const double value : edgeValues) {
        std::string text = FormatValue(value, format, decimalSeparator);
        if (text.size() > widest.size()) {
            widest = std::move(text);
        }
    }
    return widest;
}

}  // namespace orvanta
