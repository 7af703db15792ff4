/*
 * Moves the list's entry count through the archive's stream and tells entry failures that a reader
 * may pass over from those that end the read.
 */
#include "base/values/fattributelist.h"

#include "base/archive/farchive.h"
#include "base/streams/fstream.h"

bool FAttributeListBinary::writeCount(FArchive& archive, int32 count)
{
    FStream* stream = archive.getStream();
    return stream && stream->writeInt32(count);
}

bool FAttributeListBinary::readCount(FArchive& archive, int32& count)
{
    FStream* stream = archive.getStream();
    return stream && stream->readInt32(count);
}

bool FAttributeListBinary::isSkippableError(FArchive& archive)
{
    const int32 error = archive.getError();
    if (error != FArchive::kBadData && error != FArchive::kLoadFailed) return false;
    // Reached only for the two skippable codes, so any other error stays pending.
    archive.clearError();
    return true;
}

bool FAttributeListBinary::isClean(FArchive& archive)
{
    return archive.getError() == 0;
}
