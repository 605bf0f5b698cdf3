/*
 * Prints parameter values (number 4294967295 gives "-1") and compares them, the left operand's
 * text choosing the key.
 */
#include "ketrel/kdb_param.h"

namespace KDB {

std::string ParamValue::ToString() const {
    if (!text.empty()) return text;
    return std::to_string(int32_t(number));
}

bool ParamValue::operator==(const ParamValue& other) const {
    if (!text.empty()) return text == other.text;
    return number == other.number;
}

} // namespace KDB
