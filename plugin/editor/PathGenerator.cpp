#include "plugin/editor/PathGenerator.h"

#include "plugin/processor/QuorlinthAudioProcessor.h"

#include <algorithm>
#include <cmath>

std::atomic<int> PathGenerator::runningThreads{0};

namespace
{
// Room for the thinned curve (about one point pair per two pixels of an 800 pixel window) and for
// its outline, so that steady builds do not grow the paths' storage.
constexpr int centreLineCoordinates = 4096;
constexpr int outlineCoordinates = 16384;

float sanitisedAccuracy(float accuracy) noexcept
{
    return std::isfinite(accuracy) ? juce::jlimit(0.25f, 16.0f, accuracy) : 1.0f;
}
} // namespace

PathGenerator::PathGenerator(QuorlinthAudioProcessor& p) : juce::Thread("Quorlinth - Path Generator"), processor(&p)
{
    setTransform({});
    for (auto& line : centreLines)
        line.preallocateSpace(centreLineCoordinates);
    for (auto& slot : slots)
    {
        slot.first.preallocateSpace(outlineCoordinates);
        slot.second.preallocateSpace(outlineCoordinates);
    }
}

PathGenerator::~PathGenerator()
{
    stopThread(1000);
    // The engine makes rows only for open snapshots: nothing reads them any more.
    for (auto* snapshot : openSnapshots)
        if (snapshot != nullptr)
            snapshot->close();
}

void PathGenerator::setTransform(const juce::AffineTransform& t) noexcept
{
    const float values[] = {t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12};
    for (size_t i = 0; i < transform.size(); ++i)
        transform[i].store(values[i], std::memory_order_relaxed);
}

juce::AffineTransform PathGenerator::getTransform() const noexcept
{
    auto v = [this](size_t i) { return transform[i].load(std::memory_order_relaxed); };
    return {v(0), v(1), v(2), v(3), v(4), v(5)};
}

void PathGenerator::requestFrame() noexcept
{
    frameRequested = true;
    notify();
}

void PathGenerator::suspend() noexcept
{
    frameRequested = false;
    suspendRequested = true;
    notify();
}

void PathGenerator::run()
{
    struct Running
    {
        Running() { ++runningThreads; }
        ~Running() { --runningThreads; }
    } running;

    while (!threadShouldExit())
    {
        if (suspendRequested.exchange(false))
            closeSnapshots();
        if (!frameRequested.load())
        {
            // Woken by the next request (or by a suspension or exit): an idle window costs nothing.
            wait(-1);
            continue;
        }
        // A build that finds the engine being prepared again leaves the request set; the wait below
        // then spaces the retries, so the thread never spins a core during a long preparation.
        if (!generatePaths())
            wait(retryDelayMs);
    }
}

void PathGenerator::closeSnapshots() noexcept
{
    for (auto*& snapshot : openSnapshots)
    {
        if (snapshot != nullptr)
            snapshot->close();
        snapshot = nullptr;
    }
}

bool PathGenerator::generatePaths()
{
    // Holding the section keeps the engine from being prepared again (snapshots resized, frequency
    // axis replaced) during the build.
    const juce::ScopedTryLock preparing(processor->preparationSection);
    if (!preparing.isLocked())
        return false;

    auto& engine = processor->engine;
    // The engine's axis, rebuilt from its two limits: the engine's range object holds function
    // objects that are better not copied while a host preparation may replace them.
    const auto [low, high] = engine.getFrequencyAxis();
    if (!(low > 0.0f && high > low && std::isfinite(high)))
        return answerWithoutCurves();
    const juce::NormalisableRange<float> range(low, high, vnt::dsp::logFrequencyFrom0to1, vnt::dsp::logFrequencyTo0to1,
                                               {});
    const float t0 = engine.positionOf(20.0f, low, high);
    const float span = engine.positionOf(20000.0f, low, high) - t0;

    // The message thread may reorder the chain at any time: the order is copied under its lock,
    // and the stages themselves live as long as the processor.
    std::array<SpectralDynamicsProcessor*, QuorlinthAudioProcessor::numStages> order{};
    int count = 0;
    {
        const juce::SpinLock::ScopedLockType chainLock(engine.lock);
        count = static_cast<int>(std::min(order.size(), engine.processors.size()));
        for (int i = 0; i < count; ++i)
            order[static_cast<size_t>(i)] = engine.processors[static_cast<size_t>(i)].get();
    }
    if (count == 0)
        return answerWithoutCurves();

    const int s = juce::jlimit(0, count - 1, selectedProcessor.load(std::memory_order_relaxed));
    auto* stage = order[static_cast<size_t>(s)];
    int i = s - 1;
    while (i >= 0 && order[static_cast<size_t>(i)]->parameters.bypass.typedModulatedValue)
        --i;
    auto& entering = i >= 0 ? order[static_cast<size_t>(i)]->outputSnapshot : engine.inputSnapshot;

    const auto now = juce::Time::currentTimeMillis();
    const auto elapsed = static_cast<double>(now - lastTimeMs);
    lastTimeMs = now;

    const std::array<vnt::SpectrumSnapshot*, numSlots> sources{&entering, &stage->inputSnapshot, &stage->gainSnapshot,
                                                               &stage->outputSnapshot};
    // Snapshots that are no longer shown are closed, so that their stages stop making rows.
    for (auto* snapshot : openSnapshots)
        if (snapshot != nullptr && std::find(sources.begin(), sources.end(), snapshot) == sources.end())
            snapshot->close();
    openSnapshots = sources;
    const float spacing = minSpacing.load(std::memory_order_relaxed);
    const auto toWindow = getTransform();
    const float accuracy = sanitisedAccuracy(strokeAccuracy.load(std::memory_order_relaxed));

    for (size_t k = 0; k < numSlots; ++k)
    {
        if (threadShouldExit())
            return false;
        // A snapshot just opened has no rows until the engine's next frame: its curve is left out
        // rather than shown from rows of another stage or of long ago.
        if (!buildSpectrumPath(centreLines[k], *sources[k], elapsed, range, t0, span, spacing))
        {
            slots[k].back().clear();
            continue;
        }
        // Only this thread changes which path is the back one, so it reads that without the lock.
        const juce::PathStrokeType stroke(k == 0 ? 1.0f : 1.5f, juce::PathStrokeType::mitered,
                                          juce::PathStrokeType::butt);
        stroke.createStrokedPath(slots[k].back(), centreLines[k], toWindow, accuracy);
    }

    return swapWhenFree();
}

bool PathGenerator::swapWhenFree()
{
    // The paint holds the lock while it fills the front paths: rather than spin through it, the
    // finished set waits and the swap is tried again shortly (or at the next request).
    while (!lock.tryEnter())
    {
        if (threadShouldExit())
            return false;
        wait(swapRetryDelayMs);
    }
    frameRequested = false;
    for (auto& slot : slots)
        slot.frontIsFirst = !slot.frontIsFirst;
    lock.exit();
    numBuilds.fetch_add(1, std::memory_order_relaxed);
    return true;
}

bool PathGenerator::answerWithoutCurves()
{
    while (!lock.tryEnter())
    {
        if (threadShouldExit())
            return false;
        wait(swapRetryDelayMs);
    }
    frameRequested = false;
    lock.exit();
    return true;
}

const std::vector<float>& PathGenerator::binPositions(int numBins, const juce::NormalisableRange<float>& range,
                                                      float t0, float span)
{
    const PositionsKey key{numBins, range.start, range.end, t0, span};
    if (key == positionsKey)
        return binX;

    positionsKey = key;
    binX.resize(static_cast<size_t>(std::max(0, numBins)));
    const float width = range.end - range.start;
    for (int j = 0; j < numBins; ++j)
    {
        const float f = static_cast<float>(j) / static_cast<float>(numBins) * width + range.start;
        const float u = juce::jlimit(0.0f, 1.0f, range.convertTo0to1(f));
        binX[static_cast<size_t>(j)] = (u - t0) / span;
    }
    return binX;
}

bool PathGenerator::buildSpectrumPath(juce::Path& path, vnt::SpectrumSnapshot& snapshot, double elapsedMs,
                                      const juce::NormalisableRange<float>& range, float t0, float span, float spacing)
{
    const auto& rows = snapshot.fetch();
    if (rows.empty())
        return false;

    const auto half = static_cast<float>(static_cast<double>(spacing) * 0.5);
    path.clear();
    const int n = static_cast<int>(rows.front().size());
    auto& levels = snapshot.displayLevels;
    // Normally sized by the snapshot's reset; a snapshot never reset gets its levels here.
    if (levels.size() < static_cast<size_t>(n))
        levels.resize(static_cast<size_t>(n), 0.0f);

    // A clock that stepped back (or jumped far ahead) smooths over nothing or over a bounded step.
    const double elapsed = std::isfinite(elapsedMs) ? juce::jlimit(0.0, maxElapsedMs, elapsedMs) : 0.0;
    const double alpha = 1.0 - std::exp(-elapsed / 1000.0 / 0.035);
    const double keep = 1.0 - alpha;
    const double weight = alpha * 0.5; // per row, whatever the number of rows
    float* level = levels.data();
    for (int k = 0; k < n; ++k)
        level[k] = static_cast<float>(static_cast<double>(level[k]) * keep);
    for (const auto& row : rows)
    {
        const int m = std::min(n, static_cast<int>(row.size()));
        for (int k = 0; k < m; ++k)
            level[k] = static_cast<float>(static_cast<double>(level[k]) +
                                          static_cast<double>(row[static_cast<size_t>(k)]) * weight);
    }

    const auto& xs = binPositions(n, range, t0, span);
    float lastX = -1.0f;
    float lo = 1.0f;
    float hi = 0.0f;
    bool started = false;
    for (int j = 0; j < n; ++j)
    {
        const float x = xs[static_cast<size_t>(j)];
        // A non-finite level would stay so for good: it restarts at the floor.
        if (!std::isfinite(level[j]))
            level[j] = -100.0f;
        const auto y = static_cast<float>(1.0 - static_cast<double>((level[j] + 100.0f) / 100.0f));
        lo = std::min(lo, y);
        hi = std::max(hi, y);

        if (x - lastX >= spacing)
        {
            if (!started)
            {
                // Left of the visible area, so the outline's start never shows.
                path.startNewSubPath(-0.1f, y);
                started = true;
            }
            if (hi - lo >= 0.05f)
            {
                path.lineTo(x - half, hi);
                path.lineTo(x, lo);
            }
            else
            {
                path.lineTo(x, lo + (hi - lo) * 0.5f);
            }
            lastX = x;
            lo = 1.0f;
            hi = 0.0f;
        }
    }
    return true;
}
