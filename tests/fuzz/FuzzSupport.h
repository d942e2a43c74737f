#pragma once

#include "framework/state/Keys.h"
#include "plugin/processor/StoredSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>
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

/** The host's state block of `processor`, as a host saves it. */
inline juce::MemoryBlock savedState(juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

/** Whether two blocks hold the same bytes. JUCE's own comparison hands two empty blocks' null
    data to memcmp, which is undefined. */
inline bool sameBytes(const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    return a.getSize() == b.getSize() && (a.getSize() == 0 || a == b);
}

/** The limiter switch as the settings menu shows it to the user, which is the reading the audio
    side follows too. */
inline bool limiterOnAsTheMenuShowsIt(const juce::ValueTree& properties)
{
    return storedSettings::readLimiter(properties);
}

/** A stable 64-bit hash of the input (FNV-1a): choices a target makes from it are the same on every
    run of the same input, and change with any byte. */
inline std::uint64_t hashOf(const std::uint8_t* data, size_t size)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < size; ++i)
        h = (h ^ data[i]) * 0x100000001b3ull;
    return h;
}

/** An input that is a state and, after its last zero byte (text never holds one), bytes that
    choose what is done with it. */
struct SplitInput
{
    const std::uint8_t* state;
    size_t stateSize;
    const std::uint8_t* actions;
    size_t numActions;
};

inline SplitInput splitAtLastZero(const std::uint8_t* data, size_t size)
{
    for (size_t i = size; i > 0; --i)
        if (data[i - 1] == 0)
            return {data, i - 1, data + i, size - i};
    return {data, size, nullptr, 0};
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
