#pragma once

#include "framework/ui/AccentColour.h"
#include "framework/ui/Animator.h"
#include "framework/ui/Timer.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vnt
{
class AudioProcessorStateHolder;

/** The base of the framework's editor components: a hover fade (not enabled), the instance's
    state holder, and a per-component tree named after the component. */
class Component : public juce::Component
{
public:
    Component(AudioProcessorStateHolder* holder, const juce::String& name);
    ~Component() override;

    Animator animator;
    AudioProcessorStateHolder* const stateHolder;
    /** The component's own tree: a child of "Properties" when one of its name is there, else the
        child of its name in "Attributes", made once and found again by every later construction
        (an editor opened or a stage editor rebuilt must not grow the saved host state). Invalid
        without a holder or with a name that cannot be an XML element's. */
    juce::ValueTree state;
    /** Repaints the whole component on each tick; started by nothing in the kit. */
    ::Timer repaintTimer;

private:
    JUCE_DECLARE_NON_COPYABLE(Component)
};
} // namespace vnt
