#pragma once

#include <juce_events/juce_events.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz
{
/** JUCE's message manager for the whole run, on the fuzzing thread: state calls made there take
    no lock and run at once. Never shut down: the targets' instances live until the process ends,
    and libFuzzer ends it with exit() from wherever it stops. */
inline void initialiseJuce()
{
    static const auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused(juce);
}

/** A property the target checks: when it fails, the run stops with this input saved. */
inline void require(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "closure violated: %s\n", what);
    std::abort();
}

/** A folder of this run's own for the files a target writes. */
inline juce::File scratchFolder()
{
    static const auto folder = []
    {
        auto f = juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("quorlinth-fuzz-" + juce::String(juce::Time::currentTimeMillis()) + "-" +
                                   juce::String(juce::Random::getSystemRandom().nextInt()));
        f.createDirectory();
        return f;
    }();
    return folder;
}
} // namespace fuzz
