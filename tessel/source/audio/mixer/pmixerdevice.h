#pragma once
// PMixerDevice, the base of every mixer device: a device whose channels are
// the children of its channels node, kept in mixer order, with a selection
// of channels, the values mixer views bind to by name and tag, automation
// switches for all channels at once, and the program-wide list of mixer
// groups.
//
// The selection has two faces. The selection value (tag 4000, "selected")
// holds the index of the channel a control last chose; each channel keeps its
// own selected flag. A control that changes the value does not select at once:
// the change comes back through the messenger as "Change Selection", which
// selects that channel exclusively on the GUI thread. Selecting from code
// (`selectChannel`) moves the value along without that round trip, so that a
// toggle or a range is not undone by the deferred exclusive selection.
//
// Groups are one list for the whole program, not per device: a group links
// channels by the tags of their group values, and a group that keeps fewer
// than two channels goes away.

#include "model/devices/channels/pmixerchannel.h"
#include "model/devices/channels/pmixergroupdbvalue.h"
#include "model/devices/nodes/pdevice.h"

#include "base/values/ufloatvalue.h"

class CmArray;
class IController;
class PMixerGroup;

class PMixerDevice;

// The index of the selected channel; its maximum follows the device's channel
// count and its text is the channel's name.
class PDeviceChannelValue : public UIntValue
{
    CM_DECLARE_CLASS(PDeviceChannelValue, UIntValue)

    explicit PDeviceChannelValue(PDevice* device = nullptr) : UIntValue(0, 1), device(device) {}
    PDeviceChannelValue(const PDeviceChannelValue& other) = default;

    PDevice* getDevice() const { return device; }
    // Not held: the device clears it when it goes before the value.
    void setDevice(PDevice* value) { device = value; }
    // The channel count minus 1; 0 without device or channels.
    int32 getMax() const override;
    // The name of the mixer channel at the value's index, else the number.
    void toString(Veltraxon::String& out) const override;

private:
    PDevice* device;
};

// A linear channel parameter that a mixer group links as a plain number. It
// keeps a scale that follows the value: with span = max - min and d = span /
// 10, scale = (value - min + d) / (d - span), negative for any non-empty
// range; setting the scale sets the value back from it. The ratio is only
// stored and restored.
class PMixerGroupValue : public UFloatValue
{
    CM_DECLARE_CLASS(PMixerGroupValue, UFloatValue)

    PMixerGroupValue() : UFloatValue(0.0f, 1.0f) { scale = scaleOf(getFloat()); }
    PMixerGroupValue(const PMixerGroupValue& other) = default;

    // Bounded; a change stores the value, recomputes the scale and is told.
    void setFloat(float newNumber) override;
    double getScale() const { return scale; }
    // The value the scale stands for (bounded); the change is told.
    void setScale(double number);
    double getRatio() const { return ratio; }
    void setRatio(double number) { ratio = number; }

    // Binary: the float, the scale and the ratio; reading sets scale and ratio
    // first, so that a changed value recomputes the scale.
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;
    // The earlier binary form: a 32-bit integer value, the scale, the ratio.
    bool readLegacy(Veltraxon::FStreamer& stream);
    // "Value", "Scale" and "Ratio".
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

private:
    double scaleOf(double value) const;
    double scale = 0.0;
    double ratio = 0.0;
};

class PMixerDevice : public PDevice, public Veltraxon::IMixerSelection, public IMixerChannelOwner
{
    CM_DECLARE_CLASS(PMixerDevice, PDevice)

    // Tags of the device's own values.
    static constexpr int32 kSelectedTag = 4000;
    static constexpr int32 kSoloDisplayTag = 8194;
    static constexpr int32 kMuteDisplayTag = 8195;
    static constexpr int32 kCopyTag = 8196;
    static constexpr int32 kPasteTag = 8197;
    static constexpr int32 kInitTag = 8198;
    static constexpr int32 kInitAliasTag = 8199;
    static constexpr int32 kMeterFastTag = 8200;
    static constexpr int32 kMeterHoldTag = 8201;
    static constexpr int32 kMeterHoldModeTag = 8202;

    // Selection modes.
    enum SelectionMode : int32
    {
        kModeUnset = 0,
        kModeExclusive = 1,
        kModeRange = 2,
        kModeToggle = 3,
    };
    // Modifier bits of selectionModeFromModifiers.
    static constexpr int32 kShiftKey = 1;
    static constexpr int32 kCommandKey = 4;

    static constexpr const char8* kChangeSelection = "Change Selection";
    static constexpr const char16* kGroupName = u"Group";

    explicit PMixerDevice(const char8* name = "Noname Device");
    // Copies the device part, the order mark, the view and the on/off values;
    // the clone has a selection value of its own.
    PMixerDevice(const PMixerDevice& other);
    // Withdraws its queued "Change Selection".
    ~PMixerDevice() override;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // ----- Overrides, in slot order -----
    // A change of the selection value posts "Change Selection".
    void update(CmObject* sender, int32 code) override;
    // "Change Selection" selects the channel at the selection value's index.
    bool notify(FMessage& message) override;
    UValue* getParameterByTag(int32 tag) override;
    UValue* findValueByPath(const char8* path) override;
    // Automation switches of all channels (tags 4013 and 4014).
    virtual bool setWriteEnabled(bool on);
    bool isWriteEnabled() const override;
    virtual bool setReadEnabled(bool on);
    bool isReadEnabled() const override;
    // Mixer devices open their windows themselves.
    CmObject* createView(int32 kind, int32 flags) override;
    bool hasProperty(const char8* name) override;
    // After loading: unique channel names, then each channel's own.
    void restoreDone() override;
    // Once a project's tracks are connected: each channel's own.
    void projectLoaded() override;
    // The device's operations, each followed by a deferred change notice.
    bool addChannel(PDeviceNode* node) override;
    bool insertChannel(PDeviceNode* node, int32 index) override;
    bool removeChannel(PDeviceNode* node) override;
    bool removeChannelAt(int32 index) override;

    // ----- Own virtual operations, in slot order -----
    // Not held.
    virtual void setMixerView(IController* view) { mixerView = view; }
    // True when a channel moved.
    virtual bool sortChannels();
    // Mode 0 takes the program-wide mode once (1 when none is set).
    virtual void selectChannel(PDeviceNode* channel, bool select, int32 mode);
    virtual void addMeterClient(bool /*add*/) {}
    virtual void resetChannels(bool /*selectedOnly*/) {}
    // The mode every channel shares (PMixerChannel::processSelectionMode).
    void setSelectionMode(int32 mode) override { PMixerChannel::processSelectionMode() = mode; }
    int32 getSelectionMode() override { return PMixerChannel::processSelectionMode(); }
    void resetSelectionMode() override { PMixerChannel::processSelectionMode() = kModeExclusive; }

    // ----- Non-virtual operations -----
    // The n-th selected channel in device order; null when there are fewer.
    PDeviceNode* getSelectedChannel(int32 n);
    static int32 selectionModeFromModifiers(int32 keys);
    // Before the first channel whose mixer order is at least its own.
    bool insertChannelInOrder(PDeviceNode* channel);
    void markOrderDirty() { orderDirty = true; }
    // A channel's new mixer order waits for the next sort.
    void channelOrderChanged(PMixerChannel& /*channel*/) override { markOrderDirty(); }
    bool isOrderDirty() const { return orderDirty; }
    IController* getMixerView() const { return mixerView; }
    UValue* getSelectionValue() { return selection; }

    // ----- Mixer groups, program-wide -----
    static int32 countGroups();
    static PMixerGroup* getGroup(int32 index);
    static PMixerGroup* findGroup(const Veltraxon::ConstString& name);
    static PMixerGroup* findGroupOfChannel(const PMixerChannel* channel);
    static void makeGroupNameUnique(PMixerGroup* group);
    // Takes over the caller's reference.
    static void addGroup(PMixerGroup* group);
    // Frees its channels, then releases it.
    static void removeGroup(PMixerGroup* group);
    static void removeAllGroups();
    // "Unlink Channels": the group of the first selected channel goes.
    void ungroupSelected();
    // "Link Channels": the selected channels leave their groups and form a
    // new one named "Group" (made unique), anchored at the first channel's
    // group values.
    void groupSelectedChannels();
    // "Link Channels" and "Unlink Channels" of the category "Mixer": -1 for
    // any other message; else 1, performed for "Interpret" only.
    int32 interpretGroupCommand(FMessage& message);
    static constexpr const char8* kLinkChannels = "Link Channels";
    static constexpr const char8* kUnlinkChannels = "Unlink Channels";
    // An empty name takes the channel out of its group.
    static void setChannelGroup(PMixerChannel* channel, const Veltraxon::ConstString& name);

protected:
    // Moves the selection value without selecting (no "Change Selection").
    void setSelectionIndex(int32 index);

private:
    static CmArray& groups();
    // Leaves its group; a group left with fewer than two channels goes.
    static void leaveGroup(PMixerChannel* channel);
    static bool isSelected(PDeviceNode* channel);
    static void setSelected(PDeviceNode* channel, bool on);
    // "mixerIndex", else the device's index, else -2.
    int32 positionOf(PDeviceNode* channel);
    void extendSelection(PDeviceNode* clicked);
    // Where a channel of this order goes: before the first of equal or higher order.
    int32 orderedIndexFor(PDeviceNode* channel);
    // Binds a value to the device under the tag and answers it.
    UValue* linked(UValue* value, int32 tag);

    bool orderDirty = false;
    bool selectingFromCode = false;
    IController* mixerView = nullptr;
    PDeviceChannelValue* selection = nullptr;
    UValue copy;
    UValue paste;
    UValue init;
    UValue meterFast;
    UValue meterHold;
    UValue meterHoldMode;
};
