/*
 * Turns short text descriptions into test signals, measures peak and RMS levels, and moves audio
 * between buffers and files for the headless host. Levels are measured across all channels
 * together: NaN and infinite samples are counted separately instead of entering the figures, and
 * are shown in dBFS with "-inf" for silence. Signal generation and file reading both size the
 * result buffer themselves, and withChannels then adapts any buffer to the channel count a caller
 * needs. Files are read in any of JUCE's basic formats but always written as 32-bit WAV.
 */
#include "tools/host/Signals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace qhost::signals
{
namespace
{
double toDb(double gain)
{
    // Gains of zero or below map to negative infinity instead of a log domain error; a gain of 0.5
    // gives 20·log10(0.5) ≈ -6.02.
    return gain > 0.0 ? 20.0 * std::log10(gain) : -std::numeric_limits<double>::infinity();
}

juce::String dbText(double db)
{
    // Two decimals, e.g. -6.02; an infinite level from toDb prints as "-inf".
    return std::isfinite(db) ? juce::String(db, 2) : juce::String("-inf");
}

float fromDb(const juce::String& text, float fallback)
{
    // An absent field keeps the caller's default; anything at or below -1000 dB becomes gain 0,
    // and "-6" gives about 0.501.
    return text.isEmpty() ? fallback : juce::Decibels::decibelsToGain(text.getFloatValue(), -1000.0f);
}
} // namespace

double Levels::peakDb() const
{
    return toDb(peak);
}

double Levels::rmsDb() const
{
    return toDb(rms);
}

juce::String Levels::describe() const
{
    return "peak " + dbText(peakDb()) + " dBFS, rms " + dbText(rmsDb()) + " dBFS, non-finite " +
           juce::String(nonFinite);
}

Levels measure(const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    // A negative count means up to the end of the buffer, so the defaults measure everything.
    if (numSamples < 0)
        numSamples = buffer.getNumSamples() - startSample;
    Levels levels;
    double sumOfSquares = 0.0;
    int64_t counted = 0;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const float* data = buffer.getReadPointer(ch, startSample);
        for (int i = 0; i < numSamples; ++i)
        {
            const float x = data[i];
            // A skipped sample neither raises the peak nor enters the mean, so one NaN does not
            // hide the level of the rest.
            if (!std::isfinite(x))
            {
                ++levels.nonFinite;
                continue;
            }
            levels.peak = std::max(levels.peak, std::abs(x));
            sumOfSquares += static_cast<double>(x) * x;
            ++counted;
        }
    }
    // The mean runs over the finite samples of all channels together: a stereo full-scale sine
    // gives rms ≈ 0.707, about -3.01 dBFS; with no finite sample rms stays 0 and prints as -inf.
    levels.rms = counted > 0 ? std::sqrt(sumOfSquares / static_cast<double>(counted)) : 0.0;
    return levels;
}

bool generate(const juce::String& description, int numChannels, int numSamples, double sampleRate,
              juce::AudioBuffer<float>& result, juce::String& error)
{
    juce::StringArray fields;
    // Missing fields read as empty strings, so "sine" and "sine::-3" both fall back to 1000 Hz.
    fields.addTokens(description, ":", "");
    const auto kind = fields[0].trim().toLowerCase();
    // The buffer is sized and cleared before the kind is known, so silence needs no work of its
    // own and an unknown kind still leaves a silent buffer of the asked size.
    result.setSize(numChannels, numSamples);
    result.clear();

    if (kind == "sine")
    {
        const double frequency = fields[1].isNotEmpty() ? fields[1].getDoubleValue() : 1000.0;
        const float gain = fromDb(fields[2], juce::Decibels::decibelsToGain(-6.0f));
        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* data = result.getWritePointer(ch);
            // Phase comes straight from the sample index, so every channel gets identical samples.
            for (int i = 0; i < numSamples; ++i)
                data[i] = gain *
                          static_cast<float>(std::sin(juce::MathConstants<double>::twoPi * frequency * i / sampleRate));
        }
        return true;
    }
    if (kind == "noise")
    {
        const float gain = fromDb(fields[1], juce::Decibels::decibelsToGain(-12.0f));
        juce::Random random(0x5eed); // fixed seed: renders are repeatable
        // Channels draw in turn from the one generator, so they differ from each other while the
        // whole buffer repeats from run to run.
        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* data = result.getWritePointer(ch);
            // nextFloat lies in [0, 1), so samples span [-gain, gain).
            for (int i = 0; i < numSamples; ++i)
                data[i] = gain * (2.0f * random.nextFloat() - 1.0f);
        }
        return true;
    }
    if (kind == "impulse")
    {
        const float gain = fromDb(fields[1], 1.0f);
        // An empty buffer has no first sample to set.
        if (numSamples > 0)
            for (int ch = 0; ch < numChannels; ++ch)
                result.setSample(ch, 0, gain);
        return true;
    }
    if (kind == "silence")
        return true;

    error = "unknown signal \"" + description + "\" (sine[:HZ[:DBFS]], noise[:DBFS], impulse[:DBFS], silence)";
    return false;
}

bool readAudioFile(const juce::File& file, juce::AudioBuffer<float>& result, double& sampleRate, juce::String& error)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr)
    {
        error = "cannot read audio file " + file.getFullPathName();
        return false;
    }
    // AudioBuffer counts samples in int, so longer files are refused instead of being cut short.
    if (reader->lengthInSamples > std::numeric_limits<int>::max())
    {
        error = "audio file too long: " + file.getFullPathName();
        return false;
    }
    const auto length = static_cast<int>(reader->lengthInSamples);
    result.setSize(static_cast<int>(reader->numChannels), length);
    reader->read(&result, 0, length, 0, true, true);
    // Written only after the read, so a failure earlier leaves the caller's rate untouched.
    sampleRate = reader->sampleRate;
    return true;
}

bool writeWav(const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, juce::String& error)
{
    file.getParentDirectory().createDirectory();
    // FileOutputStream continues an existing file, so the old one is deleted first and the WAV
    // starts at byte zero.
    file.deleteFile();
    std::unique_ptr<juce::FileOutputStream> stream(file.createOutputStream());
    if (stream == nullptr)
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), sampleRate, static_cast<unsigned int>(buffer.getNumChannels()), 32, {}, 0));
    // On this path the stream is still held by its unique_ptr and is closed on return.
    if (writer == nullptr)
    {
        error = "cannot make a WAV writer for " + file.getFullPathName();
        return false;
    }
    stream.release(); // the writer owns the stream now
    if (!writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples()))
    {
        error = "writing failed: " + file.getFullPathName();
        return false;
    }
    // The writer, destroyed on return, finishes the file and closes the stream it owns.
    return true;
}

juce::AudioBuffer<float> withChannels(const juce::AudioBuffer<float>& source, int numChannels)
{
    juce::AudioBuffer<float> result(numChannels, source.getNumSamples());
    result.clear();
    // A source with no channels yields silence of the wanted shape.
    if (source.getNumChannels() == 0)
        return result;
    for (int ch = 0; ch < numChannels; ++ch)
        result.copyFrom(ch, 0, source, std::min(ch, source.getNumChannels() - 1), 0, source.getNumSamples());
    return result;
}
} // namespace qhost::signals
