/*
 * Connects an arranger track to the values, menus and key commands that control its play order.
 * createValues fills a container of tagged values; their changes come back through update, which
 * passes them by tag to the engine, the track or the editor hooks. Menus are filled from the
 * track's chains, with kMenuIdBase separating chain positions and step numbers from command tags.
 * An idle notice copies the engine's position into the items menu and the repeat counter, using
 * shownItem and shownStep to skip what is already shown. The destructor undoes the constructor's
 * registrations with the chains, the transformer and the idle list.
 */
#include "editors/playorder/pplayrangetrackcontroller.h"

#include "base/actions/gaction.h"
#include "base/components/fcomponentregistry.h"
#include "base/controller/icontroller.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/finitializer.h"
#include "base/object/fseam.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "editors/playorder/mplayorderlist.h"
#include "editors/playorder/mplayrangetrackevent.h"
#include "editors/playorder/pplayrangevaluedevice.h"
#include "editors/playorder/tplayorderengine.h"
#include "gui/colorsets/ucolorset.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uidescription.h"
#include "gui/menus/umenu.h"
#include "gui/prompt/ucommondialog.h"
#include "gui/skin/uiwizard.h"
#include "gui/values/uvaluecontainer.h"
#include "model/editing/meditmethods.h"
#include "model/nodes/mdatanode.h"
#include "model/project/pcolorcontroller.h"
#include "model/root/mroot.h"
#include "transport/transformer/teternaltoprojecttransformer.h"
#include "transport/transport/tgtransport.h"
#include "transportdevices/transportdevice.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

namespace
{

const UTranslatedString playRangeEnterNewName(u"Enter New Name");
const UTranslatedString playRangeNamePrompt(u"Name");
const UTranslatedString playRangeRenameChain(u"Rename Chain");
const UTranslatedString playRangeCreateChain(u"Create New Chain");
const UTranslatedString playRangeDuplicateChain(u"Duplicate Chain");
const UTranslatedString playRangeRemoveChain(u"Remove Chain");
const UTranslatedString playRangeFlattenChain(u"Flatten Chain");
const UTranslatedString playRangeGridNone(u"none");
const UTranslatedString playRangeGrid4Bars(u"4 Bars");
const UTranslatedString playRangeGrid2Bars(u"2 Bars");
const UTranslatedString playRangeGrid1Bar(u"1 Bar");
const UTranslatedString playRangeGrid1Beat(u"1 Beat");
const UTranslatedString playRangeGridEnd(u"End");

// The key commands of the category, in the order they are offered.
const GCommandEntry playRangeCommands[] = {
    {PPlayRangeTrackController::kCommandCategory, "Previous Chain Step", 0, 0, 0, 0},
    {PPlayRangeTrackController::kCommandCategory, "Next Chain Step", 0, 0, 0, 0},
    {PPlayRangeTrackController::kCommandCategory, "First Repeat", 0, 0, 0, 0},
    {PPlayRangeTrackController::kCommandCategory, "Last Repeat", 0, 0, 0, 0},
    {PPlayRangeTrackController::kCommandCategory, "Activate", 0, 0, 0, 0},
};

// One set of hooks shared by all controllers. A hook may be null, so each use tests its pointer
// first.
PPlayRangeTrackController::EditorHooks playRangeEditorHooks;

// A null name, such as a missing attribute, matches nothing.
bool playRangeIs(const char8* name, const char8* wanted)
{
    return name && std::strcmp(name, wanted) == 0;
}

// The class test makes the static cast valid; null and objects of other classes give null, which
// callers treat as "no track".
MPlayRangeTrackEvent* playRangeTrackOf(CmObject* object)
{
    return object && object->isA("MPlayRangeTrackEvent") ? static_cast<MPlayRangeTrackEvent*>(object)
                                                         : nullptr;
}

// The event that owns the node the track sits in. It stores the play order's on/off state under
// kPlayOrderOnId, so it is null while the track is outside a project tree.
MEvent* playRangeParentEvent(MPlayRangeTrackEvent* track)
{
    MDataNode* node = track ? track->getParentNode() : nullptr;
    return node ? node->getFirstOwner() : nullptr;
}

MRoot* playRangeRoot(MPlayRangeTrackEvent* track)
{
    MDataNode* node = track ? track->getParentNode() : nullptr;
    return node ? node->getRoot() : nullptr;
}

// Factory for the component registry: a context that is not an arranger track yields null and no
// controller.
CmObject* playRangeCreateController(Veltraxon::FUnknown* context, FComponentDescription*)
{
    MPlayRangeTrackEvent* track =
        playRangeTrackOf(CmObject::castFromUnknown(context, "MPlayRangeTrackEvent"));
    return track ? new PPlayRangeTrackController(track) : nullptr;
}

// Hands registerComponents to the start-up initializers, so no other code in this file has to call
// it.
FInitializer playRangeTrackControllerInitializer(&PPlayRangeTrackController::registerComponents,
                                                 "PPlayRangeTrackController");

} // namespace

// Asks the owning controller to fill the menu on demand: the request arrives in update as
// kFillRequest and ends in fillMenu with this value's tag. A value whose controller was taken away
// keeps its old entries.
void CConnectedMenuValue::buildMenu()
{
    if (CmObject* owner = getController()) owner->update(this, kFillRequest);
}

// Pairs tags with the names views look values up by. createValues also walks this table to make
// the buttons and the connected menus, so an entry here can create a value as well as name it.
const PPlayRangeTrackController::NamedTag PPlayRangeTrackController::kRemoteValues[kRemoteValueCount] = {
    {kNameTag, "name"},
    {kTimeTypeTag, "timeType"},
    {kActivateTag, "playorderactivate"},
    {kEditSettingTag, "editSetting"},
    {kPreviousItemTag, "playorderprevitem"},
    {kNextItemTag, "playordernextitem"},
    {kFirstRepeatTag, "playorderfirstrepeat"},
    {kLastRepeatTag, "playorderlastrepeat"},
    {kRenameTag, "rename"},
    {kCreateTag, "create"},
    {kDuplicateTag, "duplic"},
    {kRemoveTag, "remove"},
    {kFlattenTag, "flatten"},
    {kFlattenOptionsTag, "flatten-options"},
    {kItemsExpPopupTag, "playorderitemsexppopup"},
    {kCounterTag, "playordercounter"},
    {kOrdersOnlyMenuTag, "playorderordersonlymenu"},
    {kOrdersFuncsMenuTag, "playorderordersfuncsmenu"},
    {kItemsMenuTag, "playorderitemsmenu"},
    {kItemsExpMenuTag, "playorderitemsexpmenu"},
};

// Null for a tag outside the table; kGridMenuTag and kMusicalStopTag are such tags, although
// createValues makes values for them.
const char8* PPlayRangeTrackController::nameOfTag(int32 tag)
{
    for (const NamedTag& entry : kRemoteValues)
        if (entry.tag == tag) return entry.name;
    return nullptr;
}

QUIVRA_SEAM(pPlayRangeTrackControllerSetEditorHooksSeam, "PPlayRangeTrackController::setEditorHooks",
            "tessel_editors");

// Replaces all hooks at once. The seam counts as installed by the open hook alone, so passing an
// empty set marks it as not installed again.
void PPlayRangeTrackController::setEditorHooks(const EditorHooks& hooks)
{
    pPlayRangeTrackControllerSetEditorHooksSeam.setInstalled(hooks.open != nullptr);
    playRangeEditorHooks = hooks;
}

void PPlayRangeTrackController::registerComponents()
{
    static bool registered = false;
    if (registered) return;
    FComponentRegistry* registry = FComponentRegistry::instance();
    if (!registry) return;
    // Set after the registry is found, so a call made before the registry exists can be repeated
    // later, while a second successful call registers nothing twice.
    registered = true;
    registry->registerFactory("MPlayRangeTrackEvent", "Inspector View",
                              &PPlayRangeTrackController::createInspector);
    registry->registerComponent(MEvent::kControllerCategory, "MPlayRangeTrackEvent", 1,
                                playRangeCreateController);
    GCommandManager::instance().registerCommands(playRangeCommands,
                                                 static_cast<int32>(std::size(playRangeCommands)));
    // Gives the track's edit methods a way to ask for the number of event colors through a
    // function pointer.
    MPlayRangeTrackEditMethods::setColorCountLookup(&PPlayRangeTrackController::countEventColors);
}

// Zero stands both for a missing root and for a root without a color set.
int32 PPlayRangeTrackController::countEventColors(MRoot* root)
{
    UColorSet* colors = root ? PColorController::instance().getEventColors(root) : nullptr;
    return colors ? colors->countColors() : 0;
}

// Builds the inspector from the skin's template. A wrong object, a missing description or a
// missing template gives null before any reference is taken.
CmObject* PPlayRangeTrackController::createInspector(CmObject* object, CmObject*)
{
    MPlayRangeTrackEvent* track = playRangeTrackOf(object);
    if (!track) return nullptr;
    UIWizard* wizard = UIWizard::instance();
    UIDescription* description = wizard ? wizard->peekDescription() : nullptr;
    if (!description || !description->findTemplate("PlayOrderTrackInspectorView")) return nullptr;
    CmObject* controller = track->getController();
    IController* face = nullptr;
    // A failed query may leave the pointer in any state, so it is reset to null; the view is then
    // built without a controller.
    if (controller &&
        controller->queryInterface(IController::iid, reinterpret_cast<void**>(&face)) != Veltraxon::kResultOk)
        face = nullptr;
    UView* view = wizard->createView("PlayOrderTrackInspectorView", face);
    // Both references, the one from queryInterface and the one from getController, are given back
    // once the view has been built with the interface.
    if (face) face->release();
    if (controller) controller->releaseRef();
    return view;
}

// ---------------------------------------------------------------------------
// Life

PPlayRangeTrackController::PPlayRangeTrackController(MPlayRangeTrackEvent* track) : PTrackController(track)
{
    // While this is set, activationChanged does not mark the project modified: restoring the
    // stored state is no edit by the user.
    constructing = true;
    // The values must exist before refreshMenus and the activation below, which fetch them by tag
    // and use them unchecked.
    createValues();
    refreshMenus();
    PPlayRangeValueDevice::bindController(this);
    if (MEvent* parent = playRangeParentEvent(track);
        parent && parent->getIntOrZero(MPlayRangeTrackEvent::kPlayOrderOnId) == 1)
    {
        // The track may have started its engine already on rejoining.
        UValue* activate = own(kActivateTag);
        activate->setValue(1);
        if (!track->getEngine()) activationChanged(activate);
        // The button takes its state from the engine, not from the stored flag: if the engine did
        // not start, the value drops from 1 back to 0.
        activateState = track->getEngine() ? 1 : 0;
        activate->setValue(activateState);
    }
    if (track)
    {
        track->setActiveChain(track->getActiveChain());
        track->getChains().addDependent(this);
    }
    TEternalToProjectTransformer::instance().addDependent(this);
    UController::instance().addIdleClient(this);
    constructing = false;
    // No item or step has the number -1, so the first idle notice refreshes the items menu and the
    // counter.
    shownItem = -1;
    shownStep = -1;
}

PPlayRangeTrackController::~PPlayRangeTrackController()
{
    // Messages still queued for this object are dropped first, since they would otherwise be
    // delivered after it is gone.
    if (FMessenger* messenger = FMessenger::instance())
        messenger->cancelMessages(static_cast<CmObject*>(this), nullptr);
    MPlayRangeTrackEvent* track = getPlayRangeTrack();
    if (track) track->getChains().removeDependent(this);
    // The engine goes with the controller that shows it as on; kPlayOrderOnId is left as it is, so
    // a later controller can start play order again.
    if (track && own(kActivateTag)->getValue() != 0 && track->getEngine()) track->enableEngine(false);
    // The child node was joined only if primeValue was asked for the time type, and followsNode
    // remembers that.
    if (track && followsNode)
        if (MDataNode* node = track->getChildNode()) node->removeDependent(this);
    if (playRangeEditorHooks.close) playRangeEditorHooks.close(this);
    PPlayRangeValueDevice::unbindController(this);
    TEternalToProjectTransformer::instance().removeDependent(this);
    UController::instance().removeIdleClient(this);
    // A view may hold a value longer than the controller lives. Taking the controller out of each
    // value keeps later changes and menu requests from reaching a destroyed object.
    for (int32 i = 0; i < values->countValues(); ++i)
        if (UValue* value = values->getValueAt(i)) value->setController(nullptr, 0, false);
    values->releaseRef();
}

MPlayRangeTrackEvent* PPlayRangeTrackController::getPlayRangeTrack() const
{
    return playRangeTrackOf(getTrack());
}

MPlayOrderList* PPlayRangeTrackController::activeChain() const
{
    MPlayRangeTrackEvent* track = getPlayRangeTrack();
    return track ? track->getActiveChain() : nullptr;
}

// Looks a value up by tag. Callers such as refreshMenus and idleUpdate use the result unchecked,
// so a tag asked for here must have been created in createValues.
UValue* PPlayRangeTrackController::own(int32 tag) const
{
    return values->findValueByTag(tag);
}

void PPlayRangeTrackController::createValues()
{
    values = new UValueContainer;
    values->addStringValue(this, kNameTag, "name");
    values->addBoolValue(this, kTimeTypeTag, "timeType");
    values->addBoolValue(this, kActivateTag, "playorderactivate");
    values->addBoolValue(this, kEditSettingTag, "editSetting");
    // The tag's number decides which table entries become buttons, so renumbering a tag can add or
    // drop a value here.
    for (const NamedTag& button : kRemoteValues)
        if (button.tag >= kCreateTag) values->addBoolValue(this, button.tag, button.name);
    values->addBoolValue(this, kItemsExpPopupTag, "playorderitemsexppopup");
    values->addIntValue(0, 100, this, kCounterTag, "playordercounter");
    // Relies on the connected menus having consecutive tags from kOrdersOnlyMenuTag to
    // kItemsExpMenuTag. fillMenu casts these values to UMenuValue, so they must be menu values.
    for (const NamedTag& menu : kRemoteValues)
        if (menu.tag >= kOrdersOnlyMenuTag && menu.tag <= kItemsExpMenuTag)
            values->addValue(new CConnectedMenuValue, this, menu.tag, menu.name);
    auto* grid = new UMenu;
    // The chosen position goes to the engine's jumpGrid without conversion, so the entries must
    // stand in the order of the engine's grid constants.
    for (const UTranslatedString* entry : {&playRangeGridNone, &playRangeGrid4Bars, &playRangeGrid2Bars,
                                           &playRangeGrid1Bar, &playRangeGrid1Beat, &playRangeGridEnd})
        grid->addCommandItem(entry->getText(), 0, nullptr);
    UValue* gridValue = values->addValue(new UMenuValue(grid), this, kGridMenuTag, "playordergridmenu");
    gridValue->setMax(TPlayOrderEngine::kGridEnd);
    gridValue->setValue(TPlayOrderEngine::kGridEnd);
    values->addIntValue(0, 1, this, kMusicalStopTag, "playordermuscialstop");
}

// ---------------------------------------------------------------------------
// Values

UValue* PPlayRangeTrackController::getValue(const char8* name)
{
    if (!name) return nullptr;
    // The controller's own values come first and are brought up to date before they are handed
    // out; a name it does not know is tried as a transport path and then in the base class.
    if (UValue* value = values->findValue(name))
    {
        primeValue(value);
        return value;
    }
    if (TransportDevice* transport = TransportDevice::getInstance())
        if (UValue* value = transport->findValueByPath(name)) return value;
    return PTrackController::getValue(name);
}

// Loads the track's current state into a value just before a view receives it. Tags without a case
// keep what they hold.
void PPlayRangeTrackController::primeValue(UValue* value)
{
    MPlayRangeTrackEvent* track = getPlayRangeTrack();
    if (!track) return;
    switch (value->getTag())
    {
    case kNameTag:
        if (value->isA("UStringValue"))
        {
            const char16* text = track->getName();
            // The track may have no name; the field then shows an empty text.
            value->setText(text ? text : u"", false);
        }
        break;
    case kActivateTag:
        activateState = track->getEngine() ? 1 : 0;
        value->setValue(activateState);
        break;
    case kTimeTypeTag:
        value->setValue(track->getDomain().isMusical() ? 1 : 0);
        // The node is joined on the first request for the time type and not again, so update gets
        // one notice per change and the destructor has one registration to undo.
        if (!followsNode)
            if (MDataNode* node = track->getChildNode())
            {
                node->addDependent(this);
                followsNode = true;
            }
        break;
    case kCounterTag:
    {
        MPlayOrderList* chain = activeChain();
        value->setEnabled(track->getEngine() && chain && chain->getStepCount() > 0);
        break;
    }
    default:
        break;
    }
}

// The counter needs both a running engine and at least one step, the chain and item menus just the
// engine. The menu with the chain functions is not touched here.
void PPlayRangeTrackController::updateEnabledStates()
{
    MPlayRangeTrackEvent* track = getPlayRangeTrack();
    const bool engine = track && track->getEngine();
    MPlayOrderList* chain = activeChain();
    own(kCounterTag)->setEnabled(engine && chain && chain->getStepCount() > 0);
    own(kOrdersOnlyMenuTag)->setEnabled(engine);
    own(kItemsMenuTag)->setEnabled(engine);
}

// ---------------------------------------------------------------------------
// Menus

void PPlayRangeTrackController::fillMenu(int32 tag)
{
    // Rebuilds one menu from the track. The menu is emptied first, so entries for removed chains
    // or items do not linger.
    auto* value = static_cast<UMenuValue*>(own(tag));
    MPlayRangeTrackEvent* track = getPlayRangeTrack();
    if (!value || !track) return;
    UMenu* menu = value->getMenu();
    menu->removeAll();
    CmLinkedList& chains = track->getChains();
    MPlayOrderList* chain = track->getActiveChain();
    if (tag == kOrdersOnlyMenuTag || tag == kOrdersFuncsMenuTag)
    {
        for (int32 i = 0; i < chains.count(); ++i)
        {
            CmObject* entry = chains.at(i);
            const char16* name = entry && entry->isA("MPlayOrderList")
                                     ? static_cast<MPlayOrderList*>(entry)->getName()
                                     : nullptr;
            // The tag carries the chain's position, which doCommand turns back into an index: the
            // third chain gets kMenuIdBase + 2. An entry that is no chain still gets a line with
            // an empty name, so later positions stay right.
            menu->addCommandItem(name ? name : u"", kMenuIdBase + i, nullptr);
        }
        if (tag == kOrdersFuncsMenuTag)
        {
            menu->addCommandItem(UMenuItem::kSeparatorText, 0, nullptr);
            if (chains.count() > 0) menu->addCommandItem(playRangeRenameChain.getText(), kRenameTag, nullptr);
            menu->addCommandItem(UMenuItem::kSeparatorText, 0, nullptr);
            menu->addCommandItem(playRangeCreateChain.getText(), kCreateTag, nullptr);
            menu->addCommandItem(playRangeDuplicateChain.getText(), kDuplicateTag, nullptr);
            // Removal is offered from two chains up, so the menu cannot be used to remove the last
            // one.
            if (chains.count() > 1) menu->addCommandItem(playRangeRemoveChain.getText(), kRemoveTag, nullptr);
            if (chain && chain->getStepCount() > 0)
            {
                menu->addCommandItem(UMenuItem::kSeparatorText, 0, nullptr);
                menu->addCommandItem(playRangeFlattenChain.getText(), kFlattenTag, nullptr);
            }
        }
        value->menuChanged();
        // Ticks the active chain, whose menu position equals its place in the list because the
        // chains come first.
        value->setValue(chain ? chains.indexOf(chain) : 0);
        return;
    }
    for (int32 i = 0; chain && i < chain->count(); ++i)
    {
        MPlayRangeListItem* item = chain->itemAt(i);
        MPlayRangeEvent* range = item ? item->getEvent() : nullptr;
        const char16* name = range ? range->getName() : nullptr;
        if (!name) name = u"";
        // Entries carry the step an item starts at, not its row, because the engine jumps by step
        // and an item takes one step per repeat.
        const int32 first = chain->getFirstStepOfItem(i, 0);
        const int32 repeats = item ? item->getRepeats() : 1;
        // The plain items menu has one line per item even when it repeats; the expanded menu opens
        // a submenu from two repeats up.
        if (tag == kItemsMenuTag || repeats <= 1)
        {
            menu->addCommandItem(name, kMenuIdBase + first, nullptr);
            continue;
        }
        auto* sub = new UMenu(name);
        for (int32 repeat = 0; repeat < repeats; ++repeat)
        {
            char8 number[16];
            std::snprintf(number, sizeof(number), "%d", static_cast<int>(repeat + 1));
            Veltraxon::String text(number);
            // An item of three repeats that starts at step 3 gets the entries 1, 2 and 3 with the
            // tags kMenuIdBase + 3, + 4 and + 5, so the chosen tag alone gives the step.
            sub->addCommandItem(text.text16(), kMenuIdBase + first + repeat, nullptr);
        }
        menu->addItem(sub); // the menu takes the reference
    }
    value->menuChanged();
    if (tag == kItemsMenuTag) value->setValue(0);
}

// Refills the menus without sending their change notices; rebuildMenus is the variant that also
// tells the dependents.
void PPlayRangeTrackController::refreshMenus()
{
    fillMenu(kOrdersOnlyMenuTag);
    fillMenu(kOrdersFuncsMenuTag);
    fillMenu(kItemsMenuTag);
    MPlayRangeTrackEvent* track = getPlayRangeTrack();
    MPlayOrderList* chain = activeChain();
    own(kRemoveTag)->setEnabled(track && track->getChains().count() > 1);
    own(kFlattenTag)->setEnabled(chain && chain->getStepCount() > 0);
    // Filling the items menu set its value back to 0. Forgetting the shown item makes the next
    // idle notice select the playing item again.
    shownItem = -1;
}

void PPlayRangeTrackController::rebuildMenus()
{
    for (int32 tag : {kOrdersOnlyMenuTag, kOrdersFuncsMenuTag, kItemsMenuTag, kItemsExpMenuTag})
    {
        fillMenu(tag);
        // Announces the new entries, so that controls attached to the menu value can follow them.
        own(tag)->changed(UValue::kChanged);
    }
}

// ---------------------------------------------------------------------------
// Play order

void PPlayRangeTrackController::activationChanged(UValue* value)
{
    // Carries out a change of the Activate value. The track can refuse it, and what is recorded
    // afterwards is whether an engine really exists.
    MPlayRangeTrackEvent* track = getPlayRangeTrack();
    if (!track) return;
    const bool on = value->getValue() != 0;
    if (!track->isActivatedInProject())
    {
        // The value is set back to its old state. The flag makes update treat a notice from this
        // set-back as no request, or the refusal would start a new activation.
        reverting = true;
        value->setValue(on ? 0 : 1);
        reverting = false;
        activateState = value->getValue();
        return;
    }
    if (on)
    {
        track->enableEngine(true);
        if (TPlayOrderTrackEngine* engine = track->getEngine())
        {
            engine->jumpToStep(engine->getCurrentStep(), true);
            // A grid chosen while play order was off reached no engine, so the new engine gets the
            // menu's setting here.
            const int32 grid = own(kGridMenuTag)->getValue();
            if (grid >= TPlayOrderEngine::kGridNone && grid <= TPlayOrderEngine::kGridEnd)
                engine->jumpGrid = grid;
        }
    }
    else
    {
        TGTransport* transport = TGTransport::getGlobal();
        const bool running = transport && transport->getRunPhase() == TGTransport::kRunning;
        // The engine is removed only while the transport stands still: stop, wait until the
        // command has been carried out, remove, then start again if it was running before.
        if (running)
        {
            transport->stop();
            transport->waitForCommands();
        }
        track->enableEngine(false);
        if (running) transport->start();
    }
    const bool engine = track->getEngine() != nullptr;
    // Stores the outcome, not the request, so the constructor restores play order just where an
    // engine was really running.
    if (MEvent* parent = playRangeParentEvent(track))
        parent->setInt(MPlayRangeTrackEvent::kPlayOrderOnId, engine ? 1 : 0);
    if (!constructing)
        if (MRoot* root = playRangeRoot(track)) root->setModified();
    activateState = engine ? 1 : 0;
    updateEnabledStates();
    shownItem = -1;
    shownStep = -1;
}

// Switches the button off when the track has lost its engine without the user's doing. The flag in
// the parent event stays as it was, and a notice that comes while the engine still exists changes
// nothing.
void PPlayRangeTrackController::transformerChanged()
{
    MPlayRangeTrackEvent* track = getPlayRangeTrack();
    if (!track || track->getEngine()) return;
    UValue* activate = own(kActivateTag);
    if (activate->getValue() == 0) return;
    // Another play order or the plain mapping took over.
    activate->setValue(0);
    activateState = 0;
    updateEnabledStates();
}

// Moves play order by whole items and picks a repeat within the target: 0 for the first, -1 for
// the last. Previous is (-1, 0), Next is (1, 0), and Last Repeat is (0, -1).
void PPlayRangeTrackController::stepChain(int32 itemStep, int32 repeat, int32 modifiers)
{
    MPlayRangeTrackEvent* track = getPlayRangeTrack();
    if (!track) return;
    UValue* activate = own(kActivateTag);
    // With play order off, the first command just switches it on; the step itself takes a second
    // command.
    if (activate->getValue() == 0)
    {
        activate->setValue(1);
        activate->update();
        return;
    }
    // Option turns one item into a million, far beyond the chain's length: Previous becomes
    // (-1000000, 0) and Next becomes (1000000, -1).
    if (modifiers & UController::kOption)
    {
        itemStep *= 1000000;
        repeat = itemStep >= 0 ? -1 : 0;
    }
    MPlayOrderList* chain = track->getActiveChain();
    TPlayOrderTrackEngine* engine = track->getEngine();
    if (!chain || !engine) return;
    const int32 target = chain->offsetStep(engine->getCurrentStep(), itemStep, repeat);
    engine->jumpToStep(target, true);
}

// Follows the engine on each idle notice. It does nothing unless the engine is mapping time, so
// the menu and counter keep their last state otherwise.
void PPlayRangeTrackController::idleUpdate()
{
    MPlayRangeTrackEvent* track = getPlayRangeTrack();
    TPlayOrderTrackEngine* engine = track ? track->getEngine() : nullptr;
    MPlayOrderList* chain = track ? track->getActiveChain() : nullptr;
    if (!engine || !engine->isMapping() || !chain) return;
    const int32 position = track->getChainPosition();
    const int32 item = chain->indexOfItemAtStep(position);
    // Item and step are compared separately: when just the repeat changes, the menu is left alone
    // and the counter alone is set.
    if (item != shownItem)
    {
        UValue* items = own(kItemsMenuTag);
        items->setValue(item);
        items->update();
        shownItem = item;
    }
    if (position == shownStep) return;
    UValue* counter = own(kCounterTag);
    int32 first = 0;
    int32 repeatIndex = 0;
    const int32 index = chain->findItemAtStep(position, &first, &repeatIndex);
    MPlayRangeListItem* holding = index >= 0 ? chain->itemAt(index) : nullptr;
    if (holding)
    {
        counter->setEnabled(true);
        counter->setMin(0);
        // The counter runs from zero, so an item of three repeats has the range 0 to 2, and its
        // second repeat shows as 1.
        counter->setMax(holding->getRepeats() - 1);
        counter->setValue(repeatIndex);
        counter->update();
    }
    else
    {
        counter->setEnabled(false);
        counter->setMin(0);
        counter->setMax(0);
        counter->setValue(0);
    }
    shownStep = position;
}

void PPlayRangeTrackController::popupExpandedItems()
{
    // The menu is filled right before it opens, so its step numbers match the chain as it is now.
    fillMenu(kItemsExpMenuTag);
    auto* value = static_cast<UMenuValue*>(own(kItemsExpMenuTag));
    int32 h = 0;
    int32 v = 0;
    UController::instance().getMousePosition(h, v);
    const int32 id = value->getMenu()->popup(UPoint(h, v));
    // Entries for steps start at kMenuIdBase; a smaller result means no step was picked, and play
    // order is not switched on for it.
    if (id < kMenuIdBase) return;
    MPlayRangeTrackEvent* track = getPlayRangeTrack();
    if (!track) return;
    UValue* activate = own(kActivateTag);
    // A jump needs an engine, so play order is switched on first. If that is refused, the engine
    // test below skips the jump.
    if (activate->getValue() == 0)
    {
        activate->setValue(1);
        activate->update();
    }
    const int32 step = id - kMenuIdBase;
    if (TPlayOrderTrackEngine* engine = track->getEngine()) engine->jumpToStep(step, true);
    if (MPlayOrderList* chain = track->getActiveChain())
    {
        UValue* items = own(kItemsMenuTag);
        items->setValue(chain->indexOfItemAtStep(step));
        // Shows the chosen item at once instead of waiting for the next idle notice.
        items->update();
    }
}

// Asks the transport to stop at the engine's next switch point. Without an engine or a switch
// point no stop is set.
void PPlayRangeTrackController::scheduleMusicalStop()
{
    MPlayRangeTrackEvent* track = getPlayRangeTrack();
    TPlayOrderTrackEngine* engine = track ? track->getEngine() : nullptr;
    TGTransport* transport = TGTransport::getGlobal();
    if (!engine || !transport) return;
    const double cursor = transport->getCursorTime();
    const double project =
        TEternalToProjectTransformer::instance().toProjectTime(cursor, TTimeDomain::secondsDomain);
    double switchPoint = project;
    // The switch point is in project time but the transport stops by its own cursor time, so the
    // distance between them is added to the cursor, less 0.001 to stop just before the switch.
    // With the cursor at 50, project time 10 and a switch at 12, the stop is set at 51.999.
    if (engine->computeSwitchPoint(switchPoint, true))
        transport->setAutoStop(switchPoint - 0.001 - project + cursor, false);
}

void PPlayRangeTrackController::renameChain()
{
    // The command was picked from the chain menu, whose value now stands on Rename. Refilling puts
    // it back on the active chain, even if the dialog is then cancelled.
    refreshMenus();
    MPlayRangeTrackEvent* track = getPlayRangeTrack();
    MPlayOrderList* chain = track ? track->getActiveChain() : nullptr;
    if (!chain) return;
    Veltraxon::String old(chain->getName() ? chain->getName() : u"");
    Veltraxon::String title(playRangeEnterNewName.getText());
    title.append(u": ");
    title.append(old.text16());
    Veltraxon::String result(old.text16());
    if (!UCommonDialog::askText(title.text16(), playRangeNamePrompt.getText(), old.text16(), result, false))
        return;
    // An empty or unchanged name leaves the chain as it is and makes no edit.
    if (result.isEmpty() || result == old.text16()) return;
    track->renameActiveChain(result.text16());
    rebuildMenus();
}

void PPlayRangeTrackController::openEditor(bool open)
{
    if (open)
    {
        if (playRangeEditorHooks.open) playRangeEditorHooks.open(this);
    }
    else if (playRangeEditorHooks.close)
        playRangeEditorHooks.close(this);
}

void PPlayRangeTrackController::doCommand(int32 id, int32 value)
{
    // Buttons report their release as 0; acting on that too would run the command twice per click.
    if (value == 0) return;
    MPlayRangeTrackEvent* track = getPlayRangeTrack();
    if (!track) return;
    // Ids from kMenuIdBase up are chain positions, so command tags must stay below it or they
    // would select a chain.
    if (id >= kMenuIdBase)
    {
        track->setActiveChainIndex(id - kMenuIdBase);
        // The new chain may have another item at the same step, so both marks are cleared and the
        // next idle notice refreshes the display.
        shownItem = -1;
        shownStep = -1;
        return;
    }
    switch (id)
    {
    case kCreateTag:
        track->addChain();
        break;
    case kDuplicateTag:
        track->duplicateChain();
        break;
    case kRemoveTag:
        track->removeActiveChain();
        break;
    case kRenameTag:
        renameChain();
        break;
    default:
        break; // flattening is reached by no path of the controller
    }
}

// ---------------------------------------------------------------------------
// Notices

void PPlayRangeTrackController::update(CmObject* sender, int32 message)
{
    // Sorts notices by sender: first the model objects the controller follows, then its own
    // values. Anything else goes to the base class.
    if (!sender) return;
    MPlayRangeTrackEvent* track = getPlayRangeTrack();
    if (sender == static_cast<CmObject*>(&TEternalToProjectTransformer::instance()))
    {
        if (message == 1) transformerChanged();
        PTrackController::update(sender, message);
        return;
    }
    if (track && sender == static_cast<CmObject*>(&track->getChains()))
    {
        // When the active chain has left the list, as after a removal or an undo, the first chain
        // takes its place before the menus read it.
        if (!track->getChains().containsIdentical(track->getActiveChain())) track->setActiveChainIndex(0);
        refreshMenus();
        return;
    }
    if (track && sender == track->getActiveChain())
    {
        refreshMenus();
        rebuildMenus();
        return;
    }
    if (track && followsNode && sender == track->getChildNode())
    {
        own(kTimeTypeTag)->setValue(track->getDomain().isMusical() ? 1 : 0);
        PTrackController::update(sender, message);
        return;
    }
    if (track && sender == playRangeParentEvent(track))
    {
        rebuildMenus();
        PTrackController::update(sender, message);
        return;
    }
    auto* value = sender->isA("UValue") ? static_cast<UValue*>(sender) : nullptr;
    // A value from elsewhere may carry the same tag as one here, so membership in the container
    // decides, not the tag.
    if (!value || values->indexOfValue(value) < 0)
    {
        PTrackController::update(sender, message);
        return;
    }
    if (message == CConnectedMenuValue::kFillRequest)
    {
        fillMenu(value->getTag());
        return;
    }
    if (message != UValue::kChanged || reverting)
    {
        PTrackController::update(sender, message);
        return;
    }
    const int32 tag = value->getTag();
    const int32 number = value->getValue();
    switch (tag)
    {
    case kItemsExpPopupTag:
        // For the buttons a nonzero value is a press; the return to 0 is ignored.
        if (number) popupExpandedItems();
        break;
    case kPreviousItemTag:
        if (number) stepChain(-1, 0, UController::instance().getModifiers());
        break;
    case kNextItemTag:
        if (number) stepChain(1, 0, UController::instance().getModifiers());
        break;
    case kFirstRepeatTag:
        if (number) stepChain(0, 0, UController::instance().getModifiers());
        break;
    case kLastRepeatTag:
        if (number) stepChain(0, -1, UController::instance().getModifiers());
        break;
    case kGridMenuTag:
        // Without an engine the choice stays in the menu value, and activationChanged passes it on
        // later.
        if (TPlayOrderTrackEngine* engine = track ? track->getEngine() : nullptr)
            if (number >= TPlayOrderEngine::kGridNone && number <= TPlayOrderEngine::kGridEnd)
                engine->jumpGrid = number;
        break;
    case kMusicalStopTag:
        if (number) scheduleMusicalStop();
        break;
    case kTimeTypeTag:
        toggleTimebase(number != 1);
        break;
    case kOrdersOnlyMenuTag:
    case kOrdersFuncsMenuTag:
    {
        // Both chain menus start with the same chains in the same order, so the longer menu can
        // resolve a position from either. With two chains, position 1 is the second chain, 2 a
        // separator and 3 Rename.
        auto* funcs = static_cast<UMenuValue*>(own(kOrdersFuncsMenuTag));
        UCommandMenuItem* entry = funcs->getMenu()->getItem(number);
        if (entry) doCommand(entry->getTag(), 1);
        break;
    }
    case kActivateTag:
        // A notice that repeats the state already in effect must not start or stop the engine
        // again.
        if (number == activateState) break;
        activationChanged(value);
        // After a refused press the value reads 0 while number is still 1; returning keeps the
        // base class from handling a change that did not last.
        if (value->getValue() != number) return; // refused: set back
        break;
    case kEditSettingTag:
        openEditor(number == 1);
        break;
    default:
        doCommand(tag, number);
        break;
    }
    PTrackController::update(sender, message);
}

bool PPlayRangeTrackController::notify(FMessage& message)
{
    // Sent regularly because the constructor joined the controller as an idle client.
    if (message.isMessage("Idle"))
    {
        idleUpdate();
        return true;
    }
    if (message.isMessage("Interpret"))
    {
        CmObject* object = message.getObject("Action");
        auto* action = object && object->isA("GAction") ? static_cast<GAction*>(object) : nullptr;
        if (action && action->getCategory() == kCommandCategory)
        {
            const int32 modifiers = UController::instance().getModifiers();
            // These texts must match the entries of playRangeCommands letter for letter, or the
            // key command does nothing.
            if (action->getName() == "Previous Chain Step")
                stepChain(-1, 0, modifiers);
            else if (action->getName() == "Next Chain Step")
                stepChain(1, 0, modifiers);
            else if (action->getName() == "First Repeat")
                stepChain(0, 0, modifiers);
            else if (action->getName() == "Last Repeat")
                stepChain(0, -1, modifiers);
            else if (action->getName() == "Activate")
            {
                UValue* activate = own(kActivateTag);
                activate->setValue(activate->getValue() ? 0 : 1);
                // Sends the change through update, so a key command takes the same path as the
                // button, refusal included.
                activate->update();
            }
            // Any action of the category counts as handled, even one whose name matched none of
            // the commands.
            return true;
        }
    }
    return PTrackController::notify(message);
}

UView* PPlayRangeTrackController::createSubObject(FViewNode* node)
{
    const std::string name = node ? node->getName() : std::string();
    // Matching one of these names proves that node is not null, since a null node gives an empty
    // name. The labels attribute is therefore read unchecked.
    if (name == "playordereditor" || name == "playorderevents")
    {
        // Without a list hook the view is left out; the base class is not asked for these two
        // names.
        if (!playRangeEditorHooks.makeList) return nullptr;
        const char8* labels = node->getAttribute("labels");
        return playRangeEditorHooks.makeList(this, node, name.c_str(), playRangeIs(labels, "true"));
    }
    return PTrackController::createSubObject(node);
}

CmObject* PPlayRangeTrackController::getSubController(const char8*)
{
    // Has no nested controllers, whatever the name.
    return nullptr;
}
