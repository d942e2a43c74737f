#pragma once

namespace vnt
{
/** What a processor is prepared for. The transform orders stay 0 until the plug-in fills them in. */
struct ProcessSpec
{
    double sampleRate = 0.0;
    int blockSize = 0;
    int numChannels = 0;
    int fftOrder = 0;
    int hopOrder = 0;

    bool isPrepared() const noexcept { return sampleRate != 0.0 && blockSize != 0 && numChannels != 0; }
};
} // namespace vnt
