#include "plugin/editor/QuorlinthAudioProcessorEditor.h"

#include "framework/state/Keys.h"
#include "framework/ui/WindowVisibility.h"
#include "plugin/editor/EditorSettings.h"
#include "plugin/processor/Constants.h"
#include "plugin/processor/QuorlinthAudioProcessor.h"
#include "resources/StoredFonts.h"

#include <cmath>
#include <vector>

namespace
{
constexpr int repaintIntervalMs = 16;
constexpr int visibilityCheckTicks = 15;
constexpr float glowScale = 0.125f;

/** One line of bytes `step` apart: a running average forwards, then backwards, carrying on. */
void blurLine(juce::uint8* p, int count, int step) noexcept
{
    int acc = p[0] * 65536;
    for (int i = 0; i < count; ++i)
    {
        auto& byte = p[i * step];
        acc += (byte * 65536 - acc) >> 1;
        byte = static_cast<juce::uint8>(acc >> 16);
    }
    for (int i = count - 1; i >= 0; --i)
    {
        auto& byte = p[i * step];
        acc += (byte * 65536 - acc) >> 1;
        byte = static_cast<juce::uint8>(acc >> 16);
    }
}

/** Fills each slot's front path from `firstSlot` on with that slot's colour; empty paths are skipped. */
void fillSlotPaths(juce::Graphics& g, PathGenerator& generator, const juce::Colour (&colours)[PathGenerator::numSlots],
                   size_t firstSlot)
{
    for (size_t k = firstSlot; k < PathGenerator::numSlots; ++k)
    {
        const auto& path = generator.slots[k].front();
        if (path.isEmpty())
            continue;
        g.setColour(colours[k]);
        g.fillPath(path);
    }
}

/** The preset's modified mark as the window finds it. Parameter values changed while no window was
    open (the stages' own defaults at construction, host automation) reach the parameter tree only
    at its next flush; flushed before the preset browser listens, they mark nothing, as changes made
    while the window is closed never do. */
juce::var modifiedMarkBeforeOpening(QuorlinthAudioProcessor& p)
{
    p.parameterState.copyState();
    return p.attributes.getProperty(vnt::keys::dirty);
}
} // namespace

const std::array<QuorlinthAudioProcessorEditor::GridLine, 8> QuorlinthAudioProcessorEditor::gridLines{{
    {50.0f, "50"},
    {100.0f, "100"},
    {200.0f, "200"},
    {500.0f, "500"},
    {1000.0f, "1k"},
    {2000.0f, "2k"},
    {5000.0f, "5k"},
    {10000.0f, "10k"},
}};

QuorlinthAudioProcessorEditor::QuorlinthAudioProcessorEditor(QuorlinthAudioProcessor& p)
    : QuorlinthAudioProcessorEditor(p, modifiedMarkBeforeOpening(p))
{
}

QuorlinthAudioProcessorEditor::QuorlinthAudioProcessorEditor(QuorlinthAudioProcessor& p,
                                                             juce::var modifiedBeforeOpening)
    : juce::AudioProcessorEditor(p), processor(&p), lookAndFeel(&p), topBar(p), processorEditors(p),
      processorTabs(p, processorEditors), parameterTabs(p, &processorEditors), pathGenerator(p),
      backdrop(juce::Image::ARGB, 32, 32, true)
{
    createMissingSlotColours();
    // What the window wrote while opening (a missing curve selection, missing slot colours) is its
    // own doing, not the user's: the preset browser, already listening, marked the preset modified
    // for it, and the mark goes back to what it was.
    auto& attributes = p.attributes;
    if (!attributes.getProperty(vnt::keys::dirty).equalsWithSameType(modifiedBeforeOpening))
    {
        if (modifiedBeforeOpening.isVoid())
            attributes.removeProperty(vnt::keys::dirty, nullptr);
        else
            attributes.setProperty(vnt::keys::dirty, modifiedBeforeOpening, nullptr);
    }
    setLookAndFeel(&lookAndFeel);

    addAndMakeVisible(parameterTabs);
    addAndMakeVisible(processorTabs);
    addAndMakeVisible(topBar);
    addAndMakeVisible(processorEditors);

    // Every paint covers the whole window, so nothing behind it (the host wrapper's own fill) is
    // painted first.
    setOpaque(true);
    setSize(800, 600);
    startTimer(repaintIntervalMs);

    pathGenerator.setSelectedProcessor(getSelectedProcessor(p));
    pathGenerator.startThread();
}

QuorlinthAudioProcessorEditor::~QuorlinthAudioProcessorEditor()
{
    stopTimer();
    juce::PopupMenu::dismissAllActiveMenus();
    setLookAndFeel(nullptr);
    // The members then go in reverse order; the path generator's destructor ends its thread.
}

void QuorlinthAudioProcessorEditor::createMissingSlotColours()
{
    auto& holder = *processor;
    for (int i = 0; i < constants::numStages; ++i)
    {
        const auto& id = constants::colourIds[static_cast<size_t>(i)];
        if (holder.properties.hasProperty(id))
            continue;
        const auto colour = makeDistinctSlotColour(holder, i);
        holder.properties.setProperty(id, colour.toString(), nullptr);
        if (i == getSelectedProcessor(holder))
            setAccentColour(holder, colour);
    }
}

void QuorlinthAudioProcessorEditor::parentHierarchyChanged()
{
    if (auto* peer = getPeer())
        peer->setCurrentRenderingEngine(0);
}

bool QuorlinthAudioProcessorEditor::isSeen()
{
    if (!vnt::ui::WindowVisibility::isVisibleOnDesktop(*this))
        return false;
    // Asking the window system (minimised, or unmapped by the host) costs a round trip: every
    // frame while hidden, so that the window comes back within one, and a few times a second
    // while it is seen.
    if (hiddenByHost || --visibilityCheckCountdown <= 0)
    {
        visibilityCheckCountdown = visibilityCheckTicks;
        hiddenByHost = !vnt::ui::WindowVisibility::isOnScreen(*this);
    }
    return !hiddenByHost;
}

void QuorlinthAudioProcessorEditor::timerCallback()
{
    if (!isSeen())
    {
        // Hidden: nobody sees a frame, so none is asked for, and the generator stops reading.
        wasShowing = false;
        if (everShown && !suspended)
        {
            pathGenerator.suspend();
            suspended = true;
        }
        if (everShown)
        {
            // A host that only unmaps its window leaves the curve editors visible to the framework:
            // their steps stop here (stage editors rebuilt meanwhile included) and start again
            // with their next paint.
            for (auto& stage : processorEditors.editors)
                for (auto& curveEditor : stage->editors)
                    curveEditor.stopTimer();
        }
        handOutQueuedEvents();
        return;
    }
    everShown = true;
    // What the rows show that changes without telling them; while hidden they are not asked.
    processorTabs.followStages();
    topBar.followState();
    if (!wasShowing)
    {
        wasShowing = true;
        repaint();
    }
    else
    {
        // The rows outside the display repaint themselves when what they show changes; of them only
        // the part the glow reaches changes from frame to frame.
        repaint(processorEditors.getBounds().getUnion(glowRows[0]).getUnion(glowRows[1]));
    }
    handOutQueuedEvents();
}

void QuorlinthAudioProcessorEditor::handOutQueuedEvents()
{
    // In a host, what the last frame's display queries (this timer's own visibility check, the
    // framework's paint) read from the display waits here no longer than a frame. Last: the events
    // may close windows, this one included.
    vnt::ui::DisplayEventPump::dispatchQueuedEvents();
}

void QuorlinthAudioProcessorEditor::focusOfChildComponentChanged(FocusChangeType)
{
    clickFocus.focusOfWindowChanged();
}

void QuorlinthAudioProcessorEditor::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    const int backdropWidth = std::max(1, (w + 7) / 8);
    const int backdropHeight = std::max(1, (h + 7) / 8);
    backdrop = backdrop.rescaled(backdropWidth, backdropHeight, juce::Graphics::mediumResamplingQuality);

    const int top = std::min(h, 40);
    topBar.setBounds(0, 0, w, top);
    int rest = h - top;

    const int tabs = std::min(rest, 34);
    processorTabs.setBounds(0, top, w, tabs);
    const int y = top + tabs;
    rest -= tabs;

    const int curveTabs = std::min(rest, 34);
    parameterTabs.setBounds(0, y + rest - curveTabs, w, curveTabs);
    rest -= curveTabs;

    processorEditors.setBounds(0, y, w, rest);

    pathGenerator.setTransform(juce::AffineTransform(static_cast<float>(w), 0.0f, 0.0f, 0.0f, static_cast<float>(rest),
                                                     static_cast<float>(y)));
    if (w > 0)
        pathGenerator.setMinSpacing(2.0f / static_cast<float>(w));
}

int QuorlinthAudioProcessorEditor::xOfFrequency(float frequency, int width, float low, float high)
{
    const float logLow = std::log10(low);
    const float logSpan = std::log10(high) - logLow;
    auto pos = [&](float f) { return (std::log10(f) - logLow) / logSpan; };
    const float t0 = pos(20.0f);
    const float span = pos(20000.0f) - t0;
    const float x = (pos(frequency) - t0) / span * static_cast<float>(width);
    return std::isfinite(x) ? static_cast<int>(x) : 0;
}

void QuorlinthAudioProcessorEditor::paint(juce::Graphics& g)
{
    auto& holder = *processor;
    const auto accent = getAccentColour(holder);
    const auto area = processorEditors.getBounds();
    const int w = getWidth();

    // Defined from construction on; a host may prepare the engine again meanwhile.
    const auto [low, high] = processor->engine.getFrequencyAxis();

    for (size_t i = 0; i < gridLines.size(); ++i)
        gridColumns[i] = xOfFrequency(gridLines[i].frequency, area.getWidth(), low, high);

    // Unscaled, the background, grid and stretched glow are composed in one image of window pixels;
    // a scaled context draws them through the framework instead.
    const bool composed = g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f;
    if (!composed)
    {
        g.fillAll(juce::Colours::black);
        g.setColour(juce::Colours::white.withAlpha(static_cast<juce::uint8>(64)));
        for (const int x : gridColumns)
            g.fillRect(x, area.getY(), 1, area.getHeight());
    }

    const juce::SpinLock::ScopedLockType pathsLock(pathGenerator.lock);
    pathGenerator.setSelectedProcessor(getSelectedProcessor(holder));
    pathGenerator.setStrokeAccuracy(g.getInternalContext().getPhysicalPixelScaleFactor());
    // A paint the framework still owed the window when it was hidden must not start the generator
    // again; a window that was never shown (painted into an image) asks as always.
    if (vnt::ui::WindowVisibility::isVisibleOnDesktop(*this) && !hiddenByHost)
    {
        everShown = true;
        suspended = false;
    }
    if (!suspended)
        pathGenerator.requestFrame();

    const float blur = getBlurAmount(holder);
    if (blur > 0.0f)
        updateGlow(area, accent);
    const auto bands = glowBands(area, blur);
    glowRows[1] = glowRows[0];
    glowRows[0] = blur > 0.0f ? glowExtent(bands) : juce::Rectangle<int>();

    if (composed)
    {
        background.setGrid(w, getHeight(), area, gridColumns);
        const auto glow = blur > 0.0f ? backdrop : juce::Image();
        const auto numBands = static_cast<int>(bands.size());
        if (background.composeInto(g, glow, bands.data(), numBands))
        {
            // Straight into the window's image: the layer, the curves over it, then the shading.
            drawDisplay(g, area, accent, false, true);
            const bool shaded = background.shadeInto(g, area);
            jassertquiet(shaded);
        }
        else
        {
            // The whole layer goes into the frame, which the window then takes with one copy.
            const auto clip = g.getClipBounds();
            background.compose(glow, bands.data(), numBands, clip.getY(), clip.getBottom());
            {
                juce::Graphics frame(background.getFrame());
                frame.reduceClipRegion(clip);
                drawDisplay(frame, area, accent, false);
            }
            background.shadeRows(area, clip.getY(), clip.getBottom());
            g.drawImageAt(background.getFrame(), 0, 0);
        }
        drawLabels(g, area);
        return;
    }
    if (blur > 0.0f)
    {
        const int imageWidth = backdrop.getWidth();
        const juce::Graphics::ScopedSaveState saved(g);
        for (const auto& band : bands)
        {
            if (band.destHeight <= 0 || band.sourceRows <= 0)
                continue;
            g.setOpacity(band.opacity);
            g.drawImage(backdrop, 0, band.destY, w, band.destHeight, 0, band.sourceY, imageWidth, band.sourceRows);
        }
    }
    drawDisplay(g, area, accent, true);
    drawLabels(g, area);
}

void QuorlinthAudioProcessorEditor::drawDisplay(juce::Graphics& g, juce::Rectangle<int> area, juce::Colour accent,
                                                bool withShading, bool intoWindow)
{
    const juce::Colour curveColours[] = {
        juce::Colour(0xff595959u),
        accent.withRotatedHue(0.5f).withBrightness(0.8f),
        accent.withBrightness(0.8f),
        juce::Colour(0xffccccccu),
    };
    if (intoWindow)
    {
        for (size_t k = 0; k < PathGenerator::numSlots; ++k)
        {
            const bool filled = background.fillInto(g, pathGenerator.slots[k].front(), curveColours[k], area);
            jassertquiet(filled);
        }
        return;
    }

    g.reduceClipRegion(area);
    fillSlotPaths(g, pathGenerator, curveColours, 0);

    if (withShading)
        for (const bool top : {true, false})
            DisplayBackground::fillShading(g, area, getWidth(), top);
}

void QuorlinthAudioProcessorEditor::drawLabels(juce::Graphics& g, juce::Rectangle<int> area)
{
    const juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(area);
    const auto font = vnt::fonts::montserratBold().withHeight(16.0f);
    for (size_t i = 0; i < gridLines.size(); ++i)
        gridLabels[i].draw(
            g, gridLines[i].label, font, juce::Colour(0xffccccccu),
            juce::Rectangle<int>(gridColumns[i] - area.getWidth() / 2, area.getY() + 2, area.getWidth(), 20),
            juce::Justification::centred);
}

void QuorlinthAudioProcessorEditor::updateGlow(juce::Rectangle<int> area, juce::Colour accent)
{
    {
        // Not cleared: earlier frames stay under the new curves, so the glow trails behind them.
        juce::Graphics glow(backdrop);
        glow.addTransform(juce::AffineTransform::scale(glowScale));
        glow.reduceClipRegion(area);
        const juce::Colour glowColours[] = {
            {},
            accent.withRotatedHue(0.5f).withBrightness(1.0f).withAlpha(static_cast<juce::uint8>(204)),
            accent.withBrightness(1.0f).withAlpha(static_cast<juce::uint8>(204)),
            juce::Colours::white.withAlpha(static_cast<juce::uint8>(89)),
        };
        fillSlotPaths(glow, pathGenerator, glowColours, 1);
    }
    blurImage(backdrop);
}

std::array<DisplayBackground::Band, 3> QuorlinthAudioProcessorEditor::glowBands(juce::Rectangle<int> area,
                                                                                float blur) const
{
    const int h = getHeight();
    const auto top = static_cast<float>(area.getY());
    const auto bottom = static_cast<float>(area.getBottom());
    // Above the display, below it, then the display itself at half the opacity.
    return {{
        {0, area.getY(), 0, static_cast<int>(top * glowScale), blur},
        {area.getBottom(), h - area.getBottom(), static_cast<int>(bottom * glowScale),
         static_cast<int>(static_cast<float>(backdrop.getHeight()) - bottom * glowScale), blur},
        {area.getY(), area.getHeight(), static_cast<int>(top * glowScale),
         static_cast<int>(static_cast<float>(area.getHeight()) * glowScale), blur * 0.5f},
    }};
}

juce::Rectangle<int>
QuorlinthAudioProcessorEditor::glowExtent(const std::array<DisplayBackground::Band, 3>& bands) const
{
    if (!backdrop.isValid() || backdrop.getFormat() != juce::Image::ARGB)
        return {};
    const juce::Image::BitmapData data(backdrop, juce::Image::BitmapData::readOnly);
    auto rowIsClear = [&data](int y)
    {
        const juce::uint8* p = data.getLinePointer(y) + juce::PixelARGB::indexA;
        for (int x = 0; x < data.width; ++x, p += data.pixelStride)
            if (*p != 0)
                return false;
        return true;
    };
    int first = 0;
    while (first < data.height && rowIsClear(first))
        ++first;
    if (first == data.height)
        return {};
    int last = data.height - 1;
    while (last > first && rowIsClear(last))
        --last;

    // Each band's window rows for the image rows it shows; a row's interpolation reaches one image
    // row further each way.
    juce::Rectangle<int> extent;
    for (const auto& band : bands)
    {
        if (band.destHeight <= 0 || band.sourceRows <= 0)
            continue;
        const int from = std::max(first - 1, band.sourceY) - band.sourceY;
        const int to = std::min(last + 2, band.sourceY + band.sourceRows) - band.sourceY;
        if (from >= to)
            continue;
        const double scale = static_cast<double>(band.destHeight) / band.sourceRows;
        const int y0 = band.destY + static_cast<int>(std::floor(from * scale));
        const int y1 = band.destY + std::min(band.destHeight, static_cast<int>(std::ceil(to * scale)));
        extent = extent.getUnion({0, y0, getWidth(), y1 - y0});
    }
    return extent;
}

void QuorlinthAudioProcessorEditor::blurImage(juce::Image& image)
{
    if (!image.isValid() || image.getWidth() == 0 || image.getHeight() == 0)
        return;

    image = image.convertedToFormat(juce::Image::ARGB);
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readWrite);
    const int width = data.width;
    const int height = data.height;
    const int pixelStride = data.pixelStride;

    for (int y = 0; y < height; ++y)
        for (int b = 0; b < 4; ++b)
            blurLine(data.getLinePointer(y) + b, width, pixelStride);

    // The columns' running averages, all of a row's bytes at once: the same sums as one column
    // after another, walking the image in memory order.
    const int rowBytes = width * pixelStride;
    std::array<int, 2048> onStack; // the window's glow image fits, so a frame allocates nothing
    std::vector<int> onHeap;
    if (static_cast<size_t>(rowBytes) > onStack.size())
        onHeap.resize(static_cast<size_t>(rowBytes));
    int* acc = onHeap.empty() ? onStack.data() : onHeap.data();
    auto step = [acc, rowBytes](juce::uint8* line) noexcept
    {
        for (int i = 0; i < rowBytes; ++i)
        {
            acc[i] += (line[i] * 65536 - acc[i]) >> 1;
            line[i] = static_cast<juce::uint8>(acc[i] >> 16);
        }
    };
    const juce::uint8* first = data.getLinePointer(0);
    for (int i = 0; i < rowBytes; ++i)
        acc[i] = first[i] * 65536;
    for (int y = 0; y < height; ++y)
        step(data.getLinePointer(y));
    for (int y = height - 1; y >= 0; --y)
        step(data.getLinePointer(y));
}
