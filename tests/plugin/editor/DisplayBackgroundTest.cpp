// The window's bottom layer is composed in its own image instead of through the framework's
// transformed-image draw: the picture must stay the one the framework draws.

#include "plugin/editor/DisplayBackground.h"
#include "plugin/editor/QuorlinthAudioProcessorEditor.h"

#include "EditorTestSupport.h"
#include "support/OnScreen.h"
#include "support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace
{
/** A blurred glow image with a few coloured blots, as the window's backdrop holds them. */
juce::Image makeGlow(int width, int height, int seed)
{
    juce::Image glow(juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g(glow);
        juce::Random random(seed);
        for (int i = 0; i < 30; ++i)
        {
            g.setColour(juce::Colour(static_cast<juce::uint32>(random.nextInt())).withAlpha(random.nextFloat()));
            g.fillEllipse(random.nextFloat() * static_cast<float>(width),
                          random.nextFloat() * static_cast<float>(height), 8.0f, 5.0f);
        }
    }
    QuorlinthAudioProcessorEditor::blurImage(glow);
    return glow;
}

TEST(DisplayBackground, ComposedLayerIsWhatTheFrameworkDraws)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> area;
        float blur;
    };
    const Case cases[] = {
        {800, 600, {0, 74, 800, 492}, 0.25f}, // the window as it is, default blur
        {800, 600, {0, 74, 800, 492}, 1.0f},  // full opacity above and below
        {800, 600, {0, 74, 800, 492}, 0.0f},  // no glow: black and the grid
        {801, 90, {0, 74, 801, 0}, 0.5f},     // a squeezed window: no display area
    };
    for (const auto& c : cases)
    {
        const auto glow = makeGlow((c.width + 7) / 8, (c.height + 7) / 8, c.width + c.height);
        const std::vector<int> columns{106, 186, 266, 372, 453, 533, 639, 719};
        const auto top = static_cast<float>(c.area.getY()), bottom = static_cast<float>(c.area.getBottom());
        const std::array<DisplayBackground::Band, 3> bands{{
            {0, c.area.getY(), 0, static_cast<int>(top * 0.125f), c.blur},
            {c.area.getBottom(), c.height - c.area.getBottom(), static_cast<int>(bottom * 0.125f),
             static_cast<int>(static_cast<float>(glow.getHeight()) - bottom * 0.125f), c.blur},
            {c.area.getY(), c.area.getHeight(), static_cast<int>(top * 0.125f),
             static_cast<int>(static_cast<float>(c.area.getHeight()) * 0.125f), c.blur * 0.5f},
        }};

        juce::Image reference(juce::Image::RGB, c.width, c.height, true);
        {
            juce::Graphics g(reference);
            g.fillAll(juce::Colours::black);
            g.setColour(juce::Colours::white.withAlpha(static_cast<juce::uint8>(64)));
            for (const int x : columns)
                g.fillRect(x, c.area.getY(), 1, c.area.getHeight());
            for (const auto& band : bands)
                if (c.blur > 0.0f && band.destHeight > 0 && band.sourceRows > 0)
                {
                    g.setOpacity(band.opacity);
                    g.drawImage(glow, 0, band.destY, c.width, band.destHeight, 0, band.sourceY, glow.getWidth(),
                                band.sourceRows);
                }
            g.setOpacity(1.0f);
            for (const bool isTop : {true, false})
            {
                const juce::Graphics::ScopedSaveState saved(g);
                g.reduceClipRegion(c.area);
                DisplayBackground::fillShading(g, c.area, c.width, isTop);
            }
        }

        DisplayBackground background;
        background.setGrid(c.width, c.height, c.area, columns);
        background.compose(c.blur > 0.0f ? glow : juce::Image(), bands.data(), 3, 0, c.height);
        background.shadeRows(c.area, 0, c.height);
        juce::Image composed(juce::Image::RGB, c.width, c.height, true);
        {
            juce::Graphics g(composed);
            g.drawImageAt(background.getFrame(), 0, 0);
        }
        // The composition rounds once more between its two passes: two levels at most.
        EXPECT_LE(test::largestDifference(reference, composed), 2)
            << c.width << " x " << c.height << ", blur " << c.blur;
    }
}

// Straight into the window's image, rows, curves and shading come out as the composed frame does
// once the framework has copied it there, for either pixel format, any origin and a repaint's list
// of rectangles, and nothing outside the rectangles changes.
TEST(DisplayBackground, ComposedIntoTheWindowIsTheCopiedFrame)
{
    const juce::Rectangle<int> area{0, 20, 120, 50};
    const std::vector<int> columns{10, 40, 90};
    const auto glow = makeGlow(15, 12, 5);
    const std::array<DisplayBackground::Band, 3> bands{{
        {0, 20, 0, 2, 0.75f},
        {70, 20, 9, 3, 0.75f},
        {20, 50, 2, 7, 0.375f},
    }};
    // The curves over the layer: anti-aliased edges, one of them translucent, a flat edge partly
    // covering a row where clip rectangles start.
    juce::Path outline;
    outline.startNewSubPath(-4.3f, 69.7f);
    for (int i = 0; i <= 24; ++i)
        outline.lineTo(static_cast<float>(i) * 5.37f, 44.1f + 17.3f * std::sin(static_cast<float>(i) * 0.71f));
    outline.lineTo(125.2f, 69.7f);
    outline.closeSubPath();
    juce::Path blot;
    blot.addEllipse(30.6f, 12.2f, 57.9f, 41.3f);
    const juce::Colour colours[] = {juce::Colour(0xff3080c0u), juce::Colour(0x99e0c020u)};
    auto drawOutlines = [&](juce::Graphics& g)
    {
        const juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(area);
        g.setColour(colours[0]);
        g.fillPath(outline);
        g.setColour(colours[1]);
        g.fillPath(blot);
    };

    struct Case
    {
        juce::Image::PixelFormat format;
        juce::Point<int> origin;
        std::vector<juce::Rectangle<int>> clip; // device pixels
        bool withGlow;
    };
    std::vector<juce::Rectangle<int>> stripes;
    for (int i = 0; i < 11; ++i)
        stripes.push_back({3 + 12 * i, 4 + i, 7, 100 - 2 * i});
    const Case cases[] = {
        {juce::Image::RGB, {}, {{0, 0, 140, 110}}, true},
        {juce::Image::ARGB, {}, {{0, 0, 140, 110}}, true},
        {juce::Image::ARGB, {7, -5}, {{0, 0, 60, 40}, {70, 30, 50, 70}, {8, 50, 40, 9}}, true}, // a repaint's list
        {juce::Image::RGB, {-3, 11}, {{5, 5, 100, 20}, {20, 60, 30, 30}, {60, 62, 70, 8}}, true},
        {juce::Image::ARGB, {-3, 11}, {{2, 14, 111, 40}}, false},
        {juce::Image::RGB, {7, -5}, {{0, 0, 60, 40}, {70, 30, 50, 70}}, false},
        {juce::Image::RGB, {0, 0}, {{0, 0, 60, 40}, {70, 30, 50, 70}}, false},
        {juce::Image::ARGB, {7, -5}, {{0, 0, 140, 110}}, true},
        // More pieces on a row than the fill keeps per row.
        {juce::Image::ARGB, {-3, 11}, stripes, true},
        {juce::Image::RGB, {0, 0}, stripes, false},
    };
    for (const auto& c : cases)
    {
        juce::Image before(c.format, 140, 110, true);
        {
            // Something under the layer, where the clip leaves it.
            juce::Graphics under(before);
            under.setGradientFill(
                juce::ColourGradient(juce::Colours::red, 0.0f, 0.0f, juce::Colours::blue, 140.0f, 110.0f, false));
            under.fillAll();
        }
        juce::RectangleList<int> clip;
        for (const auto& r : c.clip)
            clip.add(r);
        const auto glowImage = c.withGlow ? glow : juce::Image();

        DisplayBackground background;
        background.setGrid(120, 90, area, columns);
        auto copied = before.createCopy();
        {
            const auto bounds = clip.getBounds().translated(-c.origin.x, -c.origin.y);
            background.compose(glowImage, bands.data(), 3, bounds.getY(), bounds.getBottom());
            {
                juce::Graphics frame(background.getFrame());
                frame.reduceClipRegion(bounds);
                drawOutlines(frame);
            }
            background.shadeRows(area, bounds.getY(), bounds.getBottom());
            juce::LowLevelGraphicsSoftwareRenderer context(copied, c.origin, clip);
            juce::Graphics g(context);
            g.drawImageAt(background.getFrame(), 0, 0);
        }
        auto composed = before.createCopy();
        {
            juce::LowLevelGraphicsSoftwareRenderer context(composed, c.origin, clip);
            juce::Graphics g(context);
            ASSERT_TRUE(background.composeInto(g, glowImage, bands.data(), 3));
            ASSERT_TRUE(background.fillInto(g, outline, colours[0], area));
            ASSERT_TRUE(background.fillInto(g, blot, colours[1], area));
            ASSERT_TRUE(background.shadeInto(g, area));
        }

        int differing = 0, touchedOutside = 0;
        for (int y = 0; y < composed.getHeight(); ++y)
            for (int x = 0; x < composed.getWidth(); ++x)
            {
                const auto pixel = composed.getPixelAt(x, y);
                differing += pixel != copied.getPixelAt(x, y) ? 1 : 0;
                touchedOutside += !clip.containsPoint({x, y}) && pixel != before.getPixelAt(x, y) ? 1 : 0;
            }
        const auto description = juce::String(c.format) + ", origin " + c.origin.toString() + ", " +
                                 juce::String(c.clip.size()) + " rectangles" + (c.withGlow ? ", glow" : "");
        EXPECT_EQ(differing, 0) << description;
        EXPECT_EQ(touchedOutside, 0) << description;
    }
}

TEST(DisplayBackground, TargetsItCannotWriteAreLeftToTheFrame)
{
    DisplayBackground background;
    background.setGrid(120, 90, {0, 20, 120, 50}, {10, 40, 90});
    struct Case
    {
        juce::Image::PixelFormat format;
        float scale, opacity;
        bool pathClip;
    };
    const Case cases[] = {
        {juce::Image::ARGB, 1.5f, 1.0f, false}, // scaled
        {juce::Image::ARGB, 1.0f, 0.5f, false}, // translucent
        {juce::Image::RGB, 1.0f, 1.0f, true},   // clipped to a shape
        {juce::Image::SingleChannel, 1.0f, 1.0f, false},
    };
    for (const auto& c : cases)
    {
        juce::Image target(c.format, 140, 110, true);
        const auto before = target.createCopy();
        juce::Graphics g(target);
        g.addTransform(juce::AffineTransform::scale(c.scale));
        g.setOpacity(c.opacity);
        if (c.pathClip)
        {
            juce::Path shape;
            shape.addEllipse(10.0f, 10.0f, 100.0f, 80.0f);
            g.reduceClipRegion(shape);
        }
        EXPECT_FALSE(background.composeInto(g, {}, nullptr, 0)) << c.format;
        if (c.opacity == 1.0f)
        {
            // The fill and the shading do not use the window's opacity; the other targets refuse them too.
            juce::Path shape;
            shape.addRectangle(0.0f, 0.0f, 50.0f, 50.0f);
            EXPECT_FALSE(background.fillInto(g, shape, juce::Colours::white, {0, 20, 120, 50})) << c.format;
            EXPECT_FALSE(background.shadeInto(g, {0, 20, 120, 50})) << c.format;
        }
        EXPECT_EQ(test::largestDifference(before, target), 0) << c.format;
    }
}
} // namespace

// The direct paths reach into the framework's renderer; a framework whose renderer no longer fits
// them would only make the window slower. The real window on screen, at scale 1, with the audio
// running, must compose its layer straight into its own image, frame after frame, and never fall
// back to the frame and its copy.
TEST(DisplayBackground, RealWindowOnScreenTakesTheDirectPath)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display (run under Xvfb)";
    auto settle = [](int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); };

    QuorlinthAudioProcessor processor;
    processor.prepareToPlay(48000.0, 512);
    test::RunningAudio audio(processor, test::sine(1000.0, 0.25f), 512, true);
    audio.waitForBlocks(5);
    auto editor = test::openEditor(processor);
    ASSERT_NE(editor, nullptr);
    editor->setTopLeftPosition(40, 40);
    ASSERT_TRUE(test::putOnScreen(*editor, juce::ComponentPeer::windowIsTemporary)) << "never viewable";

    auto* peer = editor->getPeer();
    ASSERT_NE(peer, nullptr);
    ASSERT_EQ(peer->getPlatformScaleFactor(), 1.0);
    ASSERT_EQ(juce::Desktop::getInstance().getGlobalScaleFactor(), 1.0f);

    // Counted from the first frame painted into the viewable window on.
    const auto first = DisplayBackground::pathCounts();
    ASSERT_TRUE(test::runMessagesUntil(
        [&]
        {
            const auto now = DisplayBackground::pathCounts();
            return now.intoWindow + now.intoFrame + now.refused > first.intoWindow + first.intoFrame + first.refused;
        }))
        << "no frame painted within 10 s";

    // Ten frames, however long a slow (sanitized, loaded) machine takes to paint them.
    const auto before = DisplayBackground::pathCounts();
    auto after = before;
    for (int waited = 0; waited < 10000 && after.intoWindow - before.intoWindow < 10; waited += 50)
    {
        settle(50);
        after = DisplayBackground::pathCounts();
    }
    EXPECT_GE(after.intoWindow - before.intoWindow, 10) << "the window's paints did not take the direct path";
    EXPECT_EQ(after.intoFrame, before.intoFrame) << "the window's paint fell back to the frame and its copy";
    EXPECT_EQ(after.refused, before.refused) << "a direct write into the window was refused";

    editor->removeFromDesktop();
    editor.reset();
    settle(20);
}
