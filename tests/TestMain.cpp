#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/ui/Platform.h"
#include "support/TestEnvironment.h"
#include "support/XlibPreparation.h"

#include <iostream>
#include <set>

namespace
{
/** Fails a test that puts a window on the display while ctest runs it beside others (it says so
    with QUORLINTH_OFF_SCREEN=1): such a test belongs with those the build finds putting windows on
    screen (tests/support/OnScreenTests.cmake), which run one at a time. Windows show only while the
    message loop runs, and so does this watch. */
class OffScreenWatch : public ::testing::EmptyTestEventListener, private juce::Timer
{
public:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        before.clear();
        for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
            before.insert(juce::ComponentPeer::getPeer(i));
        reported = false;
        startTimer(5);
    }

    void OnTestEnd(const ::testing::TestInfo&) override { stopTimer(); }

private:
    void timerCallback() override
    {
        for (int i = 0; !reported && i < juce::ComponentPeer::getNumPeers(); ++i)
            if (auto* peer = juce::ComponentPeer::getPeer(i); before.count(peer) == 0)
            {
                reported = true;
                ADD_FAILURE() << "a window (\"" << peer->getComponent().getName()
                              << "\") went on screen in a test that runs beside others. The build runs a test "
                                 "alone when its file shows it calling addToDesktop or test::putOnScreen, or "
                                 "asking test::PeerMouse::haveDisplay (tests/support/OnScreenTests.cmake)";
            }
    }

    std::set<juce::ComponentPeer*> before;
    bool reported = false;
};
} // namespace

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
    if (juce::SystemStats::getEnvironmentVariable("QUORLINTH_OFF_SCREEN", {}) == "1")
        ::testing::UnitTest::GetInstance()->listeners().Append(new OffScreenWatch());
    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    home.deleteRecursively();
    return result;
}
