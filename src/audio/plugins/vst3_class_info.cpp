/*
 * Splits the sub-category text at '|' and counts a class as an instrument only when some piece
 * equals "Instrument" and no piece equals "Fx"; an empty text gives false.
 */
#include "audio/plugins/vst3_class_info.h"

#include <sstream>

namespace tarvio {

bool Vst3ClassInfo::is_instrument() const {
    bool instrument = false;
    bool effect = false;
    std::stringstream parts(subcategories);
    std::string part;
    while (std::getline(parts, part, '|')) {
        instrument = instrument || part == "Instrument";
        effect = effect || part == "Fx";
    }
    return instrument && !effect;
}

}  // namespace tarvio
