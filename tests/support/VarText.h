#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace test
{
/** A value's text for a test's trace. JUCE's own text of a double converts it to an integer on the
    way, which is undefined for NaN and the infinities. */
inline std::string textOf(const juce::var& value)
{
    return value.isDouble() ? std::to_string(static_cast<double>(value)) : value.toString().toStdString();
}
} // namespace test
