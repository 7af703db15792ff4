#include "midi/preview/pmidifile.h"

#include "base/files/ffiletype.h"
#include "base/object/fclass.h"

#include <algorithm>
#include <fstream>
#include <iterator>

CM_IMPLEMENT_CLASS(PMidiFile, CmObject, 1);

namespace
{

uint32 read32(const uint8* p)
{
    return uint32(p[0]) << 24 | uint32(p[1]) << 16 | uint32(p[2]) << 8 | p[3];
}

uint16 read16(const uint8* p)
{
    return uint16(p[0] << 8 | p[1]);
}

// A variable-length number of at most four bytes; false when it runs past the
// end or is longer.
bool readNumber(const uint8* data, int64 size, int64& at, int64& out)
{
    out = 0;
    for (int32 i = 0; i < 4; ++i)
    {
        if (at >= size) return false;
        const uint8 byte = data[at++];
        out = out << 7 | (byte & 0x7F);
        if (!(byte & 0x80)) return true;
    }
    return false;
}

} // namespace

PMidiFile::PMidiFile(const char8* text)
{
    setPath(text);
}

void PMidiFile::setPath(const char8* text)
{
    path = text ? text : "";
}

const FFileType& PMidiFile::fileType()
{
    static const FFileType type(u"MIDI File", u"Midi", u"mid", u"mid", u"audio/midi", u"audio/x-midi");
    return type;
}

bool PMidiFile::load()
{
    std::ifstream file(path.text8(), std::ios::binary);
    if (!file) return false;
    std::vector<uint8> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return parse(bytes.data(), static_cast<int64>(bytes.size()));
}

bool PMidiFile::parse(const uint8* bytes, int64 size)
{
    events.clear();
    tempi.clear();
    if (!bytes || size < 14 || read32(bytes) != 0x4D546864 /* MThd */) return false;
    const uint32 headerLength = read32(bytes + 4);
    if (headerLength < 6 || int64(headerLength) > size - 8) return false;
    format = read16(bytes + 8);
    const uint16 tracks = read16(bytes + 10);
    const uint16 ticks = read16(bytes + 12);
    // SMPTE divisions (high bit) are not played by previews.
    if (format > 1 || ticks == 0 || (ticks & 0x8000)) return false;
    division = ticks;

    int64 at = 8 + int64(headerLength);
    for (uint16 track = 0; track < tracks && at + 8 <= size; ++track)
    {
        const uint32 length = read32(bytes + at + 4);
        const bool isTrack = read32(bytes + at) == 0x4D54726B; // MTrk
        const int64 body = at + 8;
        const int64 available = std::min<int64>(int64(length), size - body);
        if (isTrack)
            parseTrack(bytes + body, available);
        else
            --track; // other chunks do not count as tracks
        at = body + int64(length);
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& a, const Event& b) { return a.tick < b.tick; });
    std::stable_sort(tempi.begin(), tempi.end(),
                     [](const Tempo& a, const Tempo& b) { return a.tick < b.tick; });
    return true;
}

void PMidiFile::parseTrack(const uint8* data, int64 size)
{
    int64 at = 0;
    int64 tick = 0;
    uint8 running = 0;
    while (at < size)
    {
        int64 delta = 0;
        if (!readNumber(data, size, at, delta) || at >= size) return;
        tick += delta;
        uint8 status = data[at];
        if (status < 0x80)
        {
            if (!running) return;
            status = running;
        }
        else
            ++at;

        if (status == 0xFF)
        {
            if (at >= size) return;
            const uint8 type = data[at++];
            int64 length = 0;
            if (!readNumber(data, size, at, length) || length > size - at) return;
            if (type == 0x51 && length == 3)
            {
                const double micros =
                    double(uint32(data[at]) << 16 | uint32(data[at + 1]) << 8 | data[at + 2]);
                if (micros > 0) tempi.push_back({tick, micros});
            }
            if (type == 0x2F) return; // end of track
            at += length;
            continue;
        }
        if (status == 0xF0 || status == 0xF7)
        {
            int64 length = 0;
            if (!readNumber(data, size, at, length) || length > size - at) return;
            // A complete message starts with F0; an escape (F7) sends its bytes as they are.
            const int64 lead = status == 0xF0 ? 1 : 0;
            Event event{tick, std::vector<uint8>(size_t(lead + length))};
            if (lead) event.bytes[0] = 0xF0;
            std::copy(data + at, data + at + length, event.bytes.begin() + lead);
            at += length;
            if (!event.bytes.empty()) events.push_back(std::move(event));
            running = 0;
            continue;
        }
        if (status >= 0xF0) return; // no other system message belongs in a file
        running = status;
        const int64 dataBytes = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
        if (dataBytes > size - at) return;
        Event event{tick, {status}};
        for (int64 i = 0; i < dataBytes; ++i)
        {
            if (data[at] & 0x80) return;
            event.bytes.push_back(data[at++]);
        }
        events.push_back(std::move(event));
    }
}

double PMidiFile::secondsAt(int64 tick) const
{
    double seconds = 0.0;
    int64 from = 0;
    double micros = 500000.0;
    for (const Tempo& tempo : tempi)
    {
        if (tempo.tick >= tick) break;
        seconds += double(tempo.tick - from) * micros / 1e6 / division;
        from = tempo.tick;
        micros = tempo.microsecondsPerQuarter;
    }
    return seconds + double(tick - from) * micros / 1e6 / division;
}
