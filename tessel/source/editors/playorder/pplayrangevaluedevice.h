#pragma once
// The arranger track's functions at a stable address for remote controls
// and key commands: a device whose values are proxies of the arranger track
// controller's values, named and tagged as the controller's remote table.
// The global device (no root) follows the active project's arranger track;
// each project window embeds one that follows its own project's. A device
// whose track left its project points its proxies at nothing until the
// track returns. GUI thread only.

#include "model/devices/nodes/pdevice.h"

class MEvent;
class MPlayRangeTrackEvent;
class MRoot;
class PPlayRangeTrackController;
class UValue;
class UValueContainer;

class PPlayRangeValueDevice : public PDevice
{
    CM_DECLARE_CLASS_IDENTITY(PPlayRangeValueDevice, PDevice)

    // The device of a project (`root` not held), or the global one (none).
    explicit PPlayRangeValueDevice(MRoot* root);
    PPlayRangeValueDevice(const PPlayRangeValueDevice& other);
    PPlayRangeValueDevice& operator=(const PPlayRangeValueDevice&) = delete;
    ~PPlayRangeValueDevice() override;
    CmObject* clone() const override { return new PPlayRangeValueDevice(*this); }

    MRoot* getRoot() const { return root; }
    // Another project: the proxies follow that project's arranger track
    // when it has a controller, else nothing.
    void setRoot(MRoot* newRoot);
    // The own proxy of that name; none for other names and paths.
    UValue* findValue(const char8* name);
    UValue* findValueByPath(const char8* path) override { return findValue(path); }
    UValueContainer* getValues() const { return values; }

    // Every proxy at the controller's value of its name (none: nothing).
    void bind(PPlayRangeTrackController* controller);

    // The device of the controller's project, and the global one when that
    // project is the active one.
    static void bindController(PPlayRangeTrackController* controller);
    // The devices of the track's project and the global one, at nothing.
    static void unbindTrack(MPlayRangeTrackEvent* track);
    // The devices bound to a controller that goes, at nothing.
    static void unbindController(PPlayRangeTrackController* controller);
    // `bindController` with the event's controller when it has one already.
    static void rebindEventController(MEvent* event);
    // The first live device of that root (none: the global device).
    static PPlayRangeValueDevice* findDevice(MRoot* root);
    static PPlayRangeValueDevice* getGlobal();

    // The start-up's global device and its end.
    static void createGlobal();
    static void releaseGlobal();

private:
    MRoot* root = nullptr;
    UValueContainer* values = nullptr;
};
