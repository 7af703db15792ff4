/*
 * Drains the stream into a local buffer and replaces the kept state only after acceptsState
 * agrees, so a refusal changes nothing.
 */
#include "model/devices/standins/qebctrleffect.h"

#include "base/streams/fstreamer.h"

bool QebCtrlEffect::restoreState(Veltraxon::FStreamer& stream)
{
    std::vector<uint8> bytes;
    uint8 chunk[4096];
    for (;;)
    {
        const int64 got = stream.readRaw(chunk, sizeof(chunk));
        if (got <= 0) break;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    if (!acceptsState(bytes)) return false;
    state = std::move(bytes);
    return true;
}
