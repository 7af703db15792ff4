/*
 * Holds the arranger track's chains, one of them active, and answers the play order engine's
 * questions about them in steps and seconds. Step queries go through itemAtStep, which wraps the
 * step into the active chain, and then read the item's range from the child node. Changes to the
 * active chain or the ranges arrive in update and notify, and both pass them to the engine through
 * syncEngine. The engine itself sits in the global transformer and counts as this track's only
 * while it reads from this track. invalidateContexts takes the track out of the project,
 * refreshContent brings it back and restores the engine.
 */
#include "editors/playorder/mplayrangetrackevent.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/components/fcomponentregistry.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/strings/fstring.h"
#include "base/strings/utranslator.h"
#include "editors/playorder/mplayorderlist.h"
#include "editors/playorder/tplayorderengine.h"
#include "editors/playorder/pplayrangevaluedevice.h"
#include "model/editing/meditmethods.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "transport/transformer/teternaltoprojecttransformer.h"
#include "transport/transport/tgtransport.h"

#include <cstdio>
#include <strings.h>

CM_IMPLEMENT_CLASS(MPlayRangeTrackEvent, MTrackEvent, 0);

// Set by refreshContent, cleared by invalidateContexts and by the destructor. It holds no
// reference, so it must be cleared before the track goes.
MPlayRangeTrackEvent* MPlayRangeTrackEvent::currentArrangerTrack = nullptr;

namespace
{

UTranslatedString gArrangerTrackName(u"Arranger Track");
UTranslatedString gArrangerChainName(u"Arranger Chain");

constexpr const char8* kChainListKey = "PO ListBase";
constexpr const char8* kActiveChainKey = "PO ActiveList Index";
// Ranges shorter than this reach the engine lengthened, so that no step is
// ever empty.
constexpr double kShortRange = 0.1;
// An amount added, not a length to reach: a range of 0.05 seconds ends up at 0.3, while one of
// exactly 0.1 stays as it is.
constexpr double kShortRangeExtra = 0.25;

CmObject* createArrangerTrackComponent(Veltraxon::FUnknown* context, FComponentDescription* /*description*/)
{
    // The component's context has to be an MRoot; with anything else no track is created.
    CmObject* object = CmObject::castFromUnknown(context, "MRoot");
    if (!object) return nullptr;
    return new MPlayRangeTrackEvent(static_cast<MRoot*>(object), gArrangerTrackName.getText());
}

void registerArrangerTrack()
{
    if (FComponentRegistry* registry = FComponentRegistry::instance())
        registry->registerComponent("Track Class", MPlayRangeTrackEvent::kTrackClassName, 1,
                                    createArrangerTrackComponent);
}

FInitializer gArrangerTrackRecord(registerArrangerTrack, "MPlayRangeTrackEvent");

// The chain name "%s %ld" from the prefix and a number.
void formatChainName(Veltraxon::String& name, const char16* prefix, long number)
{
    name.assign(prefix);
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, " %ld", number);
    name.append(suffix);
}

} // namespace

const char16* MPlayRangeTrackEvent::trackName()
{
    return gArrangerTrackName.getText();
}

const char16* MPlayRangeTrackEvent::chainPrefix()
{
    return gArrangerChainName.getText();
}

// ---------------------------------------------------------------------------
// Construction

MPlayRangeTrackEvent::MPlayRangeTrackEvent()
{
    // The list owns its chains, while activeChain is a bare pointer to one of them. As a dependent
    // of the list the track hears in update() when that chain has left it.
    chains.ownership = 1;
    chains.addDependent(this);
}

MPlayRangeTrackEvent::MPlayRangeTrackEvent(MRoot* root, const char16* name) : MPlayRangeTrackEvent()
{
    auto* node = new MListNode(name);
    setTrack(new MTrack(this, PConnectionInfo()));
    setChildNode(node);
    // Gives up the reference from the constructor. The node is still used below, so it lives on
    // the one the track took in setChildNode.
    node->releaseRef();
    if (root) node->setRoot(root);
    setTrackFlags(kTrackNoLockEdit, true);
    setRecordable(false);
    Veltraxon::String chainName;
    formatChainName(chainName, chainPrefix(), 1);
    auto* chain = new MPlayOrderList(chainName.text16());
    // The chain enters the list before it becomes active, because update() drops an active chain
    // that the list does not contain.
    chains.append(chain);
    setActiveChain(chain);
    if (root) setEditorTimeDomain(this, root);
}

MPlayRangeTrackEvent::MPlayRangeTrackEvent(const MPlayRangeTrackEvent& other)
    : MTrackEvent(other), IPlayOrder()
{
    // This constructor runs the base class's copy and not the default constructor above, so
    // ownership and the dependency have to be set up again.
    chains.ownership = 1;
    chains.addDependent(this);
    int32 activeIndex = -1;
    for (int32 i = 0; i < other.chains.count(); ++i)
    {
        auto* chain = static_cast<MPlayOrderList*>(other.chains.at(i));
        // The copies are new objects, so the active chain is carried over by its position. Without
        // an active chain the index stays -1, and the copy has none either.
        if (chain == other.activeChain) activeIndex = i;
        chains.append(new MPlayOrderList(*chain));
    }
    setActiveChainIndex(activeIndex);
}

MPlayRangeTrackEvent::~MPlayRangeTrackEvent()
{
    if (currentArrangerTrack == this) currentArrangerTrack = nullptr;
    // The track signs off from the list and from the active chain while both still exist, so that
    // neither can call update() on a track that is being destroyed.
    chains.removeDependent(this);
    if (activeChain) activeChain->removeDependent(this);
    activeChain = nullptr;
}

tresult MPlayRangeTrackEvent::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, IPlayOrder::iid))
    {
        // The caller gets a reference of its own. The pointer is converted to the IPlayOrder base,
        // whose address may differ from that of the track object.
        addRef();
        *obj = static_cast<IPlayOrder*>(this);
        return Veltraxon::kResultOk;
    }
    return MTrackEvent::queryInterface(iid, obj);
}

bool MPlayRangeTrackEvent::isKindOf(const char8* kind) const
{
    if (kind && strcasecmp(kind, "playorder") == 0) return true;
    return MTrackEvent::isKindOf(kind);
}

MEditMethods* MPlayRangeTrackEvent::getEditMethods() const
{
    return &MPlayRangeTrackEditMethods::getInstance();
}

// ---------------------------------------------------------------------------
// Ranges and steps

int32 MPlayRangeTrackEvent::countRanges() const
{
    MDataNode* node = getChildNode();
    return node ? node->count() : 0;
}

MPlayRangeEvent* MPlayRangeTrackEvent::rangeAt(int32 index) const
{
    MDataNode* node = getChildNode();
    if (!node || index < 0 || index >= node->count()) return nullptr;
    MEvent* event = node->eventAt(index);
    // An event of another class gives null although countRanges counts it, so callers have to test
    // the result even for an index within the count.
    return event && event->isA("MPlayRangeEvent") ? static_cast<MPlayRangeEvent*>(event) : nullptr;
}

void MPlayRangeTrackEvent::rangeSeconds(const MPlayRangeEvent* range, double& start, double& end) const
{
    MPlayOrderList::getRangeSeconds(getChildNode(), range, start, end);
}

MPlayRangeListItem* MPlayRangeTrackEvent::itemAtStep(int32 step, int32* repeatIndex) const
{
    if (!activeChain) return nullptr;
    const int32 steps = activeChain->getStepCount();
    // Also keeps the division below from meeting a step count of zero.
    if (steps <= 0 || step < 0) return nullptr;
    // Steps beyond the end start over. With A twice and B three times there are 5 steps; step 8
    // becomes 3, which is item 1 with repeat 1.
    if (step >= steps) step %= steps;
    int32 first = 0, repeat = 0;
    const int32 index = activeChain->findItemAtStep(step, &first, &repeat);
    if (repeatIndex) *repeatIndex = repeat;
    return index >= 0 ? activeChain->itemAt(index) : nullptr;
}

int32 MPlayRangeTrackEvent::getCount(int32 kind)
{
    if (kind == kCountSteps) return activeChain ? activeChain->getStepCount() : 0;
    if (kind == kCountEvents) return countRanges();
    return 0;
}

double MPlayRangeTrackEvent::getStepStart(int32 step)
{
    double start = 0.0, end = 0.0;
    MPlayRangeListItem* item = itemAtStep(step);
    if (item) rangeSeconds(item->getEvent(), start, end);
    return start;
}

double MPlayRangeTrackEvent::getStepEnd(int32 step)
{
    double start = 0.0, end = 0.0;
    MPlayRangeListItem* item = itemAtStep(step);
    if (item) rangeSeconds(item->getEvent(), start, end);
    // The plain end of the range, without the extra that getStepRange adds for short ones; 0.0
    // when the step has no item.
    return end;
}

double MPlayRangeTrackEvent::getEventStart(int32 index)
{
    MPlayRangeEvent* range = rangeAt(index);
    if (!range) return 0.0;
    double start = 0.0, end = 0.0;
    rangeSeconds(range, start, end);
    return start;
}

double MPlayRangeTrackEvent::getEventEnd(int32 index)
{
    MPlayRangeEvent* range = rangeAt(index);
    // A missing range reads as 0.0 to 2.0 seconds, here and in getEventRange, so it still has a
    // length.
    if (!range) return 2.0;
    double start = 0.0, end = 0.0;
    rangeSeconds(range, start, end);
    return end;
}

void MPlayRangeTrackEvent::getEventRange(int32 index, double& start, double& end)
{
    MPlayRangeEvent* range = rangeAt(index);
    if (!range)
    {
        start = 0.0;
        end = 2.0;
        return;
    }
    rangeSeconds(range, start, end);
    if (end - start < kShortRange) end += kShortRangeExtra;
}

void MPlayRangeTrackEvent::getStepRange(int32 step, double& start, double& end)
{
    start = end = 0.0;
    MPlayRangeListItem* item = itemAtStep(step);
    if (!item) return;
    rangeSeconds(item->getEvent(), start, end);
    // In every domain: the ranges reach the engine in seconds, and an empty
    // step would stall its walk.
    if (end - start < kShortRange) end += kShortRangeExtra;
}

bool MPlayRangeTrackEvent::isValidEvent(int32 index)
{
    return index >= 0 && index < countRanges();
}

bool MPlayRangeTrackEvent::isEndlessStep(int32 step)
{
    MPlayRangeListItem* item = itemAtStep(step);
    return item && item->isRepeatForever();
}

bool MPlayRangeTrackEvent::isStopStep(int32 step)
{
    int32 repeat = 0;
    MPlayRangeListItem* item = itemAtStep(step, &repeat);
    // Only the last repeat of a pausing item is a stop step: with 3 repeats that is repeat 2. An
    // endless item, by contrast, reports each of its steps as endless.
    return item && item->isPauseAfterRepeats() && repeat == item->getRepeats() - 1;
}

int32 MPlayRangeTrackEvent::getStepRepeats(int32 step)
{
    MPlayRangeListItem* item = itemAtStep(step);
    return item ? item->getRepeats() : 0;
}

bool MPlayRangeTrackEvent::isActive()
{
    return activeChain && activeChain->count() != 0;
}

// ---------------------------------------------------------------------------
// Chains and the engine

void MPlayRangeTrackEvent::setActiveChain(MPlayOrderList* chain)
{
    // Besides saving work, this ends the circle when the broadcasts below come back through
    // update() and ask for the same chain again.
    if (chain == activeChain) return;
    if (activeChain) activeChain->removeDependent(this);
    activeChain = chain;
    if (activeChain) activeChain->addDependent(this);
    // Both messages go out after the pointer and the dependency have changed, so that receivers
    // find the new chain. The list's message is for those who watch the choice of chain; the
    // chain's own brings the track's update() to synchronise the engine.
    chains.changed(1);
    if (activeChain) activeChain->changed(1);
}

void MPlayRangeTrackEvent::setActiveChainIndex(int32 index)
{
    CmObject* chain = index >= 0 ? chains.at(index) : nullptr;
    setActiveChain(chain && chain->isA("MPlayOrderList") ? static_cast<MPlayOrderList*>(chain) : nullptr);
}

TPlayOrderTrackEngine* MPlayRangeTrackEvent::getEngine()
{
    IEternalTransformer* active = TEternalToProjectTransformer::instance().getActive();
    if (!active) return nullptr;
    CmObject* object = CmObject::castFromUnknown(active, "TPlayOrderTrackEngine");
    // Gives back the reference that came with getActive. The cast object is used on without one.
    active->release();
    // The transformer keeps it installed; the caller gets no reference.
    auto* engine = static_cast<TPlayOrderTrackEngine*>(object);
    // An engine that plays another track's order does not count, so a null result here means only
    // that this track is not being played by it.
    return engine && engine->getPlayOrder() == static_cast<IPlayOrder*>(this) ? engine : nullptr;
}

void MPlayRangeTrackEvent::enableEngine(bool on)
{
    if (on)
    {
        if (getEngine()) return;
        auto* engine = new TPlayOrderTrackEngine(this);
        TEternalToProjectTransformer::instance().setActive(engine);
        // From here on the transformer's reference keeps the engine alive.
        engine->releaseRef();
        setPlayOrderFlag(true);
        return;
    }
    // Only this track's own engine is taken out; one installed for another track stays. The flag
    // is cleared in either case.
    if (getEngine()) TEternalToProjectTransformer::instance().setActive(nullptr);
    setPlayOrderFlag(false);
}

int32 MPlayRangeTrackEvent::getChainPosition()
{
    TPlayOrderTrackEngine* engine = getEngine();
    if (!engine) return 0;
    const TPlayOrderEngine::State state = engine->getState();
    // A pending step takes precedence: with step 2 current and 4 pending the position is 4. A
    // negative pending step means there is none.
    return state.pendingStep >= 0 ? state.pendingStep : state.currentStep;
}

double MPlayRangeTrackEvent::getChainDuration()
{
    return activeChain ? activeChain->getTotalDuration(getChildNode()) : 0.0;
}

void MPlayRangeTrackEvent::setPlayOrderFlag(bool on)
{
    MDataNode* node = getParentNode();
    MEvent* parent = node ? node->getFirstOwner() : nullptr;
    // The flag lives on the event that owns the parent node, not on the track. Without such an
    // event nothing is stored, and isPlayOrderFlagSet reads as off.
    if (parent) parent->setInt(kPlayOrderOnId, on ? 1 : 0);
}

bool MPlayRangeTrackEvent::isPlayOrderFlagSet() const
{
    MDataNode* node = getParentNode();
    MEvent* parent = node ? node->getFirstOwner() : nullptr;
    return parent && parent->getIntOrZero(kPlayOrderOnId) == 1;
}

void MPlayRangeTrackEvent::syncEngine()
{
    if (TPlayOrderTrackEngine* engine = getEngine()) engine->syncToModel(true);
}

void MPlayRangeTrackEvent::update(CmObject* sender, int32 code)
{
    MTrackEvent::update(sender, code);
    // A chain undone out of the list stops being active before its command
    // lets it go.
    if (sender == &chains && activeChain && !chains.containsIdentical(activeChain))
    {
        CmObject* first = chains.at(0);
        setActiveChain(first ? static_cast<MPlayOrderList*>(first) : nullptr);
        // setActiveChain has already announced the new chain, whose own message leads back here
        // for the engine.
        return;
    }
    if (!activeChain || sender != activeChain) return;
    // The engine follows first, then an existing controller is told. Without an engine of this
    // track syncEngine does nothing, but the controller still hears of the change.
    syncEngine();
    if (CmObject* controller = peekController()) controller->update(activeChain, 1);
}

bool MPlayRangeTrackEvent::notify(FMessage& message)
{
    if (message.isMessage("TestConstraints")) return testConstraints(message.getObject("Action")) == 1;
    const bool handled = MTrackEvent::notify(message);
    // The node reports its changes with its change bits still set.
    if (message.isMessage(kUpdateDone))
    {
        MDataNode* node = getChildNode();
        constexpr uint32 kPending = MDataNode::kChangeStructure | MDataNode::kChangeTrackOwned;
        // Both bits must be set; a report with only one of them, or from another node, does not
        // reach the engine.
        if (node && message.getObject("Node") == node && (node->getFlags() & kPending) == kPending)
            syncEngine();
    }
    return handled;
}

// ---------------------------------------------------------------------------
// Leaving and rejoining the project

namespace
{

// Stops a playing transport until the guard goes, waiting for the stop.
struct ArrangerTransportPause
{
    ArrangerTransportPause()
    {
        transport = TGTransport::getGlobal();
        // Remembers whether playback was asked for. Only then does the destructor start the
        // transport again, so a stopped one stays stopped.
        playing = transport && transport->getRequestedState() == TGTransport::kRequestPlay;
        if (!playing) return;
        transport->stop();
        transport->waitForCommands();
    }
    ~ArrangerTransportPause()
    {
        if (playing) transport->start();
    }
    ArrangerTransportPause(const ArrangerTransportPause&) = delete;
    ArrangerTransportPause& operator=(const ArrangerTransportPause&) = delete;

    TGTransport* transport = nullptr;
    bool playing = false;
};

} // namespace

bool MPlayRangeTrackEvent::invalidateContexts()
{
    const bool result = MTrackEvent::invalidateContexts();
    isActiveInProject = false;
    // Read before enableEngine(false) clears the flag. The member is only set here, never reset,
    // so a second call before refreshContent finds the flag off but still remembers that the
    // engine was on.
    if (isPlayOrderFlagSet()) engineWasOn = true;
    if (getEngine())
    {
        ArrangerTransportPause pause;
        enableEngine(false);
    }
    if (engineWasOn) setPlayOrderFlag(false);
    if (currentArrangerTrack == this) currentArrangerTrack = nullptr;
    PPlayRangeValueDevice::unbindTrack(this);
    return result;
}

bool MPlayRangeTrackEvent::refreshContent()
{
    const bool result = MTrackEvent::refreshContent();
    isActiveInProject = true;
    // A project read from a file with play order on comes back with it on.
    if (engineWasOn || (isPlayOrderFlagSet() && !getEngine()))
    {
        engineWasOn = false;
        // The guard lasts to the end of this block, so playback resumes only after the new engine
        // is installed and has jumped to its step.
        ArrangerTransportPause pause;
        enableEngine(true);
        if (TPlayOrderTrackEngine* engine = getEngine()) engine->jumpToStep(getChainPosition(), true);
    }
    currentArrangerTrack = this;
    PPlayRangeValueDevice::rebindEventController(this);
    return result;
}

// ---------------------------------------------------------------------------
// Stored forms

bool MPlayRangeTrackEvent::writeBinary(FArchive& archive)
{
    // The base part, the list and the active chain follow each other in this order, and readBinary
    // depends on it.
    if (!MTrackEvent::writeBinary(archive) || !chains.writeBinary(archive)) return false;
    return archive.writeObject(activeChain, true) && archive.getError() == 0;
}

bool MPlayRangeTrackEvent::readBinary(FArchive& archive)
{
    if (!MTrackEvent::readBinary(archive)) return false;
    // The active chain is let go before the list is emptied, as the bare pointer would otherwise
    // outlast the chain it names.
    setActiveChain(nullptr);
    chains.removeAll();
    CmLinkedList read;
    if (!read.readBinary(archive)) return false;
    // Only chains belong here; the list keeps its own reference to each.
    for (int32 i = 0; i < read.count(); ++i)
    {
        CmObject* chain = read.at(i);
        if (!chain->isA("MPlayOrderList")) continue;
        chain->addRef();
        chains.append(chain);
    }
    CmObject* active = archive.readObject("MPlayOrderList", true);
    if (active)
    {
        // The chain read back must be the same object as one in the list; otherwise the track is
        // left without an active chain. The reference from readObject is given back either way.
        if (chains.containsIdentical(active)) setActiveChain(static_cast<MPlayOrderList*>(active));
        active->releaseRef();
    }
    return archive.getError() == 0;
}

bool MPlayRangeTrackEvent::storeAttributes(FAttributes& list)
{
    MTrackEvent::storeAttributes(list);
    int32 activeIndex = -1;
    for (int32 i = 0; i < chains.count(); ++i)
    {
        CmObject* chain = chains.at(i);
        if (chain == activeChain) activeIndex = i;
        if (!list.addListObject(kChainListKey, chain, false)) return false;
    }
    return list.setInt(kActiveChainKey, activeIndex);
}

bool MPlayRangeTrackEvent::restoreAttributes(FAttributes& list)
{
    MTrackEvent::restoreAttributes(list);
    setActiveChain(nullptr);
    chains.removeAll();
    const int32 stored = list.getListCount(kChainListKey);
    list.rewindList(kChainListKey);
    for (int32 i = 0; i < stored; ++i)
        if (CmObject* chain = list.nextListObject(kChainListKey, "MPlayOrderList")) chains.append(chain);
    // Starts at 0 so that the first chain becomes active when no index is stored. A stored -1
    // means there was no active chain, and setActiveChainIndex keeps it so.
    int32 activeIndex = 0;
    list.getInt(kActiveChainKey, activeIndex);
    setActiveChainIndex(activeIndex);
    return true;
}
