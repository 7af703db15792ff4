#pragma once
// The track mixer device: the one device whose channels are those of the
// audio and the MIDI mixer devices (its sources), merged into one list in
// mixer order. It owns no channel; the list is rebuilt whenever a source
// announces a change, holds no reference on its channels and drops a channel
// that announces that it goes. It is reachable through a program-wide pointer,
// to which the audio mixer hands the "Mixer" commands it does not carry out
// itself (window commands such as "Windows: Close All"). Tests install a
// device of their own to see and answer the commands.

#include "audio/mixer/pmixerdevice.h"

#include <vector>

class PMixerChannel;

class PTrackMixerDevice : public PMixerDevice
{
    CM_DECLARE_CLASS_IDENTITY(PTrackMixerDevice, PMixerDevice)

public:
    PTrackMixerDevice();
    PTrackMixerDevice(const PTrackMixerDevice&) = delete;
    PTrackMixerDevice& operator=(const PTrackMixerDevice&) = delete;
    // Stops being the program's device when it was; leaves its sources.
    ~PTrackMixerDevice() override;
    CmObject* clone() const override { return nullptr; }

    // The start-up record's name and the studio flags of the device.
    static constexpr const char8* kRecordName = "PTrackMixerDevice";
    static constexpr uint32 kStudioFlags = 0x182;
    static constexpr const char8* kDefaultsGroup = "TrackMixerDeviceDefaults";
    static constexpr const char8* kCommandModeKey = "CommandMode";
    // "All Channels": the merged, the input and the output channels.
    static constexpr int32 kAllChannels = 7;

    // The program's track mixer device, not held; null when none.
    static PTrackMixerDevice* getInstance();
    // Answers the device installed before.
    static PTrackMixerDevice* setInstance(PTrackMixerDevice* device);
    // The start-up step: makes the one device, adds it to the studio and
    // reads the command mode from the defaults (writing it to an empty
    // group). Nothing without a studio or when the device exists.
    static void createInstance();
    // Which channels the commands of the track mixer windows affect: 1 the
    // merged channels, 2 the inputs, 4 the outputs, 8 only selected ones.
    static int32& commandMode();

    // The studio activates the device: the audio and the MIDI mixer devices
    // become its sources and the list is built; deactivating lets them go.
    bool activatePorts() override;
    bool deactivatePorts() override;

    // ----- Sources: the devices whose channels are merged -----
    // False for none or a device that is a source already. The list is not
    // rebuilt here: the caller announces a change of the source.
    bool addSource(PMixerDevice* device);
    // False for a device that is not a source.
    bool removeSource(PMixerDevice* device);
    int32 countSources() const { return static_cast<int32>(sources.size()); }

    // ----- The merged list -----
    // Every channel of the sources but their input channels, in the sources'
    // order, each before the first channel of a greater mixer position.
    void rebuildChannelList();
    // Empties the list and keeps it empty until it is resumed.
    void suspendChannelList();
    void resumeChannelList();
    bool isChannelListSuspended() const { return listSuspended; }
    int32 countChannels() override { return static_cast<int32>(channels.size()); }
    PDeviceNode* getChannel(int32 index) override;
    // -1 for none or a channel that is not in the list.
    int32 indexOfChannel(PDeviceNode* channel) override;

    // A source's change rebuilds the list; a source or channel that goes
    // leaves it. Read all and write all switch automation of every source's
    // channels (any value above 0 is on); reset channels asks which to reset
    // and goes back to 0; message 0x401 marks the automation state stale.
    void update(CmObject* sender, int32 code) override;
    // "Idle" brings read all and write all up to date when they are stale.
    bool notify(FMessage& message) override;
    // 0x2000 read all, 0x2001 write all; none for 4013 and 4014: the track
    // mixer itself is not automated.
    UValue* getParameterByTag(int32 tag) override;
    // The global switches by name, then the base, then each source.
    UValue* findValueByPath(const char8* path) override;
    // Read all and write all from the sources' channels.
    void refreshAutomationState();

    // The global switches' tags.
    static constexpr int32 kReadAllTag = 0x2000;
    static constexpr int32 kWriteAllTag = 0x2001;
    static constexpr int32 kResetChannelsTag = 0x6D69616C;
    static constexpr int32 kAutomationChanged = 0x401;

    // One channel more by the ordering rule: before the first channel of a
    // greater mixer position.
    void insertChannel(PMixerChannel* channel);
    using PMixerDevice::insertChannel;

private:
    void watchChannels(const std::vector<PMixerChannel*>& before);

    void resetAsked();

    std::vector<PMixerChannel*> channels;
    std::vector<PMixerDevice*> sources;
    UValue allInsertsBypass;
    UValue allSendsBypass;
    UValue allEQBypass;
    UValue resetChannels;
    UValue writeAll;
    UValue readAll;
    bool listSuspended = false;
    bool automationStale = true;
    // While read all and write all are brought up to date: not edits.
    bool refreshingAutomation = false;
};
