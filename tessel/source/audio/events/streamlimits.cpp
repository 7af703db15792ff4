/*
 * Checks a requested length against what remains, then reads it piece by piece through a fixed
 * stack buffer; skipping and reading share one loop and differ only in whether a target string is
 * given.
 */
#include "audio/events/streamlimits.h"

#include "base/archive/fnewarchive.h"
#include "base/streams/fstream.h"

#include <algorithm>

namespace
{

constexpr int64 kPiece = 4096;

bool readPieces(FArchive& archive, int64 count, std::string* text)
{
    FStream* stream = archive.getStream();
    if (!stream || count < 0 || count > bytesLeftToRead(archive)) return false;
    char piece[kPiece];
    while (count > 0)
    {
        const int64 wanted = std::min(count, kPiece);
        // On a short read the text keeps the pieces already appended, so callers must go by the
        // result.
        if (stream->readRaw(piece, wanted) != wanted) return false;
        if (text) text->append(piece, static_cast<size_t>(wanted));
        count -= wanted;
    }
    return true;
}

} // namespace

int64 bytesLeftToRead(FArchive& archive)
{
    if (auto* binary = dynamic_cast<FNewArchive*>(&archive)) return binary->bytesLeft();
    FStream* stream = archive.getStream();
    if (!stream) return 0;
    const int64 here = stream->tell();
    // Seeking to the end yields the end position; the old position is restored before returning.
    const int64 end = stream->seek(0, 2);
    stream->seek(here, 0);
    return here < 0 || end < here ? 0 : end - here;
}

bool skipBytes(FArchive& archive, int64 count)
{
    return readPieces(archive, count, nullptr);
}

bool readBoundedBytes(FArchive& archive, int64 count, std::string& text)
{
    text.clear();
    return readPieces(archive, count, &text);
}
