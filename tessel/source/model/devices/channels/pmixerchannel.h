#pragma once
// PMixerChannel, a channel of the mixer as the document model asks it: its
// place in the mixer's order (which sorts tracks by their channels) and its
// "mixerIndex" value, which track numbering sets; and what the track that
// plays through it hands over while it is attached: a provider of the track's
// controller, its loop handler and its colour and icon controllers. The mixer
// channels proper replace it.

#include "base/guistubs/uvalue.h"
#include "model/devices/channels/pchannel.h"

class PMixerChannel : public PChannel
{
    CM_DECLARE_CLASS_NO_RECORD(PMixerChannel, PChannel)

    PMixerChannel();
    // A copy holds nothing of the track's.
    PMixerChannel(const PMixerChannel& other);
    ~PMixerChannel() override;

    // "mixerIndex" answers the index value; other paths as the node does.
    UValue* findValueByPath(const char8* path) override;

    void setOrder(int32 number) { order = number; }
    int32 getOrder() const { return order; }
    int32 getMixerIndex() const { return mixerIndex.getValue(); }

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
    int32 order = 0;
    CmObject* provider = nullptr;
    CmObject* loop = nullptr;
    CmObject* colorController = nullptr;
    CmObject* iconController = nullptr;
};
