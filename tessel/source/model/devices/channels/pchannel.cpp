/*
 * Builds channel nodes and reads their state blocks, which are recognised by a leading marker.
 */
#include "model/devices/channels/pchannel.h"

#include "base/archive/farchive.h"
#include "base/streams/fstream.h"

CM_IMPLEMENT_ABSTRACT_CLASS(PChannel, PDeviceNode, 1);

PChannel::PChannel() : PDeviceNode("NoID", u"Noname", nullptr) {}

PChannel::PChannel(const char8* name, const char16* title, FNode* parent) : PDeviceNode(name, title, parent)
{
}

bool PChannel::readState(FArchive& archive, int32 /*mode*/)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    // Remembered so that a missing marker leaves the stream unmoved; a failure in readBinary is
    // passed on without rewinding.
    const int64 start = stream->tell();
    int32 marker = 0;
    if (!stream->readInt32(marker) || marker != kStateMarker)
    {
        stream->seek(start, 0);
        return false;
    }
    return readBinary(archive);
}

void PChannel::writeIdentification(Veltraxon::String& out) const
{
    getPath(out);
}
