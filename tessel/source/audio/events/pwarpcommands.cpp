/*
 * Runs edits of a clip's warp scale, tabs and slices as commands that carry their own way back.
 * The clip is a bare pointer throughout, while scales, tabs and slice lists are reference-counted,
 * and the constructors, copies and destructors keep those counts balanced. Swapping commands hand
 * over their kept state and keep what they displaced; a tab command holds one reference for its
 * whole life, whether or not the tab sits in the scale. The warp commands finish through
 * announceWarpChange, and without a clip a run does nothing.
 */
#include "audio/events/pwarpcommands.h"

#include "audio/events/aiffrexdata.h"
#include "audio/events/paudioclip.h"
#include "audio/warp/paudiowarpscale.h"
#include "base/containers/cmcontainer.h"

CM_IMPLEMENT_CLASS(PWarpScaleSetCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(PWarpInsertTabCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(PWarpRemoveTabCommand, PWarpInsertTabCommand, 0);
CM_IMPLEMENT_CLASS(PWarpMoveTabCommand, MCommand, 0);
CM_IMPLEMENT_CLASS(PAudioSliceCommand, MCommand, 0);

namespace
{

constexpr uint32 kWarpChanged = 0x10000 | 0x3;

// The flags go on before the announcement, so whoever reacts to changed() already finds them set.
void announceWarpChange(PAudioClip* clip)
{
    clip->setFlags(kWarpChanged);
    clip->changed(1);
}

void collectClip(PAudioClip* clip, CmContainer* nodes)
{
    if (nodes && clip) nodes->add(clip);
}

} // namespace

// ---------------------------------------------------------------------------
// Whole scale

PWarpScaleSetCommand::PWarpScaleSetCommand(PAudioClip* clip, CmObject* scale, const char8* key)
    : clip(clip), scale(scale), key(key ? key : "Warpscale")
{
}

// Clones the kept scale, so the two commands never share one; the destructor releases the clone.
PWarpScaleSetCommand::PWarpScaleSetCommand(const PWarpScaleSetCommand& other)
    : MCommand(other), clip(other.clip), scale(other.scale ? other.scale->clone() : nullptr), key(other.key)
{
}

PWarpScaleSetCommand::~PWarpScaleSetCommand()
{
    if (scale) scale->releaseRef();
}

void PWarpScaleSetCommand::collectObjects(CmContainer* nodes, CmContainer*)
{
    collectClip(clip, nodes);
}

void PWarpScaleSetCommand::doIt()
{
    if (!clip) return;
    CmObject* current = clip->getObject(key.c_str());
    // The extra reference keeps the old scale alive when the clip lets go of it. A clip without a
    // scale gives null, which is then kept and put back by the next run.
    if (current) current->retain();
    // The clip takes over the kept reference; the one read becomes the kept one.
    clip->setObjectAttribute(scale, key.c_str());
    scale = current;
    announceWarpChange(clip);
}

// Only compares: this command goes on holding the scale from before its own run, the one an undo
// of the united step has to bring back.
bool PWarpScaleSetCommand::uniteWith(MCommand* newer)
{
    return newer && newer->isA("PWarpScaleSetCommand") &&
           static_cast<PWarpScaleSetCommand*>(newer)->clip == clip;
}

// ---------------------------------------------------------------------------
// One tab in or out

PWarpInsertTabCommand::PWarpInsertTabCommand(PAudioClip* clip, PWarpTab* tab) : clip(clip), tab(tab) {}

// Shares the tab, where the scale command's copy clones, so the copy needs a reference for its own
// destructor to release.
PWarpInsertTabCommand::PWarpInsertTabCommand(const PWarpInsertTabCommand& other)
    : MCommand(other), clip(other.clip), tab(other.tab)
{
    if (tab) tab->retain();
}

PWarpInsertTabCommand::~PWarpInsertTabCommand()
{
    if (tab) tab->releaseRef();
}

void PWarpInsertTabCommand::collectObjects(CmContainer* nodes, CmContainer*)
{
    collectClip(clip, nodes);
}

void PWarpInsertTabCommand::insert()
{
    if (!clip) return;
    PAudioWarpScale* scale = clip->getAudioWarpScale();
    if (tab && scale)
    {
        // The scale takes a reference of its own; the command keeps its one.
        tab->retain();
        scale->insertTab(tab);
    }
    announceWarpChange(clip);
}

// The command's reference lets a later insert() put the same tab object back. As in insert(), the
// change is announced even when there was no tab or scale to work on.
void PWarpInsertTabCommand::remove()
{
    if (!clip) return;
    if (PAudioWarpScale* scale = clip->getAudioWarpScale(); tab && scale) scale->removeTab(tab);
    announceWarpChange(clip);
}

PWarpRemoveTabCommand::PWarpRemoveTabCommand(PAudioClip* clip, PWarpTab* tab)
    : PWarpInsertTabCommand(clip, tab)
{
    // The base constructor stores the tab as if the caller's reference came with it. Here the
    // caller gives none, so one is added to match the release in the base destructor.
    if (tab) tab->retain();
}

// The base copy constructor already retains the tab; a second retain here would never be released.
PWarpRemoveTabCommand::PWarpRemoveTabCommand(const PWarpRemoveTabCommand& other) = default;

PWarpRemoveTabCommand::~PWarpRemoveTabCommand() = default;

// ---------------------------------------------------------------------------
// Moving a tab

PWarpMoveTabCommand::PWarpMoveTabCommand(PAudioClip* clip, PWarpTab* tab, double position, double warped)
    : clip(clip), tab(tab), position(position), warped(warped)
{
    if (tab) tab->retain();
}

PWarpMoveTabCommand::PWarpMoveTabCommand(const PWarpMoveTabCommand& other)
    : MCommand(other), clip(other.clip), tab(other.tab), position(other.position), warped(other.warped)
{
    if (tab) tab->retain();
}

PWarpMoveTabCommand::~PWarpMoveTabCommand()
{
    if (tab) tab->releaseRef();
}

void PWarpMoveTabCommand::collectObjects(CmContainer* nodes, CmContainer*)
{
    collectClip(clip, nodes);
}

// Swaps the tab's pair with the command's. With the tab at 100/120 and the command holding
// 150/160, a run leaves the tab at 150/160 and the command at 100/120, and the next run swaps them
// back.
void PWarpMoveTabCommand::doIt()
{
    if (!clip || !tab || position < 0.0 || warped < 0.0) return;
    const double oldPosition = tab->position;
    const double oldWarped = tab->warped;
    tab->position = position;
    tab->warped = warped;
    position = oldPosition;
    warped = oldWarped;
    // Both fields must be in place before the refresh, and the refresh comes before listeners hear
    // of the change.
    if (PAudioWarpScale* scale = clip->getAudioWarpScale()) scale->refresh();
    announceWarpChange(clip);
}

bool PWarpMoveTabCommand::uniteWith(MCommand* newer)
{
    if (!newer || !newer->isTypeOf("PWarpMoveTabCommand")) return false;
    auto* later = static_cast<PWarpMoveTabCommand*>(newer);
    return later->clip == clip && later->tab == tab;
}

// ---------------------------------------------------------------------------
// Slices

PAudioSliceCommand::PAudioSliceCommand(PAudioClip* clip, AiffRexData* slices) : clip(clip), slices(slices) {}

PAudioSliceCommand::PAudioSliceCommand(const PAudioSliceCommand& other)
    : MCommand(other), clip(other.clip), slices(other.slices)
{
    if (slices) slices->retain();
}

PAudioSliceCommand::~PAudioSliceCommand()
{
    if (slices) slices->releaseRef();
}

void PAudioSliceCommand::collectObjects(CmContainer* nodes, CmContainer*)
{
    collectClip(clip, nodes);
}

void PAudioSliceCommand::doIt()
{
    if (!clip) return;
    AiffRexData* current = clip->getRexData();
    // Retained before the exchange for the same reason as the old scale; null stands for a clip
    // that had no slice list.
    if (current) current->retain();
    // The clip takes over the kept reference.
    clip->setRexData(slices);
    slices = current;
}
