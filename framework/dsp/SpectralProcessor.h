#pragma once

#include "framework/Processor.h"

namespace vnt
{
/** A processor that works on one frame of complex spectra per call instead of on audio. */
class SpectralProcessor : public Processor
{
public:
    using Processor::Processor;
};
} // namespace vnt
