#include "plugin/editor/GlowRowKernel.h"
#include "framework/dsp/CpuFeatures.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <vector>

namespace
{
// Every length a row can end with after the eight- and four-pixel steps, and a window's width: the
// pixels come out as their three bytes then 255, and nothing is written past the row.
TEST(GlowRowKernel, ExpansionKeepsEachPixelsBytesAndWritesOnlyTheRow)
{
    std::vector<glowrows::ExpandFunction> builds{glowrows::expandOpaque()};
    if (glowrows::expandOpaqueAvx2() != nullptr && vnt::dsp::hasAvx2())
        builds.push_back(glowrows::expandOpaqueAvx2());
    juce::Random random(7);
    for (const auto expand : builds)
        for (const size_t count : std::initializer_list<size_t>{0, 1, 3, 4, 7, 8, 9, 10, 11, 12, 17, 18, 33, 800})
        {
            std::vector<std::uint8_t> in(count * 3);
            for (auto& byte : in)
                byte = static_cast<std::uint8_t>(random.nextInt(256));
            std::vector<std::uint8_t> out(count * 4 + 16, 0xa5);
            expand(out.data(), in.data(), count);
            int wrong = 0;
            for (size_t i = 0; i < count; ++i)
                for (size_t b = 0; b < 4; ++b)
                    wrong += out[4 * i + b] != (b < 3 ? in[3 * i + b] : 255) ? 1 : 0;
            for (size_t i = count * 4; i < out.size(); ++i)
                wrong += out[i] != 0xa5 ? 1 : 0;
            EXPECT_EQ(wrong, 0) << count << " pixels";
        }
}
} // namespace
