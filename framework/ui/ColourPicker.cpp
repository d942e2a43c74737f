/*
 * Turns the x of a press or drag on the strip into a colour through colourAt and passes it to
 * onColourPicked; paint sweeps the same hues across a rounded band, drawn at brightness 0.85.
 */
#include "framework/ui/ColourPicker.h"

namespace vnt::ui
{
ColourPicker::ColourPicker() : juce::PopupMenu::CustomComponent(false) {}

ColourPicker::~ColourPicker() = default;

void ColourPicker::mouseDown(const juce::MouseEvent& event)
{
    pick(event);
}

void ColourPicker::mouseDrag(const juce::MouseEvent& event)
{
    pick(event);
}

juce::Colour ColourPicker::colourAt(int x, int width) const
{
    // Hue is the fraction of the width: x 50 on a 200-pixel strip gives 0.25; zero width gives 0.
    const float hue = width > 0 ? static_cast<float>(x) / static_cast<float>(width) : 0.0f;
    return juce::Colour::fromHSV(hue + hueOffset, 0.75f, 0.5f, 1.0f);
}

void ColourPicker::pick(const juce::MouseEvent& event)
{
    const auto colour = colourAt(event.x, getWidth());
    // The callback may close the menu and with it this picker.
    const juce::Component::BailOutChecker checker(this);
    if (onColourPicked)
        onColourPicked(colour);
    if (checker.shouldBailOut())
        return;
    if (auto* top = getTopLevelComponent())
        top->repaint();
}

void ColourPicker::paint(juce::Graphics& g)
{
    // The band sits 1 pixel in from each side and 2 from top and bottom: a 100 by 14 strip gives a
    // 98 by 10 band.
    const int c = std::max(0, getWidth() - 2);
    const int d = std::max(0, getHeight() - 4);
    juce::Path clip;
    clip.addRoundedRectangle(1.0f, 2.0f, static_cast<float>(c), static_cast<float>(d), 4.0f);
    g.reduceClipRegion(clip);
    if (d <= 0)
        return;
    for (int x = 1; x < c + 1; ++x)
    {
        g.setColour(colourAt(x, c).withBrightness(0.85f));
        g.fillRect(x, 2, 1, d);
    }
}

void ColourPicker::getIdealSize(int&, int& idealHeight)
{
    idealHeight = itemHeight;
}
} // namespace vnt::ui
