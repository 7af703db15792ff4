/*
 * Stores a region's name and four time values in attribute and binary form, the latter with the
 * inherited IDList part, and limits the snap position to the region.
 */
#include "audio/events/mregionmarker.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/streams/fstream.h"

#include <algorithm>

CM_IMPLEMENT_CLASS(MRegionMarker, MEvent, 2);

MRegionMarker::MRegionMarker(const char16* text) : name(text ? text : u"") {}

// With start 100 and length 50, a snap of 80 gives 100, 120 stays 120 and 400 gives 150. The
// stored snap is not changed.
double MRegionMarker::getSnapInside() const
{
    if (snap < start) return start;
    return std::min(snap, start + length);
}

bool MRegionMarker::storeAttributes(FAttributes& list)
{
    list.setWideString("Name", name.text16());
    list.setFloat("Start", start);
    list.setFloat("Length", length);
    list.setFloat("Origin", origin);
    list.setFloat("Snap", snap);
    return true;
}

// An entry missing from the list leaves its member as it is.
bool MRegionMarker::restoreAttributes(FAttributes& list)
{
    Veltraxon::String text;
    if (list.getString("Name", text)) name.assign(text.text16());
    list.getFloat("Start", start);
    list.getFloat("Length", length);
    list.getFloat("Origin", origin);
    list.getFloat("Snap", snap);
    return true;
}

bool MRegionMarker::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !name.writeBinary(archive) || !stream->writeDouble(start) ||
        !stream->writeDouble(length) || !stream->writeDouble(origin) || !stream->writeDouble(snap))
        return false;
    if (!IDList::writeBinary(archive)) return false;
    return archive.getError() == 0;
}

// Version 0 ends after the length, version 1 adds the origin, version 2 the snap and the IDList
// part. What an older record lacks keeps its present value, such as origin -1.0 in a new marker.
bool MRegionMarker::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !name.readBinary(archive) || !stream->readDouble(start) || !stream->readDouble(length))
        return false;
    const int32 version = archive.getClassVersion("MRegionMarker");
    if (version > 0 && !stream->readDouble(origin)) return false;
    // An extra value naming this marker would make it hold itself.
    const FArchive::ClosedTo closed(archive, this);
    if (version > 1 && (!stream->readDouble(snap) || !IDList::readBinary(archive))) return false;
    return archive.getError() == 0;
}
