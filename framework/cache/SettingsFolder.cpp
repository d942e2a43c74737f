#include "framework/cache/SettingsFolder.h"

namespace vnt::cache
{
namespace
{
// The platform's per-user application-data folder: the roaming one on Windows (JUCE reads
// CSIDL_APPDATA there), ~/Library on macOS, ~/.config on Linux. Empty when the platform has none.
juce::File getUserApplicationDataFolder()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
}
} // namespace

juce::File getSettingsFolder()
{
    const auto base = getUserApplicationDataFolder();
    if (base.getFullPathName().isEmpty())
        return {};

    auto folder = base.getChildFile(JucePlugin_Manufacturer).getChildFile(JucePlugin_Name);
    folder.createDirectory();
    return folder;
}
} // namespace vnt::cache
