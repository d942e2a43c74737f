#include "framework/dsp/SpectrumSnapshot.h"

#include "framework/dsp/VectorKernels.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vnt
{
namespace
{
void resizeAndZero(SpectrumSnapshot::Rows& rows, int channels, int bins)
{
    rows.resize(static_cast<size_t>(channels));
    for (auto& row : rows)
        row.assign(static_cast<size_t>(bins), 0.0f);
}
} // namespace

void SpectrumSnapshot::reset()
{
    const int channels = std::max(0, numChannels);
    const int bins = std::max(0, numBins);

    // Same shape: only stores into the existing storage, so a writer still filling the write
    // buffer (the editor resets a running stage) never sees it reallocated.
    const juce::SpinLock::ScopedLockType scope(lock);
    resizeAndZero(*writeBuffer, channels, bins);
    resizeAndZero(*readyBuffer, channels, bins);
    wasReset = true;
    levelsReset = true;
    levelsSize = bins;
}

void SpectrumSnapshot::writeMagnitudes(const juce::dsp::AudioBlock<float>& spectra, float scale) noexcept
{
    const int bins = static_cast<int>(spectra.getNumSamples() / 2);
    const auto rows = std::min(writeBuffer->size(), spectra.getNumChannels());

    for (size_t r = 0; r < rows; ++r)
    {
        auto& row = (*writeBuffer)[r];
        const int count = std::min(bins, static_cast<int>(row.size()));
        magnitudesToDecibels(spectra.getChannelPointer(r), row.data(), count, scale);
    }
}

void SpectrumSnapshot::publish() noexcept
{
    writerIdle.store(false, std::memory_order_relaxed);
    const juce::SpinLock::ScopedLockType scope(lock);
    std::swap(writeBuffer, readyBuffer);
    newData = true;
}

const SpectrumSnapshot::Rows& SpectrumSnapshot::fetch()
{
    const bool opening = !open.exchange(true);
    bool levelsWereReset = false;
    int newLevelsSize = 0;
    {
        const juce::SpinLock::ScopedLockType scope(lock);
        if (opening)
        {
            // From an idle writer nothing newer comes: what it left is what there is to show.
            const bool keep = writerIdle.load(std::memory_order_relaxed);
            if (!keep)
                newData = false;
            readerHasRows = keep;
        }
        if (wasReset)
        {
            if (readBuffer != readyBuffer)
                *readBuffer = *readyBuffer;
            wasReset = false;
            readerHasRows = readerHasRows || !opening;
        }
        if (newData)
        {
            std::swap(readBuffer, readyBuffer);
            newData = false;
            readerHasRows = true;
        }
        levelsWereReset = levelsReset;
        newLevelsSize = levelsSize;
        levelsReset = false;
    }

    if (levelsWereReset)
        displayLevels.assign(static_cast<size_t>(newLevelsSize), 0.0f);

    return readerHasRows ? *readBuffer : noRows;
}

void SpectrumSnapshot::magnitudesToDecibels(const float* interleaved, float* decibels, int numBins,
                                            float scale) noexcept
{
    // Branch-free and without library calls, several bins at a time: std::log10 per bin costs
    // several times as much, and the compiler does not vectorise the scalar form on its own.
    dsp::VectorKernels::chosen().powerDecibels(interleaved, decibels, numBins, scale * scale);
}
} // namespace vnt
