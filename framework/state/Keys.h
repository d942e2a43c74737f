#pragma once

#include <juce_core/juce_core.h>

namespace vnt::keys
{
// Tree types of the saved state.
inline const juce::Identifier State{"State"};
inline const juce::Identifier Parameters{"Parameters"};
inline const juce::Identifier Properties{"Properties"};
inline const juce::Identifier Attributes{"Attributes"};
inline const juce::Identifier Serialized{"Serialized"};
inline const juce::Identifier Modulators{"Modulators"};

// Settings kept in "Properties", "Attributes" and the settings file.
inline const juce::Identifier fftorder{"fftorder"};
inline const juce::Identifier overlaporder{"overlaporder"};
inline const juce::Identifier limiter{"limiter"};
inline const juce::Identifier sel_pro{"sel_pro"};
inline const juce::Identifier sel_cur{"sel_cur"};
inline const juce::Identifier colour{"colour"};
inline const juce::Identifier preset{"preset"};
inline const juce::Identifier dirty{"dirty"};
inline const juce::Identifier scale{"scale"};
inline const juce::Identifier fftlock{"fftlock"};
inline const juce::Identifier blur{"blur"};
inline const juce::Identifier width{"width"};
inline const juce::Identifier height{"height"};
inline const juce::Identifier selmod{"selmod"};

// The JUCE parameter state's own names for its children.
inline const juce::Identifier PARAM{"PARAM"};
inline const juce::Identifier id{"id"};
inline const juce::Identifier value{"value"};
} // namespace vnt::keys
