#include "plugin/editor/QuorlinthAudioProcessorEditor.h"

#include "framework/Keys.h"
#include "plugin/editor/EditorSettings.h"
#include "plugin/processor/Constants.h"
#include "plugin/processor/QuorlinthAudioProcessor.h"
#include "resources/StoredFonts.h"

#include <cmath>

namespace
{
constexpr int repaintIntervalMs = 16;
constexpr float glowScale = 0.125f;
constexpr int edgeShadingHeight = 64;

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

void QuorlinthAudioProcessorEditor::timerCallback()
{
    repaint();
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
    g.fillAll(juce::Colours::black);
    const auto accent = getAccentColour(holder);
    const auto area = processorEditors.getBounds();
    const int w = getWidth();

    // Defined from construction on; a host may prepare the engine again meanwhile.
    const auto [low, high] = processor->engine.getFrequencyAxis();

    g.setColour(juce::Colours::white.withAlpha(static_cast<juce::uint8>(64)));
    std::array<int, gridLines.size()> gridX{};
    for (size_t i = 0; i < gridLines.size(); ++i)
    {
        gridX[i] = xOfFrequency(gridLines[i].frequency, area.getWidth(), low, high);
        g.fillRect(gridX[i], area.getY(), 1, area.getHeight());
    }

    const juce::SpinLock::ScopedLockType pathsLock(pathGenerator.lock);
    pathGenerator.setSelectedProcessor(getSelectedProcessor(holder));
    pathGenerator.setStrokeAccuracy(g.getInternalContext().getPhysicalPixelScaleFactor());
    pathGenerator.requestFrame();

    const float blur = getBlurAmount(holder);
    if (blur > 0.0f)
        drawGlow(g, area, blur, accent);

    g.reduceClipRegion(area);

    const juce::Colour curveColours[] = {
        juce::Colour(0xff595959u),
        accent.withRotatedHue(0.5f).withBrightness(0.8f),
        accent.withBrightness(0.8f),
        juce::Colour(0xffccccccu),
    };
    fillSlotPaths(g, pathGenerator, curveColours, 0);

    const auto shade = juce::Colours::black.withAlpha(static_cast<juce::uint8>(89));
    const auto topY = static_cast<float>(area.getY());
    const auto bottomY = static_cast<float>(area.getBottom());
    g.setGradientFill(juce::ColourGradient(shade, 0.0f, topY, shade.withAlpha(0.0f), 0.0f,
                                           topY + static_cast<float>(edgeShadingHeight), false));
    g.fillRect(0, area.getY(), w, edgeShadingHeight);
    g.setGradientFill(juce::ColourGradient(shade, 0.0f, bottomY, shade.withAlpha(0.0f), 0.0f,
                                           bottomY - static_cast<float>(edgeShadingHeight), false));
    g.fillRect(0, area.getBottom() - edgeShadingHeight, w, edgeShadingHeight);

    g.setColour(juce::Colour(0xffccccccu));
    g.setFont(vnt::fonts::montserratBold().withHeight(16.0f));
    for (size_t i = 0; i < gridLines.size(); ++i)
        g.drawText(gridLines[i].label, gridX[i] - area.getWidth() / 2, area.getY() + 2, area.getWidth(), 20,
                   juce::Justification::centred, true);
}

void QuorlinthAudioProcessorEditor::drawGlow(juce::Graphics& g, juce::Rectangle<int> area, float blur,
                                             juce::Colour accent)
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

    const int w = getWidth();
    const int h = getHeight();
    const int imageWidth = backdrop.getWidth();
    auto drawRows = [&](int destY, int destHeight, int sourceY, int sourceRows)
    {
        if (destHeight > 0 && sourceRows > 0)
            g.drawImage(backdrop, 0, destY, w, destHeight, 0, sourceY, imageWidth, sourceRows);
    };

    const auto top = static_cast<float>(area.getY());
    const auto bottom = static_cast<float>(area.getBottom());
    const juce::Graphics::ScopedSaveState saved(g);
    g.setOpacity(blur);
    drawRows(0, area.getY(), 0, static_cast<int>(top * glowScale));
    drawRows(area.getBottom(), h - area.getBottom(), static_cast<int>(bottom * glowScale),
             static_cast<int>(static_cast<float>(backdrop.getHeight()) - bottom * glowScale));
    g.setOpacity(blur * 0.5f);
    drawRows(area.getY(), area.getHeight(), static_cast<int>(top * glowScale),
             static_cast<int>(static_cast<float>(area.getHeight()) * glowScale));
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
    const int lineStride = data.lineStride;

    for (int y = 0; y < height; ++y)
        for (int b = 0; b < 4; ++b)
            blurLine(data.getLinePointer(y) + b, width, pixelStride);
    for (int x = 0; x < width; ++x)
        for (int b = 0; b < 4; ++b)
            blurLine(data.getPixelPointer(x, 0) + b, height, lineStride);
}
