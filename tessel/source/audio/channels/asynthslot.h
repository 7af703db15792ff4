#pragma once
// The instrument slots. An `ASynthSlot` is a slot of the mixer's instrument
// rack ("Qeb Instruments"): its instrument runs as a synth unit of the engine
// (`QebProcessSynth`), and each output in use plays into a synth channel of
// the mixer of its own. The channels belong to the mixer; the slot keeps
// which channel is which output and listens for a channel's end. Loading an
// instrument activates output 0 (unless a project is loading) and offers a
// MIDI track; the user switches further outputs on and off through the
// output menu ("activateOutput").
//
// An `AInstrumentSlot` is the slot of an instrument track: its instrument
// plays into the track's one channel, and it makes no channels of its own.
//
// Freezing renders every output channel into a file (the instrument freeze
// exporter), puts a freeze player on each output of the synth unit and
// switches the plug-in off and releases it until the user unfreezes. Every
// change of units, outputs and players happens with the engine suspended;
// each suspension is paired with a deferred resume.
//
// Change notices to the synth unit (its dependent): 1007 and 1012 before
// the instrument changes, 1009 when the active state toggles, 1010 and 1013
// after it changed; 1024 when the slot's frozen flag changed.

#include "audio/channels/aslot.h"
#include "gui/values/umenuvalue.h"

#include <functional>
#include <vector>

class ASpeakerArrangement;
class AudioStream;
class FPath;
class FStream;
class QEBChannel;
class QEBSynthChannel;
class QebInstrumentChannel;
class QebOpFreezePlayer;
class QebProcessSynth;

namespace Veltraxon
{

// An optional host class, found by its identifier, that may keep a rack slot
// from offering a MIDI track for the instrument just loaded into it.
class IMidiTrackOfferFilter : public FUnknown
{
public:
    // kResultFalse: no MIDI track is offered for the plug-in device.
    virtual tresult canOfferMidiTrack(FUnknown* pluginDevice) = 0;

    static const FUID iid;

protected:
    ~IMidiTrackOfferFilter() = default;
};

} // namespace Veltraxon

class ASynthSlot : public APluginSlot
{
    CM_DECLARE_CLASS_IDENTITY(ASynthSlot, APluginSlot)
    FClass* classInfo() const override { return &ASynthSlot::classRecord; }
    static FClass classRecord;
    // Not a copy of an insert slot.
    CmObject* clone() const override { return nullptr; }

public:
    // The most outputs an instrument has.
    static constexpr int32 kMaxOutputs = 16;
    static constexpr int32 kInstrumentTrackSlot = 32;

    static constexpr int32 kFreezeTag = 4127;
    static constexpr int32 kActivateOutputTag = 4128;
    static constexpr int32 kExtractSoundTag = 4129;
    // The output menu's first item.
    static constexpr int32 kActivateAllTag = -2;
    static constexpr int32 kDeactivateAllTag = -1;
    // What the output menu shows between choices.
    static constexpr int32 kNoChoice = -3;
    static constexpr int32 kFrozenChanged = 1024;
    // Output i of the rack slot s is the deck's channel 0x47 's' 'i'.
    static constexpr int32 kOutputIdBase = 0x47000000;
    static int32 outputChannelId(int32 slotIndex, int32 output)
    {
        return kOutputIdBase + slotIndex * 65536 + output;
    }
    // A freeze without a tail of its own renders this far beyond the end.
    static constexpr int32 kDefaultTailSeconds = 5;
    // The tail a freeze renders for `maxTail` (whole seconds; a negative one
    // takes the default).
    static int32 tailSeconds(double maxTail);

    // "AskCreateMidiTrack" in the group "QEB": what loading an instrument
    // into the rack does about a MIDI track.
    static constexpr const char8* kAskCreateMidiTrackKey = "AskCreateMidiTrack";
    enum MidiTrackChoice : int32
    {
        kAlwaysCreate = 0,
        kNeverCreate = 1,
        kAskToCreate = 2,
    };
    // The stored choice; kAskToCreate when none is stored.
    static int32 getAskCreateMidiTrack();
    static void setAskCreateMidiTrack(int32 choice);
    // The preference page item (start-up, "ASynthSlot").
    static void registerPreferences();

    // The application's state code (one byte), which the application
    // framework sets; the MIDI-track offer reads it. In state 2 no track is
    // offered; in state 4 one is made without asking, whatever the choice.
    static constexpr uint8 kNoMidiTrackState = 2;
    static constexpr uint8 kCreateMidiTrackState = 4;
    static uint8 getApplicationState();
    static void setApplicationState(uint8 state);
    // What "Extract Sound" hands the track-template service.
    static constexpr const char8* kExtractSoundKey = "TrackTemplateHasQEBi";
    static constexpr const char16* kExtractSoundTitle = u"Extract Sound";

    static constexpr const char16* kActivateAllTitle = u"Activate All Outputs";
    static constexpr const char16* kDeactivateAllTitle = u"Deactivate All Outputs (except the first one)";
    static constexpr const char16* kInactiveFreezeText = u"You can not freeze an inactive instrument!";
    static constexpr const char16* kNotConnectedFreezeText =
        u"Instrument is not connected. Freeze is not possible.";
    static constexpr const char16* kMissingFreezeFileText =
        u"The cache file for frozen instrument \"%s\" could not be found. The instrument will be unfrozen.";
    static constexpr const char16* kCreateMidiTrackQuestion =
        u"Do you want to create a MIDI track assigned to plugin \"%s\"?";
    static constexpr const char16* kDeactivateOutputQuestion =
        u"Are you sure you want to deactivate the output \"%s\"?";
    static constexpr const char16* kDeactivateAllQuestion =
        u"Are you sure you want to deactivate all outputs (except the first one)?";

    ASynthSlot();
    // Takes the instrument out (its outputs deactivated, its unit released)
    // and gives back the freeze players.
    ~ASynthSlot() override;

    // Outputs of the instrument in the slot: the synth unit's (or the
    // operator's) output count, at least the highest attached output + 1.
    int32 countOutputs() const;
    QebProcessSynth* getSynthUnit() const { return synthUnit; }

    // ----- The outputs' channels -----
    // The synth channel of output n, or null.
    QEBSynthChannel* getSynthChannel(int32 output) const;
    // The channel output n plays into, which a freeze renders and its
    // player feeds: the synth channel (a track's slot answers its track's).
    virtual QEBSynthChannel* getOutputChannel(int32 output) const { return getSynthChannel(output); }
    // The synth channel of output n, made through the mixer device when the
    // output has none yet; null for an output out of range or without a
    // mixer device. Takes no part in naming or connecting (the older mixer
    // forms restore through it).
    QEBSynthChannel* activateOutput(int32 output);
    // Makes `channel` output n of the slot (a channel already there is let
    // go). False for an output out of range, a null channel, or a channel
    // that another output of the slot already has; the caller then removes
    // the channel.
    bool attachChannel(int32 output, QEBSynthChannel* channel);
    // Forgets the channel (it was removed); true when it was one of ours.
    bool detachChannel(const QEBChannel* channel);
    bool ownsChannel(const QEBChannel* channel) const;
    bool hasOutputChannel(const QEBChannel* channel) const { return ownsChannel(channel); }
    // Every output's channel (getOutputChannel), in output order.
    void collectOutputChannels(std::vector<QEBSynthChannel*>& list) const;
    // A stored output channel after a load: connected when it fits output
    // n, else removed from the mixer; its description goes to `text`.
    bool attachOutputChannel(int32 output, QEBSynthChannel* channel, Veltraxon::String& text);
    // An output channel's solo state reaches the instrument's MIDI inputs,
    // unless another output channel is still soloed.
    void forwardSolo(QEBChannel* channel, bool on);

    // ----- Virtual operations, in slot order -----
    // Finds (makes) the output's channel, names and connects it; false
    // without a mixer or a channel.
    virtual bool activateOutputChannel(int32 output);
    virtual void deactivateOutputChannel(int32 output);
    // The deck's channel for the output's identifier, made when needed.
    virtual QEBSynthChannel* findOutputChannel(int32 output);
    virtual void createOutputAutomation(QEBChannel* channel);
    virtual void nameOutputChannel(int32 output, QEBChannel* channel);
    virtual void reportConfigurationMismatch(const Veltraxon::String& text);

    // ----- The output menu -----
    UMenuValue& getActivateOutputValue() { return activateOutput_; }
    UMenu* getOutputMenu() const { return outputMenu; }
    UValue& getFreezeValue() { return freezeValue; }
    UValue& getExtractSoundValue() { return extractSound; }
    const Veltraxon::String& getExtractName() const { return extractName; }
    void setExtractName(const Veltraxon::String& name) { extractName = name; }

    // The automation enables of the instrument (tags 4014 and 4013).
    UValue* getReadEnable() { return &readEnable; }
    UValue* getWriteEnable() { return &writeEnable; }

    // The plug-in's name: its own, the registry's for its class, or the
    // device's title.
    Veltraxon::String pluginName() const;

    // ----- Freeze -----
    // doFreeze false unfreezes (false: nothing was frozen, or it went).
    bool freeze(bool doFreeze, double maxTail);
    bool isInstrumentFrozen() const { return instrumentFrozen; }
    // The instrument freeze exporter's player for output n over `source`.
    QebOpFreezePlayer* createFreezePlayer(int32 output, AudioStream* source);
    // The file of every freeze player that has one; whether any was added.
    bool collectFreezeFiles(std::vector<FPath*>& list) const;
    // Every freeze player lets go of its stream (before its file is deleted).
    void releaseFreezeStreams();
    // While frozen: the freeze files go when their players are released,
    // unless `keep`.
    void setKeepFreezeFiles(bool keep);
    // The freeze players of frozen outputs, in output order.
    int32 countFreezePlayers() const;
    QebOpFreezePlayer* getFreezePlayer(int32 index) const;
    QebOpFreezePlayer* getFreezePlayerOf(int32 output) const;
    // Takes one reference; null takes the player of that output away.
    bool setFreezePlayer(int32 output, QebOpFreezePlayer* player);
    // Some freeze player plays a file.
    bool hasFreezeFiles() const;

    // ----- Overrides -----
    void setDevice(PDevice* device, bool release) override;
    void setChannelName(const Veltraxon::String& name) override;
    void pluginLoaded() override;
    bool hasProperty(const char8* name) override;
    // The node's freeze switch.
    void setFreezeLock(bool on) override;
    void refreshFrozen() { setFreezeLock(instrumentFrozen); }
    UValue* findValueByPath(const char8* path) override;
    UValue* getParameterByTag(int32 tag) override;
    // Removes the freeze players, deactivates every output, then empties the
    // slot; the enables return to on.
    void reset() override;
    // The output channels follow the instrument device.
    void setPlugin(PDevice* pluginDevice, QebOperator* pluginOperator) override;
    void removePlugin() override;
    // The slot's values (menu, freeze, extract sound) and an output channel
    // leaving the mixer (its "going" notice) or being destroyed (code 2).
    void update(CmObject* sender, int32 code) override;
    // "FreezeChannel" toggles the freeze.
    bool notify(FMessage& message) override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    bool readSettings(FAttributes& attributes, int32 mode) override;
    // The insert slot's form, then the instrument's channel records; a
    // count or an output beyond the block or the instrument is skipped.
    bool readBinary(FArchive& archive) override;

protected:
    // The engine's pieces of a device: the synth unit for the plug-in's
    // operator, registered, in the root and prepared.
    void buildSynthUnit();
    void releaseSynthUnit();
    void rebuildOutputMenu();
    void updateOutputItem(int32 output);
    // Output n of the synth unit to the channel's own bus, and the plug-in's
    // output bus n on; or off.
    void connectOutput(int32 output, QEBChannel* channel);
    void disconnectOutput(int32 output);
    bool outputMatches(int32 output, QEBChannel* channel) const;
    void describeOutput(int32 output, QEBChannel* channel, Veltraxon::String& text) const;
    void describeOutputs(Veltraxon::String& text) const;
    // The arrangement of output n: the unit's, the operator's, or empty.
    const ASpeakerArrangement* outputArrangement(int32 output) const;
    bool outputBusName(int32 output, Veltraxon::String& name) const;
    // The slot or the mixer reads a stored state: nothing is activated or offered.
    bool projectLoading() const;
    // The slot's position in its folder (0 without one).
    int32 rackIndex() const;
    // Rack slots holding an instrument of this slot's class, this one too.
    int32 countSameInstruments() const;

    void applyFreeze(bool frozen, bool releaseInstance, bool keepOnState);
    void removeFreezePlayers();
    // After a load: every player's file looked for; false unfreezes.
    bool checkFreezeFiles();
    bool storeFreezePlayers(FAttributes& attributes);
    bool restoreFreezePlayers(FAttributes& attributes);
    // "GetFreezeParams" to the application; false unless it answered 1.
    bool askFreezeParams(FPath*& folder, double& start, double& end);
    // The older binary form's channel records (see readBinary).
    static bool readChannelRecords(FStream& stream, int16& version, int64& blockEnd,
                                   const std::function<bool(bool output, int32 index, int32 count)>& read);
    // The look-ahead of the older binary form: the stored channels' input
    // arrangements, for a placeholder; the reading position is kept.
    void peekStoredArrangements(FArchive& archive);

    bool instrumentFrozen = false;
    // Outputs whose channels a frozen instrument had frozen on their own.

private:
    // The optional filter's answer: false when one is installed and refuses.
    bool midiTrackOfferAllowed();
    // "Extract Sound": the track-template service, when there is one, makes
    // a template of the slot's sound.
    void extractSoundTemplate();
    void forgetChannel(QEBSynthChannel* channel);
    void menuChosen(int32 tag);
    void clearStoredArrangements();

    // Owned; none without an instrument.
    QebProcessSynth* synthUnit = nullptr;
    // Not held: the mixer owns its channels; the slot listens for their end.
    std::vector<QEBSynthChannel*> outputs;
    // One place per output, each holding its player or nothing; owned.
    std::vector<QebOpFreezePlayer*> freezePlayers;
    UValue freezeValue;
    UMenu* outputMenu = nullptr;
    UMenuValue activateOutput_;
    UValue extractSound;
    Veltraxon::String extractName;
    std::vector<ASpeakerArrangement*> storedInputArrangements;
    std::vector<ASpeakerArrangement*> storedOutputArrangements;
    bool hasStoredArrangements = false;
    bool settingMenu = false;
    UValue readEnable;
    UValue writeEnable;
};

// The slot of an instrument track: output 0 plays into the track's channel.
class AInstrumentSlot : public ASynthSlot
{
    CM_DECLARE_CLASS_IDENTITY(AInstrumentSlot, ASynthSlot)
    FClass* classInfo() const override { return &AInstrumentSlot::classRecord; }
    static FClass classRecord;

public:
    AInstrumentSlot() : AInstrumentSlot(nullptr) {}
    // The channel is not held.
    explicit AInstrumentSlot(QebInstrumentChannel* trackChannel);
    ~AInstrumentSlot() override;

    QebInstrumentChannel* getTrackChannel() const { return trackChannel; }
    // Output 0 plays into the track's channel, which the slot does not own.
    QEBSynthChannel* getOutputChannel(int32 output) const override;

    // The track's channel is its only output channel: nothing to activate,
    // find, name or automate.
    bool activateOutputChannel(int32) override { return false; }
    void deactivateOutputChannel(int32) override {}
    QEBSynthChannel* findOutputChannel(int32) override { return nullptr; }
    void createOutputAutomation(QEBChannel*) override {}
    void nameOutputChannel(int32, QEBChannel*) override {}
    void reportConfigurationMismatch(const Veltraxon::String& text) override;

    void setDevice(PDevice* device, bool release) override;
    // No MIDI track is offered for a track's own instrument.
    void pluginLoaded() override {}
    bool storeAttributes(FAttributes& attributes) override;
    bool readSettings(FAttributes& attributes, int32 mode) override;
    // An instrument track slot has no binary form: nothing is read.
    bool readBinary(FArchive& archive) override;

private:
    QebInstrumentChannel* trackChannel;
};
