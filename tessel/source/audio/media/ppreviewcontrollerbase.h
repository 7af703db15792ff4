#pragma once
// The previews of the media browser's preview pane. The pane (the preview
// container, `WzMedia::PPreviewContainer` of the media layer, seen here as
// `IPreviewContainer` and, by its owner, as `WzMedia::PreviewPane`) keeps one
// instance of every registered preview controller, chooses the one whose media type the
// selected medium has, lets it build its view and hands it the media. The
// container's shared switches ("start" .. "commonpreviewvolume") live in its
// value container; a controller reads them, and adds values of its own to
// the same container, through `PPreviewControllerBase::getObject`.

#include "base/object/fuid.h"
#include "gui/values/fcontroller.h"

#include <vector>

class FAttributes;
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

// Whether a browser's audio preview was playing when the media command or
// the drag now running started, so that the code inserting the media can
// follow the preview. A plain byte, written on the GUI thread only.
bool isPreviewPlaying();
void setPreviewPlaying(bool playing);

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
    virtual void play() = 0;
    virtual void stop() = 0;
    // Whether the controller plays and stops as the pane's "start" and "stop"
    // ask; only such a controller is stopped by selecting what it plays again.
    virtual bool hasTransportControls() = 0;
    virtual bool isPlaying() = 0;
    virtual bool isPaused() = 0;
    // The controller's own settings in the browser's state: true when it
    // wrote anything.
    virtual bool storeState(FAttributes& attributes) = 0;
    virtual bool restoreState(FAttributes& attributes) = 0;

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
    void play() override {}
    void stop() override {}
    bool hasTransportControls() override { return false; }
    bool isPlaying() override { return false; }
    bool isPaused() override { return false; }
    bool storeState(FAttributes& /*attributes*/) override { return false; }
    bool restoreState(FAttributes& /*attributes*/) override { return false; }

    // The container's "activate" and "autoplay" switches: false without a
    // container. Setting "activate" edits the value, so that the controller
    // and the other dependents hear it; nothing without a container.
    bool isPreviewActive();
    bool isAutoplay();
    void setPreviewActive(bool on);
    // Whether the container plays previews in time with the project.
    bool isContextMode() const;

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

// The preview container as the media browser that owns it drives it. The
// container lives in the media layer above; its start-up installs the maker.
class PreviewPane : public FController
{
public:
    // One reference for the caller; null while no maker is installed.
    static PreviewPane* make();
    using Maker = PreviewPane* (*)();
    // Answers the maker installed before.
    static Maker setMaker(Maker maker);

    // The medium (or none) as the new selection, through `requestSelection`.
    virtual void select(CmObject* medium, bool allowAutoPlay) = 0;
    // The list's media, delivered to the fitting controller after a delay.
    virtual void requestSelection(Veltraxon::IList* list, bool allowAutoPlay) = 0;
    // The controller in use stops.
    virtual void stopPreview() = 0;
    // False only without attributes.
    virtual bool storeState(FAttributes* attributes) = 0;
    virtual bool restoreState(FAttributes* attributes) = 0;
    // Set by the owner right after it made the pane.
    virtual void setCompactView(bool state) = 0;
    virtual void setSimpleMode(bool state) = 0;
    virtual UValueContainer* getPreviewValues() = 0;
    // The controllers, in the order of registration; null outside.
    virtual int32 countControllers() = 0;
    virtual IPreviewController* getControllerAt(int32 index) = 0;
    // The first controller of exactly that media type; null for "" or none.
    virtual IPreviewController* findController(const char8* type) = 0;
    virtual IPreviewController* getCurrentController() = 0;
};

} // namespace WzMedia
