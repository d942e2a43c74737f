#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdlib>

namespace test
{
/** Sets an environment variable of this process, on every platform the tests build for. On Windows
    the C runtime's call also updates the process environment that the system's calls read. */
inline void setEnvironmentVariable(const char* name, const juce::String& value)
{
#if JUCE_WINDOWS
    _wputenv_s(juce::String(name).toWideCharPointer(), value.toWideCharPointer());
#else
    setenv(name, value.toRawUTF8(), 1);
#endif
}

/** A new, empty folder in the temporary folder, named `prefix` and a random suffix: test processes
    started at the same moment (ctest runs them in parallel) never share one, as they could with
    the first free name. */
inline juce::File makeTemporaryFolder(const juce::String& prefix)
{
    for (;;)
    {
        const auto folder =
            juce::File::getSpecialLocation(juce::File::tempDirectory)
                .getChildFile(prefix + "-" + juce::String::toHexString(juce::Random::getSystemRandom().nextInt64()));
        if (!folder.exists() && folder.createDirectory().wasOk())
            return folder;
    }
}

/** The variables that locate a user's own folders: HOME everywhere, and on Windows the profile and
    the roaming and local application-data folders. */
inline juce::StringArray userFolderVariables()
{
#if JUCE_WINDOWS
    return {"HOME", "USERPROFILE", "APPDATA", "LOCALAPPDATA"};
#else
    return {"HOME"};
#endif
}

/** Points the variables that locate the user's own folders into `home` (made when missing), so
    that whatever finds those folders through the environment writes there. On Windows they get the
    places a profile has (home/AppData/Roaming and /Local), but the shell folders that the settings
    file lives in do not follow them: see userSettingsAreDisposable. */
inline void redirectUserFolders(const juce::File& home)
{
    home.createDirectory();
    setEnvironmentVariable("HOME", home.getFullPathName());
#if JUCE_WINDOWS
    const auto roaming = home.getChildFile("AppData").getChildFile("Roaming");
    const auto local = home.getChildFile("AppData").getChildFile("Local");
    roaming.createDirectory();
    local.createDirectory();
    setEnvironmentVariable("USERPROFILE", home.getFullPathName());
    setEnvironmentVariable("APPDATA", roaming.getFullPathName());
    setEnvironmentVariable("LOCALAPPDATA", local.getFullPathName());
#endif
}

/** The per-user application-data folder that the code under test writes its settings to. */
inline juce::File userApplicationData()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
}

/** Whether settings that the code under test writes stay out of the real user's folders: either
    the application-data folder follows the redirect into `home` (it does where it is found from
    HOME), or the whole user profile is a throwaway one and says so with
    QUORLINTH_DISPOSABLE_USER_PROFILE=1, as the wine prefix of a Windows test run does. On Windows the
    folder is a shell folder that no environment variable moves. */
inline bool userSettingsAreDisposable(const juce::File& home)
{
    return userApplicationData().isAChildOf(home) ||
           juce::SystemStats::getEnvironmentVariable("QUORLINTH_DISPOSABLE_USER_PROFILE", {}) == "1";
}

/** What a test run says when it will not write into the real user's settings. */
inline const char* refusalToTouchUserSettings()
{
    return "The per-user settings folder cannot be redirected on this system, and the tests would "
           "write the real user's settings. Run them under a throwaway user profile (scripts/"
           "test-windows.sh uses a wine prefix of its own) with QUORLINTH_DISPOSABLE_USER_PROFILE=1.";
}
/** Starts every test with empty user folders, as a run of one test per process (ctest's) does, so
    that settings one test's instances leave behind are never read by the next. Only for a run whose
    settings are disposable (see userSettingsAreDisposable). */
class FreshUserFoldersForEachTest : public ::testing::EmptyTestEventListener
{
public:
    explicit FreshUserFoldersForEachTest(juce::File homeToUse) : home(std::move(homeToUse)) {}

    void OnTestStart(const ::testing::TestInfo&) override
    {
        home.deleteRecursively();
        redirectUserFolders(home);
        if (!userApplicationData().isAChildOf(home))
            userApplicationData().getChildFile("Vantorel").deleteRecursively();
    }

private:
    juce::File home;
};
} // namespace test
