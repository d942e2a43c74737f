#include "tests/host/PluginHostTest.h"

#include <gtest/gtest.h>

#include <cstdlib>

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

// HOME points to a fresh temporary folder, so that the plug-in's per-user settings file never
// touches the real one. The message manager lives for the whole run: JUCE's hosting posts to it.
int main(int argc, char** argv)
{
    const auto home = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getNonexistentChildFile("quorlinth-host-test-home", "", false);
    home.createDirectory();
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);

    ::testing::InitGoogleTest(&argc, argv);
    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        ::testing::AddGlobalTestEnvironment(new ModuleKeeper);
        result = RUN_ALL_TESTS();
    }
    home.deleteRecursively();
    return result;
}
