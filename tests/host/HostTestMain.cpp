#include "tests/host/PluginHostTest.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
// One instance stays loaded for the whole run, so the plug-in's module is loaded once and not
// unloaded and loaded again between tests (as a host keeps it while a project is open).
class ModuleKeeper : public ::testing::Environment
{
public:
    void SetUp() override
    {
        juce::String error;
        keeper = qhost::HostSession::load(PluginHostTest::bundle(), error);
        ASSERT_NE(keeper, nullptr) << error;
    }
    void TearDown() override { keeper.reset(); }

private:
    std::unique_ptr<qhost::HostSession> keeper;
};
} // namespace

// HOME (and on Windows the profile folders) points to a fresh temporary folder, so that the
// plug-in's per-user settings file never touches the real one. The message manager lives for the
// whole run: JUCE's hosting posts to it.
int main(int argc, char** argv)
{
    const auto home = test::makeTemporaryFolder("quorlinth-host-test-home");
    test::redirectUserFolders(home);
    if (!test::userSettingsAreDisposable(home))
    {
        std::cerr << test::refusalToTouchUserSettings() << std::endl;
        home.deleteRecursively();
        return 1;
    }

    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new test::FreshUserFoldersForEachTest(home));
    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        ::testing::AddGlobalTestEnvironment(new ModuleKeeper);
        result = RUN_ALL_TESTS();
    }
    home.deleteRecursively();
    return result;
}
