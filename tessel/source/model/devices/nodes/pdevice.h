#pragma once
// PDevice, a device node that is a device of the studio: it owns an array of
// input ports and an array of output ports (registering them with the port
// registry while it is in the studio), a folder of channels made on the first
// insertion, and a class label. Outside components connect ports to it through
// Veltraxon::IConnector. PDeviceTree holds the root node under which the
// studio's devices hang.

#include "base/containers/cmarray.h"
#include "model/devices/nodes/pdevicenode.h"

class PPort;

class PDevice : public PDeviceNode, public Veltraxon::IConnector
{
    CM_DECLARE_CLASS(PDevice, PDeviceNode)

    static constexpr const char8* kDefaultDeviceClass = "Device Class";
    static constexpr const char8* kChannelsFolder = "Channels";
    // Tags of the values a track that owns the device binds to.
    static constexpr int32 kSelectionTag = 4000;
    static constexpr int32 kRecordEnableTag = 4002;
    // The view kind of the device's set-up page.
    static constexpr int32 kSetupView = 100;

    explicit PDevice(const char8* name = nullptr, const char16* title = nullptr);
    // Shares the ports, each with a reference of its own; no channels folder.
    PDevice(const PDevice& other);
    // Takes its own ports out of service (disconnected, unregistered) and
    // releases the channels folder and the ports.
    ~PDevice() override;

    // Answers IConnector; the rest as a device node.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // Removing the channels folder forgets it.
    bool removeChild(FNode* node) override;
    // Also the selection (4000) and record-enable (4002) on/off values, bound
    // to the device the first time they are asked for; they are not among the
    // parameters the table lists.
    UValue* getParameterByTag(int32 tag) override;
    // Kind 100: the "Setup" component registered for the device's class.
    CmObject* createView(int32 kind, int32 flags) override;
    // Also tells the device's MIDI inputs ("SetFreezeLock").
    void setFreezeLock(bool on) override;

    // ----- Own virtual operations, in slot order -----
    // Every output port, then every input port.
    virtual bool activatePorts();
    virtual bool deactivatePorts();
    virtual bool resetPorts();
    virtual void openDevice() {}
    virtual void closeDevice() {}
    virtual int32 countChannels();
    virtual PDeviceNode* getChannel(int32 index);
    virtual int32 indexOfChannel(PDeviceNode* node);
    // Takes over the caller's reference.
    virtual bool addChannel(PDeviceNode* node);
    // A negative index appends.
    virtual bool insertChannel(PDeviceNode* node, int32 index);
    // Hands the folder's reference back to the caller.
    virtual bool removeChannel(PDeviceNode* node);
    // Releases the channel.
    virtual bool removeChannelAt(int32 index);
    // The device that runs the mixer makes a channel for a channel ID and a
    // track number, and takes one away again; none in the base, and the base
    // disposal has nothing to do.
    virtual PDeviceNode* createChannel(int32 /*channelID*/, int32 /*trackNumber*/) { return nullptr; }
    virtual bool disposeChannel(PDeviceNode* /*channel*/) { return true; }
    virtual void suspendProcessing() {}
    virtual void resumeProcessing() {}
    // Null when a device identity is given and is not this device's.
    virtual PPort* findPort(const char8* deviceID, const char8* portName, bool input);
    virtual void disconnectAllPorts();
    // Derived devices write their own preferences.
    virtual void storeDeviceSettings() {}
    // "MIDI" and the like in derived devices.
    virtual const char8* getDeviceKind() { return nullptr; }
    // Takes over the caller's reference; with `registerIt` also registers it.
    virtual bool addInputPort(PPort* port, bool registerIt);
    // Disconnects, unregisters and releases it.
    virtual bool removeInputPort(PPort* port);
    virtual bool addOutputPort(PPort* port, bool registerIt);
    virtual bool removeOutputPort(PPort* port);
    // Around the making of a channel; nothing in the base.
    virtual void beginChannelChange() {}
    virtual void endChannelChange() {}
    // Brings the device up to date (after a project became active); nothing in
    // the base.
    virtual void refreshDevice() {}
    tresult connect(Veltraxon::FUnknown* other) override;
    bool isConnected(Veltraxon::FUnknown* other) override;

    // ----- Non-virtual operations -----
    // With a type, the index-th port of that type.
    PPort* getInputPort(int32 index, const char8* type = nullptr) const;
    PPort* getOutputPort(int32 index, const char8* type = nullptr) const;
    int32 countInputPorts(const char8* type = nullptr) const;
    int32 countOutputPorts(const char8* type = nullptr) const;
    // By name, exactly.
    PPort* findInputPort(const char8* name) const;
    PPort* findOutputPort(const char8* name) const;
    // "Device Class" is the default and empties the label.
    void setDeviceClass(const char8* text);
    const char8* getDeviceClass() const;
    PDeviceNode* getChannelsNode() const { return channelsNode; }
    // The track that owns the device, set and cleared by track events; not held.
    void setOwnerTrack(CmObject* track) { ownerTrack = track; }
    CmObject* getOwnerTrack() const { return ownerTrack; }

protected:
    // A device whose channels folder is of its own class makes it before the
    // first channel: takes over the caller's reference and adds it as a
    // child. False (nothing taken) when the device has a folder already.
    bool adoptChannelsNode(PDeviceNode* folder);

private:
    static PPort* portOf(const CmArray& ports, int32 index, const char8* type);
    static int32 countOf(const CmArray& ports, const char8* type);
    static PPort* portNamed(const CmArray& ports, const char8* name);
    void takeOutOfService(CmArray& ports);

    PDeviceNode* channelsNode = nullptr;
    CmObject* ownerTrack = nullptr;
    UValue selection;
    UValue recordEnable;
    FString deviceClass;
    CmArray inputs;
    CmArray outputs;
};

class PDeviceTree : public FTree
{
    CM_DECLARE_CLASS(PDeviceTree, FTree)

    PDeviceTree();
    // A tree of its own with an empty root.
    PDeviceTree(const PDeviceTree& other);
    PDeviceTree& operator=(const PDeviceTree&) = delete;
    ~PDeviceTree() override;

    FNode* getRoot() const override { return root; }
    bool addDevice(PDeviceNode* node);
    bool removeDevice(PDeviceNode* node);
    const FString& getName() const { return name; }

private:
    PDeviceNode* root;
    FString name;
};
