#include "framework/state/AudioProcessorStateHolder.h"

#include "framework/Processor.h"
#include "framework/state/Keys.h"
#include "framework/state/StoredNumber.h"
#include "framework/state/StoredValue.h"
#include "framework/state/XmlWrittenSize.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace vnt
{
namespace
{
/** What the framework itself writes: "dirty" after every load, the accent the constructor sets, the
    preset browser's path and marker, and the trees of its own components. */
OwnKeys withFrameworkKeys(OwnKeys keys)
{
    OwnKeys::add(keys.properties, {keys::dirty, stored::longestSwitchText});
    OwnKeys::add(keys.attributes, {keys::colour, stored::longestColourText});
    OwnKeys::add(keys.attributes, {keys::dirty, stored::longestSwitchText});
    OwnKeys::add(keys.attributes, {keys::preset, AudioProcessorStateHolder::maxPresetPathBytes});
    keys.componentTrees.addArray({"TopBar", "Presets"});
    keys.componentTrees.removeDuplicates(false);
    return keys;
}
} // namespace

AudioProcessorStateHolder::AudioProcessorStateHolder(juce::AudioProcessor& processor,
                                                     juce::AudioProcessorValueTreeState::ParameterLayout layout,
                                                     OwnKeys pluginKeys)
    : parameterState(processor, nullptr, keys::Parameters, std::move(layout)), properties(keys::Properties),
      attributes(keys::Attributes), settings("data"), creationTimeMs(juce::Time::currentTimeMillis()),
      versionManager(VersionManager::getInstance()), ownKeys(withFrameworkKeys(std::move(pluginKeys)))
{
    attributes.setProperty(keys::colour, "ff808080", nullptr);
    // Every applied state leaves "dirty" in "Properties"; a fresh one holds it from the start, so
    // that its first save and load give back the same state.
    properties.setProperty(keys::dirty, false, nullptr);
    // A connection to a target that is no parameter would be kept, and paid for, without showing.
    modulators.isTarget = [this](const juce::String& targetId)
    { return parameterState.getParameter(targetId) != nullptr; };
    settings.setOwnKeys(ownKeys.settings);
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
        const auto paramId = child.getProperty(keys::id).toString();
        if (!child.hasType(keys::PARAM) || parameterState.getParameter(paramId) == nullptr)
        {
            result.appendChild(child.createCopy(), nullptr);
            continue;
        }
        if (lastIndex[paramId] != i)
            continue;
        seen.insert(paramId);
        // Only the id and the value: the parameter state writes nothing else into its children.
        juce::ValueTree copy(keys::PARAM);
        copy.setProperty(keys::id, paramId, nullptr);
        float v = 0.0f;
        if (readParameterValue(child.getProperty(keys::value), v))
            copy.setProperty(keys::value, child.getProperty(keys::value), nullptr);
        else
            copy.setProperty(keys::value, parameterState.getRawParameterValue(paramId)->load(), nullptr);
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

void AudioProcessorStateHolder::writeParameterValuesAsHeld()
{
    // A value arrives as text ("2.", "0.50"); the parameter state rewrites it in its own form only
    // when the parameter later changes, so the first state saved after a load would differ from
    // the second. Written here as the parameter state writes it, a saved state reads back to itself.
    for (auto child : parameterState.state)
    {
        if (!child.hasType(keys::PARAM))
            continue;
        if (auto* raw = parameterState.getRawParameterValue(child.getProperty(keys::id).toString()))
            child.setProperty(keys::value, raw->load(), nullptr);
    }
}

void AudioProcessorStateHolder::setState(juce::ValueTree tree)
{
    const TreeAccess access;
    const auto applied = sanitiseParameters(tree.getChildWithName(keys::Parameters));
    parameterState.state.copyPropertiesAndChildrenFrom(applied, nullptr);
    reportAppliedValues(applied);
    writeParameterValuesAsHeld();
    properties.copyPropertiesAndChildrenFrom(tree.getChildWithName(keys::Properties), nullptr);

    modulators.deserialize(tree.getOrCreateChildWithName(keys::Modulators, nullptr));

    auto serialized = tree.getOrCreateChildWithName(keys::Serialized, nullptr);
    for (auto& [entryId, entry] : serializables)
        entry->deserialize(serialized.getOrCreateChildWithName(entryId, nullptr));

    properties.setProperty(keys::dirty, false, nullptr);
}

namespace
{
juce::StringArray namesOf(const juce::Array<juce::Identifier>& identifiers)
{
    juce::StringArray names;
    for (const auto& identifier : identifiers)
        names.add(identifier.toString());
    return names;
}

juce::StringArray namesOf(const std::vector<OwnKeys::Key>& ownKeys)
{
    juce::StringArray names;
    for (const auto& key : ownKeys)
        names.add(key.name.toString());
    return names;
}

void addNamesOf(const juce::ValueTree& tree, juce::StringArray& names)
{
    names.addIfNotAlreadyThere(tree.getType().toString());
    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.addIfNotAlreadyThere(tree.getPropertyName(i).toString());
    for (const auto& child : tree)
        addNamesOf(child, names);
}

/** A part's record holds numbers only (positions, counts). */
void lengthenRecord(juce::ValueTree& record)
{
    for (int i = 0; i < record.getNumProperties(); ++i)
        OwnKeys::lengthen(record, record.getPropertyName(i), stored::longestNumberText);
}
} // namespace

XmlTreeReader::Limits AudioProcessorStateHolder::readLimits() const
{
    XmlTreeReader::Limits limits;
    limits.maxBytes = static_cast<size_t>(maxStateTextBytes);
    auto& names = limits.ownNames;
    names = namesOf({keys::State, keys::Parameters, keys::PARAM, keys::id, keys::value, keys::Properties,
                     keys::Serialized, keys::Modulators, keys::Attributes});
    names.addArray(namesOf(ownKeys.properties));
    names.addArray(namesOf(ownKeys.attributes));
    names.addArray(ownKeys.componentTrees);
    for (const auto& [entryId, entry] : serializables)
    {
        juce::ValueTree record(entryId);
        entry->serialize(record);
        addNamesOf(record, names);
    }
    names.removeDuplicates(false);
    limits.ownAttributes[keys::Properties.toString()] = namesOf(ownKeys.properties);
    limits.ownAttributes[keys::Attributes.toString()] = namesOf(ownKeys.attributes);
    limits.ownAttributes[keys::PARAM.toString()] = namesOf({keys::id, keys::value});
    return limits;
}

bool AudioProcessorStateHolder::writesBackReadably(const juce::ValueTree& tree, Origin origin)
{
    // The state as the instance would write it after this load, with everything the instance
    // itself may write later at its longest: what it carries from the tree is what the tree holds,
    // so the state it writes reads back under the same check, however its own values change.
    juce::ValueTree longest(keys::State);

    const auto incomingParameters = tree.getChildWithName(keys::Parameters);
    juce::ValueTree parameters(keys::Parameters);
    parameters.copyPropertiesFrom(incomingParameters, nullptr);
    for (const auto& child : incomingParameters)
        if (!child.hasType(keys::PARAM) || parameterState.getParameter(child[keys::id].toString()) == nullptr)
            parameters.appendChild(child.createCopy(), nullptr);
    for (auto* param : parameterState.processor.getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(param))
        {
            juce::ValueTree child(keys::PARAM);
            child.setProperty(keys::id, ranged->paramID, nullptr);
            child.setProperty(keys::value, OwnKeys::plainText(stored::longestNumberText), nullptr);
            parameters.appendChild(child, nullptr);
        }
    }
    longest.appendChild(parameters, nullptr);

    auto incomingProperties = tree.getChildWithName(keys::Properties);
    auto ownProperties =
        incomingProperties.isValid() ? incomingProperties.createCopy() : juce::ValueTree(keys::Properties);
    OwnKeys::lengthenAll(ownProperties, ownKeys.properties);
    longest.appendChild(ownProperties, nullptr);

    auto serialized = longest.getOrCreateChildWithName(keys::Serialized, nullptr);
    for (const auto& [entryId, entry] : serializables)
    {
        juce::ValueTree record(entryId);
        entry->serialize(record);
        lengthenRecord(record);
        serialized.appendChild(record, nullptr);
    }
    // The connections the load would keep, not the ones held now.
    longest.appendChild(modulators.recordAfterLoading(tree.getChildWithName(keys::Modulators)), nullptr);

    // "Attributes": a host state brings its properties, a preset keeps the instance's; the
    // children are always the instance's own, one empty tree per component at most.
    juce::ValueTree ownAttributes(keys::Attributes);
    ownAttributes.copyPropertiesFrom(origin == Origin::hostState ? tree.getChildWithName(keys::Attributes) : attributes,
                                     nullptr);
    OwnKeys::lengthenAll(ownAttributes, ownKeys.attributes);
    for (const auto& name : ownKeys.componentTrees)
        ownAttributes.appendChild(juce::ValueTree(name), nullptr);
    longest.appendChild(ownAttributes, nullptr);

    return XmlWrittenSize::ofDocument(longest) <= static_cast<size_t>(maxStateTextBytes) &&
           XmlTreeReader::isWithinLimits(longest, readLimits());
}

bool AudioProcessorStateHolder::applyOutsideState(const juce::ValueTree& tree, Origin origin)
{
    const TreeAccess access;
    // A host state's root is named "State", in whatever letter case.
    if (!tree.isValid() ||
        (origin == Origin::hostState && !tree.getType().toString().equalsIgnoreCase(keys::State.toString())) ||
        !writesBackReadably(tree, origin))
        return false;
    setState(tree);
    if (origin == Origin::hostState)
        attributes.copyPropertiesFrom(tree.getChildWithName(keys::Attributes), nullptr);
    return true;
}

juce::ValueTree AudioProcessorStateHolder::readStateText(const void* utf8, size_t numBytes) const
{
    // The records' names come from the parts themselves, which belong to the message thread; the
    // text is read outside its lock.
    XmlTreeReader::Limits limits;
    {
        const TreeAccess access;
        limits = readLimits();
    }
    return XmlTreeReader::read(utf8, numBytes, limits);
}

juce::ValueTree AudioProcessorStateHolder::readStateBlock(const void* data, int sizeInBytes) const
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
    auto textLength = std::min(static_cast<size_t>(length), static_cast<size_t>(sizeInBytes - 8));
    // JUCE's reader stops at a zero byte: the text ends there.
    textLength = static_cast<size_t>(std::find(bytes + 8, bytes + 8 + textLength, '\0') - (bytes + 8));
    return readStateText(bytes + 8, textLength);
}
} // namespace vnt
