#include "EditorTestSupport.h"

#include "framework/state/Keys.h"
#include "plugin/editor/EditorSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace
{
const int gridColumns[] = {106, 186, 266, 372, 453, 533, 639, 719};
const char* const gridLabels[] = {"50", "100", "200", "500", "1k", "2k", "5k", "10k"};

int brightness(const juce::Image& image, int x, int y)
{
    const auto c = image.getPixelAt(x, y);
    return std::max({c.getRed(), c.getGreen(), c.getBlue()});
}

/** A prepared processor whose audio thread plays a 1 kHz sine at half scale. */
struct EditorWithAudio : ::testing::Test
{
    QuorlinthAudioProcessor processor;
    std::unique_ptr<test::RunningAudio> audio;

    void SetUp() override
    {
        processor.prepareToPlay(48000.0, 512);
        audio = std::make_unique<test::RunningAudio>(processor, test::sine(1000.0, 0.5f));
        audio->waitForBlocks(20);
    }
    void TearDown() override { audio.reset(); }
};

TEST_F(EditorWithAudio, RowsStackInTheFixedWindow)
{
    auto editor = test::openEditor(processor);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(0, 0, 800, 600));

    // Children in the order they are added (bottom to top), with their rows.
    ASSERT_EQ(editor->getNumChildComponents(), 4);
    EXPECT_EQ(editor->getChildComponent(0), &editor->parameterTabs);
    EXPECT_EQ(editor->getChildComponent(1), &editor->processorTabs);
    EXPECT_EQ(editor->getChildComponent(2), &editor->topBar);
    EXPECT_EQ(editor->getChildComponent(3), &editor->processorEditors);
    EXPECT_NE(dynamic_cast<ParameterTabs*>(editor->getChildComponent(0)), nullptr);
    EXPECT_NE(dynamic_cast<ProcessorTabs*>(editor->getChildComponent(1)), nullptr);
    EXPECT_NE(dynamic_cast<CustomTopBar*>(editor->getChildComponent(2)), nullptr);
    EXPECT_NE(dynamic_cast<ProcessorEditors*>(editor->getChildComponent(3)), nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(editor->getChildComponent(i)->isVisible()) << i;

    struct Case
    {
        int width, height;
        juce::Rectangle<int> top, stageTabs, editors, curveTabs;
        int backdropWidth, backdropHeight;
    };
    const Case cases[] = {
        {800, 600, {0, 0, 800, 40}, {0, 40, 800, 34}, {0, 74, 800, 492}, {0, 566, 800, 34}, 100, 75},
        {801, 90, {0, 0, 801, 40}, {0, 40, 801, 34}, {0, 74, 801, 0}, {0, 74, 801, 16}, 101, 12},
        {300, 30, {0, 0, 300, 30}, {0, 30, 300, 0}, {0, 30, 300, 0}, {0, 30, 300, 0}, 38, 4},
    };
    for (const auto& c : cases)
    {
        editor->setSize(c.width, c.height);
        EXPECT_EQ(editor->topBar.getBounds(), c.top) << c.width << "x" << c.height;
        EXPECT_EQ(editor->processorTabs.getBounds(), c.stageTabs) << c.width << "x" << c.height;
        EXPECT_EQ(editor->processorEditors.getBounds(), c.editors) << c.width << "x" << c.height;
        EXPECT_EQ(editor->parameterTabs.getBounds(), c.curveTabs) << c.width << "x" << c.height;
        EXPECT_EQ(editor->backdrop.getWidth(), c.backdropWidth);
        EXPECT_EQ(editor->backdrop.getHeight(), c.backdropHeight);
    }

    // The curves are laid onto the display area: x by the width, y by the area's height and top.
    editor->setSize(800, 600);
    const auto t = editor->pathGenerator.getTransform();
    EXPECT_EQ(t, juce::AffineTransform(800.0f, 0.0f, 0.0f, 0.0f, 492.0f, 74.0f));
}

// The window tells the framework it is opaque, so nothing behind it is painted first: every one of
// its pixels must then be painted opaque, glow and curves running or not, at any scale.
TEST_F(EditorWithAudio, OpaqueWindowCoversEveryPixel)
{
    auto editor = test::openEditor(processor);
    EXPECT_TRUE(editor->isOpaque());
    test::paintFor(*editor, 200);
    for (const float blur : {0.0f, 0.5f})
        for (const float scale : {1.0f, 1.5f})
        {
            processor.settings.set("blur", blur);
            juce::Image image(juce::Image::ARGB, 1200, 900, true, juce::SoftwareImageType());
            {
                juce::Graphics g(image);
                g.addTransform(juce::AffineTransform::scale(scale));
                editor->paintEntireComponent(g, true);
            }
            const auto covered = image.getBounds().getIntersection(
                editor->getLocalBounds().toFloat().transformedBy(juce::AffineTransform::scale(scale)).toNearestInt());
            int transparent = 0;
            for (int y = covered.getY(); y < covered.getBottom(); ++y)
                for (int x = covered.getX(); x < covered.getRight(); ++x)
                    transparent += image.getPixelAt(x, y).getAlpha() != 255 ? 1 : 0;
            EXPECT_EQ(transparent, 0) << "blur " << blur << ", scale " << scale;
        }
}

TEST(EditorGrid, ColumnsDoNotDependOnTheEngineRange)
{
    struct Range
    {
        float low, high;
    };
    const Range ranges[] = {{44100.0f / 2048.0f, 22050.0f},
                            {48000.0f / 4096.0f, 24000.0f},
                            {96000.0f / 131072.0f, 48000.0f},
                            {192000.0f / 256.0f, 96000.0f}};
    ASSERT_EQ(QuorlinthAudioProcessorEditor::gridLines.size(), 8u);
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_STREQ(QuorlinthAudioProcessorEditor::gridLines[i].label, gridLabels[i]);
        for (const auto& r : ranges)
            EXPECT_EQ(QuorlinthAudioProcessorEditor::xOfFrequency(QuorlinthAudioProcessorEditor::gridLines[i].frequency,
                                                                  800, r.low, r.high),
                      gridColumns[i])
                << gridLabels[i] << " with " << r.low << " … " << r.high;
    }
    EXPECT_EQ(QuorlinthAudioProcessorEditor::xOfFrequency(20.0f, 800, 10.0f, 24000.0f), 0);
    EXPECT_EQ(QuorlinthAudioProcessorEditor::xOfFrequency(20000.0f, 800, 10.0f, 24000.0f), 800);
}

/** Grid lines one pixel wide at their columns, and each label centred over its line. */
void expectGrid(const juce::Image& frame)
{
    constexpr int areaTop = 74;
    const int row = areaTop + 70; // below the edge shading and the labels, above the sine's peak
    for (int i = 0; i < 8; ++i)
    {
        const int x = gridColumns[i];
        EXPECT_NEAR(brightness(frame, x, row), 64, 3) << gridLabels[i];
        EXPECT_LT(brightness(frame, x - 2, row), 20) << gridLabels[i];
        EXPECT_LT(brightness(frame, x + 2, row), 20) << gridLabels[i];

        int count = 0;
        double sumX = 0.0;
        for (int y = areaTop + 2; y < areaTop + 22; ++y)
            for (int dx = -20; dx <= 20; ++dx)
                if (brightness(frame, x + dx, y) > 120)
                {
                    ++count;
                    sumX += x + dx;
                }
        ASSERT_GT(count, 10) << "label " << gridLabels[i];
        EXPECT_NEAR(sumX / count, x + 0.5, 2.5) << "label " << gridLabels[i];
    }
}

TEST_F(EditorWithAudio, GridLinesAndLabelsSitAtTheirFrequencies)
{
    processor.settings.set("blur", 0.0); // no glow over the grid
    auto editor = test::openEditor(processor);
    expectGrid(test::paintFor(*editor, 200));
}

TEST(EditorBeforePreparation, DrawsTheGridWithoutCurves)
{
    QuorlinthAudioProcessor processor;
    processor.settings.set("blur", 0.5);
    auto editor = test::openEditor(processor);
    const auto frame = test::paintFor(*editor, 100);
    expectGrid(frame);
    const juce::SpinLock::ScopedLockType sl(editor->pathGenerator.lock);
    for (auto& slot : editor->pathGenerator.slots)
        EXPECT_TRUE(slot.front().isEmpty());
}

/** The highest point of slot 0 (the chain's input, since stage 0 is selected) in window pixels;
    none while the slot is empty. */
std::optional<juce::Point<float>> inputPeak(QuorlinthAudioProcessorEditor& editor)
{
    const juce::SpinLock::ScopedLockType sl(editor.pathGenerator.lock);
    const auto& path = editor.pathGenerator.slots[0].front();
    if (path.isEmpty())
        return std::nullopt;
    juce::Point<float> peak{0.0f, 1.0e9f};
    for (juce::Path::Iterator it(path); it.next();)
        if (it.x1 > 0.0f && it.x1 < 800.0f && it.y1 < peak.y)
            peak = {it.x1, it.y1};
    return peak;
}

// A half-scale sine reads about -18 dB: 18 % of the area's 492 pixels below its top at 74.
const juce::Point<float> sinePeak{453.0f, 74.0f + 0.18f * 492.0f};
constexpr float sinePeakXTolerance = 3.0f, sinePeakYTolerance = 15.0f;

bool peakAtTheSine(QuorlinthAudioProcessorEditor& editor)
{
    const auto peak = inputPeak(editor);
    return peak && std::abs(peak->x - sinePeak.x) <= sinePeakXTolerance &&
           std::abs(peak->y - sinePeak.y) <= sinePeakYTolerance;
}

TEST_F(EditorWithAudio, SinePeakIsDrawnAtItsFrequency)
{
    auto editor = test::openEditor(processor);
    // The curve rises from silence as the smoothing follows it; a curve drawn elsewhere never
    // gets there.
    test::paintUntil(*editor, [&] { return peakAtTheSine(*editor); });

    const auto peak = inputPeak(*editor);
    ASSERT_TRUE(peak.has_value());
    EXPECT_NEAR(peak->x, sinePeak.x, sinePeakXTolerance);
    EXPECT_NEAR(peak->y, sinePeak.y, sinePeakYTolerance);
}

TEST_F(EditorWithAudio, GlowFollowsTheBlurSetting)
{
    auto countLit = [](const juce::Image& image)
    {
        int lit = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                lit += image.getPixelAt(x, y).getAlpha() > 0;
        return lit;
    };

    processor.settings.set("blur", 0.0);
    auto editor = test::openEditor(processor);
    const auto withoutGlow = test::paintUntil(*editor, [&] { return peakAtTheSine(*editor); });
    EXPECT_EQ(countLit(editor->backdrop), 0); // neither drawn nor updated

    // The glow tints the display around the steady sine's curves, as its trail builds up.
    const auto tintedIn = [&](const juce::Image& frame)
    {
        int tinted = 0;
        for (int y = 150; y < 560; y += 4)
            for (int x = 0; x < 800; x += 4)
                tinted += brightness(frame, x, y) > brightness(withoutGlow, x, y) + 2;
        return tinted;
    };
    processor.settings.set("blur", 0.5);
    juce::Image withGlow;
    test::paintUntil(*editor,
                     [&]
                     {
                         withGlow = test::paintEditor(*editor);
                         return countLit(editor->backdrop) > 100 && tintedIn(withGlow) > 20;
                     });
    EXPECT_GT(countLit(editor->backdrop), 100);
    EXPECT_GT(tintedIn(withGlow), 20);
}

TEST(EditorSlotColours, FreshSlotColoursAreWrittenOnceAndKept)
{
    QuorlinthAudioProcessor processor;
    juce::StringArray first;
    {
        auto editor = test::openEditor(processor);
        for (int i = 0; i < 5; ++i)
        {
            const auto text = processor.properties.getProperty("colour_" + juce::String(i)).toString();
            ASSERT_TRUE(text.isNotEmpty()) << i;
            const auto c = juce::Colour::fromString(text);
            EXPECT_EQ(c.getAlpha(), 255);
            EXPECT_NEAR(c.getSaturation(), 0.75f, 0.01f);
            EXPECT_NEAR(c.getBrightness(), 0.5f, 0.01f);
            first.add(text);
        }
        // Slot 0 is the selected one: its colour is the accent in both trees.
        EXPECT_EQ(processor.properties.getProperty("colour").toString(), first[0]);
        EXPECT_EQ(processor.attributes.getProperty("colour").toString(), first[0]);
    }
    juce::Thread::sleep(5); // a new millisecond would give new colours
    {
        auto editor = test::openEditor(processor);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(processor.properties.getProperty("colour_" + juce::String(i)).toString(), first[i]) << i;
    }
}

/** How far apart two hues lie on the colour circle (0 … 0.5). */
float hueDistance(float a, float b)
{
    const float d = std::abs(a - b);
    return std::min(d, 1.0f - d);
}

// Slot colours made at one opening differ at a glance, opening after opening.
TEST(EditorSlotColours, FreshSlotColoursAreAtLeastATenthOfATurnApart)
{
    for (int opening = 0; opening < 20; ++opening)
    {
        QuorlinthAudioProcessor processor;
        auto editor = test::openEditor(processor);
        std::vector<float> hues;
        for (int i = 0; i < 5; ++i)
            hues.push_back(getStoredColour(processor, i).getHue());
        for (size_t i = 0; i < hues.size(); ++i)
            for (size_t j = i + 1; j < hues.size(); ++j)
                EXPECT_GE(hueDistance(hues[i], hues[j]), 0.1f)
                    << "opening " << opening << ": slots " << i << " and " << j << " at " << hues[i] << ", " << hues[j];
    }
}

// What the window writes on its own as it opens (the colours of slots without one, a missing curve
// selection) is no edit of the user's, and neither are the stages' own defaults that reach the
// parameter tree after it opens: the preset is not marked modified, at the first opening or in a
// project saved afterwards, while a colour the user picks still marks it.
TEST(EditorSlotColours, WhatTheWindowWritesAsItOpensLeavesThePresetUnmodified)
{
    struct Case
    {
        const char* what;
        juce::var dirtyBefore;
        const char* label;
    };
    const Case cases[] = {
        {"a fresh instance", {}, "Default"},
        {"an unmodified state without slot colours", false, "Default"},
        {"a modified state without slot colours", true, "Default*"},
    };
    for (const auto& c : cases)
    {
        juce::MemoryBlock project;
        {
            QuorlinthAudioProcessor processor;
            if (!c.dirtyBefore.isVoid())
                processor.attributes.setProperty(vnt::keys::dirty, c.dirtyBefore, nullptr);
            auto editor = test::openEditor(processor); // as a host opens a new instance at once
            ASSERT_TRUE(processor.properties.hasProperty("colour_4")) << c.what;
            EXPECT_EQ(editor->topBar.presetsMenu.nameLabel.getText(), c.label) << c.what;
            juce::MessageManager::getInstance()->runDispatchLoopUntil(300); // parameter flushes
            processor.getStateInformation(project);
            EXPECT_EQ(editor->topBar.presetsMenu.nameLabel.getText(), c.label) << c.what << ", saved";
        }
        {
            QuorlinthAudioProcessor processor;
            processor.setStateInformation(project.getData(), static_cast<int>(project.getSize()));
            auto editor = test::openEditor(processor);
            juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
            EXPECT_EQ(editor->topBar.presetsMenu.nameLabel.getText(), c.label) << c.what << ", reopened";

            processor.attributes.setProperty(vnt::keys::dirty, false, nullptr);
            setStoredColour(processor, 2, juce::Colour(0xff00ff00u));
            EXPECT_EQ(editor->topBar.presetsMenu.nameLabel.getText(), "Default*") << c.what << ", a picked colour";
        }
    }
}

TEST(EditorSlotColours, OnlyMissingSlotsAreMadeAndTheSelectedOneBecomesTheAccent)
{
    QuorlinthAudioProcessor processor;
    processor.properties.setProperty("colour_1", "ff123456", nullptr);
    processor.properties.setProperty("sel_pro", 3, nullptr);
    processor.properties.setProperty("colour", "ff00ff00", nullptr);
    auto editor = test::openEditor(processor);
    EXPECT_EQ(processor.properties.getProperty("colour_1").toString(), "ff123456");
    const auto slot3 = processor.properties.getProperty("colour_3").toString();
    EXPECT_EQ(processor.properties.getProperty("colour").toString(), slot3);
    EXPECT_EQ(processor.attributes.getProperty("colour").toString(), slot3);
}

TEST(EditorBlurImage, RunningAverageInBothDirections)
{
    auto makeImage = [](int w, int h, std::vector<juce::uint8> bytes)
    {
        juce::Image image(juce::Image::ARGB, w, h, true);
        const juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int b = 0; b < 4; ++b)
                    data.getPixelPointer(x, y)[b] = bytes[static_cast<size_t>(y * w + x)];
        return image;
    };
    auto bytesOf = [](const juce::Image& image, int lane)
    {
        std::vector<int> bytes;
        const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                bytes.push_back(data.getPixelPointer(x, y)[lane]);
        return bytes;
    };

    struct Case
    {
        int w, h;
        std::vector<juce::uint8> in;
        std::vector<int> out;
    };
    const Case cases[] = {
        {3, 1, {0, 255, 0}, {47, 95, 63}},                                          // along a row
        {1, 3, {0, 255, 0}, {47, 95, 63}},                                          // along a column
        {3, 3, {0, 0, 0, 0, 255, 0, 0, 0, 0}, {8, 17, 11, 17, 35, 23, 11, 23, 15}}, // rows, then columns
        {2, 2, {200, 200, 200, 200}, {200, 200, 200, 200}},                         // flat stays flat
        {1, 1, {77}, {77}},
    };
    for (const auto& c : cases)
    {
        auto image = makeImage(c.w, c.h, c.in);
        QuorlinthAudioProcessorEditor::blurImage(image);
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ(bytesOf(image, lane), c.out) << c.w << "x" << c.h << " lane " << lane;
    }

    // Other formats become ARGB; nothing happens to an image without pixels.
    juce::Image rgb(juce::Image::RGB, 4, 4, true);
    QuorlinthAudioProcessorEditor::blurImage(rgb);
    EXPECT_EQ(rgb.getFormat(), juce::Image::ARGB);
    juce::Image none;
    QuorlinthAudioProcessorEditor::blurImage(none);
    EXPECT_FALSE(none.isValid());
}
} // namespace

namespace
{
// On a real display (Xvfb) the window asks its peer for the software renderer, and its own timer
// drives the paints that make the path thread build.
TEST_F(EditorWithAudio, OnScreenItUsesTheSoftwareRendererAndItsTimerPaints)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display (run under Xvfb)";

    auto editor = test::openEditor(processor);
    editor->addToDesktop(0);
    editor->setVisible(true);
    auto* peer = editor->getPeer();
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(peer->getCurrentRenderingEngine(), 0);

    {
        const juce::SpinLock::ScopedLockType sl(editor->pathGenerator.lock);
        for (auto& slot : editor->pathGenerator.slots)
            slot.front().clear();
    }
    // Only the window's own timer paints now; the deadline is for a timer that never does.
    const auto slotZeroBuilt = [&]
    {
        const juce::SpinLock::ScopedLockType sl(editor->pathGenerator.lock);
        return !editor->pathGenerator.slots[0].front().isEmpty();
    };
    const auto until = juce::Time::getMillisecondCounter() + 10000;
    while (!slotZeroBuilt() && juce::Time::getMillisecondCounter() < until)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    {
        const juce::SpinLock::ScopedLockType sl(editor->pathGenerator.lock);
        EXPECT_FALSE(editor->pathGenerator.slots[0].front().isEmpty());
    }
    editor->removeFromDesktop();
}
} // namespace
