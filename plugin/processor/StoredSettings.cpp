/*
 * Lists the names the plug-in writes into its stored state, each with the longest text it may
 * hold, and reads each stored setting back with its fallback. ownKeys fills a vnt::OwnKeys with
 * property, attribute, component-tree and settings entries. Each reader goes through vnt::stored's
 * readSwitch, readInteger or readNumber and falls back to the header's defaults when the stored
 * value does not parse.
 */
#include "plugin/processor/StoredSettings.h"

#include "framework/state/Keys.h"
#include "framework/state/StoredValue.h"
#include "plugin/processor/Constants.h"

namespace storedSettings
{
namespace
{
// Counts the characters in the decimal text of `largest`, minus sign included, so 17 gives 2 and
// 256 gives 3.
size_t digitsOf(int largest)
{
    return static_cast<size_t>(juce::String(largest).length());
}
} // namespace

vnt::OwnKeys ownKeys()
{
    using vnt::stored::longestColourText;
    using vnt::stored::longestSwitchText;
    vnt::OwnKeys keys;
    // The whole-number keys take their widths from the decimal text of their largest values: two
    // characters for fftorder and three for overlaporder.
    keys.properties = {{vnt::keys::fftorder, digitsOf(17)},
                       {vnt::keys::overlaporder, digitsOf(256)},
                       {vnt::keys::limiter, longestSwitchText},
                       {vnt::keys::sel_pro, digitsOf(constants::numStages - 1)},
                       {vnt::keys::sel_cur, digitsOf(constants::numCurves - 1)},
                       {vnt::keys::colour, longestColourText}};
    // Every colour id shares the colour key's longest text.
    for (const auto& id : constants::colourIds)
        keys.properties.push_back({id, longestColourText});
    keys.attributes = {{vnt::keys::colour, longestColourText}, {vnt::keys::fftlock, longestSwitchText}};
    // The editor's components keep empty trees of their names in "Attributes"; a stage editor's
    // name is its stage's id.
    keys.componentTrees = {"pEditors", "paramTabs", "procTabs"};
    // Stage editor trees are named "p0", "p1" and so on, up to numStages - 1.
    for (int i = 0; i < constants::numStages; ++i)
        keys.componentTrees.add("p" + juce::String(i));
    keys.settings = {{vnt::keys::blur, vnt::stored::longestNumberText}};
    return keys;
}

bool readLimiter(const juce::ValueTree& properties)
{
    // A missing or unparsable value falls back to true.
    return vnt::stored::readSwitch(properties.getProperty(vnt::keys::limiter), true);
}

bool readFftLock(const juce::ValueTree& attributes)
{
    return vnt::stored::readSwitch(attributes.getProperty(vnt::keys::fftlock), false);
}

int readStoredFftOrder(const juce::ValueTree& properties)
{
    return vnt::stored::readInteger(properties.getProperty(vnt::keys::fftorder)).value_or(defaultFftOrder);
}

int readStoredOverlap(const juce::ValueTree& properties)
{
    return vnt::stored::readInteger(properties.getProperty(vnt::keys::overlaporder)).value_or(defaultOverlap);
}

int readStoredTransform(const juce::ValueTree& properties, const juce::Identifier& key)
{
    // Every key other than fftorder is read as the overlap.
    return key == vnt::keys::fftorder ? readStoredFftOrder(properties) : readStoredOverlap(properties);
}

int readSelection(const juce::ValueTree& tree, const juce::Identifier& key, int fallback, int low, int high)
{
    // The fallback is clamped too, so a fallback outside low … high still comes back within it.
    return juce::jlimit(low, high, vnt::stored::readInteger(tree.getProperty(key)).value_or(fallback));
}

std::optional<float> readBlur(const juce::var* stored)
{
    // A null pointer means the setting is absent, which is not the same as present but invalid.
    if (stored == nullptr)
        return std::nullopt;
    const auto value = vnt::stored::readNumber(*stored);
    // A value of 1.5 or -0.1 gives 0.25, while 0.6 passes through as 0.6f.
    if (!value || *value < 0.0 || *value > 1.0)
        return defaultDisplayBlur;
    return static_cast<float>(*value);
}
} // namespace storedSettings
