#include "framework/ui/Component.h"

#include "framework/state/AudioProcessorStateHolder.h"
#include "framework/state/XmlTreeReader.h"

namespace vnt
{
namespace
{
juce::ValueTree findOrMakeComponentTree(AudioProcessorStateHolder* holder, const juce::String& name)
{
    // The tree travels in the host state as an XML element named after it: a name the state's
    // reader does not take would make the whole saved state unreadable.
    if (holder == nullptr || !XmlTreeReader::isReadableName(name))
        return {};
    const juce::Identifier type(name);
    if (auto inProperties = holder->properties.getChildWithName(type); inProperties.isValid())
        return inProperties;
    return holder->attributes.getOrCreateChildWithName(type, nullptr);
}
} // namespace

Component::Component(AudioProcessorStateHolder* holder, const juce::String& name)
    : juce::Component(name), stateHolder(holder), state(findOrMakeComponentTree(holder, name))
{
    animator.setComponent(*this);
    repaintTimer.callback = [this] { repaint(); };
}

Component::~Component() = default;
} // namespace vnt
