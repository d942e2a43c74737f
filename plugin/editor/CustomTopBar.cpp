#include "plugin/editor/CustomTopBar.h"

#include "framework/state/Keys.h"
#include "plugin/editor/EditorSettings.h"
#include "plugin/editor/ValueText.h"
#include "plugin/processor/QuorlinthAudioProcessor.h"
#include "plugin/processor/StoredSettings.h"

#include <cmath>

namespace
{
const int overlapFactors[] = {4, 8, 16, 32, 64, 128, 256};

/** Writes a transform setting only where it differs from what is stored (a missing value means
    its default), so that writing the value in force does not mark the preset as modified. */
void writeTransformSetting(juce::ValueTree& props, const juce::Identifier& key, int value)
{
    if (storedSettings::readStoredTransform(props, key) != value)
        props.setProperty(key, value, nullptr);
}

/** The overlap the engine runs for a requested one: the hop is N / overlap rounded down to a power
    of two. */
int effectiveOverlap(int fftOrder, int overlap)
{
    const int size = 1 << fftOrder;
    const int hopOrder = static_cast<int>(std::log2(static_cast<double>(size / overlap)));
    return size >> hopOrder;
}
} // namespace

CustomTopBar::CustomTopBar(QuorlinthAudioProcessor& p) : vnt::ui::TopBar(&p), processor(&p)
{
    presetsMenu.onPresetLoaded = [this] { keepFftSettingsOnPresetLoad(); };
}

CustomTopBar::~CustomTopBar()
{
    presetsMenu.onPresetLoaded = nullptr;
}

juce::String CustomTopBar::menuMilliseconds(double ms)
{
    return std::isfinite(ms) ? frequencyToText(static_cast<float>(ms)) : juce::String("-");
}

juce::String CustomTopBar::blurLevelName(const juce::var& stored)
{
    // A missing value is the only one the menu reads apart from the display.
    const auto b =
        storedSettings::readBlur(stored.isVoid() ? nullptr : &stored).value_or(storedSettings::defaultMenuBlur);
    if (b == 0.0f)
        return "Off";
    if (b < 0.3f)
        return "Dim";
    if (b < 0.4f)
        return "Normal";
    return "Bright";
}

void CustomTopBar::requestTransform(const juce::Identifier& key, int value)
{
    // Choosing the ticked value writes nothing; the fade is requested all the same.
    writeTransformSetting(processor->properties, key, value);
    processor->fadeState.exchange(vnt::AudioProcessor::fadeOut);
}

void CustomTopBar::addCustomItems(juce::PopupMenu& menu)
{
    auto& props = processor->properties;
    const double sampleRate = processor->getSampleRate();
    const bool hasRate = sampleRate > 0.0 && std::isfinite(sampleRate);
    const auto ms = [hasRate, sampleRate](double samples)
    { return menuMilliseconds(hasRate ? samples * 1000.0 / sampleRate : std::nan("")); };

    const int storedOrder = storedSettings::readStoredFftOrder(props);
    const int storedOverlap = storedSettings::readStoredOverlap(props);
    // The titles show the stored values; one that no transform size can stand for shows the size
    // the engine makes of it.
    const int titleOrder =
        storedOrder >= 1 && storedOrder <= 30 ? storedOrder : QuorlinthAudioProcessor::readFftOrder(props);
    const int size = 1 << titleOrder;
    const int overlap = storedOverlap;
    const int hop = overlap >= 1 ? std::max(1, size / overlap) : size;

    // Items run after the menu has closed, when the top bar may be gone.
    const auto whileAlive = [safe = juce::Component::SafePointer<CustomTopBar>(this)](auto action)
    {
        return [safe, action]
        {
            if (safe != nullptr)
                action(*safe);
        };
    };

    menu.addItem("FFT@ms", false, false, nullptr);

    juce::PopupMenu sizes;
    sizes.addItem("      @Latency ms", false, false, nullptr);
    for (int order = 8; order <= 17; ++order)
    {
        const int s = 1 << order;
        sizes.addItem(juce::String(s) + "@" + ms(static_cast<double>(s)), true, storedOrder == order,
                      whileAlive([order](CustomTopBar& bar) { bar.requestTransform(vnt::keys::fftorder, order); }));
    }
    menu.addSubMenu("Frequency Resolution - " + juce::String(size) + "@" + ms(static_cast<double>(size)), sizes, true);

    juce::PopupMenu overlaps;
    overlaps.addItem("   @Per Frame ms", false, false, nullptr);
    for (const int factor : overlapFactors)
        overlaps.addItem(
            juce::String(factor) + "x@" + ms(size * (1.0 / factor)), true, storedOverlap == factor,
            whileAlive([factor](CustomTopBar& bar) { bar.requestTransform(vnt::keys::overlaporder, factor); }));
    menu.addSubMenu("Time Resolution - " + juce::String(overlap) + "x@" + ms(static_cast<double>(hop)), overlaps, true);

    const bool locked = storedSettings::readFftLock(processor->attributes);
    menu.addItem("Lock FFT Settings", true, locked,
                 whileAlive([locked](CustomTopBar& bar)
                            { bar.processor->attributes.setProperty(vnt::keys::fftlock, !locked, nullptr); }));
    menu.addSeparator();

    menu.addItem("Audio", false, false, nullptr);
    const bool limiter = storedSettings::readLimiter(props);
    menu.addItem("Limiter", true, limiter,
                 whileAlive([limiter](CustomTopBar& bar)
                            { bar.processor->properties.setProperty(vnt::keys::limiter, !limiter, nullptr); }));
    menu.addSeparator();

    menu.addItem("UI", false, false, nullptr);
    const auto* storedBlur = processor->settings.getVarPointer(vnt::keys::blur);
    const auto level = blurLevelName(storedBlur != nullptr ? *storedBlur : juce::var());
    struct BlurChoice
    {
        const char* name;
        double value;
    };
    const BlurChoice blurChoices[] = {
        {"Bright", 0.5}, {"Normal", static_cast<double>(storedSettings::defaultMenuBlur)}, {"Dim", 0.25}, {"Off", 0.0}};
    juce::PopupMenu blur;
    for (const auto& choice : blurChoices)
        blur.addItem(choice.name, true, level == choice.name,
                     whileAlive([value = choice.value](CustomTopBar& bar)
                                { bar.processor->settings.set(vnt::keys::blur, value); }));
    menu.addSubMenu("Spectrum Blur - " + level, blur, true);
    menu.addSeparator();

    juce::PopupMenu tips;
    addEditingTips(tips);
    menu.addSubMenu("Tips", tips, true);
}

void CustomTopBar::keepFftSettingsOnPresetLoad()
{
    const int runningOrder = processor->runningFftOrder.load();
    const int runningOverlap = processor->runningOverlap.load();
    // Not prepared yet: the host's first preparation reads whatever "Properties" holds now.
    if (runningOrder <= 0 || runningOverlap <= 0)
        return;

    auto& props = processor->properties;
    if (storedSettings::readFftLock(processor->attributes))
    {
        // A preset with the running settings stays unmarked.
        writeTransformSetting(props, vnt::keys::fftorder, runningOrder);
        writeTransformSetting(props, vnt::keys::overlaporder, runningOverlap);
        return;
    }

    // Compared as the engine will run them: a preset's odd overlap or an order out of range must not
    // ask for a fade that changes nothing.
    const int order = QuorlinthAudioProcessor::readFftOrder(props);
    const int overlap = effectiveOverlap(order, QuorlinthAudioProcessor::readOverlap(props, order));
    if (order != runningOrder || overlap != runningOverlap)
        processor->fadeState.exchange(vnt::AudioProcessor::fadeOut);
}
