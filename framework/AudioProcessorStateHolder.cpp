#include "framework/AudioProcessorStateHolder.h"

#include "framework/Keys.h"
#include "framework/Processor.h"
#include "framework/StoredNumber.h"
#include "framework/XmlTextCheck.h"

#include <cmath>
#include <map>
#include <set>

namespace vnt
{
AudioProcessorStateHolder::AudioProcessorStateHolder(juce::AudioProcessor& processor,
                                                     juce::AudioProcessorValueTreeState::ParameterLayout layout)
    : parameterState(processor, nullptr, keys::Parameters, std::move(layout)), properties(keys::Properties),
      attributes(keys::Attributes), settings("data"), creationTimeMs(juce::Time::currentTimeMillis()),
      versionManager(VersionManager::getInstance())
{
    attributes.setProperty(keys::colour, "ff808080", nullptr);
    // Every applied state leaves "dirty" in "Properties"; a fresh one holds it from the start, so
    // that its first save and load give back the same state.
    properties.setProperty(keys::dirty, false, nullptr);
    if (settings.load())
        settings.startWriter();
}

AudioProcessorStateHolder::~AudioProcessorStateHolder()
{
    settings.saveNow();
}

AudioProcessorStateHolder::TreeAccess::TreeAccess()
{
    const auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm != nullptr && !mm->currentThreadHasLockedMessageManager())
        lock.emplace();
}

juce::ValueTree AudioProcessorStateHolder::getState()
{
    const TreeAccess access;
    juce::ValueTree result(keys::State);
    result.appendChild(parameterState.copyState(), nullptr);
    result.appendChild(properties.createCopy(), nullptr);

    auto serialized = result.getOrCreateChildWithName(keys::Serialized, nullptr);
    for (auto& [entryId, entry] : serializables)
    {
        auto child = serialized.getOrCreateChildWithName(entryId, nullptr);
        entry->serialize(child);
    }

    auto modulatorsTree = result.getOrCreateChildWithName(keys::Modulators, nullptr);
    if (modulators.hasSources())
        modulators.serialize(modulatorsTree);
    return result;
}

juce::ValueTree AudioProcessorStateHolder::getStateWithAttributes()
{
    const TreeAccess access;
    auto result = getState();
    result.appendChild(attributes.createCopy(), nullptr);
    return result;
}

namespace
{
/** A stored value that a parameter can take: a finite number that fits a float. */
bool readParameterValue(const juce::var& v, float& out)
{
    double d = 0.0;
    if (!readStoredNumber(v, d))
        return false;
    out = static_cast<float>(d);
    return std::isfinite(out);
}
} // namespace

juce::ValueTree AudioProcessorStateHolder::sanitiseParameters(const juce::ValueTree& incoming)
{
    // The JUCE parameter state forgets a parameter whose child is missing from an applied tree
    // (later saves would drop it) and takes any stored text as its value (NaN included). Every
    // parameter therefore keeps a child, and a bad value keeps the parameter's current value.
    juce::ValueTree result(keys::Parameters);
    result.copyPropertiesFrom(incoming, nullptr);

    // When an id comes twice, the last one counts, as it would in the parameter state itself.
    std::map<juce::String, int> lastIndex;
    for (int i = 0; i < incoming.getNumChildren(); ++i)
    {
        const auto child = incoming.getChild(i);
        if (child.hasType(keys::PARAM))
            lastIndex[child.getProperty(keys::id).toString()] = i;
    }

    std::set<juce::String> seen;
    for (int i = 0; i < incoming.getNumChildren(); ++i)
    {
        const auto child = incoming.getChild(i);
        auto copy = child.createCopy();
        if (child.hasType(keys::PARAM))
        {
            const auto paramId = child.getProperty(keys::id).toString();
            if (parameterState.getParameter(paramId) != nullptr)
            {
                if (lastIndex[paramId] != i)
                    continue;
                seen.insert(paramId);
                float v = 0.0f;
                if (!readParameterValue(child.getProperty(keys::value), v))
                    copy.setProperty(keys::value, parameterState.getRawParameterValue(paramId)->load(), nullptr);
            }
        }
        result.appendChild(copy, nullptr);
    }

    for (auto* param : parameterState.processor.getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(param))
        {
            if (seen.count(ranged->paramID) != 0)
                continue;
            juce::ValueTree child(keys::PARAM);
            child.setProperty(keys::id, ranged->paramID, nullptr);
            child.setProperty(keys::value, parameterState.getRawParameterValue(ranged->paramID)->load(), nullptr);
            result.appendChild(child, nullptr);
        }
    }
    return result;
}

void AudioProcessorStateHolder::reportAppliedValues(const juce::ValueTree& applied)
{
    // The parameter state takes a value only when its plain form changed. A switch that a host
    // left at a raw 0.33 is off, as a stored 0 is, so it kept reporting 0.33: after a state load
    // every parameter reports the value the state holds.
    for (const auto& child : applied)
    {
        if (!child.hasType(keys::PARAM))
            continue;
        auto* param = parameterState.getParameter(child.getProperty(keys::id).toString());
        float v = 0.0f;
        if (param == nullptr || !readParameterValue(child.getProperty(keys::value), v))
            continue;
        const float target = param->convertTo0to1(param->getNormalisableRange().snapToLegalValue(v));
        if (std::abs(param->getValue() - target) > 1.0e-6f)
            param->setValueNotifyingHost(target);
    }
}

void AudioProcessorStateHolder::setState(juce::ValueTree tree)
{
    const TreeAccess access;
    const auto applied = sanitiseParameters(tree.getChildWithName(keys::Parameters));
    parameterState.state.copyPropertiesAndChildrenFrom(applied, nullptr);
    reportAppliedValues(applied);
    properties.copyPropertiesAndChildrenFrom(tree.getChildWithName(keys::Properties), nullptr);

    modulators.deserialize(tree.getOrCreateChildWithName(keys::Modulators, nullptr));

    auto serialized = tree.getOrCreateChildWithName(keys::Serialized, nullptr);
    for (auto& [entryId, entry] : serializables)
        entry->deserialize(serialized.getOrCreateChildWithName(entryId, nullptr));

    properties.setProperty(keys::dirty, false, nullptr);
}

std::unique_ptr<juce::XmlElement> AudioProcessorStateHolder::parseStateText(const juce::String& text)
{
    if (text.getNumBytesAsUTF8() > static_cast<size_t>(maxStateTextBytes) || !XmlTextCheck::isSafeToParse(text))
        return {};
    return juce::parseXML(text);
}

std::unique_ptr<juce::XmlElement> AudioProcessorStateHolder::readStateBlock(const void* data, int sizeInBytes)
{
    // The block JUCE's copyXmlToBinary writes: magic "VC2!", a 32-bit little-endian text length,
    // the UTF-8 text and a zero byte.
    if (data == nullptr || sizeInBytes <= 8)
        return {};
    const auto* bytes = static_cast<const char*>(data);
    if (juce::ByteOrder::littleEndianInt(bytes) != 0x21324356)
        return {};
    const auto length = static_cast<juce::int32>(juce::ByteOrder::littleEndianInt(bytes + 4));
    if (length <= 0)
        return {};
    const auto textLength = std::min(static_cast<size_t>(length), static_cast<size_t>(sizeInBytes - 8));
    if (textLength > static_cast<size_t>(maxStateTextBytes))
        return {};
    return parseStateText(juce::String::fromUTF8(bytes + 8, static_cast<int>(textLength)));
}
} // namespace vnt
