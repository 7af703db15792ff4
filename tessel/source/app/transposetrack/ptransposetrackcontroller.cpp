/*
 * Connects the transpose track to the project window: a controller for its editable values, a
 * header row, an event view and the factory that hands out row and view. Start-up initializers
 * register creators under the track's class name, and these turn a track object into a controller,
 * an inspector or a factory. Skin templates are built against the track's controller, whose values
 * are made when first asked for. Edits return through its update(), which writes them to the track
 * or the global transpose player, while notices from the player and the event list refresh the
 * values in the other direction.
 */
#include "app/transposetrack/ptransposetrackcontroller.h"

#include "base/actions/gaction.h"
#include "base/components/fcomponentregistry.h"
#include "base/controller/icontroller.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "editors/timeview/meventimage.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/ubitmap.h"
#include "gui/menus/umenu.h"
#include "gui/skin/uiwizard.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/events/prootkeyvalue.h"
#include "model/nodes/mdatanode.h"
#include "model/tempo/mtransposeplayer.h"
#include "model/tempo/mtransposetrackevent.h"
#include "transport/time/ttime.h"

#include <cstring>

namespace
{

const UTranslatedString transposeTrackDefaultName(u"Transpose Track");
const UTranslatedString transposeTrackAssignRootKey(u"Set root key for unassigned events");

// Null and objects of another class both give null, so the static cast runs only after the class
// test.
MTransposeTrackEvent* transposeTrackOf(CmObject* object)
{
    return object && object->isA("MTransposeTrackEvent") ? static_cast<MTransposeTrackEvent*>(object)
                                                         : nullptr;
}

bool transposeTrackIs(const char8* name, const char8* wanted)
{
    return name && std::strcmp(name, wanted) == 0;
}

MRoot* transposeTrackRoot(MTrackEvent* track)
{
    if (!track) return nullptr;
    // The track's own event node is asked first. Its parent node is the fallback when there is no
    // child node or the child has no root yet, and null means neither leads to one.
    if (MDataNode* node = track->getChildNode(); node && node->getRoot()) return node->getRoot();
    MDataNode* parent = track->getParentNode();
    return parent ? parent->getRoot() : nullptr;
}

CmObject* transposeTrackCreateController(Veltraxon::FUnknown* context, FComponentDescription*)
{
    MTransposeTrackEvent* track =
        transposeTrackOf(CmObject::castFromUnknown(context, "MTransposeTrackEvent"));
    return track ? new PTransposeTrackController(track) : nullptr;
}

// Like the controller creator above, this gives null for a context that is not a transpose track,
// and otherwise a new object that is not kept here.
CmObject* transposeTrackCreateFactory(Veltraxon::FUnknown* context, FComponentDescription*)
{
    MTransposeTrackEvent* track =
        transposeTrackOf(CmObject::castFromUnknown(context, "MTransposeTrackEvent"));
    return track ? new TransposeTrackEditUnitFactory(track) : nullptr;
}

// The template built for the object's IController face (the caller's view).
UView* transposeTrackBuild(const char* name, CmObject* controller)
{
    UIWizard* wizard = UIWizard::instance();
    UIDescription* description = wizard ? wizard->peekDescription() : nullptr;
    if (!description || !description->findTemplate(name)) return nullptr;
    IController* face = nullptr;
    // A failed query resets the pointer, so the release below only gives back a reference that was
    // really obtained. The template is still built, with a null controller, when there is no face.
    if (controller &&
        controller->queryInterface(IController::iid, reinterpret_cast<void**>(&face)) != Veltraxon::kResultOk)
        face = nullptr;
    UView* view = wizard->createView(name, face);
    if (face) face->release();
    return view;
}

// These file-scope objects hand the two registration functions to the program's initialisation.
// Nothing else here calls them.
FInitializer transposeTrackControllerInitializer(&PTransposeTrackController::registerComponents,
                                                 "PTransposeTrackController");
FInitializer transposeTrackViewInitializer(&TransposeTrackEditUnitFactory::registerComponents,
                                           "PTransposeTrackView");

} // namespace

// ---------------------------------------------------------------------------
// The controller

PTransposeTrackController::PTransposeTrackController(MTransposeTrackEvent* track) : PTrackController(track)
{
    eventList = track ? track->getChildNode() : nullptr;
    // Paired with the removal in the destructor. The list's notices are what keep "timeType" in
    // step with the track.
    if (eventList) eventList->addDependent(this);
}

PTransposeTrackController::~PTransposeTrackController()
{
    if (eventList) eventList->removeDependent(this);
    // The root key value doubles as the mark that this object listens to the player, because
    // getValue() sets up both together.
    if (rootKeyValue) MTransposePlayer::global()->removeDependent(this);
    if (FMessenger* messenger = FMessenger::instance())
        messenger->cancelMessages(static_cast<CmObject*>(this), nullptr);
    // The casts give the list one element type. Each value is detached before its reference is
    // dropped, so one that lives on through another holder can't call back into a destroyed
    // controller.
    for (UValue* value : {static_cast<UValue*>(nameValue), muteValue, static_cast<UValue*>(rootKeyValue),
                          boundingValue, timeTypeValue})
        if (value)
        {
            value->setController(nullptr, 0, false);
            value->releaseRef();
        }
}

MTransposeTrackEvent* PTransposeTrackController::getTransposeTrack() const
{
    return transposeTrackOf(getTrack());
}

bool PTransposeTrackController::isMusical(MTransposeTrackEvent* track)
{
    return track && track->getDomain().isMusical();
}

UValue* PTransposeTrackController::getValue(const char8* name)
{
    if (!name) return nullptr;
    MTransposeTrackEvent* track = getTransposeTrack();
    if (transposeTrackIs(name, "name"))
    {
        if (!nameValue)
        {
            // A null name and an empty one are treated alike: both show the translated default.
            const char16* own = track ? track->getName() : nullptr;
            nameValue = new UStringValue(own && *own ? own : transposeTrackDefaultName.getText());
            nameValue->setController(this, kNameTag, false);
        }
        return nameValue;
    }
    // The slot is taken by reference, so the new value lands in the member and later requests
    // return the same object. The state is set before the controller is attached, which keeps this
    // first fill from reaching update() as an edit.
    auto makeSwitch = [this](UValue*& slot, int32 tag, bool state)
    {
        if (!slot)
        {
            slot = new UIntValue(0, 1);
            slot->setValue(state ? 1 : 0);
            slot->setController(this, tag, false);
        }
        return slot;
    };
    if (transposeTrackIs(name, "mute")) return makeSwitch(muteValue, kMuteTag, track && track->isMuted());
    if (transposeTrackIs(name, "boundTranspose"))
        return makeSwitch(boundingValue, kBoundingTag, track && track->isUsingBounding());
    if (transposeTrackIs(name, "timeType")) return makeSwitch(timeTypeValue, kTimeTypeTag, isMusical(track));
    if (transposeTrackIs(name, "rootkey"))
    {
        if (!rootKeyValue)
        {
            rootKeyValue = new PRootKeyValue;
            rootKeyValue->setValue(MTransposePlayer::global()->getRootKey());
            rootKeyValue->setController(this, kRootKeyTag, false);
            // Done once, on the first request for the key. A controller whose key is never asked
            // for does not listen to the player.
            MTransposePlayer::global()->addDependent(this);
        }
        return rootKeyValue;
    }
    return PTrackController::getValue(name);
}

void PTransposeTrackController::touchEventList()
{
    if (!eventList) return;
    // The flag is set before the notice goes out, so dependents that react to it find the content
    // already marked. This controller is one of those dependents and refreshes "timeType" on the
    // way.
    eventList->setFlags(MDataNode::kChangeContent);
    eventList->changed(1);
}

void PTransposeTrackController::update(CmObject* sender, int32 message)
{
    if (!sender) return;
    MTransposeTrackEvent* track = getTransposeTrack();
    MTransposePlayer* player = MTransposePlayer::global();
    // Player and list are recognised by identity before the class test below, whatever the message
    // is. Both branches only copy model state into values that exist already.
    if (sender == static_cast<CmObject*>(player))
    {
        if (rootKeyValue) rootKeyValue->setValue(player->getRootKey());
        return;
    }
    if (eventList && sender == eventList)
    {
        if (timeTypeValue) timeTypeValue->setValue(isMusical(track) ? 1 : 0);
        return;
    }
    if (!sender->isA("UValue"))
    {
        PTrackController::update(sender, message);
        return;
    }
    auto* value = static_cast<UValue*>(sender);
    const bool own = value == muteValue || value == rootKeyValue || value == boundingValue ||
                     value == timeTypeValue || value == nameValue;
    // Only a completed change of one of the five own values, with a track present, is carried out
    // here. Other values and other messages go to the base.
    if (!own || !track || message != UValue::kChanged)
    {
        PTrackController::update(sender, message);
        return;
    }
    switch (value->getTag())
    {
    case kMuteTag:
        // The track gets its new state first, then the list is announced as changed, and last the
        // player drops what it derived from the old state.
        track->setMuted(value->getValue() != 0);
        touchEventList();
        player->invalidateTransposedTracks();
        return;
    case kRootKeyTag:
        // The key goes to the global player and not to the track, so it holds for the whole
        // project. The value -1 means that no key is set.
        player->setRootKey(static_cast<int16>(value->getValue()));
        touchEventList();
        return;
    case kBoundingTag:
        track->setUseBounding(value->getValue() != 0, false);
        return;
    case kTimeTypeTag:
        // The argument is the reverse of the switch, which shows 1 for a musical track: switching
        // to 0 passes true, switching to 1 passes false.
        toggleTimebase(value->getValue() == 0);
        return;
    // The name arrives here: its tag 0 has no case above, so the base class handles the renaming.
    default:
        PTrackController::update(sender, message);
        return;
    }
}

bool PTransposeTrackController::notify(FMessage& message)
{
    // Answered without asking the base, so idle messages end here.
    if (message.isMessage("Idle")) return true;
    if (message.isMessage("Interpret"))
    {
        CmObject* object = message.getObject("Action");
        auto* action = object && object->isA("GAction") ? static_cast<GAction*>(object) : nullptr;
        // The action is only reported as handled and nothing is done for it. A missing action or
        // one with another name falls through to the base.
        if (action && std::strcmp(action->getName().text8(), "Transposetrack") == 0) return true;
    }
    return PTrackController::notify(message);
}

void PTransposeTrackController::registerComponents()
{
    static bool registered = false;
    if (registered) return;
    FComponentRegistry* registry = FComponentRegistry::instance();
    if (!registry) return;
    // Set only once a registry was found, so a call that comes too early leaves the way open for a
    // later one.
    registered = true;
    registry->registerFactory("MTransposeTrackEvent", "Inspector View",
                              &PTransposeTrackController::createInspector);
    registry->registerComponent(MEvent::kControllerCategory, "MTransposeTrackEvent", 1,
                                transposeTrackCreateController);
}

CmObject* PTransposeTrackController::createInspector(CmObject* object, CmObject*)
{
    MTransposeTrackEvent* track = transposeTrackOf(object);
    if (!track) return nullptr;
    CmObject* controller = track->getController();
    UView* view = transposeTrackBuild("TransposeInspectorView", controller);
    // The reference from getController() is held until the view is built, so the controller stays
    // alive while the template binds to it.
    if (controller) controller->releaseRef();
    return view;
}

// ---------------------------------------------------------------------------
// The header row

bool PTransposeTrackControls::notify(FMessage& message)
{
    if (message.isMessage("ContextMenu"))
    {
        // The base fills the menu first, which puts its items above the separator and the item
        // added here.
        PTrackControls::notify(message);
        CmObject* object = message.getObject("Menu");
        if (object && object->isA("UMenu"))
        {
            auto* menu = static_cast<UMenu*>(object);
            menu->addCommandItem(UMenuItem::kSeparatorText, 0, nullptr);
            UCommandMenuItem* item =
                menu->addCommandItem(transposeTrackAssignRootKey.getText(), kAssignRootKeyTag, this);
            // The state is read as the menu opens: -1 greys the item, while any other key, 0
            // included, enables it.
            if (item) item->setEnabled(MTransposePlayer::global()->getRootKey() != -1);
        }
        return GCommandManager::answer(message, 2);
    }
    if (message.isMessage("MenuSelect") && message.getInt("Tag") == kAssignRootKeyTag)
    {
        // Without a project key (the item is greyed then) there is nothing
        // to give: no empty step.
        const int16 key = MTransposePlayer::global()->getRootKey();
        if (MRoot* root = transposeTrackRoot(getTrack()); root && key != -1)
            assignRootKeyToUnassignedEvents(root, key);
        // The command counts as answered even when no key was assigned, so the base does not see
        // it.
        return GCommandManager::answer(message, 1);
    }
    return PTrackControls::notify(message);
}

// ---------------------------------------------------------------------------
// The view

PTransposeTrackView::PTransposeTrackView(MTrackEvent* track, MContext* context) : PTrackView(track, context)
{
    CmObject* made = FComponentRegistry::instance()
                         ? FComponentRegistry::instance()->createComponent(
                               static_cast<CmObject*>(this), "MEventImage", "PTransposeEventImage")
                         : nullptr;
    // An object of the expected class is passed on to the view. One of any other class is released
    // here, since nobody else would do it.
    if (made && made->isA("MEventImage"))
        setViewImage(static_cast<MEventImage*>(made));
    else if (made)
        made->releaseRef();
}

bool PTransposeTrackView::getEventRect(MEvent* event, MContext* context, URect& rect)
{
    // The base supplies the horizontal extent and only top and bottom are replaced. In a row 40
    // pixels high the event runs from 1 to 38.
    if (!PTrackView::getEventRect(event, context, rect)) return false;
    rect.top = 1;
    rect.bottom = getHeight() - 2;
    return true;
}

void PTransposeTrackView::drawEvents(UDrawPort& port, const Veltraxon::Rect& rect)
{
    MContext* context = getFirstContext();
    MDataNode* node = context ? context->getContentNode() : nullptr;
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kRead) : nullptr;
    if (!accessor) return;
    URect visible;
    getVisibleRect(visible);
    const URect update(rect.left, rect.top, rect.right, rect.bottom);
    while (MEvent* event = accessor->next())
    {
        URect eventRect;
        // An event without a rectangle is skipped and does not end the loop, as later ones may
        // still be visible.
        if (!getEventRect(event, context, eventRect)) continue;
        // Stopping here relies on events coming in ascending position. With a right edge of 500,
        // an event starting at 520 is still drawn and one at 521 ends the loop. It must be a
        // break, because the accessor is released after the loop.
        if (eventRect.left > rect.right + 20) break;
        drawEvent(event, context, port, eventRect, update, visible);
    }
    accessor->release();
}

// ---------------------------------------------------------------------------
// The factory

TransposeTrackEditUnitFactory::TransposeTrackEditUnitFactory(const TransposeTrackEditUnitFactory& other)
    : EditUnitFactory(other), track(other.track), trackView(other.trackView)
{
    // A copy shares the view of the original and takes its own reference, which the destructor
    // gives back.
    if (trackView) trackView->retain();
}

TransposeTrackEditUnitFactory::~TransposeTrackEditUnitFactory()
{
    if (trackView) trackView->releaseRef();
}

Veltraxon::IEditUnit* TransposeTrackEditUnitFactory::createView(int32 index, MContext* parent)
{
    if (index != 0 || !track) return nullptr;
    // The factory keeps the creation reference and the caller gets the one added below. Later
    // calls return the same view, so their parent context has no effect.
    if (!trackView) trackView = new PTransposeTrackView(track, parent);
    trackView->addRef();
    return trackView;
}

UView* TransposeTrackEditUnitFactory::getView()
{
    // Unlike createView(), this never makes the view: the result is null until createView() has
    // run. Otherwise the caller receives a reference of its own.
    if (trackView) trackView->retain();
    return trackView;
}

UView* TransposeTrackEditUnitFactory::createControls()
{
    CmObject* controller = track ? track->getController() : nullptr;
    UView* content = transposeTrackBuild(kTemplateName, controller);
    if (controller) controller->releaseRef();
    // Without the template the plain base row is used, which lacks the menu item for assigning the
    // root key.
    if (!content) return new PTrackControls;
    auto* row = new PTransposeTrackControls(content);
    UIDescription* description = UIWizard::instance() ? UIWizard::instance()->peekDescription() : nullptr;
    // The skin is asked for the bitmap first, so a skin without it leaves the row's background as
    // it was.
    if (description && description->findBitmapNode(kBackgroundName))
        row->setBackgroundImage(UBitmap::getBitmap(kBackgroundName));
    return row;
}

void TransposeTrackEditUnitFactory::registerComponents()
{
    static bool registered = false;
    if (registered) return;
    FComponentRegistry* registry = FComponentRegistry::instance();
    if (!registry) return;
    registered = true;
    registry->registerComponent(EditUnitFactory::kCategory, "MTransposeTrackEvent", 2147483647,
                                transposeTrackCreateFactory);
}
