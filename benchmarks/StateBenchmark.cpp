#include "plugin/processor/QuorlinthAudioProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
/** The host's state calls on a whole instance, as a project load and save make them: 0 applies the
    instance's own saved state (read, the check that what it would write reads back, the
    application); 1 refuses a state whose "Properties" holds 2.5 million "é", which would be written
    three times as long; 2 writes the state. */
void hostStateCalls(benchmark::State& state)
{
    QuorlinthAudioProcessor processor;
    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    auto block = saved;
    if (state.range(0) == 1)
    {
        juce::String text(static_cast<const char*>(saved.getData()) + 8, saved.getSize() - 9);
        const auto at = text.indexOf("<Properties") + 11;
        text = text.substring(0, at) + " g=\"" +
               juce::String::repeatedString(juce::String(juce::CharPointer_UTF8("\xc3\xa9")), 2500000) + "\"" +
               text.substring(at);
        const auto length = juce::ByteOrder::swapIfBigEndian(static_cast<juce::uint32>(text.getNumBytesAsUTF8()));
        block.reset();
        block.append(saved.getData(), 4);
        block.append(&length, 4);
        block.append(text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    }
    for (auto _ : state)
    {
        if (state.range(0) == 2)
        {
            juce::MemoryBlock out;
            processor.getStateInformation(out);
            benchmark::DoNotOptimize(out.getData());
        }
        else
        {
            benchmark::DoNotOptimize(processor.applyStateBlock(block.getData(), static_cast<int>(block.getSize())));
        }
    }
    state.SetLabel(state.range(0) == 0 ? "apply own state" : state.range(0) == 1 ? "refuse 5 MB growing" : "save");
}

BENCHMARK(hostStateCalls)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
} // namespace
