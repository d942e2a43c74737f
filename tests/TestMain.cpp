#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "framework/ui/Platform.h"
#include "support/TestEnvironment.h"

#include <iostream>

#if JUCE_LINUX
#include <dlfcn.h>

namespace
{
// Editor tests put windows on an X display (Xvfb). Xlib's default error handler ends the process
// on the first X error, and JUCE prepares Xlib for threads only in a standalone app: do both here,
// before JUCE touches the display. Xlib is reached the way JUCE reaches it, by loading it.
int ignoreXError(void*, void*)
{
    return 0;
}

void prepareXlib()
{
    auto* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);
    if (xlib == nullptr)
        return;
    using InitThreads = int (*)();
    using ErrorHandler = int (*)(void*, void*);
    using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
    if (auto initThreads = reinterpret_cast<InitThreads>(dlsym(xlib, "XInitThreads")))
        initThreads();
    if (auto setErrorHandler = reinterpret_cast<SetErrorHandler>(dlsym(xlib, "XSetErrorHandler")))
        setErrorHandler(ignoreXError);
}
} // namespace
#endif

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

#if JUCE_LINUX
    prepareXlib();
#endif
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
