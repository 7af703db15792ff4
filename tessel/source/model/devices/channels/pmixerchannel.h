#pragma once
// PMixerChannel, a channel of the mixer as the document model asks it: its
// place in the mixer's order (which sorts tracks by their channels) and its
// "mixerIndex" value, which track numbering sets; and what the track that
// plays through it hands over while it is attached: a provider of the track's
// controller, its loop handler and its colour and icon controllers. It also
// carries what the mixer device keeps for every channel: its name, its
// selected flag (value tag 4000), its group, and a kind with a process unit
// that the engine's channels answer (0 and none here), through which the
// model tells audio channels apart without linking the engine.

#include "base/guistubs/uvalue.h"
#include "model/devices/channels/pchannel.h"

class PMixerChannel;
class PMixerGroup;

// Told when a channel's mixer order changes (the device re-sorts).
class IMixerChannelOwner
{
public:
    virtual void channelOrderChanged(PMixerChannel& channel) = 0;

protected:
    ~IMixerChannelOwner() = default;
};

class PMixerChannel : public PChannel
{
    CM_DECLARE_CLASS_NO_RECORD(PMixerChannel, PChannel)

    PMixerChannel();
    // A copy holds nothing of the track's.
    PMixerChannel(const PMixerChannel& other);
    ~PMixerChannel() override;

    // "mixerIndex" answers the index value; other paths as the node does.
    UValue* findValueByPath(const char8* path) override;

    static constexpr int32 kSelectedTag = 4000;

    // The engine's channel kinds, declared here so the model can tell them
    // apart without linking the engine.
    enum Kind : int32
    {
        kNoKind = 0,
        kDisk = 1,
        kSubmixer = 2,
        kSynth = 3,
        kInstrument = 4,
        kRewire = 5,
        kFxMixer = 6,
        kInput = 7,
        kOutput = 8,
    };

    // Tells the owner when the number changes.
    void setOrder(int32 number);
    int32 getOrder() const { return order; }
    int32 getMixerIndex() const { return mixerIndex.getValue(); }
    // Not held.
    void setOwner(IMixerChannelOwner* value) { owner = value; }
    IMixerChannelOwner* getOwner() const { return owner; }

    // The channel's name (its title).
    void setName(const char16* text) { setTitle(text); }
    const Veltraxon::String& getName() const { return getTitleString(); }

    // The selected flag, value tag 4000; setting it tells its dependents.
    UValue& getSelectedValue() { return selected; }
    bool isSelected() const { return selected.getValue() != 0; }
    void setSelected(bool state) { selected.setValue(state ? 1 : 0); }

    // Not held; null for none. Also sets the group number from a name of
    // the form "Group %d" (0 for any other name or no group).
    void setGroup(PMixerGroup* value);
    PMixerGroup* getGroup() const { return group; }
    UIntValue& getGroupNumberValue() { return groupNumber; }

    // What the engine's channels answer: their kind (kNoKind for none), whether
    // they made their process unit, and an instrument channel's device.
    virtual int32 getChannelKind() const { return 0; }
    virtual bool hasProcessUnit() const { return false; }
    virtual CmObject* getInstrumentDevice() const { return nullptr; }

    // Each takes a reference of its own and gives back the old one; null
    // clears.
    void setTrackControllerProvider(CmObject* provider);
    CmObject* getTrackControllerProvider() const { return provider; }
    void setTrackLoop(CmObject* loopHandler);
    CmObject* getTrackLoop() const { return loop; }
    void setTrackControllers(CmObject* colorController, CmObject* iconController);
    CmObject* getColorController() const { return colorController; }
    CmObject* getIconController() const { return iconController; }

private:
    UIntValue mixerIndex{0, 0x7FFFFFFF};
    UValue selected;
    UIntValue groupNumber{0, 0x7FFFFFFF};
    IMixerChannelOwner* owner = nullptr;
    PMixerGroup* group = nullptr;
    int32 order = 0;
    CmObject* provider = nullptr;
    CmObject* loop = nullptr;
    CmObject* colorController = nullptr;
    CmObject* iconController = nullptr;
};
