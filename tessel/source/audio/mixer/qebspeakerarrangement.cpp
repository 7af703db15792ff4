#include "audio/mixer/qebspeakerarrangement.h"

#include "audio/streams/aspeakerarrangement.h"
#include "base/archive/farchive.h"
#include "base/streams/fstream.h"

CM_IMPLEMENT_CLASS(QEBSpeakerArrangement, CmObject, 1);

QEBSpeakerArrangement::QEBSpeakerArrangement() = default;

bool QEBSpeakerArrangement::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    uint32 flags = 0;
    if (!stream->readInt32u(flags)) return false;
    speakerFlags = flags;
    for (int32 i = 0; i < kMapSize; ++i)
    {
        int32 index = i;
        if (!stream->readInt32(index)) return false;
        setOutputIndex(i, index);
    }
    return true;
}

bool QEBSpeakerArrangement::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !stream->writeInt32u(speakerFlags)) return false;
    for (int32 index : outputMap)
        if (!stream->writeInt32(index)) return false;
    return true;
}

int32 QEBSpeakerArrangement::getOutputIndex(int32 position) const
{
    return position >= 0 && position < kMapSize ? outputMap[position] : position;
}

void QEBSpeakerArrangement::setOutputIndex(int32 position, int32 index)
{
    if (position < 0 || position >= kMapSize) return;
    outputMap[position] = index >= 0 && index < kMapSize ? index : position;
}

void QEBSpeakerArrangement::fillSpeakers(ASpeakerArrangement& arrangement) const
{
    arrangement.setChannelMask(speakerFlags);
}

void QEBSpeakerArrangement::fillOutputIndexMap(int32* map) const
{
    if (!map) return;
    for (int32 i = 0; i < kMapSize; ++i)
        map[i] = outputMap[i];
}
