/*
 * Ties a MIDI note viewer to the input helpers, named values, commands and saved state around it.
 * findValue makes the step input, the selection changer and most other values on first request, so
 * the rest of the code tests those pointers for null. Step input and selection changer exclude
 * each other, and switching either also sets the input routing of the MIDI setup. notify passes
 * messages to helpers whose int32 result becomes the answer; for commands and selection changes 0
 * leaves the message to the base class. Lanes and vertical scroll are brought back on "Before
 * Open" and kept on "Before Close", the scroll position on the edited part itself.
 */
#include "editors/midi/mmidieditcontroller.h"

#include "base/actions/gaction.h"
#include "base/archive/fattributes.h"
#include "base/controller/icontroller.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/object/fseam.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/variant.h"
#include "base/values/uvalueproxy.h"
#include "editors/controllers/mtimeeditcontroller.h"
#include "editors/midi/pmidicolorcontroller.h"
#include "editors/midi/pmidieditorquantizevalue.h"
#include "editors/midi/pmidiviewer.h"
#include "editors/timescale/ptimescale.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uguidescription.h"
#include "gui/menus/umenu.h"
#include "gui/views/uscale.h"
#include "gui/views/uscrollview.h"
#include "midi/pmidievent.h"
#include "midi/setup/pcontrollerlanesetup.h"
#include "midi/setup/pmidisetup.h"
#include "midi/values/pmidinotevalue.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditunit.h"
#include "model/events/mevent.h"
#include "model/quantize/mgridquantize.h"
#include "model/root/mroot.h"
#include "transport/transport/tgtransport.h"
#include "transportdevices/transportdevice.h"
#include "transportdevices/ttimecontrol.h"

#include <cstring>
#include <string>

using namespace Veltraxon;

// One point for all editors, in window coordinates. fillContextMenu writes it and laneAtMenuPoint
// reads it later, when the chosen item comes back as "MenuSelect".
Point MMidiEditController::menuPoint;

namespace
{

// The track the selection changer listens to: the one whose data the edited
// part's context holds, as the step input finds it.
class MidiEditTrackContext : public IMidiTrackContext
{
public:
    explicit MidiEditTrackContext(MEditContext* edited) : context(edited) {}
    CmObject* getContextTrack() override
    {
        return context ? static_cast<CmObject*>(context->getTrackData()) : nullptr;
    }

private:
    // Borrowed without a reference. The objects of this class are locals of the calling method, so
    // the address given to the changer is good only during that call.
    MEditContext* context;
};


FInitializer gMidiEditControllerStartUp(&MMidiEditController::startUp, "MMidiEditController");

// Both stay null until setQuantizerMaker is called. Without a maker installQuantizer does nothing,
// and the destructor frees a quantizer only through the disposer.
MMidiEditController::QuantizerMaker gQuantizerMaker = nullptr;
MMidiEditController::QuantizerDisposer gQuantizerDisposer = nullptr;

bool sameName(const char8* a, const char8* b)
{
    // A null name matches nothing, not even another null.
    return a && b && std::strcmp(a, b) == 0;
}

// Values the MIDI setup shares between all editors.
constexpr const char8* kSharedValues[] = {"pitchFilter", "onVeloFilter", "offVeloFilter", "insertVelocity",
                                          "insertVeloList", "lengthSnap", "editFeedback", "moveInsert"};

} // namespace

QUIVRA_SEAM(mMidiEditControllerSetQuantizerMakerSeam, "MMidiEditController::setQuantizerMaker", "tessel_app");

void MMidiEditController::setQuantizerMaker(QuantizerMaker maker, QuantizerDisposer disposer)
{
    // The seam counts as installed only with both functions present, because a quantizer made by
    // one has to be freed by the other.
    mMidiEditControllerSetQuantizerMakerSeam.setInstalled(maker != nullptr && disposer != nullptr);
    gQuantizerMaker = maker;
    gQuantizerDisposer = disposer;
}

MMidiEditController::MMidiEditController()
{
    construct();
}

MMidiEditController::MMidiEditController(const CmContainer& contexts) : MEditUnitController(contexts)
{
    construct();
}

void MMidiEditController::construct()
{
    // Made at once, unlike the helpers that wait for findValue, because setViewer hands it to the
    // viewer. This reference is given up in the destructor or when a broadcast brings another
    // controller.
    colorController = new PMidiColorController(this);
}

MMidiEditController::~MMidiEditController()
{
    // Goes first, so the viewer no longer lists this object as a dependent while the members below
    // are taken down.
    setViewer(nullptr);
    if (selectionChanger)
    {
        // Stops listening before the changer is switched off; otherwise its "active" value could
        // call update on an object that is being destroyed.
        watchSelectionChanger(false);
        selectionChanger->setActive(false, nullptr);
        selectionChanger->releaseRef();
    }
    if (stepInput)
    {
        // A step input can be shared through "Editor Broadcast", so another editor may be its
        // informer by now; that link is left alone.
        if (stepInput->getInformer() == this) stepInput->setInformer(nullptr);
        stepInput->releaseRef();
    }
    if (colorController) colorController->releaseRef();
    if (quantizeMenuValue) quantizeMenuValue->releaseRef();
    if (mouseNoteValue) mouseNoteValue->releaseRef();
    if (panelsProxy) panelsProxy->releaseRef();
    if (synthProxy) synthProxy->releaseRef();
    if (quantizedScale)
    {
        // The scale may outlive the editor: it must not snap with a freed one.
        if (quantizedScale->getQuantizer() == quantizer) quantizedScale->setQuantizer(nullptr);
        quantizedScale->releaseRef();
    }
    // Only after the scale has let go of it above, so the scale never points to a freed quantizer.
    if (quantizer && gQuantizerDisposer) gQuantizerDisposer(quantizer);
    if (autoSelectValue)
    {
        autoSelectValue->removeDependent(this);
        autoSelectValue->releaseRef();
    }
}

void MMidiEditController::startUp()
{
    FDefaultPool* pool = FDefaultPool::instance();
    if (!pool) return;
    int32 number = 0;
    double real = 0.0;
    // Writes a value only where the key is missing, so a stored choice survives: a pool that holds
    // "Snap State" 0 keeps 0, an empty one gets 1. The number read is only a probe.
    for (auto [key, value] : {std::pair{"Snap State", 1}, {"Snap Mode", 0}, {"PPQ Linear", 1},
                              {"Auto Select Controllers", 0}, {"Midi-Editor Inspector Mode", 1}})
        if (!pool->getInt(kDefaultsGroup, key, number)) pool->setInt(kDefaultsGroup, key, value);
    if (!pool->getFloat(kDefaultsGroup, "Vertical Zoom", real)) pool->setFloat(kDefaultsGroup, "Vertical Zoom", 1.0);
}

void MMidiEditController::setViewer(PMidiViewer* newViewer)
{
    // Setting the same viewer again must not register this object as a dependent a second time.
    if (newViewer == viewer) return;
    if (viewer) viewer->removeDependent(this);
    viewer = newViewer;
    if (!viewer) return;
    viewer->addDependent(this);
    // A new viewer takes over the editor's colour controller, and the auto-select switch then
    // follows the viewer's own state, not the other way round.
    viewer->setColorController(colorController);
    if (autoSelectValue) autoSelectValue->setValue(viewer->isAutoSelectControllers() ? 1 : 0);
}

MEditContext* MMidiEditController::currentContext() const
{
    // The viewer's first context wins over the unit's first, since the viewer may show a different
    // part. The kind is tested before the cast; anything but an MEditContext falls through to the
    // unit.
    if (viewer)
        if (MContext* first = viewer->getContext(0); first && first->isA("MEditContext"))
            return static_cast<MEditContext*>(first);
    return getFirstContext();
}

bool MMidiEditController::isEditorKind(const char8* name)
{
    return sameName(name, "midi");
}

// ----- Step input informer -----

// The step cursor is the song position, which the editor's cursor shows.
TTime MMidiEditController::getCursorTime()
{
    TGTransport* transport = TGTransport::getGlobal();
    // Without a transport the cursor stands at 0 seconds.
    return TTime(TTimeDomain::secondsDomain, transport ? transport->getPositionSeconds() : 0.0);
}

void MMidiEditController::setCursorTime(const TTime& time)
{
    if (TransportDevice* transport = TransportDevice::getInstance()) transport->locate(time, 0);
}

void MMidiEditController::stepInputChanged(bool active)
{
    // Turning step input on ends an active selection changer before the routing is set. The second
    // routing argument is true for step input and false for the changer, here as in
    // applySelectionChanger and switchInput.
    if (active && selectionChanger && selectionChanger->isActive()) selectionChanger->setActive(false, nullptr);
    if (PMidiSetup* setup = PMidiSetup::instance()) setup->setInputRouting(active, true);
}

MMidiQuantize* MMidiEditController::getStepGrid()
{
    return viewer ? reinterpret_cast<MMidiQuantize*>(viewer->getGridQuantize()) : nullptr;
}

bool MMidiEditController::stepSnapIsOne()
{
    // The snap mode belongs to the time edit owner, not to this unit. Without an owner or without
    // the value the answer is false.
    MTimeEditController* owner = getTimeEditOwner();
    UValue* mode = owner ? owner->findValue("snapMode") : nullptr;
    return mode && mode->getValue() == 1;
}

// ----- Values -----

UValue* MMidiEditController::findValue(const char8* name)
{
    if (!name) return MEditUnitController::findValue(name);
    // Tested before the editor's own names, so different editors get the very same value object
    // from the MIDI setup. Without a setup the result is null, and the base class is not asked.
    for (const char8* shared : kSharedValues)
        if (sameName(name, shared))
        {
            PMidiSetup* setup = PMidiSetup::instance();
            return setup ? setup->findValue(name) : nullptr;
        }
    if (sameName(name, "stepInput"))
    {
        if (!stepInput)
        {
            stepInput = new PMidiStepInput(this);
            // Makes the next windowActivated read the saved on/off state for the new helper;
            // creating it does not switch it on.
            stateFlags |= kInputCreated;
        }
        return stepInput->findValue("active");
    }
    if (sameName(name, "selChanger"))
    {
        if (!selectionChanger)
        {
            selectionChanger = new PMidiSelectionChanger;
            stateFlags |= kInputCreated;
            // From here on update hears the switch. Whatever replaces or releases the changer has
            // to undo this first.
            watchSelectionChanger(true);
        }
        return selectionChanger->getValue("active");
    }
    if (sameName(name, "autoSelectControllers"))
    {
        if (!autoSelectValue)
        {
            autoSelectValue = new UIntValue(0, 1);
            // The start value is set before this object becomes a dependent, so it does not come
            // back through update as if the user had changed it.
            if (viewer) autoSelectValue->setValue(viewer->isAutoSelectControllers() ? 1 : 0);
            autoSelectValue->addDependent(this);
        }
        return autoSelectValue;
    }
    if (sameName(name, "midiColor")) return colorController ? colorController->findValue("midiColor") : nullptr;
    if (sameName(name, "quantMenu"))
    {
        if (!quantizeMenuValue)
        {
            MTimeEditController* owner = getTimeEditOwner();
            // Built once with the time scale present at the first request, or with null when there
            // is no owner; later requests return the same object.
            quantizeMenuValue = new PMidiEditorQuantizeValue(owner ? owner->getTimeScale() : nullptr);
        }
        return quantizeMenuValue;
    }
    if (sameName(name, "mouseNoteValue"))
    {
        if (!mouseNoteValue)
        {
            mouseNoteValue = new PMidiNoteValue(0);
            mouseNoteValue->setEnabled(false);
        }
        return mouseNoteValue;
    }
    if (sameName(name, "panels") || sameName(name, "editSynth"))
    {
        // A reference to the member pointer, so the line below creates whichever proxy was asked
        // for and stores it in its own member.
        UValueProxy*& proxy = sameName(name, "panels") ? panelsProxy : synthProxy;
        if (!proxy) proxy = new UValueProxy;
        // Done on every request, so the caller gets a proxy that already points at the current
        // track's value.
        retargetProxies();
        return proxy;
    }
    return MEditUnitController::findValue(name);
}

void MMidiEditController::retargetProxies()
{
    // The chain runs from context to track to the track's controller. A gap anywhere leaves `face`
    // null, which the two proxies treat differently.
    MEditContext* context = currentContext();
    MEvent* track = context ? context->getTrack() : nullptr;
    auto* face = track ? dynamic_cast<IController*>(track->peekController()) : nullptr;
    // The panels keep their last target when a link is missing; the
    // instrument editor follows the track or has none.
    if (panelsProxy && face)
        if (UValue* panels = face->getValue("panels")) panelsProxy->setTarget(panels);
    if (synthProxy)
    {
        UValue* synth = face ? face->getValue("editSynth") : nullptr;
        // The target is set only when it differs, null included, so repeated calls for the same
        // track leave the proxy untouched.
        if (synth != synthProxy->getTarget()) synthProxy->setTarget(synth);
    }
}

// ----- Views -----

UView* MMidiEditController::createViewFromNode(FViewNode* node)
{
    if (!node) return MEditUnitController::createViewFromNode(node);
    // Lane nodes are tried first; a null result means the node is no lane and its name decides
    // below.
    if (UView* lane = createLaneViewFromNode(*node)) return lane;
    const URect rect = node->getRect();
    if (node->getName() == "midiControls")
    {
        MTimeEditController* owner = getTimeEditOwner();
        UView* made =
            owner ? UGuiDescription::createView("MidiControls", static_cast<IController*>(owner)) : nullptr;
        if (made)
        {
            const URect frame = made->getFrameRect();
            // The made view keeps its own size and takes only the position from the node: a node
            // at left 10, top 20 with a view of 300 by 40 gives the frame 10, 20, 310, 60.
            made->setFrameRect(URect(rect.left, rect.top, rect.left + frame.getWidth(), rect.top + frame.getHeight()),
                               false);
        }
        return made;
    }
    if (node->getName() == "combiPosDisplay")
    {
        MTimeEditController* owner = getTimeEditOwner();
        UValue* value = owner ? owner->findValue("mouseTimeValue") : nullptr;
        auto* time = dynamic_cast<TTimeValueBase*>(value);
        // A missing value or one of another type yields no view at all; the base class is not
        // asked for this name.
        if (!time) return nullptr;
        // The pointer is only remembered here, and "Reset State" clears it.
        positionDisplay = new TTimeControl(rect, TTimeControl::kPlaceholderWhenDisabled, time, nullptr, -1);
        return positionDisplay;
    }
    return MEditUnitController::createViewFromNode(node);
}

void MMidiEditController::installQuantizer()
{
    // Called on each "Before Open" but works only until it has succeeded once. If the maker, the
    // scale or the MIDI setup's quantize is missing, nothing is changed and the next opening tries
    // again.
    if (quantizer || !gQuantizerMaker) return;
    MTimeEditController* owner = getTimeEditOwner();
    PTimeScale* scale = owner ? owner->getTimeScale() : nullptr;
    PMidiSetup* setup = PMidiSetup::instance();
    CmObject* current = setup ? setup->getQuantize() : nullptr;
    if (!scale || !current || !current->isA("MMidiQuantize")) return;
    quantizer = gQuantizerMaker(static_cast<MMidiQuantize*>(current));
    if (!quantizer) return;
    quantizedScale = scale;
    // The reference keeps the scale alive until the destructor has taken the quantizer out of it.
    quantizedScale->retain();
    quantizedScale->setQuantizer(quantizer);
}

void MMidiEditController::update(CmObject* sender, int32 code)
{
    // The test for a null sender matters: without it, a null sender would equal a value that has
    // not been created yet and the next line would use a null pointer.
    if (sender && sender == autoSelectValue)
    {
        if (viewer) viewer->setAutoSelectControllers(autoSelectValue->getValue() >= 1);
        return;
    }
    // On this code from the viewer the editor gives it up: setViewer drops the dependency and the
    // pointer, and later calls find no viewer.
    if (sender && sender == viewer && code == 2)
    {
        setViewer(nullptr);
        return;
    }
    // Looked up afresh on each call, since a broadcast can replace the changer and with it the
    // value.
    if (UValue* active = selectionChanger ? selectionChanger->getValue("active") : nullptr; sender && sender == active)
    {
        // The "MIDI Input" switch (or "Toggle MIDI Input") asks for the
        // changer's state; the changer sets the value itself when it changes.
        const bool wanted = active->getValue() > 0;
        // When switch and changer already agree, the changer itself has just set the value.
        // Returning here keeps the two from driving each other in a loop.
        if (wanted == selectionChanger->isActive()) return;
        // A changer this unit could not connect shows off again; another
        // editor sharing the changer leaves it to the active one.
        if (applySelectionChanger(wanted) != 0 && wanted != selectionChanger->isActive())
            active->setValue(selectionChanger->isActive() ? 1 : 0);
        return;
    }
    MEditUnitController::update(sender, code);
}

// ----- Messages -----

int32 MMidiEditController::toggleInput(UValue* value)
{
    // -1 for a helper that was never made is not 0, so interpretAction passes it on and notify
    // answers with it without asking the base class.
    if (!value) return -1;
    // Anything below 1 becomes 1 and the rest becomes 0. The helper behind the switch reacts to
    // the value; nothing else is changed here.
    value->setValue(value->getValue() < 1 ? 1 : 0);
    return 1;
}

int32 MMidiEditController::interpretAction(FMessage& message)
{
    CmObject* object = message.getObject("Action");
    if (!object || !object->isA("GAction")) return 0;
    auto& action = *static_cast<GAction*>(object);
    // text8 can give null, and a std::string must not be built from a null pointer, so an empty
    // string stands in.
    const std::string category = action.getCategory().text8() ? action.getCategory().text8() : "";
    const std::string name = action.getName().text8() ? action.getName().text8() : "";
    // Navigation goes to the step input only while it is active. If it does not take the command,
    // the tests below run on and the base class gets its turn.
    if (category == "Navigate" && stepInput && stepInput->isActive())
        if (stepInput->interpret(&action) == 1) return 1;
    if (category == "MIDI")
    {
        // Never created: the command stays with whoever else handles it.
        if (name == "Toggle MIDI Input")
            return toggleInput(selectionChanger ? selectionChanger->getValue("active") : nullptr);
        if (name == "Toggle Step Input") return toggleInput(stepInput ? stepInput->findValue("active") : nullptr);
        if (name == "Insert New ControllerLane")
        {
            // Answered with 1 even when the lane layout is fixed, so the command is used up there
            // without a new lane.
            if (!isFixedLaneLayout()) insertLanes(nullptr);
            return 1;
        }
        if (name == "Auto Select Controllers" && viewer)
        {
            const bool on = !viewer->isAutoSelectControllers();
            viewer->setAutoSelectControllers(on);
            // The viewer holds the real state; the switch exists only once a control has asked for
            // it, and is brought into line here.
            if (autoSelectValue) autoSelectValue->setValue(on ? 1 : 0);
        }
    }
    if (category == "Edit" && name == "Edit QEB Instrument")
    {
        // A proxy without target: the track has no instrument editor.
        findValue("editSynth");
        // Reads the proxy's target and not the proxy, because a null target is how a track without
        // an instrument editor shows itself. A missing or disabled target returns 0 and leaves the
        // command to the base class.
        UValue* synth = synthProxy ? synthProxy->getTarget() : nullptr;
        if (!synth || !synth->isEnabled()) return 0;
        synth->setValue(synth->getValue() == 0 ? 1 : 0);
        return 1;
    }
    return 0;
}

int32 MMidiEditController::takeOverBroadcast(FMessage& message)
{
    CmObject* sender = message.getObject("Sender");
    // The sender hears its own broadcast too and already has the object, so it only acknowledges.
    if (sender == this) return 2;
    CmObject* object = message.getObject("Object");
    if (!object) return -1;
    if (object->isA("PMidiSelectionChanger") && object != selectionChanger)
    {
        // The new reference is taken before the old changer is released, and listening stops on
        // the old value while the member still points to it. The order matters because
        // watchSelectionChanger works on the current member.
        object->addRef();
        if (selectionChanger)
        {
            watchSelectionChanger(false);
            selectionChanger->releaseRef();
        }
        selectionChanger = static_cast<PMidiSelectionChanger*>(object);
        watchSelectionChanger(true);
    }
    else if (object->isA("PMidiStepInput") && object != stepInput)
    {
        object->addRef();
        if (stepInput)
        {
            // The old step input must not keep this editor as its informer. The new one is not
            // claimed here; switchInput does that when this unit becomes active.
            if (stepInput->getInformer() == this) stepInput->setInformer(nullptr);
            stepInput->releaseRef();
        }
        stepInput = static_cast<PMidiStepInput*>(object);
    }
    else if (object->isA("PMidiColorController") && object != colorController)
    {
        object->addRef();
        if (colorController) colorController->releaseRef();
        colorController = static_cast<PMidiColorController*>(object);
        // The viewer got the previous controller from setViewer and has to be given the new one as
        // well.
        if (viewer) viewer->setColorController(colorController);
    }
    return 2;
}

bool MMidiEditController::fillContextMenu(FMessage& message)
{
    CmObject* object = message.getObject("Menu");
    // The menu can arrive under either key, and an object that is not a UMenu leaves the message
    // to the base class.
    if (!object) object = message.getObject("ContextMenu");
    if (!object || !object->isA("UMenu")) return false;
    auto* menu = static_cast<UMenu*>(object);
    menu->addCommandItem(UMenuItem::kSeparatorText, 0, nullptr);
    menu->addCommandItem(u"Create New Controller Lane", kCreateLaneItem, this);
    auto* where = dynamic_cast<UPoint*>(message.getObject("Where"));
    if (viewer && where)
    {
        // Kept for later, because the lane is looked up only after an item has been chosen.
        menuPoint = *where;
        UView* area = viewerScrollView();
        if (!area) area = viewer;
        // The note area's bottom edge in window coordinates.
        Point bottom(0, area->getFrameRect().bottom - area->getFrameRect().top);
        area->toWindowCoords(bottom);
        // Removal is offered only below the note area. With an area 400 high whose top lies at
        // window position 50, the edge is 450: a click at 470 gets the item, one at 450 does not.
        if (menuPoint.y > bottom.y) menu->addCommandItem(u"Remove this Lane", kRemoveLaneItem, this);
    }
    return true;
}

bool MMidiEditController::notify(FMessage& message)
{
    if (message.isMessage("Interpret"))
    {
        // Any answer but 0 ends the message here, -1 included; 0 hands it to the base class.
        if (const int32 answer = interpretAction(message); answer != 0)
            return GCommandManager::answer(message, answer);
        return MEditUnitController::notify(message);
    }
    // With a fixed layout these two messages match nothing further down and end at the base class.
    if (!isFixedLaneLayout())
    {
        if (message.isMessage("Insert New Lane"))
        {
            insertLanes(nullptr);
            return GCommandManager::answer(message, 1);
        }
        if (message.isMessage("Remove This Lane"))
        {
            removeLane(message.getObject("Controller Viewer"));
            return GCommandManager::answer(message, 1);
        }
    }
    if (message.isMessage("Editor Broadcast")) return GCommandManager::answer(message, takeOverBroadcast(message));
    if (message.isMessage("Selection Changed"))
        if (const int32 answer = answerSelectionChanged(message); answer != 0)
            return GCommandManager::answer(message, answer);
    if (message.isMessage("MidiSelChanger Activate"))
        return GCommandManager::answer(message, answerSelectionChangerActivate(message));
    if (message.isMessage("MidiSelChanger NoteOn"))
    {
        MTimeEditController* owner = getTimeEditOwner();
        // Under an owner, only its active unit takes the played note, so other units do not change
        // their selection along with it.
        if (owner && owner->getActiveUnit() != this) return false;
        CmObject* event = message.getObject("PMidiEvent");
        if (selectionChanger && viewer && event && event->isA("PMidiEvent"))
            selectionChanger->selectNotes(viewer, static_cast<PMidiEvent*>(event), viewer->getContext(0));
        return GCommandManager::answer(message, 1);
    }
    if (message.isMessage("Before Open"))
    {
        // Lanes that restoreAttributes has already set up are kept; the flag stops this call from
        // replacing them.
        if (!isFixedLaneLayout() && !(stateFlags & kLanesRestored)) restoreLanes(true);
        installQuantizer();
        retargetProxies();
        // The viewer takes up the current vertical zoom before the scroll position is chosen on
        // the next line.
        if (viewer && viewer->getValueScale()) viewer->update(viewer->getValueScale(), 1);
        // restoreVerticalScroll runs first, as part of the argument: true goes to the viewer when
        // the part had no position kept, false when it had one that is now in place.
        if (viewer) viewer->scrollToNotes(!restoreVerticalScroll());
        // Nothing is selected yet: the info line says so instead of staying blank.
        if (viewer) viewer->updateInfoView();
        return MEditUnitController::notify(message);
    }
    if (message.isMessage("Before Close"))
    {
        if (!isFixedLaneLayout()) storeLanes();
        storeVerticalScroll();
        return MEditUnitController::notify(message);
    }
    if (message.isMessage("Reset State"))
    {
        positionDisplay = nullptr;
        return GCommandManager::answer(message, 1);
    }
    if (message.isMessage("AnalyseDisplay")) return GCommandManager::answer(message, 1);
    // fillContextMenu comes last in the condition because it adds items to the menu; it must not
    // run for other messages or for a fixed layout.
    if (message.isMessage("ContextMenu") && !isFixedLaneLayout() && fillContextMenu(message))
        return GCommandManager::answer(message, 1);
    if (message.isMessage("MenuSelect"))
    {
        int64 tag = 0;
        // A message without "Tag" leaves 0 in place.
        message.getInt("Tag", tag);
        if (tag == kCreateLaneItem)
        {
            insertLanes(nullptr);
            return GCommandManager::answer(message, 1);
        }
        if (tag == kRemoveLaneItem)
        {
            // With no lane under the kept point nothing is removed, but the message still counts
            // as answered.
            if (CmObject* lane = laneAtMenuPoint()) removeLane(lane);
            return GCommandManager::answer(message, 1);
        }
        return MEditUnitController::notify(message);
    }
    return MEditUnitController::notify(message);
}

int32 MMidiEditController::answerSelectionChanged(FMessage& message)
{
    // Only linked editors follow a selection made elsewhere; 0 lets notify carry on to the base
    // class.
    if (!MTimeEditController::isLinkEditors()) return 0;
    CmObject* initiator = message.getObject("Initiator");
    MRoot* root = getRoot();
    // Notes chosen in the editor's own grid are no parts to move to.
    if (!initiator || initiator == viewer || !initiator->isA("MTimeView") || !root ||
        message.getObject("Model") != static_cast<CmObject*>(root))
        return 0;
    MEditUnit* selecting = MEditUnit::fromObject(initiator);
    if (!selecting) return 0;
    // What the editor shows now is kept before it moves on.
    if (!isFixedLaneLayout()) storeLanes();
    // Has to come before adoptSelectedEvents. That call can change the current context, and the
    // old scroll position would then be written to the new part.
    storeVerticalScroll();
    if (!adoptSelectedEvents(selecting, "MMidiPartEvent", 0)) return 0;
    // Reached only when a new part was adopted, so lanes and scroll position now come from that
    // part's side.
    if (!isFixedLaneLayout()) restoreLanes(false);
    if (viewer) viewer->scrollToNotes(!restoreVerticalScroll());
    return 1;
}

void MMidiEditController::watchSelectionChanger(bool on)
{
    // The value belongs to the changer held at this moment. Call with false before the member is
    // replaced, and with true after.
    UValue* active = selectionChanger ? selectionChanger->getValue("active") : nullptr;
    if (!active) return;
    if (on)
        active->addDependent(this);
    else
        active->removeDependent(this);
}

int32 MMidiEditController::answerSelectionChangerActivate(FMessage& message)
{
    int64 status = 0;
    // A message without "Status" counts as off.
    message.getInt("Status", status);
    return applySelectionChanger(status > 0);
}

int32 MMidiEditController::applySelectionChanger(bool on)
{
    MTimeEditController* owner = getTimeEditOwner();
    // 0 means nothing was done: no changer exists, or another unit of the owner is active. update
    // uses this to tell a refusal from a change that was tried. Without an owner the unit may
    // always act.
    if (!selectionChanger || (owner && owner->getActiveUnit() != this)) return 0;
    if (on)
    {
        if (stepInput && stepInput->isActive())
        {
            // Step input ends before the changer starts. Its routing goes off here and the line at
            // the end of the method turns routing on for the changer, so that line has to stay
            // last.
            stepInput->setActive(false);
            stepInputChanged(false);
        }
        MidiEditTrackContext track(currentContext());
        selectionChanger->setActive(true, &track);
    }
    else
        selectionChanger->setActive(false, nullptr);
    if (PMidiSetup* setup = PMidiSetup::instance()) setup->setInputRouting(on, false);
    return 1;
}

// ----- Activation -----

void MMidiEditController::switchInput(bool active, bool unit)
{
    // 0 stands for no input, 1 for step input, 2 for the selection changer. Step input is looked
    // at first, and at most one is connected.
    int32 source = 0;
    if (stepInput && stepInput->isActive())
    {
        // Only a unit becoming active claims the step input; a window coming to the front passes
        // `unit` as false and leaves the informer as it is.
        if (unit && active) stepInput->setInformer(this);
        stepInput->connectTrack(active);
        source = 1;
    }
    else if (selectionChanger && selectionChanger->isActive())
    {
        MidiEditTrackContext track(active ? currentContext() : nullptr);
        selectionChanger->connectTrack(active, active ? &track : nullptr);
        source = 2;
    }
    PMidiSetup* setup = PMidiSetup::instance();
    if (!setup) return;
    // Activation always writes the routing, so a unit with no input on sets it to off, whatever
    // was routed before. Deactivation touches it only if this unit had an input on, and so leaves
    // the routing of others alone.
    if (active)
        setup->setInputRouting(source > 0, source == 1);
    else if (source > 0)
        setup->setInputRouting(false, source == 1);
}

void MMidiEditController::windowActivated(bool active)
{
    if (stateFlags & kInputCreated)
    {
        // Cleared before the values are set, so the saved state is applied once for newly made
        // helpers and later activations keep what the user has switched since.
        stateFlags &= ~kInputCreated;
        if (FDefaultPool* pool = FDefaultPool::instance())
        {
            int32 on = 0;
            if (stepInput && pool->getInt(PMidiStepInput::kSettingsGroup, PMidiStepInput::kStepInputStatus, on) &&
                on)
                stepInput->findValue("active")->setValue(1);
            on = 0;
            if (selectionChanger &&
                pool->getInt(PMidiStepInput::kSettingsGroup, PMidiStepInput::kSelChangerStatus, on) && on)
                selectionChanger->getValue("active")->setValue(1);
        }
    }
    // After the saved state has been applied, so an input that was just switched on is also
    // connected.
    switchInput(active, false);
    MEditUnitController::windowActivated(active);
}

void MMidiEditController::setActive(bool state)
{
    switchInput(state, true);
    MEditUnitController::setActive(state);
}

// ----- Defaults and attributes -----

void MMidiEditController::loadDefaultsHook()
{
    FDefaultPool* pool = FDefaultPool::instance();
    int32 on = 0;
    // defaultsGroup is virtual, so a derived editor reads and writes a group of its own. Without a
    // stored entry, viewer and switch stay as they are.
    if (pool && pool->getInt(defaultsGroup(), "Auto Select Controllers", on))
    {
        if (viewer) viewer->setAutoSelectControllers(on != 0);
        if (autoSelectValue) autoSelectValue->setValue(on != 0 ? 1 : 0);
    }
    MEditUnitController::loadDefaultsHook();
}

void MMidiEditController::saveDefaultsHook()
{
    if (FDefaultPool* pool = FDefaultPool::instance())
    {
        if (viewer)
        {
            if (UScale* scale = viewer->getValueScale()) pool->setFloat(defaultsGroup(), "Vertical Zoom", scale->getZoom());
            pool->setInt(defaultsGroup(), "Auto Select Controllers", viewer->isAutoSelectControllers() ? 1 : 0);
        }
        // Both input states go to the step input's settings group, not to defaultsGroup, so
        // editors of different kinds share them. A helper that was never made is stored as off;
        // windowActivated reads these entries back.
        pool->setInt(PMidiStepInput::kSettingsGroup, PMidiStepInput::kStepInputStatus,
                     stepInput && stepInput->isActive() ? 1 : 0);
        pool->setInt(PMidiStepInput::kSettingsGroup, PMidiStepInput::kSelChangerStatus,
                     selectionChanger && selectionChanger->isActive() ? 1 : 0);
    }
    MEditUnitController::saveDefaultsHook();
}

bool MMidiEditController::storeAttributes(FAttributes& attributes)
{
    if (viewer)
    {
        if (UScale* scale = viewer->getValueScale()) attributes.setFloat("Vertical Zoom", scale->getZoom());
        // The position belongs to the zoom stored just before it, and restoreAttributes applies
        // them in the same order.
        if (UScrollView* scroll = viewerScrollView(); scroll && scroll->getScrollValue(true))
            attributes.setInt("Vertical Scroll", scroll->getScrollValue(true)->getValue());
        attributes.setInt("Auto Select Controllers", viewer->isAutoSelectControllers() ? 1 : 0);
    }
    if (!isFixedLaneLayout())
        if (PControllerLaneSetup* setup = captureLaneSetup())
        {
            attributes.setObject("ControllerLane Setup", setup, 1);
        }
    return MEditUnitController::storeAttributes(attributes);
}

bool MMidiEditController::restoreAttributes(FAttributes& attributes)
{
    if (viewer)
    {
        double zoom = 0.0;
        // A zoom of 0 or below is ignored. The new zoom is passed to the viewer at once, before
        // scrollTo below, since a scroll position only fits the zoom it was taken at.
        if (UScale* scale = viewer->getValueScale(); scale && attributes.getFloat("Vertical Zoom", zoom) && zoom > 0.0)
        {
            scale->setZoom(zoom);
            viewer->update(scale, 1);
        }
        int32 position = 0;
        if (UScrollView* scroll = viewerScrollView(); scroll && attributes.getInt("Vertical Scroll", position))
            scroll->scrollTo(0, position);
        bool on = false;
        if (attributes.getBool("Auto Select Controllers", on))
        {
            viewer->setAutoSelectControllers(on);
            if (autoSelectValue) autoSelectValue->setValue(on ? 1 : 0);
        }
    }
    if (!isFixedLaneLayout())
    {
        PControllerLaneSetup* setup = nullptr;
        if (CmObject* stored = attributes.getXmlObject("ControllerLane Setup", "PControllerLaneSetup"))
        {
            setup = static_cast<PControllerLaneSetup*>(stored);
            // The stored setup is owned by the attributes, while the older form below makes a new
            // one. This extra reference lets both paths end in the same single release.
            setup->addRef();
        }
        else if (int32 count = 0; attributes.getInt("NumControllers", count))
        {
            // The older form: one entry a lane in each of three queues.
            setup = new PControllerLaneSetup;
            // The queues are read from the front, even if an earlier restore has already gone
            // through them.
            attributes.rewindQueue("Controller Height");
            attributes.rewindQueue("View Mode");
            attributes.rewindQueue("Controller");
            for (int32 i = 0; i < count; ++i)
            {
                ::Variant height;
                ::Variant mode;
                ::Variant controller;
                // Stops at the first entry that is missing or no integer, keeping the lanes read
                // so far: a count of 3 with only two heights gives two lanes.
                if (attributes.unqueue("Controller Height", height) != kResultOk ||
                    attributes.unqueue("View Mode", mode) != kResultOk ||
                    attributes.unqueue("Controller", controller) != kResultOk || height.getKind() != ::Variant::kInteger ||
                    mode.getKind() != ::Variant::kInteger || controller.getKind() != ::Variant::kInteger)
                    break;
                setup->addLane(static_cast<int32>(height.intValue), static_cast<int16>(mode.intValue),
                               static_cast<int16>(controller.intValue));
            }
        }
        if (setup)
        {
            applyLaneSetup(*setup);
            // Tells "Before Open" that the lanes are in place.
            stateFlags |= kLanesRestored;
            setup->releaseRef();
        }
    }
    return MEditUnitController::restoreAttributes(attributes);
}

CmObject* MMidiEditController::laneAtMenuPoint() const
{
    if (!viewer) return nullptr;
    for (IMidiViewerLane* lane : viewer->getLanes())
    {
        // A lane is reached through its viewer interface; one that is not also a view has no area
        // to test and is skipped.
        auto* view = dynamic_cast<UView*>(lane);
        if (!view) continue;
        UView* area = view;
        for (UView* parent = view->getParent(); parent; parent = parent->getParent())
            if (parent->isA("UScrollView"))
            {
                // The nearest scroll view around the lane gives the area to test, as its frame is
                // the part on screen; a lane without one is tested by its own frame.
                area = parent;
                break;
            }
        Point where = menuPoint;
        area->fromWindowCoords(where);
        // Only the height counts, so a point to the left or right of a lane still finds it. Both
        // edges belong to the lane: for an area 52 high, 0 and 52 match, and the first matching
        // lane in the viewer's order wins.
        if (where.y >= 0 && where.y <= area->getFrameRect().bottom - area->getFrameRect().top) return view;
    }
    return nullptr;
}

// ----- Vertical scroll position on the part -----

UScrollView* MMidiEditController::viewerScrollView() const
{
    // Climbs from the viewer's parent to the nearest scroll view; null without a viewer or when
    // none encloses it.
    for (UView* view = viewer ? viewer->getParent() : nullptr; view; view = view->getParent())
        if (view->isA("UScrollView")) return static_cast<UScrollView*>(view);
    return nullptr;
}

void MMidiEditController::storeVerticalScroll()
{
    UScrollView* scroll = viewerScrollView();
    MEditContext* context = currentContext();
    MEvent* part = context ? context->getOwner() : nullptr;
    if (!scroll || !part || !scroll->getScrollValue(true)) return;
    // Kept on the part that owns the context, so each part remembers its own position when the
    // editor moves between them.
    part->setInt(kVerticalScrollId, static_cast<int64>(scroll->getScrollValue(true)->getValue()));
}

bool MMidiEditController::restoreVerticalScroll()
{
    UScrollView* scroll = viewerScrollView();
    MEditContext* context = currentContext();
    MEvent* part = context ? context->getOwner() : nullptr;
    int64 position = 0;
    // False when the part has no position yet or the scroll view is missing; callers then let the
    // viewer scroll to the notes.
    if (!scroll || !part || !part->getInt(kVerticalScrollId, position)) return false;
    scroll->scrollTo(0, static_cast<int32>(position));
    return true;
}
