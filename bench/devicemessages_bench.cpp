// Recognition of incoming MIDI by a device definition: a 64 KB dump of
// system-exclusive messages and a stream of 10^5 channel messages, each byte
// run asked of a definition of 200 creators (the built-in set and 60 sysex
// creators with the Roland checksum), in messages per second. Beside it, in
// the same run, python3-mido parses the same bytes: a parser that only splits
// messages, so the least that reading the bytes can cost in that tool.

#include "midi/devices/midimessagebuiltins.h"
#include "midi/devices/midimessagecreator.h"
#include "midi/devices/midimessagevalue.h"
#include "midi/pmidievent.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using namespace Midi::Message;

// The creators differ in one byte, 0x40 to 0x7B. With more than 64 of them it would pass 0x7F,
// which is no longer a data byte in MIDI.
constexpr int kDeviceBenchSysexCreators = 60;
// An upper bound: whole messages of 10 bytes give 6553 messages, or 65530 bytes.
constexpr int kDeviceBenchDumpBytes = 64 * 1024;
constexpr int kDeviceBenchChannelMessages = 100000;

struct DeviceBenchDefinition
{
    DeviceBenchDefinition()
    {
        // Has to come before the built-in creators are counted and fetched; the destructor makes
        // the matching release call.
        buildBuiltInCreators();
        for (int32 i = 0; i < countBuiltInCreators(); ++i)
            creators.push_back(getBuiltInCreatorAt(i));
        checksum = new RolandChecksum;
        for (int i = 0; i < kDeviceBenchSysexCreators; ++i)
        {
            // The sixth byte tells the creators apart. The three pairs after it stand where the
            // dump's messages vary: two counting bytes and the checksum.
            const TemplateByte pairs[] = {{0xF0, 0xFF}, {0x41, 0xFF}, {0x10, 0xFF},
                                          {0x42, 0xFF}, {0x12, 0xFF}, {uint8(0x40 + i), 0xFF},
                                          {0x00, 0x80}, {0x00, 0x80}, {0x00, 0x80}, {0xF7, 0xFF}};
            auto* creator = new SimpleCreator(pairs, 10, checksum);
            auto* data = new SimpleValue(7, 7, kDataValueType, kNoTag, 7);
            creator->addValue(data, -1);
            data->release();
            // Listed twice on purpose: creators holds everything that gets asked, owned just those
            // made here, which the destructor must release one by one.
            owned.push_back(creator);
            creators.push_back(creator);
        }
    }
    ~DeviceBenchDefinition()
    {
        for (Creator* creator : owned)
            creator->release();
        // Released after the creators that were given it.
        checksum->release();
        releaseBuiltInCreators();
    }
    std::vector<Creator*> creators;
    std::vector<Creator*> owned;
    RolandChecksum* checksum = nullptr;
};

// Shared by both benchmarks, built on first use and destroyed when the program exits.
DeviceBenchDefinition& deviceBenchDefinition()
{
    static DeviceBenchDefinition definition;
    return definition;
}

// Roland parameter messages of 10 bytes, one after the other.
std::vector<uint8> deviceBenchDump()
{
    std::vector<uint8> bytes;
    for (int i = 0; bytes.size() + 10 <= size_t(kDeviceBenchDumpBytes); ++i)
    {
        // Message 130 carries 0x4A, 0x02 and 0x01: the creator byte starts over after 60 messages,
        // and the other two hold the low and the high seven bits of i. The 0x00 before the end
        // byte keeps the place of the checksum.
        const uint8 message[] = {0xF0, 0x41, 0x10, 0x42, 0x12, uint8(0x40 + i % kDeviceBenchSysexCreators),
                                 uint8(i & 0x7F), uint8((i >> 7) & 0x7F), 0x00, 0xF7};
        const BufferImp buffer(message, 10);
        bytes.insert(bytes.end(), message, message + 10);
        uint32 start = 0;
        int32 length = 0;
        RolandChecksum::findRange(buffer, start, length);
        uint32 position = 0;
        // The sum is taken over the local message and written to the copy in the dump, at the
        // second byte from its end.
        bytes[bytes.size() - 2] = RolandChecksum::sum(buffer, start, length, position);
    }
    return bytes;
}

// Controllers, notes, programs and pitch bend on all channels.
std::vector<uint8> deviceBenchChannelStream()
{
    std::vector<uint8> bytes;
    for (int i = 0; i < kDeviceBenchChannelMessages; ++i)
    {
        // Kind and channel are tied together because 4 divides 16: controllers fall on channels 0,
        // 4, 8 and 12, notes on 1, 5, 9 and 13.
        const uint8 channel = uint8(i % 16);
        switch (i % 4)
        {
        case 0:
            bytes.insert(bytes.end(), {uint8(0xB0 | channel), uint8(i % 120), uint8(i % 128)});
            break;
        case 1:
            bytes.insert(bytes.end(), {uint8(0x90 | channel), uint8(36 + i % 48), 100});
            break;
        case 2:
            // A program change has a single data byte, so this message is two bytes long and the
            // stream comes to 275,000 bytes, not 300,000.
            bytes.insert(bytes.end(), {uint8(0xC0 | channel), uint8(i % 128)});
            break;
        default:
            bytes.insert(bytes.end(), {uint8(0xE0 | channel), 0x00, uint8(i % 128)});
            break;
        }
    }
    return bytes;
}

void DeviceMessagesSysexDump(benchmark::State& state)
{
    DeviceBenchDefinition& definition = deviceBenchDefinition();
    const std::vector<uint8> dump = deviceBenchDump();
    const BufferImp source(dump.data(), uint32(dump.size()));
    int64 found = 0;
    std::vector<IdentifiedInstance*> messages;
    for (auto _ : state)
    {
        for (Creator* creator : definition.creators)
        {
            // Each creator searches the whole dump for itself, so a pass costs one search for
            // every creator in the definition.
            creator->findAllInstances(source, messages);
            found += int64(messages.size());
            for (IdentifiedInstance* message : messages)
                message->release();
            // The pointers have just been released, so none may stay in the list for the next
            // creator.
            messages.clear();
        }
    }
    // Counts what the creators found, so a message that two creators recognise counts twice.
    state.SetItemsProcessed(found);
    state.counters["messages"] = double(found) / double(state.iterations());
}
BENCHMARK(DeviceMessagesSysexDump)->Unit(benchmark::kMillisecond);

void DeviceMessagesChannelStream(benchmark::State& state)
{
    DeviceBenchDefinition& definition = deviceBenchDefinition();
    const std::vector<uint8> stream = deviceBenchChannelStream();
    std::vector<PMidiEvent*> events;
    for (size_t at = 0; at < stream.size();)
    {
        const uint8 status = stream[at] & 0xF0;
        // Holds for the four kinds that the generator writes. Another kind with one data byte
        // would need its case here, or every later message would be cut at the wrong place.
        const size_t length = status == 0xC0 ? 2 : 3;
        events.push_back(new PMidiEvent(stream[at], stream[at + 1], length == 3 ? stream[at + 2] : 0));
        at += length;
    }
    int64 recognised = 0;
    for (auto _ : state)
        for (PMidiEvent* event : events)
        {
            const PEventBufferWrapper wrapper(event);
            // The search does not stop at the first match, so one event can be recognised several
            // times; the counter below gives the average.
            for (Creator* creator : definition.creators)
                if (IdentifiedInstance* message = creator->findInstance(wrapper, 0))
                {
                    ++recognised;
                    message->release();
                }
        }
    // Items here are events, not recognitions, which makes the rate comparable with the parser's
    // messages per second.
    state.SetItemsProcessed(int64(state.iterations()) * int64(events.size()));
    state.counters["recognitions_per_message"] = double(recognised) / double(state.iterations() * events.size());
    for (PMidiEvent* event : events)
        event->release();
}
BENCHMARK(DeviceMessagesChannelStream)->Unit(benchmark::kMillisecond);

// mido's parser over the same bytes, timed by the script itself.
int deviceBenchMido()
{
    const char* python = "/usr/bin/python3";
    // Looks for the interpreter first and then tries the import, with its output thrown away.
    if (access(python, X_OK) != 0 || std::system("/usr/bin/python3 -c 'import mido' > /dev/null 2>&1") != 0)
    {
        std::fprintf(stderr, "python3-mido is missing: install python3 and python3-mido (./dev deps)\n");
        return 1;
    }
    // mkdtemp writes the real name over the X characters, so this must be a writable array.
    char pattern[] = "/tmp/devicebenchXXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string folder = pattern;
    const std::vector<uint8> dump = deviceBenchDump();
    const std::vector<uint8> stream = deviceBenchChannelStream();
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the script reads it.
    std::ofstream(folder + "/dump.bin", std::ios::binary).write(reinterpret_cast<const char*>(dump.data()),
                                                                std::streamsize(dump.size()));
    std::ofstream(folder + "/stream.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
    const std::string script = "import sys, time, mido\n"
                               "for name in sys.argv[1:]:\n"
                               "    data = open(name, 'rb').read()\n"
                               "    start = time.process_time()\n"
                               "    parser = mido.Parser()\n"
                               "    parser.feed(data)\n"
                               "    count = len(list(parser))\n"
                               "    seconds = time.process_time() - start\n"
                               "    print('  mido parse %-10s %7d messages %12.0f messages/s' % "
                               "(name.split('/')[-1], count, count / seconds))\n";
    std::ofstream(folder + "/parse.py") << script;
    std::printf("Device message recognition: mido's parser over the same bytes\n");
    // The script writes to the same output from another process; without the flush its lines could
    // come out ahead of this heading.
    std::fflush(stdout);
    const int status = std::system(
        ("/usr/bin/python3 " + folder + "/parse.py " + folder + "/dump.bin " + folder + "/stream.bin").c_str());
    // Runs before the status is looked at, so the folder goes when the script fails as well.
    std::system(("rm -rf " + folder).c_str());
    std::printf("\n");
    return status == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Runs first, so its figures stand above the table, and without mido no benchmark is run at
    // all.
    if (deviceBenchMido() != 0)
        return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
