/*
 * Parses one stored number: in-memory numbers and bools are taken directly, and text only when,
 * trimmed, it is wholly a number.
 */
#include "framework/state/StoredNumber.h"

#include <cmath>

namespace vnt
{
bool readStoredNumber(const juce::var& value, double& result)
{
    if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        result = static_cast<double>(value);
    else if (value.isString())
    {
        const auto text = value.toString().trim();
        if (!text.containsAnyOf("0123456789"))
            return false;
        auto cursor = text.getCharPointer();
        result = juce::CharacterFunctions::readDoubleValue(cursor);
        // Leftover characters, as in "2.5x", refuse the text.
        if (!cursor.isEmpty())
            return false;
    }
    else
        return false;
    return std::isfinite(result);
}
} // namespace vnt
