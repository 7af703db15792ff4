#pragma once
// PStudio, the one device list of the program.
//
// Every device (audio and MIDI hardware, the transport device, mixer devices,
// remote devices ...) is a direct child of the root node of the studio's device
// tree, in the order of addition, under a title no other device has. The
// studio creates devices by component category and name or by class
// identifier, adds, removes and finds them, starts and stops them as a group
// (activating and deactivating their ports), opens and closes them with the
// project, carries their states into and out of the project (see
// pstudiosetup.h: the devices whose state belongs to the project, flag 0x100,
// and the kept states of devices that are absent), runs device detection and
// keeps the device panels.
//
// While started, the studio listens to the port registry: a port that comes or
// goes posts "DetectDevices" to the studio, so that detection runs later from
// the event loop and never inside the registry's change notice. It is also a
// command handler then ("Interpret" of the category "Devices").
//
// Outside code reaches it through `instance()` (set by the constructor) and
// through Veltraxon::IDeviceList2, which the host classes hand to components.
// GUI thread only.

#include "base/containers/cmlinkedlist.h"
#include "model/devices/nodes/pdevice.h"
#include "model/devices/ports/pportregistry.h"
#include "model/devices/studio/idevicelist.h"
#include "model/devices/studio/pdevicepanel.h"

class FArchive;
class PMissingDeviceData;
class UWindow;

class PStudio : public CmObject, public PPortRegistry::StudioLookup
{
    CM_DECLARE_CLASS_IDENTITY(PStudio, CmObject)

    // Node flags of devices that the studio reads and sets.
    static constexpr uint32 kHidden = 0x2; // created through the interface, not plain
    static constexpr uint32 kNotRemovable = 0x80;
    static constexpr uint32 kProjectState = 0x100;   // the state belongs to the project
    static constexpr uint32 kFromInterface = 0x200;  // not written into the device list
    static constexpr uint32 kFailedToStart = 0x400;  // its ports could not be activated
    static constexpr uint32 kModifiedCounts = 0x800; // its modified mark counts for the project

    // State bits.
    static constexpr uint32 kStarted = 4;
    static constexpr uint32 kOpened = 8;
    static constexpr uint32 kSuspended = 0x10;

    // Change codes.
    static constexpr int32 kDevicesChanged = 102;
    static constexpr int32 kPanelsChanged = 103;

    static constexpr const char8* kDeviceDetection = "Device Detection";

    // Becomes the global studio and the port registry's studio lookup.
    PStudio();
    PStudio(const PStudio&) = delete;
    PStudio& operator=(const PStudio&) = delete;
    // Releases every device, the lists and the tree; clears the global pointer.
    ~PStudio() override;
    CmObject* clone() const override { return nullptr; }

    // The global studio; null before it is made and after it is gone.
    static PStudio* instance();

    // Answers IDeviceList and IDeviceList2 with the interface sub-object.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    void update(CmObject* sender, int32 code) override;
    // "MenuSelect", "Interpret", "DetectDevices" and "Quitting"; true when handled.
    bool notify(FMessage& message) override;

    // ----- Virtual operations, in slot order (IDeviceList2 forwards to them) -----
    int32 countDevices() override;
    // No reference added.
    virtual Veltraxon::IDevice2* getDevice(int32 index);
    virtual int32 countDevicesOfClass(const char8* className);
    virtual Veltraxon::IDevice2* getDeviceOfClass(const char8* className, int32 n);
    virtual Veltraxon::IDevice2* createDeviceByClassID(const Veltraxon::TUID classID, int32 number,
                                                       bool plain);
    virtual Veltraxon::IDevice2* createDevice(const char8* category, const char8* name, int32 number,
                                              bool plain);
    // 2 for no device or one that cannot be removed (no alert); else 0 when
    // removed, 1 when not.
    virtual tresult removeDevice(Veltraxon::FUnknown* device);

    // ----- Finding -----
    // By identity, else by title, below the root.
    PDevice* lookupDevice(const char8* id);
    // The node a backslash path names below the root.
    PDeviceNode* lookupNode(const char8* path) override;
    // The first node of that identity (or title) inside a device, asking the
    // devices in order; null for a name with a backslash.
    PDeviceNode* findNodeByName(const char8* name);
    // The device node directly below the root with that identity.
    PDeviceNode* findDeviceNodeById(const char8* id);
    PDeviceNode* findDeviceNodeByName(const char8* name) { return findNodeByName(name); }
    PDevice* findDeviceByName(const char16* title);
    // The first device whose class is or derives from the class.
    PDevice* findDeviceOfClass(const char8* className);
    PDevice* deviceAt(int32 index) override;
    PDeviceTree* getDeviceTree() const { return tree; }

    // ----- Changing the list -----
    // Under a title of its own (Synth, Synth 2 ...); false for null or a device
    // already in the studio. The flags are added to the device's.
    bool addDevice(PDevice* device, uint32 flags);
    // `number` above 0 appends " <number + 1>" to identity and title.
    bool addDeviceNumbered(PDevice* device, int32 number, bool plain);
    // False with an alert for a device that cannot be removed; false without
    // side effect for one that is not in the studio.
    bool removeDevice(PDevice* device);
    void removeAllDevices();
    void registerDeviceCategory(const char8* name);
    int32 countDeviceCategories() const { return categories.count(); }
    const char8* getDeviceCategory(int32 index) const;

    // ----- The devices as a group -----
    bool startDevices();
    bool stopDevices();
    void openDevices();
    void closeDevices();
    bool isStarted() const { return (state & kStarted) != 0; }
    bool isOpened() const { return (state & kOpened) != 0; }
    void resetAllPorts();
    void broadcastMessage(FMessage& message);
    // Every device's projectLoaded hook, then the solo handling is told.
    void devicesRestored();
    // For a new project: resets the project's devices and forgets the kept
    // states and stored port descriptors.
    void resetProjectDevices();
    bool isAnyDeviceModified();
    void clearDevicesModified();
    void suspendDevices();
    void resumeDevices();
    // Every device's refresh, then the solo handling's.
    void refreshAfterActivation();
    // The refresh of the devices whose state or modified mark belongs to the
    // project.
    void refreshPendingDevices();

    // ----- Persistence (pstudiopersistence.cpp) -----
    // The device list in the preferences ("Studio" / "DeviceList").
    void storeDeviceList();
    // Not when exactly Shift is held; components that no longer exist are
    // passed over silently.
    bool restoreDeviceList();
    // The project's "Devices" object.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    // The binary form: a count, then per entry the identity and a data block.
    bool writeDeviceStates(FArchive& archive);
    bool readDeviceStates(FArchive& archive);
    int32 countKeptStates() const { return keptStates.count(); }
    PMissingDeviceData* getKeptState(int32 index) const;

    // ----- Preferences: thin forwarders to the preferences pool -----
    // No reference added; null without a pool or an object of the class.
    static CmObject* getPreferenceObject(const char8* group, const char8* key, const char8* className);
    // The pool takes over the caller's reference (released when it refuses).
    static bool setPreferenceObject(const char8* group, const char8* key, CmObject* object);
    static bool getPreferenceInt(const char8* group, const char8* key, int32& value);
    static bool setPreferenceInt(const char8* group, const char8* key, int32 value);

    // ----- Detection -----
    // Runs every "Device Detection" component whose information names the
    // category (and the name, when one is given).
    void detectDevices(const char8* detectorCategory, const char8* detectorName);

    // ----- Device panels -----
    PDevicePanel* registerDevicePanel(const char8* name, int32 owner, PDevicePanel::CreateFunction create,
                                      uint8 flags);
    int32 countDevicePanels() const { return panels.count(); }
    PDevicePanel* getDevicePanel(int32 index) const;
    // Opens or activates the panel; answers its window, null when it was
    // closed or cannot be made.
    UWindow* toggleDevicePanel(int32 index);
    // By name: the exact name first, else one that differs only in letter
    // case; -1 when none.
    int32 findDevicePanel(const char8* name) const;
    UWindow* toggleDevicePanelByName(const char8* name);
    UWindow* openDevicePanel(PDevicePanel* panel, bool show);
    bool unregisterDevicePanel(const char8* name, int32 owner);
    void announceDevicePanelClosed(PDevicePanel* panel);
    // Listeners of "Device Panel OpenClose"; not held.
    void addPanelListener(CmObject* listener);
    void removePanelListener(CmObject* listener);
    // Shows (or activates) the panels window.
    void showPanels();
    UWindow* getPanelsWindow() const { return panelsWindow; }

    // The interface sub-object; no reference added.
    Veltraxon::IDeviceList2* getDeviceListInterface() { return &deviceList; }

private:
    class DeviceListInterface final : public Veltraxon::IDeviceList2
    {
    public:
        explicit DeviceListInterface(PStudio& studio) : studio(studio) {}
        tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
        {
            return studio.queryInterface(iid, obj);
        }
        uint32 addRef() override { return studio.addRef(); }
        uint32 release() override { return studio.release(); }
        int32 countDevices() override { return studio.countDevices(); }
        Veltraxon::IDevice2* getDevice(int32 index) override { return studio.getDevice(index); }
        int32 countDevicesOfClass(const char8* className) override
        {
            return studio.countDevicesOfClass(className);
        }
        Veltraxon::IDevice2* getDeviceOfClass(const char8* className, int32 n) override
        {
            return studio.getDeviceOfClass(className, n);
        }
        Veltraxon::IDevice2* createDeviceByClassID(const Veltraxon::TUID classID, int32 number,
                                                   bool plain) override
        {
            return studio.createDeviceByClassID(classID, number, plain);
        }
        Veltraxon::IDevice2* createDevice(const char8* category, const char8* name, int32 number,
                                          bool plain) override
        {
            return studio.createDevice(category, name, number, plain);
        }
        tresult removeDevice(Veltraxon::FUnknown* device) override { return studio.removeDevice(device); }

    private:
        PStudio& studio;
    };

    // The created object as a device added with the number; else released.
    Veltraxon::IDevice2* adoptCreated(CmObject* object, int32 number, bool plain);
    void postDetection();
    void closePanelsWindow();
    // Out of the window manager's factories, as the studio drops the panel.
    static void forgetPanelFactory(PDevicePanel* panel);
    // The kept state of that identity is applied and dropped.
    void handKeptState(PDevice* device);

    PDeviceTree* tree;
    CmLinkedList keptStates;
    CmLinkedList categories;
    CmLinkedList panels;
    CmLinkedList panelListeners;
    UWindow* panelsWindow = nullptr;
    uint32 state = 0;
    DeviceListInterface deviceList{*this};
};
