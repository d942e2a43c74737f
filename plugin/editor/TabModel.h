#pragma once

#include "framework/ui/Button.h"
#include "framework/ui/ReorderableFlexBoxContainer.h"
#include "plugin/processor/StageClipboard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class QuorlinthAudioProcessor;
class ProcessorEditors;
class ProcessorTab;
class SpectralDynamicsProcessor;

/** The stage tabs' model: one item per active stage, in chain order, and every stage edit the
    tabs make. Chain edits follow the chain's change protocol (positions and count under its lock,
    sort, release, then the listeners); parameter writes go through host gestures.

    Stage index i is the stage's place in the chain, the tab's index and its colour slot. All of
    it runs on the message thread. */
class TabModel : public ReorderableFlexBoxContainer::Model
{
public:
    TabModel(QuorlinthAudioProcessor& processor, ProcessorEditors& editors);
    ~TabModel() override;

    int getNumItems() override;
    void moveItem(int from, int to) override;
    std::unique_ptr<juce::Component> createItemComponent(int index) override;
    juce::FlexItem getFlexItem(int index, juce::FlexItem defaults) override;
    juce::var getDragSourceDescription(int index) override;
    bool isInterestedInDragSource(const juce::DragAndDropTarget::SourceDetails& details) override;

    /** The active stage at index i, or nullptr when i names none. */
    SpectralDynamicsProcessor* getStage(int i) const;

    /** The stage menu of stage i, with every item's action bound to that stage: an action that
        runs once the stage has left index i (the chain changed while the menu was open) does
        nothing. Empty when i names no stage. */
    juce::PopupMenu createTabMenu(int i);
    /** Closes any open menu and shows stage i's menu at its tab. */
    void showTabMenu(int i, ProcessorTab& tab);

    void selectTab(int i);
    void toggleBypass(int i);
    void deleteProcessor(int i);
    void setProcessorType(int i, int type);
    void toggleSidechain(int i, bool ticked);
    void toggleInvert(int i, bool ticked);
    void copyProcessor(int i);
    void pasteProcessor(int i);
    void resetProcessor(int i);
    void setSlotColour(int i, juce::Colour colour);

    /** Tells the chain's listeners of a change made under its lock. */
    void notifyChain();

    void paintTab(juce::Graphics& g, ProcessorTab& tab, int i);
    void paintTabButton(juce::Graphics& g, vnt::ui::Button& button, ProcessorTab& tab, const juce::String& text,
                        bool selected);

    QuorlinthAudioProcessor* const processor;
    ProcessorEditors* const editors;
    std::shared_ptr<ParametersClipboard> clipboard;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE(TabModel)
    JUCE_DECLARE_NON_COPYABLE(TabModel)
};
