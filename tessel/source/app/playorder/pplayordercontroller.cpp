/*
 * Joins the pads, the keyboard and the page's values to a play-range track, its chains and its
 * engine. setTrack() binds the track and setCurrentList() the chain being edited. Value changes
 * reach valueChanged() through update(), while pad presses and typed letters meet in triggerPad(),
 * which cues a range or inserts a link at the caret. Chain edits are collected in a macro that
 * executeWithMerge() runs and releases. In the other direction, the Idle message lets
 * followEngine() copy the engine's position and state to the values and pads.
 */
#include "app/playorder/pplayordercontroller.h"

#include "app/markers/pmarkertrackaccessor.h"
#include "app/playorder/pplayorderstringcontrol.h"
#include "base/archive/fattributes.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "editors/playorder/mplayordercommands.h"
#include "editors/playorder/mplayorderlist.h"
#include "editors/playorder/mplayrangetrackevent.h"
#include "editors/playorder/mtemplatelistcommands.h"
#include "editors/playorder/playrangeeventsview.h"
#include "editors/playorder/tplayorderengine.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uguidescription.h"
#include "gui/description/uidescription.h"
#include "gui/views/uscrollview.h"
#include "gui/views/ustringlist.h"
#include "gui/windows/upopupselector.h"
#include "gui/graphics/ucolor.h"
#include "gui/menus/umenu.h"
#include "gui/values/umenuvalue.h"
#include "gui/values/uvaluecontainer.h"
#include "model/commands/mmacrocommand.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "transport/transformer/teternaltoprojecttransformer.h"
#include "transport/transport/tgtransport.h"
#include "transportdevices/transportdevice.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace
{

const UTranslatedString insertChainLinkText(u"Insert Chain Link");
const UTranslatedString removeChainLinkText(u"Remove Chain Link");
const UTranslatedString moveChainLinkText(u"Move Chain Link");
const UTranslatedString stopText(u"Stop");
const UTranslatedString gridNoneText(u"none");
const UTranslatedString grid4BarsText(u"4 Bars");
const UTranslatedString grid2BarsText(u"2 Bars");
const UTranslatedString grid1BarText(u"1 Bar");
const UTranslatedString grid1BeatText(u"1 Beat");
const UTranslatedString gridEndText(u"End");

using ListInsert = MTemplateListInsertCommand<CmLinkedList>;
using ListAppend = MTemplateListAppendCommand<CmLinkedList>;
using ListRemove = MTemplateListRemoveCommand<CmLinkedList>;

// Accepts a negative index and gives null for it, which insertRangeAt() relies on when it asks for
// the item before the first one. Entries of another class give null too.
MPlayRangeListItem* rangeItem(const MPlayOrderList* list, int32 index)
{
    CmObject* item = list && index >= 0 ? list->at(index) : nullptr;
    return item && item->isA("MPlayRangeListItem") ? static_cast<MPlayRangeListItem*>(item) : nullptr;
}

// Compares by the letter of the range's name, not by the range object. A null item matches no pad.
bool itemHasPad(const MPlayRangeListItem* item, int32 padIndex)
{
    return item && PPlayOrderController::padIndexOfRange(item->getEvent()) == padIndex;
}

// The project the track's edits are recorded in.
MRoot* rootOf(MEvent* track)
{
    // Climbs from the track to its parent node and that node's first owner; null when the track is
    // not placed under a project.
    MDataNode* node = track ? track->getParentNode() : nullptr;
    MEvent* owner = node ? node->getFirstOwner() : nullptr;
    return owner && owner->isA("MRoot") ? static_cast<MRoot*>(owner) : nullptr;
}

// The jump grid starts at the range's end until the user picks another.
void registerGridDefault()
{
    FDefaultPool* pool = FDefaultPool::instance();
    FDefaults* defaults = pool ? pool->getDefaults(PPlayOrderController::kDefaultsGroup) : nullptr;
    int32 grid = 0;
    // Written only while the key is missing, so that a grid saved by an earlier controller is
    // kept.
    if (defaults && !defaults->getInt(PPlayOrderController::kGridKey, grid))
        defaults->setInt(PPlayOrderController::kGridKey, TPlayOrderEngine::kGridEnd);
}

FInitializer gridDefaultInitializer(&registerGridDefault, "PPlayOrderController");

} // namespace

PPlayOrderController::PPlayOrderController(MEvent* track)
{
    // The order matters: setTrack() writes the values and reassigns the pads, so both must exist
    // by then.
    createValues();
    createPads();
    setTrack(track);
    UController::instance().addIdleClient(this);
    TEternalToProjectTransformer::instance().addDependent(this);
    if (TGTransport* transport = TGTransport::getGlobal()) transport->addDependent(this);
    int32 grid = 0;
    if (FDefaultPool* pool = FDefaultPool::instance())
        if (FDefaults* defaults = pool->getDefaults(kDefaultsGroup)) defaults->getInt(kGridKey, grid);
    // Last, when the value and a possible engine are in place. The grid is 0 if nothing could be
    // read.
    own(kGridTag)->editValue(grid);
}

PPlayOrderController::~PPlayOrderController()
{
    // Saved while the value still exists; the next controller's constructor reads it back.
    if (FDefaultPool* pool = FDefaultPool::instance())
        if (FDefaults* defaults = pool->getDefaults(kDefaultsGroup))
            defaults->setInt(kGridKey, own(kGridTag)->getValue());
    UController::instance().removeIdleClient(this);
    TEternalToProjectTransformer::instance().removeDependent(this);
    if (TGTransport* transport = TGTransport::getGlobal()) transport->removeDependent(this);
    // Needs the pads and values alive, since it unassigns the Stop pad, clears the activate value
    // and empties the chain string. Their references are given up after it.
    setTrack(nullptr);
    forgetChainDisplay();
    for (PlayOrder::PPad* pad : pads)
        pad->releaseRef();
    values->releaseRef();
}

void PPlayOrderController::createValues()
{
    values = new UValueContainer;
    values->addBoolValue(this, kNewTag, "new");
    values->addBoolValue(this, kActivateTag, "activate");
    values->addBoolValue(this, kStopTag, "stop");
    values->addStringValue(this, kStringTag, "string");
    // Both positions start with a range of 0 to 0; syncStepMaxima() opens it to the length of the
    // chain.
    values->addIntValue(0, 0, this, kActiveZoneTag, "activeZone");
    values->addIntValue(0, 0, this, kInsertPositionTag, "insertPosition");
    values->addBoolValue(this, kLeftScrollTag, "leftScroll");
    values->addBoolValue(this, kRightScrollTag, "rightScroll");
    values->addBoolValue(this, kHistoryTag, "history");
    auto* grid = new UMenu;
    for (const UTranslatedString* entry :
         {&gridNoneText, &grid4BarsText, &grid2BarsText, &grid1BarText, &grid1BeatText, &gridEndText})
        grid->addCommandItem(entry->getText(), 0, nullptr);
    // The menu value takes over the reference from new, so the menu is not released here. The
    // chosen value goes to the engine's jumpGrid unconverted; reordering the entries would change
    // the meaning of a stored grid.
    UValue* gridValue = values->addValue(new UMenuValue(grid), this, kGridTag, kGridKey);
    gridValue->setMax(TPlayOrderEngine::kGridEnd);
}

void PPlayOrderController::createPads()
{
    // Letters stay hidden and disabled until the track has their range.
    auto* menu = new UMenu;
    for (char16 letter = u'A'; letter <= u'Z'; ++letter)
    {
        const char16 title[2] = {letter, 0};
        UCommandMenuItem* item = menu->addCommandItem(title, 0, nullptr);
        item->setFlag(UMenuItem::kHidden, true);
        item->setEnabled(false);
    }
    // Positions in this menu are the assignments: the letters fill 0 to 25, so Stop lands on 26
    // (kStop) and the dash on 27 (kNone). An entry added before them would shift both.
    menu->addCommandItem(stopText.getText(), 0, nullptr);
    menu->addCommandItem(u"-", 0, nullptr);
    for (int32 i = 0; i < kPadCount; ++i)
        pads.push_back(new PlayOrder::PPad(this, menu));
    // The pads' assignment values took references of their own, and these keep the menu alive for
    // the raw pointer getMenu() returns.
    menu->releaseRef();
}

PlayOrder::PPad* PPlayOrderController::getPad(int32 index) const
{
    return index >= 0 && index < static_cast<int32>(pads.size()) ? pads[index] : nullptr;
}

// Looks at the part of the name behind the last dot, so "Page.PlayOrderPad3" finds pad 3. The
// number must be written plainly: "PlayOrderPad03" matches nothing.
PlayOrder::PPad* PPlayOrderController::findController(const char8* name) const
{
    if (!name) return nullptr;
    const char8* last = std::strrchr(name, '.');
    const std::string_view key(last ? last + 1 : name);
    for (int32 i = 0; i < kPadCount; ++i)
        if (key == "PlayOrderPad" + std::to_string(i)) return pads[i];
    return nullptr;
}

// Moves the controller to another track, or to none with null. What it watches on the old track is
// let go while that track is still held; then the new track's accessor, node and chains are taken
// up, and the pads and the current chain follow. The same track again changes nothing.
void PPlayOrderController::setTrack(MEvent* newTrack)
{
    if (newTrack == track) return;
    // The accessor over the old track goes before the track may.
    dropAccessor();
    if (followedNode)
    {
        followedNode->removeDependent(this);
        followedNode->releaseRef();
        followedNode = nullptr;
    }
    if (listContainer)
    {
        listContainer->removeDependent(this);
        listContainer->releaseRef();
        listContainer = nullptr;
    }
    // Read while the old track is still set; after the switch installedEngine() would answer for
    // the new one.
    const bool engineWasOn = installedEngine() != nullptr;
    MEvent* old = track;
    track = newTrack;
    // The new track is held before the old one is released, so that this release cannot take the
    // new one with it.
    if (track) track->retain();
    if (old) old->releaseRef();
    MPlayRangeTrackEvent* arranger = arrangerTrack();
    if (arranger)
    {
        accessor = new PMarkerTrackAccessor(arranger);
        if (TransportDevice* transport = TransportDevice::getInstance()) transport->setMarkerTrack(accessor);
        // Play order that was on for the old track goes on with an engine of the new one.
        if (engineWasOn) switchEngineOn();
        if (MDataNode* node = arranger->getChildNode())
        {
            followedNode = node;
            followedNode->retain();
            followedNode->addDependent(this);
        }
        listContainer = &arranger->getChains();
        listContainer->retain();
        listContainer->addDependent(this);
    }
    own(kActivateTag)->setValue(engineWasOn && arranger ? 1 : 0);
    // Stop is taken off its pad here and put back by refresh(), which does so only for a
    // play-range track. Without one no pad keeps Stop.
    unassignPads(PlayOrder::PPad::kStop);
    refresh();
    // Comes after listContainer is set, because a chain that is not in the container is refused.
    // Null lets go of the old chain.
    setCurrentList(arranger ? arranger->getActiveChain() : nullptr);
}

MPlayRangeTrackEvent* PPlayOrderController::arrangerTrack() const
{
    return track && track->isA("MPlayRangeTrackEvent") ? static_cast<MPlayRangeTrackEvent*>(track) : nullptr;
}

void PPlayOrderController::setCurrentList(MPlayOrderList* list)
{
    // The same list again does nothing, so callers may pass the track's active chain at any
    // change.
    if (list == currentList) return;
    // Only a chain of the track's own.
    MPlayRangeTrackEvent* arranger = arrangerTrack();
    if (list && !(arranger && listContainer && listContainer->containsIdentical(list))) return;
    if (currentList)
    {
        currentList->removeDependent(this);
        currentList->releaseRef();
    }
    currentList = list;
    if (currentList)
    {
        currentList->retain();
        currentList->addDependent(this);
        // The arranger cannot be null here: a list that is not null passed the membership test
        // above.
        arranger->setActiveChain(currentList);
    }
    // Runs for a null list as well, which brings both maxima to 0 and empties the string.
    syncStepMaxima();
    updateChainString();
}

// The maximum is the number of steps, not the last step: a chain AAB has steps 0 to 2, and
// position 3 is the place behind them where a link is appended.
void PPlayOrderController::syncStepMaxima()
{
    const int32 steps = currentList ? currentList->getStepCount() : 0;
    for (int32 tag : {kActiveZoneTag, kInsertPositionTag})
        if (UValue* value = own(tag)) value->setMax(steps);
}

void PPlayOrderController::refresh()
{
    if (!arrangerTrack()) return;
    syncPadsWithRanges();
    ensureLists();
    // After the assignments, so that the labels end as a dash whatever the sync did.
    for (PlayOrder::PPad* pad : pads)
        pad->setLabel(u"-");
    updateChainString();
}

void PPlayOrderController::ensureLists()
{
    if (!listContainer) return;
    // Tops the container up and leaves existing chains alone. The number in the title comes from
    // the count, so with two chains present the next one is "Play Order List 3".
    while (listContainer->count() < kListCount)
    {
        char name[48];
        std::snprintf(name, sizeof name, "Play Order List %ld", static_cast<long>(listContainer->count() + 1));
        Veltraxon::String title;
        title.assign(name);
        listContainer->append(new MPlayOrderList(title.text16()));
        // Tells the container's dependents, this controller among them; its update() then takes
        // the track's active chain again.
        listContainer->changed(1);
    }
}

// The enabled state of a menu item remembers whether its range existed at the last sync. Pads are
// touched only when that changes, so a letter the user moved to another pad stays there through
// unrelated edits. Stop is the exception: its pad is set again on each run.
void PPlayOrderController::syncPadsWithRanges()
{
    // The pads share one menu, so the first pad's stands for all of them.
    UMenu* menu = pads.empty() ? nullptr : pads.front()->getMenu();
    if (!menu) return;
    for (int32 k = 0; k < menu->getItemCount(); ++k)
    {
        UCommandMenuItem* item = menu->getItem(k);
        if (k == PlayOrder::PPad::kStop)
        {
            pads[kStopPad]->setAssignment(PlayOrder::PPad::kStop);
            continue;
        }
        if (k == PlayOrder::PPad::kNone || !item) continue;
        const bool hasRange = rangeForPad(k) != nullptr;
        if (!hasRange && item->isEnabled())
        {
            item->setFlag(UMenuItem::kHidden, true);
            item->setEnabled(false);
            // Lower letters are handled first: when the range A is renamed to B, item 0 frees its
            // pad before item 1 looks for a free one.
            unassignPads(k);
        }
        else if (hasRange && !item->isEnabled())
        {
            item->setFlag(UMenuItem::kHidden, false);
            item->setEnabled(true);
            assignFreePad(k);
        }
    }
}

void PPlayOrderController::unassignPads(int32 assignment)
{
    // Goes through setAssignment(), so that padAssignmentChanged() resets the colour and label of
    // each pad it frees.
    for (PlayOrder::PPad* pad : pads)
        if (pad->getAssignment() == assignment) pad->setAssignment(PlayOrder::PPad::kNone);
}

// Takes the first free pad in pad order. With none free the letter gets no pad, but it can still
// be picked in a pad's menu or typed.
void PPlayOrderController::assignFreePad(int32 assignment)
{
    for (PlayOrder::PPad* pad : pads)
        if (pad->getAssignment() == PlayOrder::PPad::kNone)
        {
            pad->setAssignment(assignment);
            return;
        }
}

// Writes the first letter of a range's name once per repeat: "Verse" twice and "Bridge" once give
// VVB. Items without a range or a name add nothing, and a null list gives an empty text.
Veltraxon::String PPlayOrderController::buildChainString(const MPlayOrderList* list)
{
    Veltraxon::String text;
    for (int32 i = 0; list && i < list->count(); ++i)
    {
        MPlayRangeListItem* item = rangeItem(list, i);
        MPlayRangeEvent* range = item ? item->getEvent() : nullptr;
        const char16* name = range ? range->getName() : nullptr;
        if (!name || !*name) continue;
        const char16 letter[2] = {name[0], 0};
        for (int32 r = 0; r < item->getRepeats(); ++r)
            text.append(letter);
    }
    return text;
}

void PPlayOrderController::updateChainString()
{
    if (!track) return;
    const Veltraxon::String text = buildChainString(currentList);
    if (UValue* value = own(kStringTag); value && value->isA("UStringValue"))
        static_cast<UStringValue*>(value)->setString(text.text16());
}

// ---------------------------------------------------------------------------
// Engine and transport

TPlayOrderTrackEngine* PPlayOrderController::installedEngine() const
{
    MPlayRangeTrackEvent* arranger = arrangerTrack();
    return arranger ? arranger->getEngine() : nullptr;
}

// True only when this call installed the engine; false when one was already there. triggerPad()
// and update() use the difference to start playback once.
bool PPlayOrderController::switchEngineOn()
{
    MPlayRangeTrackEvent* arranger = arrangerTrack();
    if (!arranger || arranger->getEngine()) return false;
    arranger->enableEngine(true);
    TPlayOrderTrackEngine* engine = arranger->getEngine();
    // A grid change reaches only an engine that is installed at the time, so a new engine has to
    // be given the current grid.
    if (engine) engine->jumpGrid = own(kGridTag)->getValue();
    return engine != nullptr;
}

void PPlayOrderController::switchEngineOff()
{
    if (MPlayRangeTrackEvent* arranger = arrangerTrack(); arranger && arranger->getEngine())
        arranger->enableEngine(false);
}

// Cues by the range's index in the track. Unlike rangeForPad(), which stops at the first match, it
// cues all ranges that carry the letter.
void PPlayOrderController::cuePadRange(int32 padIndex)
{
    MPlayRangeTrackEvent* arranger = arrangerTrack();
    TPlayOrderTrackEngine* engine = installedEngine();
    if (!engine) return;
    for (int32 i = 0; i < arranger->countRanges(); ++i)
        if (padIndexOfRange(arranger->rangeAt(i)) == padIndex) engine->cueEvent(i, false);
}

void PPlayOrderController::jumpToChainPosition(int32 step)
{
    if (step < 0) return;
    // Needs both the engine and the activate value, so moving the active zone while ranges are
    // played singly causes no jump.
    if (TPlayOrderTrackEngine* engine = installedEngine(); engine && own(kActivateTag)->getValue())
        engine->jumpToStep(step, false);
}

// Sets an automatic stop at the next switch point instead of halting at once. False means that no
// such point was found and that the caller has to stop by other means.
bool PPlayOrderController::scheduleStop()
{
    TPlayOrderTrackEngine* engine = installedEngine();
    TGTransport* transport = TGTransport::getGlobal();
    if (!engine || !transport) return false;
    const double cursor = transport->getCursorTime();
    const double project =
        TEternalToProjectTransformer::instance().toProjectTime(cursor, TTimeDomain::secondsDomain);
    // computeSwitchPoint() overwrites its argument, so the starting project time is kept
    // separately. The two clocks differ, and only the distance is carried over: at cursor 100,
    // project 20 and switch point 24 the stop is set to 100 + (24 - 0.001 - 20) = 103.999.
    double switchPoint = project;
    if (!engine->computeSwitchPoint(switchPoint, true)) return false;
    // Just before the switch point, so that nothing of the next range sounds.
    transport->setAutoStop(cursor + (switchPoint - 0.001 - project), false);
    return true;
}

namespace
{

// A transport that was asked to start but is not yet running counts as not running, as does a
// missing one.
bool transportRuns()
{
    TGTransport* transport = TGTransport::getGlobal();
    return transport && transport->getRunPhase() == TGTransport::kRunning;
}

bool modifierRefuses(uint32 modifiers)
{
    return (modifiers & (UKeyCode::kOption | UKeyCode::kCommand | UKeyCode::kControl)) != 0;
}

} // namespace

bool PPlayOrderController::chainIsEmpty() const
{
    // A missing chain counts as empty.
    return !currentList || currentList->getStepCount() == 0;
}

// Gives the first match in pad order; further pads in the same state are not reported.
PlayOrder::PPad* PPlayOrderController::padWithActivity(int32 activity) const
{
    for (PlayOrder::PPad* pad : pads)
        if (pad->getActivity() == activity) return pad;
    return nullptr;
}

// Carries out an assignment, whether it comes from a pad or a typed letter, and returns whether
// something was done. A letter with a range inserts a link when a chain is being edited or played,
// and otherwise cues the range. Stop works only while the transport runs. Unassigned pads and
// letters without a range give false.
bool PPlayOrderController::triggerPad(int32 assignment)
{
    TPlayOrderTrackEngine* engine = installedEngine();
    if (assignment >= 0 && assignment < PlayOrder::PPad::kStop && rangeForPad(assignment))
    {
        UValue* caret = own(kInsertPositionTag);
        UValue* zone = own(kActiveZoneTag);
        // Activated without an engine means that the chain is empty or not playing yet: the letter
        // is entered at the caret.
        if (own(kActivateTag)->getValue() && !engine)
        {
            // Asked before the insertion, which makes the chain non-empty.
            const bool wasEmpty = chainIsEmpty();
            insertChainLink(caret->getValue(), assignment);
            if (wasEmpty)
            {
                zone->editValue(0);
                // The engine comes before the jump, because jumpToChainPosition() does nothing
                // without one.
                switchEngineOn();
                jumpToChainPosition(zone->getValue());
            }
            return true;
        }
        // No engine yet and no chain activated: play the single range, starting the transport if
        // it stands still. When an engine was already on this is false, and the cases below apply.
        if (switchEngineOn())
        {
            cuePadRange(assignment);
            if (!transportRuns())
                if (TGTransport* transport = TGTransport::getGlobal()) transport->start();
            return true;
        }
        PlayOrder::PPad* queued = padWithActivity(PlayOrder::PPad::kQueued);
        // A pending Stop is withdrawn first, or the transport would still halt before the range
        // picked now.
        if (queued && queued->getAssignment() == PlayOrder::PPad::kStop)
            if (TGTransport* transport = TGTransport::getGlobal()) transport->setAutoStop(-1.0, false);
        if (engine && engine->getMode() == TPlayOrderEngine::kModeRange)
            cuePadRange(assignment);
        else
        {
            const bool wasEmpty = chainIsEmpty();
            insertChainLink(caret->getValue(), assignment);
            if (wasEmpty) zone->editValue(0);
        }
        return true;
    }
    if (assignment == PlayOrder::PPad::kStop)
    {
        // False while the transport stands, so that the key goes on to the next receiver.
        if (!transportRuns()) return false;
        // Without a switch point to wait for, the transport is stopped at once.
        if (!scheduleStop())
            if (TGTransport* transport = TGTransport::getGlobal()) transport->stop();
        return true;
    }
    return false;
}

bool PPlayOrderController::padPressed(PlayOrder::PPad* pad)
{
    if (!pad || modifierRefuses(UController::instance().getModifiers())) return false;
    if (!triggerPad(pad->getAssignment()) || !pad->findValue("padAssigned")->getValue()) return false;
    // Read after the trigger, which may have just switched the engine on.
    TPlayOrderTrackEngine* engine = installedEngine();
    PlayOrder::PPad* queued = padWithActivity(PlayOrder::PPad::kQueued);
    if (engine && engine->getMode() == TPlayOrderEngine::kModeChain)
    {
        if (pad->getAssignment() != PlayOrder::PPad::kStop)
        {
            // In chain mode a letter pad lights while it is held, and padReleased() puts it out.
            // Stop blinks instead, as it waits for the switch point.
            pad->setActivity(PlayOrder::PPad::kPlaying);
            if (queued) queued->setActivity(PlayOrder::PPad::kIdle);
        }
        else
            pad->setActivity(PlayOrder::PPad::kQueued);
        return true;
    }
    // In range mode one pad waits at a time. It blinks until updatePadActivity() sees its range
    // taken up; setActivity() leaves a pad that is already playing as it is.
    if (queued && queued != pad) queued->setActivity(PlayOrder::PPad::kIdle);
    pad->setActivity(PlayOrder::PPad::kQueued);
    return true;
}

// Returns false in every case, so the key's release goes on to the receivers behind the pad.
bool PPlayOrderController::padReleased(PlayOrder::PPad* pad)
{
    TPlayOrderTrackEngine* engine = installedEngine();
    if (pad && engine && engine->getMode() == TPlayOrderEngine::kModeChain &&
        pad->getAssignment() != PlayOrder::PPad::kStop)
        pad->setActivity(PlayOrder::PPad::kIdle);
    return false;
}

void PPlayOrderController::padAssignmentChanged(PlayOrder::PPad* pad)
{
    if (!pad) return;
    const int32 assignment = pad->getAssignment();
    // A range gives the pad its display colour and leaves the label alone, as Stop does. The
    // remaining assignments get the default colour and a dash.
    if (MPlayRangeEvent* range = rangeForPad(assignment))
    {
        UColor color(32);
        getEventDisplayColor(range, color, UColor(32));
        pad->setColor(color);
        return;
    }
    if (assignment == PlayOrder::PPad::kStop)
    {
        pad->setColor(UColor(12));
        return;
    }
    pad->setColor(UColor(32));
    pad->setLabel(u"-");
}

// Serves what the pads did not take: letters that are on no pad still trigger their range. The
// editing keys work only while the chain is activated.
bool PPlayOrderController::onKeyDown(UKeyCode key)
{
    // A letter typed as a character counts as its key.
    const UKeyCode normal = key.normalized();
    const int32 character = normal.virtualKey >= 128 ? normal.virtualKey - UKeyCode::kLetterOffset : 0;
    if (character >= 'A' && character <= 'Z')
    {
        if (modifierRefuses(normal.modifiers)) return false;
        return triggerPad(character - 'A');
    }
    if (key.virtualKey == UKeyCode::kSpace) return triggerPad(PlayOrder::PPad::kStop);
    if (!own(kActivateTag)->getValue()) return false;
    UValue* caret = own(kInsertPositionTag);
    switch (key.virtualKey)
    {
    case UKeyCode::kBackspace:
        // The caret stands between steps: at 3, Backspace takes step 2 and Delete takes step 3.
        // removeChainLink() refuses steps outside the chain, yet the key counts as taken even
        // then.
        removeChainLink(caret->getValue() - 1);
        return true;
    case UKeyCode::kDelete:
        removeChainLink(caret->getValue());
        return true;
    case UKeyCode::kEnd:
        // The maximum is the place behind the last step, so the next letter is appended.
        caret->editValue(caret->getMax());
        return true;
    case UKeyCode::kHome:
        caret->editValue(caret->getMin());
        return true;
    case UKeyCode::kLeft:
        // bound() keeps the caret within the chain; at either end the key changes nothing.
        caret->editValue(caret->bound(caret->getValue() - 1));
        return true;
    case UKeyCode::kRight:
        caret->editValue(caret->bound(caret->getValue() + 1));
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// Following

bool PPlayOrderController::notify(FMessage& message)
{
    if (message.isMessage("Idle"))
    {
        followEngine();
        return true;
    }
    return FController::notify(message);
}

void PPlayOrderController::followEngine()
{
    TPlayOrderTrackEngine* engine = installedEngine();
    // In range mode the active zone keeps its last step, since the engine is not moving along the
    // chain.
    if (engine && engine->getMode() == TPlayOrderEngine::kModeChain)
    {
        UValue* zone = own(kActiveZoneTag);
        const int32 position = arrangerTrack()->getChainPosition();
        // Without update: following is no jump.
        if (zone->getValue() != position) zone->setValue(position);
    }
    updatePadActivity();
}

void PPlayOrderController::updatePadActivity()
{
    TPlayOrderTrackEngine* engine = installedEngine();
    PlayOrder::PPad* queued = padWithActivity(PlayOrder::PPad::kQueued);
    if (!engine)
    {
        // One queued and one playing pad are put out per call; if more are lit, the following idle
        // calls reach them.
        if (queued) queued->setActivity(PlayOrder::PPad::kIdle);
        if (PlayOrder::PPad* playing = padWithActivity(PlayOrder::PPad::kPlaying))
            playing->setActivity(PlayOrder::PPad::kIdle);
        return;
    }
    // A Stop queued in chain mode has done its work once the transport stands.
    if (!transportRuns() && engine->getMode() == TPlayOrderEngine::kModeChain && queued &&
        queued->getAssignment() == PlayOrder::PPad::kStop)
    {
        queued->setActivity(PlayOrder::PPad::kIdle);
        // Asked again, because another pad may be queued behind the one just cleared.
        queued = padWithActivity(PlayOrder::PPad::kQueued);
    }
    // A cue is pending.
    if (engine->getCurrentEvent() != engine->getNextEvent()) return;
    if (!queued || queued->getAssignment() == PlayOrder::PPad::kStop) return;
    // The old playing pad goes idle first; after the promotion below the search could return the
    // new one.
    if (PlayOrder::PPad* playing = padWithActivity(PlayOrder::PPad::kPlaying))
        playing->setActivity(PlayOrder::PPad::kIdle);
    queued->setActivity(PlayOrder::PPad::kPlaying);
}

void PPlayOrderController::valueChanged(UValue* value)
{
    // Holds the plain value: a switch for the buttons, but the grid for kGridTag and the step for
    // kActiveZoneTag.
    const int32 on = value->getValue();
    switch (value->getTag())
    {
    case kGridTag:
        if (TPlayOrderTrackEngine* engine = installedEngine()) engine->jumpGrid = on;
        break;
    case kNewTag:
        if (on)
        {
            // Playback is moved to the start before the chain is emptied; -1 stands for all items.
            jumpToChainPosition(0);
            clearChain(-1);
        }
        break;
    case kActivateTag:
        if (!arrangerTrack() || !currentList) break;
        // Activating an empty chain leaves the engine off. The first link inserted later starts
        // it.
        if (on && !chainIsEmpty())
        {
            switchEngineOn();
            jumpToChainPosition(chainIsEmpty() ? 0 : own(kActiveZoneTag)->getValue());
            // Lights left over from playing single ranges go out, since the chain now decides what
            // plays.
            for (int32 activity : {PlayOrder::PPad::kPlaying, PlayOrder::PPad::kQueued})
                if (PlayOrder::PPad* pad = padWithActivity(activity))
                    pad->setActivity(PlayOrder::PPad::kIdle);
        }
        else
            switchEngineOff();
        break;
    case kStopTag:
        if (on) scheduleStop();
        break;
    case kActiveZoneTag:
        jumpToChainPosition(on);
        break;
    case kLeftScrollTag:
    case kRightScrollTag:
        if (on && scrollValue)
        {
            if (value->getTag() == kLeftScrollTag)
                scrollValue->decrement();
            else
                scrollValue->increment();
        }
        break;
    case kHistoryTag:
        if (on) showHistory();
        break;
    default:
        break;
    }
}

void PPlayOrderController::update(CmObject* sender, int32 code)
{
    if (!sender)
    {
        FController::update(sender, code);
        return;
    }
    // The tag alone is not enough, as values of other controllers may use the same number; it has
    // to be the very value held under that tag.
    if (auto* value = dynamic_cast<UValue*>(sender); value && own(value->getTag()) == value)
    {
        if (code == UValue::kChanged) valueChanged(value);
    }
    else if (sender == currentList)
    {
        syncStepMaxima();
        updateChainString();
        // Covers undo and redo as well as edits made here. switchEngineOn() is false while the
        // engine runs, so editing a playing chain does not throw it back to the active zone; the
        // jump happens only when the engine was just installed.
        if (own(kActivateTag)->getValue())
        {
            if (chainIsEmpty())
                switchEngineOff();
            else if (switchEngineOn())
                jumpToChainPosition(own(kActiveZoneTag)->getValue());
        }
    }
    else if (sender == chainDisplay && code == UValue::kDestroyed)
    {
        forgetChainDisplay();
        return;
    }
    else if (sender == followedNode)
        // Any change may be a range renamed, added or removed.
        syncPadsWithRanges();
    else if (sender == listContainer)
    {
        // Follows a chain made active elsewhere. While the active chain is the current one,
        // setCurrentList() returns at once.
        if (MPlayRangeTrackEvent* arranger = arrangerTrack()) setCurrentList(arranger->getActiveChain());
    }
    else if (sender == TGTransport::getGlobal())
    {
        // A transport on its way to running (started, waiting for its start
        // time) is not stopped: the start a pad asked for would end the
        // range it cued.
        TGTransport* transport = TGTransport::getGlobal();
        if (TPlayOrderTrackEngine* engine = installedEngine();
            engine && !transportRuns() && transport->getRequestedState() != TGTransport::kRequestPlay &&
            engine->getMode() == TPlayOrderEngine::kModeRange)
            switchEngineOff();
    }
    else if (sender == &TEternalToProjectTransformer::instance() && code == 1)
    {
        IEternalTransformer* active = TEternalToProjectTransformer::instance().getActive();
        const bool ours = active && active == static_cast<IEternalTransformer*>(installedEngine());
        // The pointer is used for comparison only, so the reference from getActive() can be
        // released right after. When another transformer or none is active, the activate value
        // drops to 0 to show that the chain is no longer in charge.
        if (active) active->release();
        if (!ours && own(kActivateTag)->getValue()) own(kActivateTag)->setValue(0);
    }
    FController::update(sender, code);
}

UValue* PPlayOrderController::own(int32 tag) const
{
    return values ? values->findValueByTag(tag) : nullptr;
}

void PPlayOrderController::claimMarkerTrack()
{
    TransportDevice* transport = TransportDevice::getInstance();
    if (!transport || !accessor) return;
    Veltraxon::IMarkerTrack* installed = transport->getMarkerTrack();
    // Already installed. Otherwise a marker track of another kind, or of another play-range track,
    // is replaced below.
    if (installed == accessor) return;
    // A second window of the same project offers the same markers.
    if (auto* other = dynamic_cast<PMarkerTrackAccessor*>(installed);
        other && other->getPlayRangeTrack() == accessor->getPlayRangeTrack())
        return;
    transport->setMarkerTrack(accessor);
}

void PPlayOrderController::dropAccessor()
{
    if (!accessor) return;
    // Taken out only if it is ours, so that another window's accessor stays installed. This comes
    // before the release, or the transport would be left pointing at a released object.
    if (TransportDevice* transport = TransportDevice::getInstance())
        if (transport->getMarkerTrack() == accessor) transport->setMarkerTrack(nullptr);
    accessor->release();
    accessor = nullptr;
}

UValue* PPlayOrderController::findValue(const char8* name)
{
    // The controller's own names win over the same names in the track's controller.
    if (UValue* value = values->findValue(name)) return value;
    if (!track) return nullptr;
    CmObject* controller = track->getController();
    if (!controller) return nullptr;
    // The track keeps its controller: the value outlives this reference.
    auto* face = dynamic_cast<FController*>(controller);
    UValue* value = face ? face->findValue(name) : nullptr;
    controller->releaseRef();
    return value;
}

namespace
{

constexpr const char8* kActivateKey = "PlayOrderActivate";

} // namespace

CmObject* PPlayOrderController::queryValue(const char8* name)
{
    return findController(name);
}

bool PPlayOrderController::storeAttributes(FAttributes& attributes)
{
    // The pads write under the same keys, so their order is what tells the entries apart;
    // restoreAttributes() must go through them in the same order.
    for (int32 i = 0; i < kPadCount; ++i)
    {
        PlayOrder::PPad* pad = pads[i];
        if (!pad->isA("PPad")) return false;
        pad->storeAttributes(attributes);
    }
    if (UValue* activate = own(kActivateTag)) attributes.addFloat(kActivateKey, activate->getValue());
    return true;
}

bool PPlayOrderController::restoreAttributes(FAttributes& attributes)
{
    for (int32 i = 0; i < kPadCount; ++i)
    {
        PlayOrder::PPad* pad = pads[i];
        if (!pad->isA("PPad")) return false;
        // The result is not checked: when the entries run out, the remaining pads keep what they
        // have.
        pad->restoreAttributes(attributes);
    }
    double activate = 0.0;
    // Without the entry the answer is false, although the pads before it are already restored.
    if (!attributes.nextFloat(kActivateKey, activate)) return false;
    if (UValue* value = own(kActivateTag)) value->setValue(static_cast<int32>(activate));
    return true;
}

// ---------------------------------------------------------------------------
// Views

UView* PPlayOrderController::createView(const char8* name, FViewNode* node)
{
    if (!name || !node) return nullptr;
    const std::string_view key(name);
    if (key == "PlayOrderKeyboardFocus")
    {
        auto* view = new PlayOrder::KeyboardReceiverView(node->getRect());
        // The order added is the order asked. A letter that is on a pad must reach the pad first,
        // so that its light follows; the controller comes last for the rest.
        for (PlayOrder::PPad* pad : pads)
            view->addReceiver(pad);
        view->addReceiver(this);
        return view;
    }
    if (key != "stringDisplay") return nullptr;
    const URect frame = node->getRect();
    UIDescription* description = UGuiDescription::getDescription();
    // A missing attribute and an empty one both come back as null.
    auto resource = [node](const char8* attribute) -> const char8*
    {
        const char8* text = node->getAttribute(attribute);
        return text && *text ? text : nullptr;
    };
    UBitmapFont* fonts[3] = {};
    const char8* fontKeys[3] = {"normalFont", "dimmedFont", "activeFont"};
    bool complete = description != nullptr;
    // Stops at the first font that cannot be found. The bitmap control needs all three fonts and
    // the line bitmap; if one is missing the plain string control is made instead.
    for (int32 i = 0; complete && i < 3; ++i)
    {
        const char8* fontName = resource(fontKeys[i]);
        fonts[i] = fontName ? description->getBitmapFont(fontName) : nullptr;
        complete = fonts[i] != nullptr;
    }
    const char8* lineName = complete ? resource("bitmapLine") : nullptr;
    UBitmap* line = lineName && description->findBitmapNode(lineName) ? description->getBitmap(lineName, true)
                                                                       : nullptr;
    complete = complete && line;
    UValue* zone = own(kActiveZoneTag);
    UValue* text = own(kStringTag);
    UValue* caret = own(kInsertPositionTag);
    // The control sits at the origin of the scroller, which takes the node's frame.
    const URect local(0, 0, frame.getWidth(), frame.getHeight());
    PPlayOrderStringControl* control = nullptr;
    if (complete)
    {
        auto* bitmapControl = new PPlayOrderBitmapStringControl(local, nullptr, zone, text, caret);
        bitmapControl->setResources(fonts[0], fonts[1], fonts[2], line);
        control = bitmapControl;
    }
    else
        control = new PPlayOrderStringControl(local, nullptr, zone, text, caret);
    auto* scroller = new UScrollView(frame, control);
    if (node->getAttach()) scroller->setAttachment(static_cast<uint16>(node->getAttach()));
    UValue* horizontal = scroller->getScrollValue(false);
    control->setScrollValue(horizontal);
    // Lets go of a display built earlier, so that this controller watches one scroller and holds
    // one scroll value.
    forgetChainDisplay();
    chainDisplay = scroller;
    chainDisplay->addDependent(this);
    chainControl = control;
    scrollValue = horizontal;
    // The scroll value is held while the scroller is only watched; forgetChainDisplay() releases
    // the one and leaves the other.
    if (scrollValue) scrollValue->retain();
    URect size = control->getFrameRect();
    size.right = size.left + frame.getWidth();
    size.bottom = size.top + scroller->getHeight();
    control->setFrameRect(size, false);
    scroller->setSteps(control->getCellWidth(), 0);
    // One cell per step: with cells 10 wide, a chain of 8 steps is 80 wide.
    control->setContentWidth(control->getCellWidth() * (caret ? caret->getMax() : 0));
    return scroller;
}

void PPlayOrderController::forgetChainDisplay()
{
    if (chainDisplay) chainDisplay->removeDependent(this);
    chainDisplay = nullptr;
    chainControl = nullptr;
    if (scrollValue) scrollValue->releaseRef();
    scrollValue = nullptr;
}

void PPlayOrderController::showHistory()
{
    if (!chainDisplay || !listContainer) return;
    const URect frame = chainDisplay->getFrameRect();
    UPoint origin(0, 0);
    chainDisplay->localToGlobal(origin);
    // Moves the point from the display's top to its bottom edge, so the list opens underneath.
    origin.y += chainDisplay->getHeight();
    auto* list = new UStringList(URect(0, 0, frame.getWidth(), 100), 0);
    for (int32 i = 0; i < listContainer->count(); ++i)
    {
        CmObject* entry = listContainer->at(i);
        // An entry of another class still gets a row, shown as empty, because the chosen row is
        // used as the index into listContainer below.
        auto* chain = entry && entry->isA("MPlayOrderList") ? static_cast<MPlayOrderList*>(entry) : nullptr;
        const Veltraxon::String letters = buildChainString(chain);
        char number[16];
        std::snprintf(number, sizeof number, "%d ", static_cast<int>(i + 1));
        Veltraxon::String row;
        row.assign(number);
        row.append(letters.isEmpty() ? u"< empty >" : letters.text16());
        list->addString(row.text16());
    }
    UMatrixPopupSelector selector(list, URect(origin.x, origin.y, origin.x + frame.getWidth(), origin.y + 100));
    const int32 chosen = selector.run();
    list->releaseRef();
    // A negative result means that nothing was chosen; the current chain stays.
    if (chosen < 0) return;
    if (CmObject* entry = listContainer->at(chosen); entry && entry->isA("MPlayOrderList"))
        setCurrentList(static_cast<MPlayOrderList*>(entry));
}

// ---------------------------------------------------------------------------
// Chains

int32 PPlayOrderController::padIndexOfRange(const MPlayRangeEvent* range)
{
    const char16* name = range ? range->getName() : nullptr;
    // "Chorus" gives 2. The result is not limited to the letters: a lower-case "chorus" gives 99 -
    // 65 = 34, which matches no letter's pad. Without a name it is -1.
    return name && *name ? static_cast<int32>(name[0]) - 'A' : -1;
}

MPlayRangeEvent* PPlayOrderController::rangeForPad(int32 padIndex) const
{
    MPlayRangeTrackEvent* arranger = arrangerTrack();
    // Negative indexes are refused here, or -1 would find the first range without a name.
    if (!arranger || padIndex < 0) return nullptr;
    // When several ranges share a first letter, the first in the track's order is taken.
    for (int32 i = 0; i < arranger->countRanges(); ++i)
        if (MPlayRangeEvent* range = arranger->rangeAt(i); range && padIndexOfRange(range) == padIndex)
            return range;
    return nullptr;
}

MPlayRangeEvent* PPlayOrderController::eventAtPosition(int32 step) const
{
    if (!currentList || step < 0) return nullptr;
    // Steps count repeats: with A twice and then B, steps 0 and 1 give A and step 2 gives B.
    MPlayRangeListItem* item = rangeItem(currentList, currentList->indexOfItemAtStep(step));
    return item ? item->getEvent() : nullptr;
}

// Adds the commands that put one step of the pad's range before the given step, without changing
// the list itself. False means the request is impossible: no such range, no list or a negative
// step. With a null macro it only answers whether it could be done.
bool PPlayOrderController::insertRangeAt(MMacroCommand* macro, MPlayOrderList* list, int32 step,
                                         int32 padIndex)
{
    MPlayRangeEvent* range = rangeForPad(padIndex);
    if (!range || !list || step < 0) return false;
    if (!macro) return true;
    int32 first = 0;
    int32 offset = 0;
    const int32 index = list->findItemAtStep(step, &first, &offset);
    // The offset tells how many repeats of the found item lie before the step. At 0 nothing has to
    // be split, and an item that already has this pad is made one longer: inserting B at step 2 of
    // AAB gives B twice.
    if (offset == 0)
    {
        // At the start of an item, or at or after the end.
        if (MPlayRangeListItem* item = rangeItem(list, index); itemHasPad(item, padIndex))
            macro->add(new MPlayOrderRepeatChangeCommand(list, item, item->getRepeats() + 1));
        else if (step < list->getStepCount())
        {
            // The item before the gap may take the step instead: A inserted at step 2 of AAB makes
            // the first item three long.
            if (MPlayRangeListItem* before = rangeItem(list, index - 1); itemHasPad(before, padIndex))
                macro->add(new MPlayOrderRepeatChangeCommand(list, before, before->getRepeats() + 1));
            else
                macro->add(new ListInsert(list, new MPlayRangeListItem(range, 1), index));
        }
        else
            macro->add(new ListAppend(list, new MPlayRangeListItem(range, 1)));
        return true;
    }
    MPlayRangeListItem* item = rangeItem(list, index);
    if (!item) return true;
    if (itemHasPad(item, padIndex))
    {
        macro->add(new MPlayOrderRepeatChangeCommand(list, item, item->getRepeats() + 1));
        return true;
    }
    // Split around the new step: the rest of the item goes in first, the
    // new step before it.
    macro->add(new MPlayOrderRepeatChangeCommand(list, item, offset));
    // With B inserted at step 1 of AAA the offset is 1: the item shrinks to one A, and a new item
    // with 3 - 1 = 2 repeats goes behind it. The macro has not run yet, so getRepeats() still
    // reads 3.
    macro->add(new ListInsert(list, new MPlayRangeListItem(item->getEvent(), item->getRepeats() - offset),
                              index + 1));
    // The same index again pushes the rest one place further, which gives A, B, AA.
    macro->add(new ListInsert(list, new MPlayRangeListItem(range, 1), index + 1));
    return true;
}

bool PPlayOrderController::removeRepeatAt(MMacroCommand* macro, MPlayOrderList* list, int32 step)
{
    if (!list || !macro || step < 0) return false;
    MPlayRangeListItem* item = rangeItem(list, list->indexOfItemAtStep(step));
    if (!item) return false;
    // An item loses one repeat as long as another is left; the last one takes the item out of the
    // list.
    if (item->getRepeats() - 1 > 0)
        macro->add(new MPlayOrderRepeatChangeCommand(list, item, item->getRepeats() - 1));
    else
        macro->add(new ListRemove(list, item));
    return true;
}

// Runs the macro and releases it in every case, so callers must not use it afterwards. The result
// tells whether it was carried out.
bool PPlayOrderController::executeWithMerge(MMacroCommand* macro, const char16* title, bool merge)
{
    // The list's values follow at once, not only when the chain's deferred
    // change arrives.
    const bool done = MMacroCommand::executeIfNotEmpty(macro, title, rootOf(track));
    // Done after a failure too: the callers have already moved the maxima for the expected edit,
    // and this brings them back to the real length.
    syncStepMaxima();
    // Merging into a macro that did not run would edit outside the history.
    MPlayRangeTrackEvent* arranger = arrangerTrack();
    if (done && merge && arranger && arranger->getEditMethods() && currentList)
        arranger->mergeNeighbourItems(macro, currentList);
    if (done) syncStepMaxima();
    macro->releaseRef();
    return done;
}

bool PPlayOrderController::insertChainLink(int32 step, int32 padIndex)
{
    UValue* caret = own(kInsertPositionTag);
    UValue* zone = own(kActiveZoneTag);
    if (!caret || !zone) return false;
    auto* macro = new MMacroCommand;
    if (!insertRangeAt(macro, currentList, step, padIndex))
    {
        macro->releaseRef();
        return false;
    }
    // The maximum goes up before the caret moves; with the caret at 3 in a chain of three steps
    // there would otherwise be no position 4 to go to. The chain itself changes only when the
    // macro runs below.
    caret->setMax(caret->getMax() + 1);
    caret->increment();
    zone->setMax(zone->getMax() + 1);
    return executeWithMerge(macro, insertChainLinkText.getText(), true);
}

bool PPlayOrderController::removeChainLink(int32 step)
{
    UValue* caret = own(kInsertPositionTag);
    if (!caret || !currentList) return false;
    // Neither Backspace at the start nor Del at the end takes anything.
    if (step < caret->getMin() || step > caret->getMax() - 1) return false;
    auto* macro = new MMacroCommand;
    if (!removeRepeatAt(macro, currentList, step))
    {
        macro->releaseRef();
        return false;
    }
    // Read before the maximum is lowered, which could pull a caret standing at the end back with
    // it.
    const int32 position = caret->getValue();
    caret->setMax(caret->getMax() - 1);
    // The caret follows only when a step before it went: Backspace at 3 leaves it at 2, while
    // Delete at 3 leaves it at 3.
    if (step < position) caret->setValue(position - 1);
    return executeWithMerge(macro, removeChainLinkText.getText(), true);
}

bool PPlayOrderController::moveChainLink(int32 padIndex, int32 fromStep, int32 toStep)
{
    if (fromStep == toStep || !currentList || fromStep < 0 || toStep < 0) return false;
    const int32 source = currentList->indexOfItemAtStep(fromStep);
    // toStep names the gap before that step. Moving right, the neighbour is the step to the left
    // of the gap: in ABC, moving step 0 to gap 1 compares A with itself, and nothing is done.
    const int32 target = currentList->indexOfItemAtStep(fromStep < toStep ? toStep - 1 : toStep);
    if (source == target) return false;
    if (!own(kInsertPositionTag) || !own(kActiveZoneTag)) return false;
    // Both halves are worked out on the chain as it stands; the removal
    // names its item, so the insertion cannot shift it.
    auto* macro = new MMacroCommand;
    // One step goes in and one comes out, so the caret and the active zone are not moved here.
    if (!insertRangeAt(macro, currentList, toStep, padIndex) || !removeRepeatAt(macro, currentList, fromStep))
    {
        macro->releaseRef();
        return false;
    }
    return executeWithMerge(macro, moveChainLinkText.getText(), true);
}

bool PPlayOrderController::clearChain(int32 padIndex)
{
    if (!currentList) return false;
    auto* macro = new MMacroCommand;
    // The list does not shrink inside this loop, as the removals run with the macro; the indexes
    // stay valid.
    for (int32 i = 0; i < currentList->count(); ++i)
    {
        MPlayRangeListItem* item = rangeItem(currentList, i);
        // With -1 entries of other classes go as well; otherwise only items whose range carries
        // the pad's letter.
        if (padIndex == -1 || itemHasPad(item, padIndex))
            macro->add(new ListRemove(currentList, currentList->at(i)));
    }
    executeWithMerge(macro, removeChainLinkText.getText(), false);
    // True whenever there is a chain, even if no item matched and the macro stayed empty.
    return true;
}
