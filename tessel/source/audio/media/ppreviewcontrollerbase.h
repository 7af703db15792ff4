#pragma once
// The previews of the media browser's preview pane. The pane (the preview
// container, `IPreviewContainer`, today `WzMedia::MediaPreviewController`)
// keeps one instance of every
// registered preview controller, chooses the one whose media type the
// selected medium has, lets it build its view and hands it the media. The
// container's shared switches ("start" .. "commonpreviewvolume") live in its
// value container; a controller reads them, and adds values of its own to
// the same container, through `PPreviewControllerBase::getObject`.

#include "base/object/fuid.h"
#include "gui/values/fcontroller.h"

#include <vector>

class UValue;
class UValueContainer;
class UView;

namespace Veltraxon
{
class IList;
struct Rect;
}

// The preview pane as its controllers see it. Controllers hold it without a
// reference: the container detaches them before it goes.
class IPreviewContainer : public Veltraxon::FUnknown
{
public:
    // The shared switches' tags in the container's values.
    enum Tag : int32
    {
        kStart = 20,
        kStop = 21,
        kPause = 22,
        kCycle = 23,
        kActivate = 24,
        kContextMode = 25,
        kAutoplay = 26,
        kTransportSync = 27,
        kPreviewActive = 28,
        kCommonPreviewVolume = 29,
    };

    // The shared switches and every value a controller added.
    virtual UValueContainer* getValues() = 0;
    // Whether previews play in time with the project.
    virtual bool isPlayingInContext() = 0;

    static const Veltraxon::FUID iid;

protected:
    ~IPreviewContainer() = default;
};

class IPreviewController : public Veltraxon::FUnknown
{
public:
    virtual ~IPreviewController() = default;
    // Not held; null detaches.
    virtual void setContainer(IPreviewContainer* container) = 0;
    // The media type the controller previews ("" for none).
    virtual const char8* mediaType() = 0;
    // Bit 0 of `flags`: the compact view. Null when it makes none.
    virtual UView* createView(const Veltraxon::Rect& rect, int32 flags) = 0;
    // A value of the container changed (an edit).
    virtual void valueChanged(UValue* value) = 0;
    // The media the user selected (not held beyond the call unless the
    // controller keeps them); `force` asks to reload even when unchanged.
    virtual void setMedia(const std::vector<CmObject*>& media, bool force) = 0;
    virtual void stop() = 0;

    static const Veltraxon::FUID iid;
};

class PPreviewControllerBase : public FController, public IPreviewController
{
    CM_DECLARE_CLASS_IDENTITY(PPreviewControllerBase, FController)
    CmObject* clone() const override { return nullptr; }

public:
    PPreviewControllerBase() = default;
    PPreviewControllerBase(const PPreviewControllerBase&) = delete;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    void setContainer(IPreviewContainer* given) override { container = given; }
    IPreviewContainer* getContainer() const { return container; }
    const char8* mediaType() override { return ""; }
    UView* createView(const Veltraxon::Rect& /*rect*/, int32 /*flags*/) override { return nullptr; }
    void valueChanged(UValue* /*value*/) override {}
    void setMedia(const std::vector<CmObject*>& /*media*/, bool /*force*/) override {}
    void stop() override {}

    // The container's value of the name (its shared switches and every value
    // a controller added to it); null without a container.
    virtual CmObject* getObject(const char8* name);
    // The views of the controller's templates find its values here.
    UValue* findValue(const char8* name) override;
    using FController::createView;

private:
    IPreviewContainer* container = nullptr;
};

namespace WzMedia
{

// The preview container's list of controller factories: start-up records add
// theirs, and every new container makes one controller of each, in order.
// The list is made on first use and freed by the terminator
// "PPreviewerControllerRegistry".
class PreviewControllerFactories
{
public:
    // One reference for the caller.
    using Factory = IPreviewController* (*)();
    // Appended; a factory added twice makes two controllers per run. Null is
    // ignored.
    static void add(Factory factory);
    // Takes out every entry of the factory.
    static void remove(Factory factory);
    static const std::vector<Factory>& list();
    // Calls every factory in order and appends each controller to the list,
    // which keeps its own reference; the factory's reference is given back.
    static void createControllers(Veltraxon::IList& list);
    // The terminator's half.
    static void destroy();
};

// A controller's (or a container's) "activate" and "autoplay" values: false
// when it has no such value. Setting "activate" edits the value, so that its
// controller and dependents hear it; nothing without the value.
bool isPreviewActive(FController* controller);
bool isAutoplay(FController* controller);
void setPreviewActive(FController* controller, bool on);
// The container's context mode; false for a controller without a container.
bool isContextMode(const PPreviewControllerBase* controller);

} // namespace WzMedia
