// The media browser's preview pane: its shared switches, its controllers
// and the choice among them.

#include "audio/files/audiofile.h"
#include "audio/media/pattributes.h"
#include "audio/media/ppreviewcontrollerbase.h"
#include "audio/plugins/presets/wzmediastandins.h"
#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/notify/uhostlist.h"
#include "base/strings/variant.h"
#include "base/strings/vstring.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/urect.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/views/uview.h"

#include <cstring>

namespace WzMedia
{

namespace
{

// The "MediaType" text of a medium; false when the object is no medium or
// names no type.
bool previewMediaTypeOf(CmObject* object, std::string& type)
{
    // Null counts as no medium, so a caller may pass whatever it holds; `type` is written only
    // where the answer is true.
    if (!object) return false;
    void* found = nullptr;
    if (object->queryInterface(IMedium::iid, &found) != Veltraxon::kResultOk || !found) return false;
    auto* medium = static_cast<IMedium*>(found);
    IAttributes* attributes = medium->getInfo();
    Variant value;
    bool read = false;
    if (attributes && attributes->getAttribute("MediaType", value) == Veltraxon::kResultOk)
    {
        if (value.getKind() == Variant::kString8 && value.string8)
        {
            type = value.string8;
            read = true;
        }
        else if (value.getKind() == Variant::kString16 && value.string16)
        {
            Veltraxon::String wide(value.string16);
            type = wide.text8() ? wide.text8() : "";
            read = true;
        }
    }
    // The reference from queryInterface is given back here whether or not a type was read; `type`
    // holds its own copy of the text and does not depend on the medium.
    medium->release();
    return read;
}

} // namespace

// The factories fill a list, and each entry that answers IPreviewController is kept with the
// reference queryInterface added for it. Null entries and other objects are passed over. The
// destructor gives these references back.
MediaPreviewController::MediaPreviewController() : values(new UValueContainer)
{
    Veltraxon::IList* made = UHostList::make();
    PreviewControllerFactories::createControllers(*made);
    for (int32 i = 0; i < made->getCount(); ++i)
    {
        void* found = nullptr;
        Veltraxon::FUnknown* entry = made->getAt(i);
        if (entry && entry->queryInterface(IPreviewController::iid, &found) == Veltraxon::kResultOk && found)
            controllers.push_back(static_cast<IPreviewController*>(found));
    }
    made->release();
    // This waits until the whole list is collected, so a controller that looks for another one
    // from its setContainer finds it.
    for (IPreviewController* controller : controllers)
        controller->setContainer(this);
    struct Switch
    {
        int32 tag;
        const char8* name;
        int32 initial;
    };
    // The tag is what notify and update work with, the name is what findValue looks for. Every
    // switch must be added here, because update passes a value it does not find in `values` on to
    // FController.
    for (const Switch& s :
         {Switch{kStart, "start", 0}, Switch{kStop, "stop", 0}, Switch{kPause, "pause", 0},
          Switch{kCycle, "cycle", 0}, Switch{kActivate, "activate", 1},
          Switch{kContextMode, "contextMode", 1}, Switch{kAutoplay, "autoplay", 1},
          Switch{kTransportSync, "transportSync", 0}, Switch{kPreviewActive, "previewActive", 1}})
        values->addBoolValue(this, s.tag, s.name)->setValue(s.initial);
    values->addFloatDefValue(0.0f, 1.0f, 0.75f, this, kCommonPreviewVolume, "commonpreviewvolume")
        ->setFloatValue(0.75f, false);
}

MediaPreviewController::~MediaPreviewController()
{
    // Controls may hold the values longer than the pane and its controllers
    // live: their edits then reach nobody.
    for (int32 i = 0; i < values->countValues(); ++i)
        if (UValue* value = values->getValueAt(i)) value->setController(nullptr, value->getTag(), false);
    // `current` only borrows one of the controllers, so it is cleared before their references go.
    current = nullptr;
    // A controller may live on if somebody else holds it; without its container it cannot call
    // back into a pane that is gone.
    for (IPreviewController* controller : controllers)
    {
        controller->setContainer(nullptr);
        controller->release();
    }
    controllers.clear();
    // This is the reference createView kept; the view tree has its own.
    if (previewView) previewView->releaseRef();
    values->releaseRef();
}

// The cast picks the IPreviewContainer part of this object, whose address may differ from that of
// the object itself. The caller owns the added reference.
Veltraxon::tresult MediaPreviewController::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, IPreviewContainer::iid))
    {
        addRef();
        *obj = static_cast<IPreviewContainer*>(this);
        return Veltraxon::kResultOk;
    }
    return FController::queryInterface(iid, obj);
}

UValue* MediaPreviewController::findValue(const char8* name)
{
    return values->findValue(name);
}

// An index outside the list gives null. The controller is lent without a reference.
IPreviewController* MediaPreviewController::getControllerAt(int32 index) const
{
    return index >= 0 && index < countControllers() ? controllers[static_cast<size_t>(index)] : nullptr;
}

// The comparison is exact and the first match wins. An empty type finds nothing, which
// chooseController uses to end up with no controller.
IPreviewController* MediaPreviewController::findController(const char8* type) const
{
    if (!type || !*type) return nullptr;
    for (IPreviewController* controller : controllers)
    {
        const char8* own = controller->mediaType();
        if (own && std::strcmp(own, type) == 0) return controller;
    }
    return nullptr;
}

// The first medium that is not null picks the controller, and the whole list goes to it: with a
// preset first and an audio file second, the controller for presets receives both. An empty list
// stops and drops the current controller.
void MediaPreviewController::setMedia(const std::vector<CmObject*>& media, bool allowAutoPlay)
{
    std::vector<CmObject*> given;
    for (CmObject* medium : media)
        if (medium) given.push_back(medium);
    if (given.empty())
        chooseController({});
    else
    {
        // A first medium without a readable type leaves the present controller in place, and it
        // still receives the list. A readable type that no controller handles leaves none.
        std::string type;
        if (previewMediaTypeOf(given.front(), type)) chooseController(type);
    }
    if (current) current->setMedia(given, allowAutoPlay);
}

// A controller of the same type is kept with its view, so stepping through media of one type does
// not rebuild the pane. Otherwise the old one is stopped while it can still be reached, and its
// view leaves the pane before the next is added.
void MediaPreviewController::chooseController(const std::string& type)
{
    if (current)
    {
        const char8* own = current->mediaType();
        if (!type.empty() && own && type == own) return;
        current->stop();
        current = nullptr;
        if (previewView) previewView->removeAllViews();
    }
    current = findController(type.c_str());
    attachControllerView();
}

// Pane and controller may arrive in either order: createView and chooseController both call this,
// and it does nothing until both are there.
void MediaPreviewController::attachControllerView()
{
    if (!current || !previewView) return;
    // The area is relative to the pane, so it starts at 0, 0 and takes only the pane's size.
    Veltraxon::Rect area(0, 0, previewView->getWidth(), previewView->getHeight());
    if (UView* view = current->createView(area, 0))
    {
        view->setAttachment(UView::kAttachAll);
        previewView->addView(view);
    }
}

UView* MediaPreviewController::createView(const char8* name, FViewNode* node)
{
    if (!name || std::strcmp(name, "previewer") != 0 || !node) return nullptr;
    // When the pane is built again, only the reference kept here is given up. The current
    // controller then makes a fresh view for the new pane below.
    if (previewView) previewView->releaseRef();
    previewView = new UView(node->getRect());
    // One reference for the view tree, one kept here.
    previewView->addRef();
    attachControllerView();
    return previewView;
}

void MediaPreviewController::stop()
{
    if (current) current->stop();
}

// "CanInterpret" only asks whether the action is known, "Interpret" also carries it out; both get
// the same answer. "Preview Cycle On/Off" sent as "Interpret" turns a cycle switch of 0 into 1,
// and sent as "CanInterpret" leaves it at 0.
bool MediaPreviewController::notify(FMessage& message)
{
    const bool interpret = message.isMessage("Interpret");
    if (!interpret && !message.isMessage("CanInterpret")) return FController::notify(message);
    CmObject* object = message.getObject("Action");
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
            if (entry.press)
            {
                // A button already down must still reach the controller.
                if (UValue* value = values->findValueByTag(entry.tag)) value->setValueAndUpdate(1);
            }
            else
                values->toggleValueOf(entry.tag);
        }
        return GCommandManager::answer(message, 1);
    }
    return false;
}

bool MediaPreviewController::isContextMode() const
{
    return values->getIntValueOf(kContextMode) != 0;
}

// Couples the switches to each other and hands the rest to the current controller. Senders that
// are not values of this pane go to the base class.
void MediaPreviewController::update(CmObject* sender, int32 code)
{
    auto* value = dynamic_cast<UValue*>(sender);
    if (!value || values->indexOfValue(value) < 0)
    {
        FController::update(sender, code);
        return;
    }
    switch (value->getTag())
    {
    case kPreviewActive:
        // The master switch overwrites both: 0 turns activation and autoplay off, 1 turns both on,
        // whatever they were before.
        for (int32 tag : {kActivate, kAutoplay})
            if (UValue* driven = values->findValueByTag(tag)) driven->editValue(value->getValue());
        return;
    case kAutoplay:
        // Only switching autoplay off acts at once; switching it on starts nothing by itself.
        if (current && value->getValue() == 0) current->stop();
        return;
    case kContextMode:
        // Together with the next case this keeps one rule: transport sync on means context mode
        // on. Context mode drags sync along both ways, while switching sync off leaves context
        // mode as it is, so context 1 with sync 0 is a valid pair.
        values->setIntValueOf(kTransportSync, value->getValue());
        return;
    case kTransportSync:
        if (value->getValue() != 0) values->setIntValueOf(kContextMode, 1);
        return;
    default:
        // Start, stop, pause, cycle, activate and the volume arrive here; the four switches
        // handled above do not reach the controller through valueChanged.
        if (current) current->valueChanged(value);
        return;
    }
}

} // namespace WzMedia
