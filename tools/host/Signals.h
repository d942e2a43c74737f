#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Test signals, WAV files and level measurement for the headless host. */
namespace qhost::signals
{
/** Peak and RMS over every channel, ignoring samples that are NaN or infinite (those are counted). */
struct Levels
{
    float peak = 0.0f;
    double rms = 0.0;
    int64_t nonFinite = 0;

    double peakDb() const;
    double rmsDb() const;
    /** "peak -6.02 dBFS, rms -9.03 dBFS, non-finite 0" */
    juce::String describe() const;
};

Levels measure(const juce::AudioBuffer<float>& buffer, int startSample = 0, int numSamples = -1);

/** Makes a signal from a description: "sine[:FREQ_HZ[:LEVEL_DBFS]]", "noise[:LEVEL_DBFS]",
    "impulse[:LEVEL_DBFS]" (one sample at the start) or "silence". Every channel gets the same
    signal except noise, which is independent per channel. Returns false for an unknown kind. */
bool generate(const juce::String& description, int numChannels, int numSamples, double sampleRate,
              juce::AudioBuffer<float>& result, juce::String& error);

/** Reads a WAV or AIFF file completely. */
bool readAudioFile(const juce::File& file, juce::AudioBuffer<float>& result, double& sampleRate, juce::String& error);

/** Writes 32-bit float WAV, so that NaN and levels above full scale survive for inspection. */
bool writeWav(const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, juce::String& error);

/** Gives the buffer the wanted channel count: a mono source is copied to every channel, extra
    channels of the source are dropped. */
juce::AudioBuffer<float> withChannels(const juce::AudioBuffer<float>& source, int numChannels);
} // namespace qhost::signals
