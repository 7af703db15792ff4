/*
 * Keeps a meta event's type, number and private copy of its bytes, and moves them to and from a
 * binary archive. All changes to the bytes go through replaceData, which keeps pointer and size in
 * step: null with 0, or a buffer of exactly that size. Since a change of type drops the bytes, a
 * caller sets the type first and the data after it.
 */
#include "midi/model/msmfevent.h"

#include "base/archive/farchive.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fstream.h"
#include "base/strings/utranslator.h"

#include <algorithm>
#include <cstring>
#include <vector>

CM_IMPLEMENT_CLASS(MSmfEvent, MEvent, 0);

namespace
{

// Read in pieces, so that a damaged size costs no more memory than the bytes
// that are really there.
constexpr int32 kReadPiece = 4096;

} // namespace

MSmfEvent::MSmfEvent() = default;

MSmfEvent::MSmfEvent(uint8 type, const uint8* bytes, int32 count, int32 value)
    : metaType(type), extraValue(value)
{
    setData(bytes, count);
}

MSmfEvent::MSmfEvent(const MSmfEvent& other)
    : MEvent(other), start(other.start), metaType(other.metaType), extraValue(other.extraValue)
{
    flags = other.flags;
    // A copied pointer would be deleted twice, so the bytes are duplicated. data is still null
    // from its initializer, so replaceData has nothing to free.
    replaceData(other.data, other.dataSize);
}

MSmfEvent::~MSmfEvent()
{
    delete[] data;
}

const char16* MSmfEvent::getTypeName() const
{
    const char16* name = u"SMF Event";
    switch (metaType)
    {
    case 0x00:
        name = u"SMF:Seq.Number";
        break;
    case 0x01:
        name = u"SMF:Text";
        break;
    case 0x02:
        name = u"SMF:Copyright";
        break;
    case 0x03:
        name = u"SMF:Trackname";
        break;
    case 0x04:
        name = u"SMF:Instrument";
        break;
    case 0x05:
        name = u"SMF:Lyric";
        break;
    case 0x06:
        name = u"SMF:Marker";
        break;
    case 0x07:
        name = u"SMF:Cue Point";
        break;
    case 0x20:
        name = u"SMF:MIDI Channel";
        break;
    case 0x21:
        name = u"SMF:MIDI Port";
        break;
    case 0x59:
        name = u"SMF:Key signature";
        break;
    case 0x7F:
        name = u"SMF:Sequencer Specific";
        break;
    default:
        break;
    }
    return UTranslator::global()->translate(name);
}

void MSmfEvent::setType(uint8 type)
{
    if (type == metaType) return;
    metaType = type;
    replaceData(nullptr, 0);
}

void MSmfEvent::setData(const uint8* bytes, int32 count)
{
    if (!bytes || count <= 0) return;
    replaceData(bytes, count);
}

void MSmfEvent::replaceData(const uint8* bytes, int32 count)
{
    // The copy is made before the old buffer goes, so bytes may point into the event's own data,
    // and a failed allocation leaves the event as it was.
    uint8* copy = nullptr;
    if (bytes && count > 0)
    {
        copy = new uint8[static_cast<size_t>(count)];
        std::memcpy(copy, bytes, static_cast<size_t>(count));
    }
    else
    {
        count = 0;
    }
    delete[] data;
    data = copy;
    dataSize = count;
}

bool MSmfEvent::writeBinary(FArchive& archive)
{
    if (!MEvent::writeBinary(archive)) return false;
    FStream* stream = archive.getStream();
    if (!stream || !stream->writeUInt8(metaType) || !stream->writeInt32(dataSize) ||
        !stream->writeInt32(extraValue))
        return false;
    if (dataSize > 0 && stream->writeRaw(data, dataSize) != dataSize) return false;
    return archive.getError() == 0;
}

bool MSmfEvent::readBinary(FArchive& archive)
{
    if (!MEvent::readBinary(archive)) return false;
    FStream* stream = archive.getStream();
    // The size goes into a local first, because dataSize must keep describing the buffer held
    // until replaceData changes both.
    int32 size = 0;
    if (!stream || !stream->readUInt8(metaType) || !stream->readInt32(size) || !stream->readInt32(extraValue))
        return false;
    // From here on a failed read leaves the event without bytes, though with the type and value
    // just read.
    replaceData(nullptr, 0);
    if (size < 0) return false;
    if (auto* binary = dynamic_cast<FNewArchive*>(&archive); binary && size > binary->bytesLeft())
        return false;
    std::vector<uint8> bytes;
    uint8 piece[kReadPiece];
    // A size of 10000 is read as 4096, 4096 and 1808 bytes. A short piece ends the read before
    // anything is stored, and size 0 skips the loop.
    while (static_cast<int32>(bytes.size()) < size)
    {
        const int32 wanted = std::min(kReadPiece, size - static_cast<int32>(bytes.size()));
        const int64 got = stream->readRaw(piece, wanted);
        if (got > 0) bytes.insert(bytes.end(), piece, piece + got);
        if (got < wanted) return false;
    }
    replaceData(bytes.data(), size);
    return archive.getError() == 0;
}
