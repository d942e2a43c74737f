/*
 * Presents the processor's stage chain as a reorderable row of tabs. The container asks it for the
 * item count, a tab component per index, flex items and drag descriptions, and calls moveItem when
 * a tab is dropped. Every index passes through getStage, which accepts only indices below the
 * chain's active count, so an index held by a closure does nothing once it falls outside that
 * count. Order and active count change under the chain's spin lock, and listeners then hear
 * chainChanged. Stored slot colours and the selection are moved along with stage moves and
 * deletions. Tab menu actions find the model again through a weak reference and check that the
 * index still holds the same stage.
 */
#include "plugin/editor/TabModel.h"

#include "framework/ui/ColourPicker.h"
#include "plugin/editor/EditorSettings.h"
#include "plugin/editor/ProcessorEditors.h"
#include "plugin/editor/ProcessorTab.h"
#include "plugin/processor/Constants.h"
#include "plugin/processor/QuorlinthAudioProcessor.h"
#include "resources/StoredFonts.h"

#include <algorithm>

namespace
{
const juce::String dragType{"ReorderableFlexBoxContainer"};
const juce::Identifier typeProperty{"type"};
const juce::Identifier idProperty{"id"};

constexpr int colourPickerItemId = 32;
/** The stage menu offers the types before "Morph". */
constexpr int menuTypeCount = 5;

/** The chain's active count, limited to its stages: a count read from a state is not trusted with
    an index. */
int activeStages(const vnt::Chain<SpectralDynamicsProcessor>& chain)
{
    // For example, an enabled count of 9 with 6 stages gives 6, and -1 gives 0.
    return juce::jlimit(0, static_cast<int>(chain.processors.size()), chain.enabled);
}

juce::int64 identityOf(const TabModel* model)
{
    // The model's address serves as its drag identity, so a drag carrying another model's
    // description is refused.
    return static_cast<juce::int64>(reinterpret_cast<juce::pointer_sized_int>(model));
}
} // namespace

TabModel::TabModel(QuorlinthAudioProcessor& p, ProcessorEditors& e)
    : processor(&p), editors(&e), clipboard(getParametersClipboard())
{
    // No tab starts pressed.
    pressedIndex = -1;
}

TabModel::~TabModel()
{
    // Weak references held by pending menu actions read null from here on.
    masterReference.clear();
}

SpectralDynamicsProcessor* TabModel::getStage(int i) const
{
    // The order changes only on the message thread (edits, and state loads, which hold the message
    // manager's lock), so reading it here needs no spin lock.
    auto& chain = processor->engine;
    // For example, with 3 active stages index 3 gives nullptr, even if the list holds more stages.
    return (i >= 0 && i < activeStages(chain)) ? chain.processors[static_cast<size_t>(i)].get() : nullptr;
}

void TabModel::notifyChain()
{
    processor->engine.listeners.call([](auto& listener) { listener.chainChanged(); });
}

int TabModel::getNumItems()
{
    return activeStages(processor->engine);
}

void TabModel::moveItem(int from, int to)
{
    // Both ends must be active stages; otherwise nothing moves and nothing is notified.
    if (getStage(from) == nullptr || getStage(to) == nullptr)
        return;
    auto& chain = processor->engine;
    {
        const juce::SpinLock::ScopedLockType lock(chain.lock);
        auto& moved = *chain.processors[static_cast<size_t>(from)];
        // The moved stage goes half a step beyond its target, away from where it came from. For
        // example, 0 to 2 gives 2.5 and 3 to 1 gives 0.5; sortProcessors then reorders the list
        // with it.
        moved.position = static_cast<float>(to) + (to > from ? 0.5f : -0.5f);
        chain.sortProcessors();
    }
    // Listeners are told only after the lock is released.
    notifyChain();

    // The shown editor, the colour slot and the selection follow the moved stage to its new index.
    editors->showOnly(to);
    moveStoredColour(*processor, from, to);
    selectStoredColour(*processor, to);
}

std::unique_ptr<juce::Component> TabModel::createItemComponent(int index)
{
    // The flex layout gives the tab its size.
    auto tab = std::make_unique<ProcessorTab>();
    auto* t = tab.get();
    tab->setSize(0, 0);

    // The closures hold only the index, so each paint and click looks up the stage again through
    // getStage.
    t->face.onPaint = [this, t, index](juce::Graphics& g, vnt::ui::Button&) { paintTab(g, *t, index); };
    t->face.onClick = [this, index] { selectTab(index); };
    t->animator.enableFade(60.0f, 150.0f);

    t->menuButton.onPaint = [this, t, index](juce::Graphics& g, vnt::ui::Button& b)
    { paintTabButton(g, b, *t, "V", index == getSelectedProcessor(*processor)); };
    t->menuButton.onClick = [this, t, index] { showTabMenu(index, *t); };
    t->menuButton.animator.enableFade(60.0f, 60.0f);

    t->powerButton.onPaint = [this, t, index](juce::Graphics& g, vnt::ui::Button& b)
    { paintTabButton(g, b, *t, "O", index == getSelectedProcessor(*processor)); };
    t->powerButton.onClick = [this, index] { toggleBypass(index); };
    t->powerButton.animator.enableFade(60.0f, 60.0f);
    return tab;
}

juce::FlexItem TabModel::getFlexItem(int, juce::FlexItem defaults)
{
    // Every tab takes an equal share of the row.
    return defaults.withFlex(1.0f);
}

juce::var TabModel::getDragSourceDescription(int)
{
    // The var holds the reference-counted object and so keeps it alive.
    auto* description = new juce::DynamicObject();
    description->setProperty(typeProperty, dragType);
    description->setProperty(idProperty, identityOf(this));
    return juce::var(description);
}

bool TabModel::isInterestedInDragSource(const juce::DragAndDropTarget::SourceDetails& details)
{
    const auto* description = details.description.getDynamicObject();
    if (description == nullptr)
        return false;
    // Both the type and this model's identity must match.
    return description->getProperty(typeProperty).toString() == dragType &&
           static_cast<juce::int64>(description->getProperty(idProperty)) == identityOf(this);
}

juce::PopupMenu TabModel::createTabMenu(int i)
{
    juce::PopupMenu menu;
    auto* stage = getStage(i);
    if (stage == nullptr)
        return menu;

    // Actions run after the menu has closed, when the window or the stage's place may be gone.
    const juce::WeakReference<TabModel> self(this);
    // bound wraps each action with the weak model, the index and the stage pointer. After deleting
    // stage 2, a different stage can shift into index 2, and the action is then dropped.
    auto bound = [self, i, stage](auto action)
    {
        return [self, i, stage, action](const auto&... args)
        {
            if (auto* model = self.get(); model != nullptr && model->getStage(i) == stage)
                action(*model, args...);
        };
    };

    auto picker = std::make_unique<vnt::ui::ColourPicker>();
    picker->hueOffset = 0.15f;
    picker->itemHeight = 14;
    picker->onColourPicked = bound([i](TabModel& m, const juce::Colour& colour) { m.setSlotColour(i, colour); });
    menu.addCustomItem(colourPickerItemId, std::move(picker), nullptr, {});

    // Read afresh, as the type defaults do: a switch changed since the last audio block (or with
    // the host stopped) must tick as it now is. The audio thread's own fields are left to it.
    auto& p = stage->parameters;
    // Ticks the type currently held by the parameter; a type outside the listed ones ticks
    // nothing.
    const int type = vnt::convertParameterValue<int>(p.type.currentModulatedValue());
    for (int t = 0; t < menuTypeCount; ++t)
        menu.addItem(constants::typeNames[t], true, type == t,
                     bound([i, t](TabModel& m) { m.setProcessorType(i, t); }));
    menu.addSeparator();

    const bool sidechain = vnt::convertParameterValue<bool>(p.sidechain.currentModulatedValue());
    const bool invert = vnt::convertParameterValue<bool>(p.invert.currentModulatedValue());
    // The action captures the tick state from when the menu was built and sets the opposite.
    menu.addItem("Sidechain", true, sidechain, bound([i, sidechain](TabModel& m) { m.toggleSidechain(i, sidechain); }));
    menu.addItem("Invert", true, invert, bound([i, invert](TabModel& m) { m.toggleInvert(i, invert); }));
    menu.addSeparator();

    menu.addItem("Copy", true, false, bound([i](TabModel& m) { m.copyProcessor(i); }));
    // Paste is enabled only while the clipboard holds something.
    menu.addItem("Paste", clipboard != nullptr && clipboard->get() != nullptr, false,
                 bound([i](TabModel& m) { m.pasteProcessor(i); }));
    menu.addSeparator();

    menu.addItem("Reset", true, false, bound([i](TabModel& m) { m.resetProcessor(i); }));
    // Delete is disabled with a single stage, and deleteProcessor checks the same again.
    menu.addItem("Delete", getNumItems() >= 2, false, bound([i](TabModel& m) { m.deleteProcessor(i); }));
    return menu;
}

void TabModel::showTabMenu(int i, ProcessorTab& tab)
{
    // Any open menu is closed first, so only one is open at a time.
    juce::PopupMenu::dismissAllActiveMenus();
    auto menu = createTabMenu(i);
    // An index that names no active stage gives an empty menu, and nothing is shown.
    if (menu.getNumItems() == 0)
        return;
    // The window's look, which the stage editors draw with as well.
    menu.setLookAndFeel(&tab.getLookAndFeel());

    // The hover fade holds while the menu is open.
    tab.animator.stopTimer();
    // The tab may be destroyed before the menu closes, so the callback reaches it only through
    // this pointer.
    const juce::Component::SafePointer<ProcessorTab> safeTab(&tab);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&tab).withStandardItemHeight(28).withMinimumWidth(
                           tab.getWidth()),
                       [safeTab](int)
                       {
                           // Restarts the hover fade that was stopped while the menu was open.
                           if (auto* t = safeTab.getComponent())
                               t->animator.startFading();
                       });
}

void TabModel::selectTab(int i)
{
    selectStoredColour(*processor, i);
    editors->showOnly(i);
}

void TabModel::toggleBypass(int i)
{
    auto* stage = getStage(i);
    if (stage == nullptr)
        return;
    // Read afresh, so that a second press before the next audio block switches back; the audio
    // thread's own fields are left to it.
    const bool bypassed = vnt::convertParameterValue<bool>(stage->parameters.bypass.currentModulatedValue());
    // Flips bypass as a gesture. When the stage goes from active to bypassed, its three snapshots
    // are reset.
    stage->parameters.bypass.setValueWithGesture(bypassed ? 0.0f : 1.0f);
    if (!bypassed)
    {
        stage->inputSnapshot.reset();
        stage->gainSnapshot.reset();
        stage->outputSnapshot.reset();
    }
}

void TabModel::deleteProcessor(int i)
{
    auto* stage = getStage(i);
    const int n = getNumItems();
    if (stage == nullptr || n < 2)
        return;

    auto& holder = *processor;
    // The deleted stage's colour goes to the last slot, as the stage itself moves past the active
    // ones.
    moveStoredColour(holder, i, constants::numStages - 1);
    const int selected = getSelectedProcessor(holder);
    // The selection stays unless it was the last active tab. For example, with 4 tabs and tab 3
    // selected, tab 2 becomes selected.
    selectStoredColour(holder, selected < n - 1 ? selected : n - 2);

    auto& chain = processor->engine;
    {
        const juce::SpinLock::ScopedLockType lock(chain.lock);
        // The active count drops by one. The stage's position grows by the list's size, so sorting
        // places it after every active stage; a position of 1 in a list of 8 becomes 9.
        chain.enabled = n - 1;
        stage->position += static_cast<float>(chain.processors.size());
        chain.sortProcessors();
    }
    // The switches' reset tells the host: never while the audio thread may spin on the lock.
    stage->parameters.resetToDefaults();
    notifyChain();
}

void TabModel::setProcessorType(int i, int type)
{
    if (auto* stage = getStage(i))
    {
        stage->parameters.type.setValueWithGesture(static_cast<float>(type));
        // The type is set first, then the defaults for that type are applied.
        stage->parameters.applyTypeDefaults();
    }
}

void TabModel::toggleSidechain(int i, bool ticked)
{
    if (auto* stage = getStage(i))
        stage->parameters.sidechain.setValueWithGesture(ticked ? 0.0f : 1.0f);
}

void TabModel::toggleInvert(int i, bool ticked)
{
    if (auto* stage = getStage(i))
        stage->parameters.invert.setValueWithGesture(ticked ? 0.0f : 1.0f);
}

void TabModel::copyProcessor(int i)
{
    if (auto* stage = getStage(i); stage != nullptr && clipboard != nullptr)
        copyStage(*clipboard, stage->parameters);
}

void TabModel::pasteProcessor(int i)
{
    if (auto* stage = getStage(i); stage != nullptr && clipboard != nullptr)
        pasteStage(*clipboard, stage->parameters);
}

void TabModel::resetProcessor(int i)
{
    if (auto* stage = getStage(i))
        stage->parameters.reset();
}

void TabModel::setSlotColour(int i, juce::Colour colour)
{
    // Only active slots get a colour.
    if (getStage(i) != nullptr)
        setStoredColour(*processor, i, colour);
}

void TabModel::paintTab(juce::Graphics& g, ProcessorTab& tab, int i)
{
    const auto* stage = getStage(i);
    if (stage == nullptr)
        return;
    auto& holder = *processor;
    const auto& p = stage->parameters;
    const int type = static_cast<int>(p.type.typedModulatedValue.load());
    // A type outside typeNames gets a blank name.
    const auto name =
        juce::isPositiveAndBelow(type, constants::typeNames.size()) ? constants::typeNames[type] : juce::String();
    const auto colour = getStoredColour(holder, i);
    const bool bypassed = p.bypass.typedModulatedValue;
    const int selectedIndex = getSelectedProcessor(holder);
    const bool selected = i == selectedIndex;
    const auto bounds = tab.face.getLocalBounds();

    juce::Colour text = juce::Colours::black;
    juce::Font font = vnt::fonts::montserratBold().withHeight(20.0f);
    if (selected)
    {
        // The selected tab is filled with its colour at brightness 0.8, or 0.32 when bypassed, and
        // has black text.
        g.setColour(colour.withBrightness(0.8f * (bypassed ? 0.4f : 1.0f)));
        g.fillRect(bounds);
    }
    else
    {
        // Unselected text is white tinted by the full-brightness colour, with an alpha that
        // follows the hover fade. Bypass cuts the brightness to 40%.
        text = juce::Colours::white.overlaidWith(colour.withBrightness(1.0f).withAlpha(fadeAlpha(tab.animator.value)));
        if (bypassed)
            text = text.withBrightness(std::min(1.0f, text.getBrightness() * 0.4f));
        font = vnt::fonts::montserratRegular().withHeight(20.0f);
    }
    tab.name.draw(g, name, font, text, bounds, juce::Justification::centred);

    // Markers are drawn on every tab except the selected one and the one just before it. For
    // example, with tab 2 selected, tabs 1 and 2 get none.
    if (!selected && i + 1 != selectedIndex)
        drawInsertionMarkers(g, bounds, 1.0f, false, true);
}

void TabModel::paintTabButton(juce::Graphics& g, vnt::ui::Button& button, ProcessorTab& tab, const juce::String& text,
                              bool selected)
{
    // Where the pointer is costs a round trip to the window system: only a tab the framework
    // tracks the pointer over (or whose pressed face holds it) asks.
    const auto& sources = juce::Desktop::getInstance().getMouseSources();
    const bool tracked = std::any_of(sources.begin(), sources.end(),
                                     [&tab](const juce::MouseInputSource& source)
                                     {
                                         auto* under = source.getComponentUnderMouse();
                                         return under == &tab || tab.isParentOf(under);
                                     });
    // Buttons are drawn only on a tab the framework tracks the pointer over.
    if (!tracked)
        return;
    const auto mouse = tab.getMouseXYRelative();
    const bool inside = mouse.x >= 0 && mouse.x < tab.getWidth() && mouse.y >= 0 && mouse.y < tab.getHeight();
    const bool buttonHeld = juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
    // Nothing is drawn when the pointer is outside the tab, or when a mouse button is held that
    // this tab's face did not take. A drag from another tab over this one therefore shows no
    // buttons.
    if (!inside || (buttonHeld && !tab.face.isMouseButtonDown(false)))
        return;

    const auto base = selected ? juce::Colours::black : juce::Colours::white;
    const auto inverse = selected ? juce::Colours::white : juce::Colours::black;
    const float f = button.animator.value;
    const auto bounds = button.getLocalBounds();

    // The disc's alpha follows the button's own fade. The text blends towards the inverse colour
    // as the button fades in, and the whole text follows the tab's hover fade.
    g.setColour(base.withAlpha(fadeAlpha(f)));
    g.fillEllipse(bounds.toFloat());
    g.setColour(base.overlaidWith(inverse.withAlpha(fadeAlpha(f))).withAlpha(fadeAlpha(tab.animator.value)));
    g.setFont(vnt::fonts::montserratRegular().withHeight(20.0f));
    g.drawText(text, bounds, juce::Justification::centred, true);
}
