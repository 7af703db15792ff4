#pragma once
// The track mixer device: the one device whose channels are those of the
// audio and the MIDI mixer devices (its sources), merged into one list in
// mixer order. It owns no channel; the list is rebuilt whenever a source
// announces a change, holds no reference on its channels and drops a channel
// that announces that it goes. It is reachable through a program-wide pointer,
// to which the audio mixer hands the "Mixer" commands it does not carry out
// itself (window commands such as "Windows: Close All"). Tests install a
// device of their own to see and answer the commands.
//
// The selection goes both ways: a source's selection is mirrored here when the
// chosen channel's own flag is set, and selecting here selects in the source.
// Copy, paste, init and the meter switches go to the device that owns the
// selected channel or to every source. While active the device owns the
// per-channel view settings of the track mixer windows (the attribute set),
// which it saves with its binary state and its "Mixer" presets.

#include "audio/mixer/pmixerdevice.h"
#include "gui/graphics/urect.h"
#include "gui/presets/upresetlistvalue.h"

#include <vector>

class FMemoryStream;
class FPresetList;
class PMixerChannel;
class PTrackMixerAttributesSet;
class UView;

class PTrackMixerDevice : public PMixerDevice, public Veltraxon::IPresetStorage
{
    CM_DECLARE_CLASS_IDENTITY(PTrackMixerDevice, PMixerDevice)

public:
    PTrackMixerDevice();
    PTrackMixerDevice(const PTrackMixerDevice&) = delete;
    PTrackMixerDevice& operator=(const PTrackMixerDevice&) = delete;
    // Stops being the program's device when it was; leaves its sources.
    ~PTrackMixerDevice() override;
    // Refused: a clone would share the lists and the attribute set.
    CmObject* clone() const override { return nullptr; }

    // Answers Veltraxon::IPresetStorage, then the mixer device's interfaces.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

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
    // become its sources, the attribute set is made and the list is built;
    // deactivating releases the set and lets the sources go.
    bool activatePorts() override;
    bool deactivatePorts() override;
    // Deactivating and activating again changes nothing here.
    bool resetPorts() override { return true; }

    // The track mixer windows and control strips live in the app layer,
    // which installs their maker at start-up: kinds 0 (the main window), 1 to
    // 3 (the further windows), 1002 (a stand-alone control strip) and 1003
    // (the normal control strip view). A new object for the caller or null.
    using ViewFactory = CmObject* (*)(PTrackMixerDevice& device, int32 kind);
    static void setViewFactory(ViewFactory factory);
    static ViewFactory getViewFactory();
    CmObject* createView(int32 kind, int32 flags) override;

    // The first window view (the project window's mixer page), framed to
    // `frame`: the main window (kind 0) when the maker is installed. Without
    // it, a plain page of a strip per channel in list order, each the skin
    // template "MixerStrip" built for the channel (its name when the skin has
    // none), which fills itself anew whenever the list announces a change.
    // The caller takes the view over.
    UView* createFirstWindowView(const Veltraxon::Rect& frame);
    // The same strips into a plain page made before, in place of what it
    // held; a window the maker made follows the device by itself and is left
    // alone.
    void fillFirstWindowView(UView& view);

    // The view settings of the track mixer windows; none while inactive.
    PTrackMixerAttributesSet* getAttributesSet() const { return attributesSet; }
    FPresetList* getPresetList() const { return presetList; }

    // ----- Binary state -----
    // The attribute set, -1 (no further sets), the preset list. True when the
    // archive has no error.
    bool save(FArchive& archive);
    // Empties the preset list, then reads the set (whose paths resolve once
    // the loaded project's devices are there), the number of further sets
    // (each read and dropped; the first error ends them) and the preset list.
    // A set that fails leaves the preset list empty.
    bool load(FArchive& archive);
    // The studio's project state: the device node's, then `save`. A state
    // written before the device kept its windows' settings there ends after
    // the node's part and reads as it did.
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;
    // The preset list under "Presets" and, while active, the attribute set
    // (the windows' settings) under "ChannelData".
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    // The studio's devices were restored: a loaded set resolves its paths
    // (at the latest on the next "Idle").
    void projectLoaded() override;

    // ----- Presets: the state of an object as a memory stream -----
    // None for none; else its binary state (after `changed`(0x3FD)), with a
    // reference for the caller, positioned at its end.
    FMemoryStream* saveState(CmObject* object);
    // False unless the stream is a memory stream; else loads the object from
    // its start and defers a change notice.
    bool restoreState(CmObject* object, CmObject* stream);
    // Veltraxon::IPresetStorage: the two above.
    CmObject* createPresetObject(CmObject* context) override;
    bool applyPresetObject(CmObject* context, CmObject* presetObject) override;

    // ----- Device tree: the merged channels are the children -----
    int32 getChildCount() override { return countChannels(); }
    PDeviceNode* getDeviceChild(int32 index) override { return getChannel(index); }
    // The base's answer, else any source's ("hasInputChannel").
    bool hasProperty(const char8* name) override;
    // Kept and passed to every source.
    void setMixerView(IController* view) override;
    // The list is made only by the rebuild: these answer true and change
    // nothing.
    bool addChannel(PDeviceNode* node) override;
    bool insertChannel(PDeviceNode* node, int32 index) override;
    bool removeChannel(PDeviceNode* node) override;
    bool removeChannelAt(int32 index) override;
    // The owning mixer selects the channel too (only its flag); then the
    // merged list's selection.
    void selectChannel(PDeviceNode* channel, bool select, int32 mode) override;

    // ----- Sources: the devices whose channels are merged -----
    // False for none or a device that is a source already. The device follows
    // the source and its selection value. The list is not rebuilt here: the
    // caller announces a change of the source.
    bool addSource(PMixerDevice* device);
    // False for a device that is not a source.
    bool removeSource(PMixerDevice* device);
    int32 countSources() const { return static_cast<int32>(sources.size()); }
    // The MIDI mixer device lives in the MIDI layer, which hands it over at
    // its start-up (and none at its shut-down), not held: activation takes it
    // as the second source. An active track mixer takes the new one (and
    // lets the one before go) at once.
    static void setMidiMixer(PMixerDevice* device);
    static PMixerDevice* getMidiMixer();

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
    // "Idle" brings read all and write all up to date when they are stale,
    // and resolves a loaded set still waiting, whose change notice queues
    // behind those queued before it in the pass. "Mixer" commands go to the
    // frontmost track mixer window ("Windows: Next Mixer" and "Windows: Close
    // All" are done here); with no window they are answered as handled and
    // change nothing.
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
    static constexpr int32 kSaveStateNotice = 0x3FD;
    static constexpr int32 kMeterSelectTag = 0x1005;
    static constexpr const char8* kPresetListName = "Mixer";
    static constexpr const char8* kChannelDataKey = "ChannelData";
    static constexpr const char8* kWindowClass = "PTrackMixerWindow";

    // One channel more by the ordering rule: before the first channel of a
    // greater mixer position.
    void insertChannel(PMixerChannel* channel);
    using PMixerDevice::insertChannel;

private:
    void watchChannels(const std::vector<PMixerChannel*>& before);

    void resetAsked();
    bool isSource(const CmObject* object) const;
    // A source's selection moved: mirrored when that channel's flag is set.
    void sourceSelectionChanged(UValue& value);
    // Copy, paste, init and meter switches of the track mixer's own values.
    void passSwitch(UValue& value);
    PMixerDevice* ownerOfSelected();
    void setPasteFrom(PMixerDevice* device);
    int32 runMixerCommand(FMessage& message);

    std::vector<PMixerChannel*> channels;
    std::vector<PMixerDevice*> sources;
    // Each source's selection value, held while the device follows it.
    std::vector<UValue*> sourceSelections;
    PTrackMixerAttributesSet* attributesSet = nullptr;
    FPresetList* presetList = nullptr;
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
