// Standard MIDI files: the bytes through the codec's reader (every callback
// touching what it is handed, whole and divided by channel), the private
// record's finder, the import reader's flattening (its list must come out in
// time order), the import into a project exported again in both formats
// (every export must read back whole), and the preview's parse with every
// event's time taken from its tempo map. No data byte above 127 reaches an
// event.
#include "base/streams/fmemorystream.h"
#include "midi/preview/pmidifile.h"
#include "midi/model/mmidievent.h"
#include "midi/smf/midifilereader.h"
#include "midi/smf/mmidifileflattener.h"
#include "midi/smf/mmidifilereader.h"
#include "midi/smf/mmidifilewriter.h"
#include "midi/setup/pmidisetup.h"
#include "gui/application/gdocument.h"
#include "model/root/mroot.h"
#include "support/startup.h"

#include <cmath>

namespace
{

class MidiFileFuzzReader : public MidiFileReader
{
public:
    MidiFileFuzzReader(FStream& stream, bool split) : MidiFileReader(stream) { splitChannels = split; }

    Track createTrack(int32 channel) override
    {
        sum += uint32(channel);
        return &sum;
    }
    void setTrackName(Track, const char8* text) override
    {
        for (const char8* c = text; *c; ++c)
            sum += uint8(*c);
    }
    void endTrack(Track, int64 time) override { sum += uint32(time); }
    void onChannelEvent(Track, int64 time, uint8 status, uint8 data1, uint8 data2) override
    {
        // Data bytes are 7-bit whatever the file holds.
        if (status < 0x80 || ((data1 | data2) & 0x80)) __builtin_trap();
        sum += uint32(time) + status + data1 + data2;
    }
    void onSysex(Track, int64, const uint8* bytes, int32 size) override
    {
        if (size < 2 || bytes[0] != 0xF0 || bytes[size - 1] != 0xF7) __builtin_trap();
        touch(bytes, size);
    }
    void onMetaEvent(Track, int64, uint8 type, int32 length, const uint8* bytes) override
    {
        sum += type;
        touch(bytes, length);
        if (bytes && bytes[length] != 0) __builtin_trap();
    }
    void onTextEvent(Track, int64, uint8, int32 length, const uint8* bytes) override { touch(bytes, length); }
    void onTempo(int64, float seconds) override
    {
        if (!(seconds > 0.0f)) __builtin_trap();
    }
    void onTimeSignature(int64, int32 numerator, int32 denominator) override
    {
        if (numerator <= 0 || denominator <= 0 || denominator > 64) __builtin_trap();
    }
    bool onMarker(int64, uint8, int32 length, const uint8* bytes) override
    {
        touch(bytes, length);
        return length % 2 == 0;
    }

    uint32 sum = 0;

private:
    void touch(const uint8* bytes, int32 length)
    {
        if (!bytes) return;
        for (int32 i = 0; i < length; ++i)
            sum += bytes[i];
    }
};

// Imports the bytes into a new project and exports it; an export that the
// codec cannot read back is a fault.
void midiFileFuzzRoundTrip(const uint8_t* data, size_t size)
{
    PMidiFileFilterSetup& setup = PMidiSetup::instance()->getFileFilterSetup();
    setup.importFlags = size > 0 ? data[0] & 0x7F : 0;
    setup.exportFlags = 0;
    GDocument document;
    auto* root = new MRoot(&document);
    FMemoryStream stream(const_cast<uint8_t*>(data), int32(size));
    MMidiFilter filter;
    filter.setStream(&stream);
    filter.importInto(root);
    for (int32 isType1 : {1, 0})
    {
        FMemoryStream out;
        MMidiFileWriter writer(&out, root, isType1);
        if (!writer.exportRoot()) continue;
        out.seek(0, 0);
        MidiFileFuzzReader reader(out, false);
        if (!reader.readFile(-1.0) || reader.getFailedTrackCount() != 0) __builtin_trap();
    }
    root->clearUpdateQueue();
    root->releaseRef();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    if (size > 0 && size < 0x7FFFFFFF)
    {
        FMemoryStream stream(const_cast<uint8_t*>(data), int32(size));
        for (bool split : {false, true})
        {
            stream.seek(0, 0);
            MidiFileFuzzReader reader(stream, split);
            reader.readFile(-1.0);
        }
        stream.seek(0, 0);
        MidiFileFuzzReader finder(stream, false);
        MidiFileReader::PrivateMeta found;
        if (finder.findPrivateMeta(0x51564D31, found) &&
            (found.payloadPosition < 0 || found.payloadPosition + found.payloadLength > int64(size)))
            __builtin_trap();

        for (bool skip : {false, true})
        {
            stream.seek(0, 0);
            MMidiFileReader reader(stream, nullptr, false, -1.0, nullptr);
            MMidiFileFlattener flattened(skip);
            if (!reader.readIntoFlattener(flattened)) continue;
            double previous = -1.0;
            for (int32 i = 0; i < flattened.count(); ++i)
            {
                const double start = static_cast<MEvent*>(flattened.at(i))->getStart();
                if (start < previous || (skip && flattened.count() > 0)) __builtin_trap();
                previous = start;
            }
        }
    }

    // Imports are bounded: a project of a large file takes long to build.
    if (size > 0 && size <= 16384) midiFileFuzzRoundTrip(data, size);

    PMidiFile file;
    if (!file.parse(data, static_cast<int64>(size))) return 0;
    double total = 0.0;
    for (const PMidiFile::Event& event : file.getEvents())
    {
        if (event.bytes.empty()) continue;
        total += file.secondsAt(event.tick) + event.bytes[0];
        if (event.bytes[0] != 0xF0)
            for (size_t i = 1; i < event.bytes.size(); ++i)
                if (event.bytes[i] & 0x80) __builtin_trap();
    }
    if (std::isnan(total)) __builtin_trap();
    return 0;
}
