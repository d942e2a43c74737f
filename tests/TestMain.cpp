#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "framework/ui/Platform.h"
#include "support/TestEnvironment.h"
#include "support/XlibPreparation.h"

#include <iostream>

// Every test runs with HOME (and on Windows the profile folders) in a fresh temporary folder, so
// that the per-user settings file of the instances the tests build never touches the real one. The
// message manager exists for the whole run: processors post calls to it and parameters notify
// through it.
int main(int argc, char** argv)
{
    const auto home = test::makeTemporaryFolder("quorlinth-test-home");
    test::redirectUserFolders(home);
    // Editors list the factory presets, whose machine-wide folder they would create.
    vnt::ui::Platform::setPresetFolders(home.getChildFile("FactoryPresets"), {});
    if (!test::userSettingsAreDisposable(home))
    {
        std::cerr << test::refusalToTouchUserSettings() << std::endl;
        home.deleteRecursively();
        return 1;
    }

    test::prepareXlib();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new test::FreshUserFoldersForEachTest(home));
    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    home.deleteRecursively();
    return result;
}
