#include "audio/channels/apluginslotchoicecommand.h"

#include "audio/channels/aslot.h"
#include "base/archive/fattributes.h"
#include "base/object/fclass.h"
#include "base/strings/utranslator.h"
#include "model/root/mproject.h"

CM_IMPLEMENT_CLASS(APluginSlotChoiceCommand, MCommand, 1);

namespace
{

const UTranslatedString gChoiceTitle(u"Choose Plug-in");

} // namespace

APluginSlotChoiceCommand::APluginSlotChoiceCommand(APluginSlot* owner, FAttributes* was, FAttributes* chosen)
    : slot(owner), before(was), after(chosen)
{
    if (!slot) return;
    slot->retain();
    hadFolder = slot->getFolder() != nullptr;
}

APluginSlotChoiceCommand::APluginSlotChoiceCommand(const APluginSlotChoiceCommand& other)
    : MCommand(other), slot(other.slot), hadFolder(other.hadFolder),
      before(other.before ? new FAttributes(*other.before) : nullptr),
      after(other.after ? new FAttributes(*other.after) : nullptr)
{
    if (slot) slot->retain();
}

APluginSlotChoiceCommand::~APluginSlotChoiceCommand()
{
    if (after) after->releaseRef();
    if (before) before->releaseRef();
    if (slot) slot->releaseRef();
}

// What the slot holds now is kept in place of `away` (so the step gives
// back the settings made since), then the slot is emptied and `state`
// restored into a new device, as into a slot of a project that is read.
void APluginSlotChoiceCommand::exchange(FAttributes*& away, FAttributes* state)
{
    if (!slot || !state || (hadFolder && !slot->getFolder())) return;
    auto* present = new FAttributes;
    slot->storeAttributes(*present);
    if (away) away->releaseRef();
    away = present;
    slot->reset();
    int32 stored = 0;
    if (state->getInt("State", stored) && static_cast<int16>(stored) >= 1) slot->restoreAttributes(*state);
}

void APluginSlotChoiceCommand::doIt()
{
    exchange(before, after);
}

void APluginSlotChoiceCommand::undoIt()
{
    exchange(after, before);
}

bool APluginSlotChoiceCommand::isRecording()
{
    return MProject::instance()->getActiveRoot() != nullptr;
}

void APluginSlotChoiceCommand::record(APluginSlot* slot, FAttributes* before, FAttributes* after)
{
    auto* command = new APluginSlotChoiceCommand(slot, before, after);
    if (MRoot* root = MProject::instance()->getActiveRoot())
        MCommand::pushPerformed(command, gChoiceTitle.getText(), root, false);
    command->releaseRef();
}
