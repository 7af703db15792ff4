// The media browser's preview pane: its shared switches, its controllers,
// the delayed delivery of a selection and the choice among the controllers.

#include "media/previews/ppreviewcontainer.h"

#include "audio/files/audiofile.h"
#include "audio/media/pattributes.h"
#include "base/actions/gaction.h"
#include "base/archive/fattributes.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/uhostlist.h"
#include "base/object/finitializer.h"
#include "base/strings/variant.h"
#include "base/strings/vstring.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/urect.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/views/ubaseview.h"
#include "gui/views/uview.h"
#include "gui/windows/utimer.h"
#include "media/database/databasemedium.h"
#include "media/previews/pbeatsnaptimer.h"
#include "model/root/mproject.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>
#include <cstring>

namespace WzMedia
{

namespace
{

// requestSelection posts under this name, cancelDeliveries filters by it and notify recognises it,
// so the three must share one constant.
constexpr const char8* kSetMediaSelection = "Set Media Selection";

// The "MediaType" text of a medium; false when the object is no medium or
// names no type.
bool previewMediaTypeOf(CmObject* object, std::string& type)
{
    if (!object) return false;
    // A successful query hands out a reference, which the release near the end gives back. There
    // must be no return in between. The text is copied into the caller's string before that, so it
    // outlives the medium.
    void* found = nullptr;
    if (object->queryInterface(IMedium::iid, &found) != Veltraxon::kResultOk || !found) return false;
    auto* medium = static_cast<IMedium*>(found);
    IAttributes* attributes = medium->getInfo();
    Variant value;
    bool read = false;
    if (attributes && attributes->getAttribute("MediaType", value) == Veltraxon::kResultOk)
    {
        // The attribute may hold narrow or wide text. A value of another kind, or a null string,
        // leaves the caller's string as it was and counts as no type.
        if (value.getKind() == Variant::kString8 && value.string8)
        {
            type = value.string8;
            read = true;
        }
        else if (value.getKind() == Variant::kString16 && value.string16)
        {
            Veltraxon::String wide(value.string16);
            // Wide text without a narrow form gives an empty type that still counts as read.
            // chooseController then finds no controller for it and leaves the pane without one.
            type = wide.text8() ? wide.text8() : "";
            read = true;
        }
    }
    medium->release();
    return read;
}

// The framework objects of a host list, without empty entries.
std::vector<CmObject*> objectsOf(Veltraxon::IList& list)
{
    std::vector<CmObject*> objects;
    // The pointers are borrowed: the list, or someone else, must hold the objects while the vector
    // is in use. Skipped entries close up, so an index here need not match the index in the list.
    for (int32 i = 0; i < list.getCount(); ++i)
        if (auto* object = dynamic_cast<CmObject*>(list.getAt(i))) objects.push_back(object);
    return objects;
}

// The medium of the file itself: a row of the media database stands for its
// file, and the previews play and draw files only. Borrowed.
CmObject* previewFileMediumOf(CmObject* object)
{
    // A row whose real medium cannot be had, or is no framework object, falls through and is
    // passed on itself.
    if (auto* stored = dynamic_cast<DatabaseMedium*>(object))
        if (auto* real = dynamic_cast<CmObject*>(stored->getRealMedium(true))) return real;
    return object;
}

// The first medium decides here just as it does for the choice of the controller. The comparison
// is exact, so "audio" would not count, and an empty list answers false.
bool isFirstMediumAudio(const std::vector<CmObject*>& media)
{
    std::string type;
    return !media.empty() && previewMediaTypeOf(media.front(), type) && type == "Audio";
}

bool transportRuns()
{
    TGTransport* transport = TGTransport::getGlobal();
    return transport && transport->getRunPhase() == TGTransport::kRunning;
}

void setUpContainerMaker()
{
    PreviewPane::setMaker(&PPreviewContainer::make);
}

// Constructing this static object registers the set-up function, which makes PreviewPane build its
// panes here without naming this class.
FInitializer previewContainerInitializer(&setUpContainerMaker, "PPreviewContainer");

} // namespace

PreviewPane* PPreviewContainer::make()
{
    return new PPreviewContainer;
}

PPreviewContainer::PPreviewContainer() : values(new UValueContainer)
{
    // With ownership on, the list holds the timers' references, which is why requestSelection can
    // create a timer and keep no pointer to it.
    pendingDeliveries.ownership = 1;
    Veltraxon::IList* made = UHostList::make();
    PreviewControllerFactories::createControllers(*made);
    for (int32 i = 0; i < made->getCount(); ++i)
    {
        void* found = nullptr;
        Veltraxon::FUnknown* entry = made->getAt(i);
        // The reference from the query is the one the vector keeps and the destructor releases. It
        // keeps the controller alive once the factory list is released below.
        if (entry && entry->queryInterface(IPreviewController::iid, &found) == Veltraxon::kResultOk && found)
            controllers.push_back(static_cast<IPreviewController*>(found));
    }
    made->release();
    for (IPreviewController* controller : controllers)
        controller->setContainer(this);
    // The name is what findValue looks for, the tag is what reactTo and the action table work
    // with.
    struct Switch
    {
        int32 tag;
        const char8* name;
        int32 initial;
    };
    // "transportSync" starts at 0, in step with the initial false of `syncing`. Change the two
    // together, because the copy is otherwise refreshed only when reactTo runs.
    for (const Switch& s :
         {Switch{kStart, "start", 0}, Switch{kStop, "stop", 0}, Switch{kPause, "pause", 0},
          Switch{kCycle, "cycle", 0}, Switch{kActivate, "activate", 1},
          Switch{kContextMode, "contextMode", 1}, Switch{kAutoplay, "autoplay", 1},
          Switch{kTransportSync, "transportSync", 0}, Switch{kPreviewActive, "previewActive", 1}})
        values->addBoolValue(this, s.tag, s.name)->setValue(s.initial);
    values->addFloatDefValue(0.0f, 1.0f, 0.75f, this, kCommonPreviewVolume, "commonpreviewvolume")
        ->setFloatValue(0.75f, false);
    // The result is remembered so that the destructor takes back only a registration that
    // succeeded.
    if (MProject* projects = MProject::instance())
        listensToProjects = projects->addNotification(this) == Veltraxon::kResultOk;
    // This comes last because the transport's notices arrive on other threads and should find the
    // controllers and values in place. The reference keeps the transport alive until the
    // destructor has removed the listener.
    if ((transport = TGTransport::getGlobal()))
    {
        transport->retain();
        transport->addListener(this);
    }
}

PPreviewContainer::~PPreviewContainer()
{
    // The listener goes before the posted messages are cancelled. In the other order a transport
    // start in between could post one more message to a pane that is going away.
    if (transport)
    {
        transport->removeListener(this);
        transport->releaseRef();
    }
    if (listensToProjects)
        if (MProject* projects = MProject::instance()) projects->removeNotification(this);
    // Neither a timer nor a posted message may reach the pane from now on.
    cancelDeliveries();
    if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(static_cast<CmObject*>(this), nullptr);
    // Controls may hold the values longer than the pane and its controllers
    // live: their edits then reach nobody.
    for (int32 i = 0; i < values->countValues(); ++i)
        if (UValue* value = values->getValueAt(i)) value->setController(nullptr, value->getTag(), false);
    current = nullptr;
    for (IPreviewController* controller : controllers)
    {
        // Somebody else may still hold the controller after the release, so it first loses its way
        // back to the pane.
        controller->setContainer(nullptr);
        controller->release();
    }
    controllers.clear();
    clearSelection();
    if (previewView) previewView->releaseRef();
    values->releaseRef();
}

Veltraxon::tresult PPreviewContainer::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, IPreviewContainer::iid))
    {
        addRef();
        *obj = static_cast<IPreviewContainer*>(this);
        return Veltraxon::kResultOk;
    }
    if (Veltraxon::iidEqual(iid, Veltraxon::IProjectNotification::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IProjectNotification*>(this);
        return Veltraxon::kResultOk;
    }
    return PreviewPane::queryInterface(iid, obj);
}

// ---------------------------------------------------------------------------
// Controllers

IPreviewController* PPreviewContainer::getControllerAt(int32 index)
{
    return index >= 0 && index < countControllers() ? controllers[static_cast<size_t>(index)] : nullptr;
}

IPreviewController* PPreviewContainer::findController(const char8* type)
{
    // An empty type finds nothing by design: chooseController passes one when no controller is to
    // be in use.
    if (!type || !*type) return nullptr;
    for (IPreviewController* controller : controllers)
    {
        const char8* own = controller->mediaType();
        if (own && std::strcmp(own, type) == 0) return controller;
    }
    return nullptr;
}

void PPreviewContainer::chooseControllerForIndex(const std::vector<CmObject*>& media, size_t index)
{
    // An empty selection lands here, since index 0 is not below size 0. The empty type then stops
    // the controller in use and chooses none.
    if (index >= media.size())
    {
        chooseController({});
        return;
    }
    // An entry that is no medium keeps the controller in use; a medium
    // without a type leaves it too.
    std::string type;
    if (previewMediaTypeOf(media[index], type)) chooseController(type);
}

void PPreviewContainer::chooseController(const std::string& type)
{
    if (current)
    {
        const char8* own = current->mediaType();
        // The same type keeps the controller and its view, so moving from one audio file to the
        // next rebuilds nothing. An empty type does not take this way out, even for a controller
        // that has no type.
        if (!type.empty() && own && type == own) return;
        current->stop();
        // The previewer left lets go of what it held for its media (a
        // loop's instrument lent to the mixer, a loaded preset).
        current->setMedia({}, false);
        current = nullptr;
        if (previewView) previewView->removeAllViews();
    }
    // With no match `current` stays null and the pane stays empty, since attachControllerView
    // returns at once.
    current = findController(type.c_str());
    attachControllerView();
}

void PPreviewContainer::attachControllerView()
{
    // The controller and the pane can arrive in either order. Whichever comes second makes this
    // call succeed, so callers need not check.
    if (!current || !previewView) return;
    auto* own = dynamic_cast<CmObject*>(current);
    // "View Added" can come repeatedly for the same pane. A child that already belongs to the
    // controller in use ends the search, which prevents a second view on top of the first.
    for (UView* child : previewView->subViews())
        if (auto* base = dynamic_cast<UBaseView*>(child); base && own && dynamic_cast<CmObject*>(base->getController()) == own)
            return;
    Veltraxon::Rect area(0, 0, previewView->getWidth(), previewView->getHeight());
    // Compact mode is read at this moment, so setCompactView affects the next view built and not
    // one already shown. A controller may also return no view, and the pane then stays empty.
    if (UView* view = current->createView(area, compactView ? 1 : 0))
    {
        view->setAttachment(UView::kAttachAll);
        previewView->addView(view);
    }
}

// ---------------------------------------------------------------------------
// Selections

void PPreviewContainer::select(CmObject* medium, bool allowAutoPlay)
{
    Veltraxon::IList* list = UHostList::make();
    // A null medium sends an empty list, which is how a caller clears the preview: the delivery
    // then leaves no controller in use.
    if (medium) list->add(static_cast<Veltraxon::FUnknown*>(static_cast<CmObject*>(medium)));
    requestSelection(list, allowAutoPlay);
    list->release();
}

void PPreviewContainer::cancelDeliveries()
{
    // Timers go first and posted messages second. The other way round, a beat-snap timer firing
    // between the two steps could post a selection that nothing cancels.
    PBeatSnapTimer::cancelPending(pendingDeliveries);
    // A beat-snap timer that fired already posted its selection.
    if (FMessenger* messenger = FMessenger::instance())
    {
        FMessage filter(kSetMediaSelection);
        messenger->cancelMessages(static_cast<CmObject*>(this), &filter);
    }
}

void PPreviewContainer::requestSelection(Veltraxon::IList* list, bool allowAutoPlay)
{
    if (!list) return;
    const std::vector<CmObject*> media = objectsOf(*list);
    // Selecting again what plays stops it.
    if (current && current->hasTransportControls() && current->isPlaying() && selection.size() == media.size() &&
        std::all_of(selection.begin(), selection.end(), [&](CmObject* held) {
            return std::find(media.begin(), media.end(), held) != media.end();
        }))
    {
        current->stop();
        clearSelection();
        return;
    }
    // This is what keeps fast browsing cheap. Five files selected at 0, 100, 200, 300 and 400 ms
    // under the fixed delay lead to one delivery, the fifth, at about 900 ms.
    cancelDeliveries();
    auto* message = new FMessage(kSetMediaSelection);
    message->setUnknown("list", list);
    message->setInt("allow Auto Play", allowAutoPlay ? 1 : 0);
    // Audio while the project plays begins on the next bar; any other
    // selection, and one the transport cannot place, waits the fixed delay.
    if (isFirstMediumAudio(media) && transportRuns() && PBeatSnapTimer::schedule(this, message, &pendingDeliveries))
        return;
    // The list takes over the timer's first reference.
    new UMessageTimer(this, kSelectionDelay, message, &pendingDeliveries);
}

void PPreviewContainer::setMediaSelection(const std::vector<CmObject*>& media, bool allowAutoPlay)
{
    std::vector<CmObject*> given;
    std::vector<CmObject*> files;
    // Nulls are dropped from both vectors together, so an entry of `files` is the file behind the
    // entry of `given` at the same index.
    for (CmObject* medium : media)
        if (medium)
        {
            given.push_back(medium);
            files.push_back(previewFileMediumOf(medium));
        }
    // The choice comes before setMedia so that a previewer of another type has stopped and let go
    // of its media before the new one loads. The type is read from the selected object itself, not
    // from the file behind it.
    chooseControllerForIndex(given, 0);
    // The selection keeps what was selected, so selecting it again still
    // finds it.
    if (current) current->setMedia(files, allowAutoPlay);
    // The old references go before the new ones are taken. A medium in both selections survives
    // this only because the caller holds it; in notify the message's list does.
    clearSelection();
    for (CmObject* medium : given)
    {
        medium->retain();
        selection.push_back(medium);
    }
}

void PPreviewContainer::clearSelection()
{
    for (CmObject* medium : selection)
        medium->releaseRef();
    selection.clear();
}

void PPreviewContainer::stopPreview()
{
    if (current) current->stop();
}

// ---------------------------------------------------------------------------
// State

bool PPreviewContainer::storeState(FAttributes* attributes)
{
    if (!attributes) return false;
    // The two modes write different keys. restoreState looks for "previewActive" and not at the
    // mode, so the stored state itself tells which form it has.
    if (simpleMode)
        attributes->setInt("previewActive", values->getIntValueOf(kPreviewActive));
    else
    {
        attributes->setInt("activate", values->getIntValueOf(kActivate));
        attributes->setInt("contextMode", values->getIntValueOf(kContextMode));
        attributes->setInt("autoplay", values->getIntValueOf(kAutoplay));
        // Lower-case s: the key the browser's settings have always used.
        attributes->setInt("transportsync", values->getIntValueOf(kTransportSync));
    }
    attributes->setInt("cycle", values->getIntValueOf(kCycle));
    UValue* volume = values->findValueByTag(kCommonPreviewVolume);
    attributes->setFloat("commonpreviewvolume", volume ? volume->getFloatValue() : 0.0);
    for (IPreviewController* controller : controllers)
    {
        const char8* type = controller->mediaType();
        // The type is the key of the controller's part, so a controller without one has nowhere to
        // store its state.
        if (!type || !*type) continue;
        auto* own = new FAttributes;
        // A filled part passes to the attributes, which own it from then on. An empty one is
        // released here.
        if (controller->storeState(*own))
            attributes->setObject(type, own, 1);
        else
            own->releaseRef();
    }
    return true;
}

bool PPreviewContainer::restoreState(FAttributes* attributes)
{
    if (!attributes) return false;
    int32 state = 0;
    // One stored number drives the whole group. In a fresh pane a 1 equals the starting values and
    // nothing reacts, while a 0 switches the preview, auto play and context mode off.
    if (attributes->getInt("previewActive", state))
    {
        setSwitch(kPreviewActive, state);
        setSwitch(kActivate, state);
        setSwitch(kAutoplay, state);
        setSwitch(kTransportSync, 0);
        setSwitch(kContextMode, state);
    }
    else
    {
        // "transportsync" must stay last, because a flip of "contextMode" copies itself into it.
        // Stored context 1 and sync 0, restored over context 0, first give 1 and 1; the last entry
        // then sets sync back to 0. Missing keys leave their switch alone.
        const struct
        {
            const char8* key;
            int32 tag;
        } keys[] = {{"contextMode", kContextMode},
                    {"activate", kActivate},
                    {"autoplay", kAutoplay},
                    {"transportsync", kTransportSync}};
        for (const auto& entry : keys)
            if (attributes->getInt(entry.key, state)) setSwitch(entry.tag, state);
    }
    double volume = 0.0;
    if (attributes->getFloat("commonpreviewvolume", volume))
        if (UValue* value = values->findValueByTag(kCommonPreviewVolume))
            value->setFloatValue(static_cast<float>(volume), true);
    if (attributes->getInt("cycle", state)) setSwitch(kCycle, state);
    for (IPreviewController* controller : controllers)
    {
        const char8* type = controller->mediaType();
        if (FAttributes* own = type && *type ? attributes->getSubAttributes(type) : nullptr)
            controller->restoreState(*own);
    }
    return true;
}

// ---------------------------------------------------------------------------
// The switches

UValue* PPreviewContainer::findValue(const char8* name)
{
    return values->findValue(name);
}

bool PPreviewContainer::isPlayingInContext()
{
    if (simpleMode) return transportRuns();
    return values->getIntValueOf(kContextMode) != 0;
}

void PPreviewContainer::setSwitch(int32 tag, int32 state)
{
    UValue* value = values->findValueByTag(tag);
    if (!value) return;
    const int32 before = value->getValue();
    value->setValue(state);
    // Reacting only to a real change ends the mutual calls of the coupled switches. Sync going
    // from 0 to 1 sets context to 1, whose reaction sets sync to 1 again; that is no flip, and the
    // chain stops.
    if (value->getValue() != before) reactTo(*value);
}

void PPreviewContainer::reactTo(UValue& value)
{
    // The transport's threads read this copy instead of the value object. It is refreshed before
    // the cases run, and a nested setSwitch that flips "transportSync" comes through here again.
    syncing.store(values->getIntValueOf(kTransportSync) != 0);
    switch (value.getTag())
    {
    case kPreviewActive:
        // Forced: the controller hears "activate" even when it stays.
        for (int32 tag : {kActivate, kAutoplay})
            if (UValue* driven = values->findValueByTag(tag)) driven->editValue(value.getValue());
        return;
    case kAutoplay:
        if (current)
        {
            if (value.getValue() != 0)
                current->play();
            else
                current->stop();
        }
        return;
    // Together the two cases below keep one rule: sync on implies context on. Turning context off
    // takes sync with it, while turning sync off leaves context as it is.
    case kContextMode:
        setSwitch(kTransportSync, value.getValue());
        return;
    case kTransportSync:
        if (value.getValue() != 0) setSwitch(kContextMode, 1);
        return;
    // The buttons, "cycle", "activate" and the volume have no coupling here, so their meaning is
    // up to the controller in use. Without one the edit just stays in the value.
    default:
        if (current) current->valueChanged(&value);
        return;
    }
}

void PPreviewContainer::update(CmObject* sender, int32 code)
{
    auto* value = dynamic_cast<UValue*>(sender);
    // Notices from objects outside the pane's own values belong to the base class. For its own
    // values there is no test for a change, so a button announced at 1 again still gets through.
    if (!value || values->indexOfValue(value) < 0)
    {
        FController::update(sender, code);
        return;
    }
    reactTo(*value);
}

UView* PPreviewContainer::createView(const char8* name, FViewNode* node)
{
    if (!name || std::strcmp(name, "previewer") != 0 || !node) return nullptr;
    // A second call replaces the pane: the reference kept on the earlier view is given back, and
    // the controller in use builds its view anew in the new one.
    if (previewView) previewView->releaseRef();
    previewView = new UView(node->getRect());
    // One reference for the view tree, one kept here.
    previewView->addRef();
    attachControllerView();
    return previewView;
}

// ---------------------------------------------------------------------------
// Messages and notices

void PPreviewContainer::postAction(const char8* name)
{
    FMessenger* messenger = FMessenger::instance();
    if (!messenger) return;
    // The message comes back to notify as an ordinary "Interpret", so a transport notice takes the
    // same path as a command. The name must match one in the action table there, or nothing
    // happens.
    auto* message = new FMessage("Interpret");
    message->setObject("Action", new GAction("Media", name), 1);
    messenger->postMessage(static_cast<CmObject*>(this), message, false);
}

bool PPreviewContainer::start()
{
    if (syncing.load()) postAction("Preview Start");
    return true;
}

bool PPreviewContainer::stop()
{
    if (syncing.load()) postAction("Preview Stop");
    return true;
}

bool PPreviewContainer::locate(const TTime&)
{
    // A jump of the transport ends the preview like a stop does; the position plays no part.
    if (syncing.load()) postAction("Preview Stop");
    return true;
}

void PPreviewContainer::projectDeactivated(Veltraxon::IProject2*)
{
    stopPreview();
}

void PPreviewContainer::projectRemoved(Veltraxon::IProject2*)
{
    // The project is not compared with the active one, so removing a project in the background
    // stops the preview too.
    stopPreview();
}

bool PPreviewContainer::notify(FMessage& message)
{
    if (message.isMessage(kSetMediaSelection))
    {
        void* found = nullptr;
        Veltraxon::FUnknown* given = message.getUnknown("list");
        // A message without a usable list still counts as handled and leaves the selection
        // unchanged.
        if (!given || given->queryInterface(Veltraxon::IList::iid, &found) != Veltraxon::kResultOk || !found)
            return true;
        auto* list = static_cast<Veltraxon::IList*>(found);
        setMediaSelection(objectsOf(*list), message.getInt("allow Auto Play") == 1);
        // The list is released after the delivery because the vector only borrows its objects; by
        // now setMediaSelection has taken its own references.
        list->release();
        return true;
    }
    if (message.isMessage("Reset State"))
    {
        auto* parent = dynamic_cast<UView*>(message.getObject("Parent"));
        // Other parts of the window may be reset as well. The pane reacts only when its view lies
        // below the given parent.
        if (!parent || !previewView || !parent->isAncestorOf(previewView)) return false;
        // The view tree that holds the pane goes.
        if (current) current->stop();
        // Forgetting the controller makes the next "View Added" ask the owner for its selection
        // again, and that delivery chooses the controller afresh and fills the new view.
        current = nullptr;
        previewView->releaseRef();
        previewView = nullptr;
        return true;
    }
    if (message.isMessage("View Added"))
    {
        if (!current)
            deferChanged(kSelectionWanted);
        else
            attachControllerView();
        return true;
    }
    // Both messages share the lookup below, so what "CanInterpret" accepts is exactly what
    // "Interpret" carries out. Only the latter touches a value.
    const bool interpret = message.isMessage("Interpret");
    if (!interpret && !message.isMessage("CanInterpret")) return FController::notify(message);
    CmObject* object = message.getObject("Action");
    // The class test makes the cast below valid, and null is ruled out first.
    if (!object || !object->isA("GAction")) return false;
    auto* action = static_cast<GAction*>(object);
    if (action->getCategory() != "Media") return false;
    struct Entry
    {
        const char8* name;
        int32 tag;
        bool press; // set to 1 and always announced, else toggled
    };
    static constexpr Entry entries[] = {
        {"Preview Start", kStart, true},
        {"Preview Stop", kStop, true},
        {"Preview Active On/Off", kActivate, false},
        {"Preview AutoPlay On/Off", kAutoplay, false},
        {"Preview Cycle On/Off", kCycle, false},
        {"Preview in Context On/Off", kContextMode, false},
        {"Preview Sync On/Off", kTransportSync, false},
    };
    for (const Entry& entry : entries)
    {
        if (action->getName() != entry.name) continue;
        if (interpret)
        {
            UValue* value = values->findValueByTag(entry.tag);
            // A button already down must still reach the controller.
            if (value && entry.press)
                value->setValueAndUpdate(1);
            else if (value)
                value->editValue(value->getValue() != 0 ? 0 : 1);
        }
        return GCommandManager::answer(message, 1);
    }
    return false;
}

} // namespace WzMedia
