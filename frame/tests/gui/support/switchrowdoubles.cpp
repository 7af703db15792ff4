/*
 * Swaps the class maker of "URadioGroup" for one that builds recording groups and puts the saved
 * one back on destruction, so nested scopes must end in reverse order.
 */
#include "switchrowdoubles.h"

namespace SwitchRowDoubles
{

namespace
{

UView* makeRadioGroup(const UIClassArguments& arguments)
{
    return new RecordedRadioGroup(arguments);
}

} // namespace

bool RecordedRadioGroup::notify(FMessage& message)
{
    if (!message.isMessage("AddButton")) return RecordedView::notify(message);
    // A message without a button is still consumed, but records nothing.
    if (auto* button = static_cast<UView*>(message.getObject("Button"))) buttons.push_back(button);
    return true;
}

RadioGroups::RadioGroups() : saved(UIConstructionTable::setClassMaker("URadioGroup", &makeRadioGroup)) {}

RadioGroups::~RadioGroups()
{
    UIConstructionTable::setClassMaker("URadioGroup", saved);
}

} // namespace SwitchRowDoubles
