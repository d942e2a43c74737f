/*
 * Lets input through an open label edit only when it is aimed at a component under a different
 * top-level window.
 */
#include "framework/ui/WindowModalLabel.h"

namespace vnt::ui
{
bool WindowModalLabel::isInAnotherWindow(const juce::Component& component, const juce::Component* target)
{
    // A null target returns false, so it is held back like input to the label's own window.
    return target != nullptr && target->getTopLevelComponent() != component.getTopLevelComponent();
}

bool WindowModalLabel::canModalEventBeSentToComponent(const juce::Component* target)
{
    return isInAnotherWindow(*this, target);
}
} // namespace vnt::ui
