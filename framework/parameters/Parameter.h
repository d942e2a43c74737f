#pragma once

#include "framework/parameters/AudioParameter.h"

#include <type_traits>

namespace vnt
{
/** Conversion of a parameter's float into the type the engine works with. */
template <typename T> T convertParameterValue(float v) noexcept
{
    if constexpr (std::is_same_v<T, bool>)
        return v != 0.0f; // NaN counts as true
    else if constexpr (std::is_same_v<T, float>)
        return v;
    else
    {
        // Truncation toward zero; a non-finite value (never stored by the framework) maps to 0
        // rather than to undefined behaviour.
        const int i = std::isfinite(v) ? static_cast<int>(v) : 0;
        return static_cast<T>(i);
    }
}

/** A typed view of one host parameter. The engine reads `typedModulatedValue`, which changes only
    at `updateModulatedValue`. */
template <typename T> class Parameter : public AudioParameter
{
public:
    Parameter(AudioProcessorStateHolder* holderToUse, const juce::String& idToUse)
        : AudioParameter(holderToUse, idToUse)
    {
        updateTypedValues();
    }

    void updateModulatedValue() override
    {
        if (refresh())
            updateTypedValues();
    }

    Relaxed<T> typedValue;
    Relaxed<T> typedModulatedValue;

private:
    void updateTypedValues()
    {
        typedValue = convertParameterValue<T>(value);
        typedModulatedValue = convertParameterValue<T>(modulatedValue);
    }
};
} // namespace vnt
