/*
 * Lets the info line edit a MIDI part's root key, quantize grid and swing through commands. The
 * registry creates a controller for one part or for several. A changed value arrives in update(),
 * which applies it or puts the model's value back in the field, and makeCommand() turns a value
 * into a command for one part. The quantize and swing commands swap their stored settings with the
 * part's, so a second doIt() restores what the first one replaced. The other info line values are
 * left to the base class.
 */
#include "midi/trackservices/pmidipartcontroller.h"

#include "base/components/fcomponentregistry.h"
#include "base/containers/cmcontainer.h"
#include "base/object/fclass.h"
#include "base/object/finitializer.h"
#include "base/values/uvalue.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"
#include "midi/commands/mmidicommands.h"
#include "midi/model/mmidipartevent.h"
#include "model/quantize/mgridquantize.h"
#include "model/nodes/mdatanode.h"

#include <cstring>

CM_IMPLEMENT_CLASS(MMidiPartQuantizeCommand, MCommand, 1);
CM_IMPLEMENT_CLASS(MMidiPartSwingCommand, MCommand, 1);

namespace
{

// Either container may be null when the caller wants just the other kind; a null node or part is
// left out.
void collect(CmContainer* nodes, CmContainer* events, MDataNode* node, CmObject* part)
{
    if (nodes && node) nodes->add(node);
    if (events && part) events->add(part);
}

// Without a node nobody is told, although the part's settings have already changed by then.
void announce(MDataNode* node, MMidiPartEvent* part)
{
    if (!node) return;
    node->notifyEventChanged(part, true);
    node->changed(1);
}

} // namespace

void MMidiPartQuantizeCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    collect(nodes, events, node, part);
}

// Swaps the command's values with the part's. With grid 5 in the command and 3 in the part, the
// first run leaves 5 in the part and 3 in the command, and the next run puts 3 back. A part
// without quantize settings is left alone.
void MMidiPartQuantizeCommand::doIt()
{
    MGridQuantize* settings = part ? part->getQuantize() : nullptr;
    if (!settings) return;
    const int16 oldGrid = settings->getGrid();
    const int16 oldType = settings->getType();
    const int16 oldTuplet = settings->getTuplet();
    settings->setGrid(grid);
    settings->setType(type);
    settings->setTuplet(tuplet);
    // A negative `free` means that the command doesn't touch the unquantized flag; otherwise the
    // flag is swapped like the rest, as 0 or 1.
    if (free >= 0)
    {
        const bool wasFree = settings->isUnquantized();
        settings->setUnquantized(free != 0);
        free = wasFree ? 1 : 0;
    }
    grid = oldGrid;
    type = oldType;
    tuplet = oldTuplet;
    announce(node, part);
}

void MMidiPartSwingCommand::collectObjects(CmContainer* nodes, CmContainer* events)
{
    collect(nodes, events, node, part);
}

// The same swap for the swing: the old value stays in the command for the next run.
void MMidiPartSwingCommand::doIt()
{
    MGridQuantize* settings = part ? part->getQuantize() : nullptr;
    if (!settings) return;
    const double old = settings->getSwing();
    settings->setSwing(swing);
    swing = old;
    announce(node, part);
}

MCommand* PMidiPartController::makeRootKeyCommand(MMidiPartEvent* part, MDataNode* node, int16 key)
{
    return part ? new MMidiPartRootKeyCommand(part, node, key) : nullptr;
}

// The unquantized flag isn't passed here. makeCommand() builds its command directly because it has
// to call setFree() on it.
MCommand* PMidiPartController::makeQuantizeCommand(MMidiPartEvent* part, MDataNode* node, int16 grid,
                                                   int16 type, int16 tuplet)
{
    return part ? new MMidiPartQuantizeCommand(part, node, grid, type, tuplet) : nullptr;
}

MCommand* PMidiPartController::makeSwingCommand(MMidiPartEvent* part, MDataNode* node, double swing)
{
    return part ? new MMidiPartSwingCommand(part, node, swing) : nullptr;
}

// ---------------------------------------------------------------------------
// The info line of MIDI parts

namespace
{

MMidiPartEvent* midiPartOf(MEvent* event)
{
    return event && event->isA("MMidiPartEvent") ? static_cast<MMidiPartEvent*>(event) : nullptr;
}

// The tags that update() and makeCommand() handle themselves; a tag added here needs its own
// branch in makeCommand(), or it falls through to the grid code.
bool midiPartOwnTag(int32 tag)
{
    return tag == MEventInfoController::kRootKeyTag || tag == MEventInfoController::kQuantizeTag ||
           tag == MEventInfoController::kSwingTag;
}

// Answers null when the context isn't a MIDI part, so no controller is made for it.
CmObject* midiPartCreateSingle(Veltraxon::FUnknown* context, FComponentDescription*)
{
    auto* event = static_cast<MEvent*>(CmObject::castFromUnknown(context, "MMidiPartEvent"));
    return event ? new PMidiPartController(event) : nullptr;
}

// The context only serves as a class check; the controller is made without a part.
CmObject* midiPartCreateMulti(Veltraxon::FUnknown* context, FComponentDescription*)
{
    return CmObject::castFromUnknown(context, "MMidiPartEvent") ? new PMidiPartController : nullptr;
}

FInitializer gMidiPartControllers(&PMidiPartController::registerControllers, "PMidiPartController");

} // namespace

PMidiPartController::PMidiPartController(MEvent* part) : MEventInfoController(part)
{
    setViewName(kViewName);
}

PMidiPartController::PMidiPartController()
{
    setViewName(kViewName);
}

// The single-part record stands for both in the check, so the two must be registered together. The
// answer is true even without a registry.
bool PMidiPartController::registerControllers()
{
    FComponentRegistry* registry = FComponentRegistry::instance();
    // Once: a start-up that runs again keeps the first records.
    if (!registry || registry->findDescription("EventController", "MMidiPartEvent")) return true;
    registry->registerComponent("EventController", "MMidiPartEvent", 1, &midiPartCreateSingle);
    registry->registerComponent("MultiEventController", "MMidiPartEvent", 1, &midiPartCreateMulti);
    return true;
}

UValue* PMidiPartController::getValue(const char* name)
{
    UValue* value = MEventInfoController::getValue(name);
    // The base shows the grid and the swing; a MIDI part's are edited here.
    if (value && name && (std::strcmp(name, "quantize") == 0 || std::strcmp(name, "swing") == 0))
        value->setDisplayOnly(false);
    return value;
}

void PMidiPartController::update(CmObject* sender, int32 code)
{
    if (sender && sender->isA("UValue") && code == UValue::kChanged)
    {
        auto* value = static_cast<UValue*>(sender);
        const int32 tag = value->getTag();
        // Comparing the pointer as well as the tag keeps out a foreign value that happens to carry
        // the same tag.
        if (midiPartOwnTag(tag) && getInfoValue(tag) == value)
        {
            // While the base fills the values from the model this does
            // nothing (applyValue answers false then).
            if (!applyValue(tag, value, false, getActionText(tag, value->getValue())))
            {
                // Nothing was applied, so the field is filled again from the event now shown and
                // doesn't keep a number the model hasn't taken.
                MEvent* shown = nullptr;
                MContext* shownContext = nullptr;
                getCurrent(shown, shownContext);
                if (shown) updateValue(tag, shown, shownContext);
            }
            return;
        }
    }
    MEventInfoController::update(sender, code);
}

// Null means that there is nothing to do: the value is unchanged, a lock forbids the edit, or an
// object is missing. Only a grid number out of range also sets `refused`. For the three tags
// handled here `performed`, the reference and `relative` are not used.
MCommand* PMidiPartController::makeCommand(int32 tag, MEvent* edited, MContext* editContext, UValue* value,
                                           bool& refused, bool& performed, MEvent* reference,
                                           MContext* referenceContext, bool relative)
{
    if (!midiPartOwnTag(tag))
        return MEventInfoController::makeCommand(tag, edited, editContext, value, refused, performed, reference,
                                                 referenceContext, relative);
    refused = false;
    MMidiPartEvent* part = midiPartOf(edited);
    if (!part || !editContext || !value) return nullptr;
    // A locked track blocks all three values, the root key included.
    if (MEvent* track = editContext->getTrack(); track && track->isLocked()) return nullptr;
    // The node that will announce the change: the context's content node first, then its track
    // node, and last the part's own parent.
    MDataNode* node =
        editContext->getContentNode() ? editContext->getContentNode() : editContext->getTrackNode();
    if (!node) node = edited->getParentNode();
    const int32 number = value->getValue();
    // Handled before the test of the part's lock, so the root key of a locked part can still be
    // changed.
    if (tag == kRootKeyTag)
    {
        if (number == part->getRootKey()) return nullptr;
        return makeRootKeyCommand(part, node, static_cast<int16>(number));
    }
    // Grid and swing stay as they are on a locked part.
    if (edited->getFlags() & MEvent::kLocked) return nullptr;
    MGridQuantize* settings = part->getQuantize();
    if (!settings) return nullptr;
    if (tag == kSwingTag)
    {
        const double swing = number / 100.0;
        // The field shows whole percents while the model holds a fraction, so 25 stands for 0.25.
        // The comparison cuts off decimals: a stored 0.257 counts as 25, and entering 25 leaves it
        // as it is.
        if (static_cast<int32>(settings->getSwing() * 100.0) == number) return nullptr;
        return makeSwingCommand(part, node, swing);
    }
    if (number < 0 || number > kFreeQuantize)
    {
        refused = true;
        return nullptr;
    }
    const bool free = number == kFreeQuantize;
    // Menu entries start at 0 and grids at 2, so entry 3 selects grid 5. The free entry keeps the
    // present grid, which is still there when the part is quantized again.
    const int16 grid = free ? settings->getGrid() : static_cast<int16>(number + 2);
    // Both must match to skip the command: on a free part with grid 5, entry 3 still makes one,
    // because it turns the free state off.
    if (free == settings->isUnquantized() && grid == settings->getGrid()) return nullptr;
    auto* command = new MMidiPartQuantizeCommand(part, node, grid, settings->getType(), settings->getTuplet());
    command->setFree(free);
    return command;
}
