/*
 * Saves an AudioFormat in two forms, as named attributes or as binary fields in a fixed order, and
 * restores it from either.
 */
#include "audio/files/audioformat.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/streams/fstream.h"

CM_IMPLEMENT_CLASS(AudioFormat, CmObject, 0);

bool AudioFormat::storeAttributes(FAttributes& attributes)
{
    attributes.setFloat("rate", rate);
    attributes.setInt("sampleSize", sampleSize);
    attributes.setInt("channels", channels);
    return true;
}

bool AudioFormat::restoreAttributes(FAttributes& attributes)
{
    attributes.getFloat("rate", rate);
    attributes.getInt16("sampleSize", sampleSize);
    attributes.getInt16("channels", channels);
    return true;
}

// The 16-bit values pass through locals, so a read that stops early leaves sampleSize and channels
// as they were, while rate may already be replaced. Stored bits come back as signed values: 65535
// is read as -1. The answer depends on the archive's error state alone.
bool AudioFormat::readBinary(FArchive& archive)
{
    if (FStream* stream = archive.getStream())
    {
        uint16 size = 0, count = 0;
        if (stream->readFloat(rate) && stream->readInt16u(size) && stream->readInt16u(count))
        {
            sampleSize = static_cast<int16>(size);
            channels = static_cast<int16>(count);
        }
    }
    return archive.getError() == 0;
}

bool AudioFormat::writeBinary(FArchive& archive)
{
    if (FStream* stream = archive.getStream())
    {
        stream->writeFloat(rate);
        stream->writeInt16u(static_cast<uint16>(sampleSize));
        stream->writeInt16u(static_cast<uint16>(channels));
    }
    return archive.getError() == 0;
}
