/*
 * Turns a project's audible MIDI tracks into a standard MIDI file, either one chunk per track
 * behind a conductor chunk or everything merged into a single chunk. exportRoot drives it: the
 * setup flags become Options, buildConductor queues tempo, signatures and markers, each track is
 * collected (and rendered through its effects when asked), addTrackParameter adds the inspector's
 * settings, and writeEvents hands the sorted queue to writeOne. Event times are seconds and become
 * file ticks through the tempo track, except for conductor events, whose exact musical position is
 * looked up in musicalPositions. The factor and the range must be set before any event is
 * converted, and the chunks must be opened and closed in order. MMidiFilter is the entry point,
 * writing either to its own stream or to a path by way of memory and a temporary file.
 */
#include "midi/smf/mmidifilewriter.h"

#include "base/containers/cmlinkedlist.h"
#include "base/files/fnpath.h"
#include "base/streams/ffilestream.h"
#include "base/streams/fmemorystream.h"
#include "gui/graphics/ucursor.h"
#include "midi/smf/mmidifilereader.h"
#include "gui/dialogs/uprogressdialog.h"
#include "base/strings/vstring.h"
#include "base/values/uvalue.h"
#include "midi/channel/pmidichannel.h"
#include "midi/devices/mididevicenode.h"
#include "midi/devices/midideviceports.h"
#include "midi/devices/midipresets.h"
#include "midi/imidieventreceiver.h"
#include "midi/pmidiport.h"
#include "model/devices/presets/ppresetchoicevalue.h"
#include "midi/effects/base/mmidiexporthandler.h"
#include "midi/instrument/minstrumenttrack.h"
#include "midi/player/mmidicollector.h"
#include "midi/pmidievent.h"
#include "midi/psmfevent.h"
#include "midi/setup/pmidisetup.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "audio/channels/qebinstrumentchannel.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/markers/mmarkerevent.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "model/tempo/mtempoevent.h"
#include "model/tempo/mtempotrackevent.h"
#include "transport/time/ttime.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// Musical positions count 480 ticks to the quarter whatever resolution the file has; the member
// factor scales them to file ticks.
constexpr double kSmfExportTicks = 480.0;
// The same tags are asked of the MIDI channel and of the mixer channel, but the answers differ in
// scale; addTrackParameter converts each kind.
constexpr int32 kSmfExportVolumeTag = 0x401;
constexpr int32 kSmfExportPanTag = 0x402;
// The latest tick a file can hold: a delta has at most four bytes.
constexpr int32 kSmfExportLastTick = 0x0FFFFFFF;

// Ticks held in what a file can express; later times answer one past it.
int32 smfExportClamp(double ticks)
{
    // Written as a negated comparison so that NaN lands here too; casting NaN to an integer would
    // be undefined. The answer of one past the last tick lies beyond every range exportRoot sets,
    // so such an event fails the range test instead of wrapping around. Callers floor or truncate
    // first, so the cast loses nothing.
    if (!(ticks > -1.0e9)) return -1000000000;
    return ticks > double(kSmfExportLastTick) ? kSmfExportLastTick + 1 : int32(ticks);
}

// Microseconds per quarter note, the unit of a tempo event: 120 BPM gives 60000000 / 120 = 500000.
// A tempo of zero or less is written as 120 BPM.
int32 smfExportMicroseconds(double bpm)
{
    return bpm > 0.0 ? int32(std::lround(60000000.0 / bpm)) : 500000;
}

// The caller owns the returned reference, which smfExportAdd gives up. What value means depends on
// the type: microseconds per quarter for a tempo, the packed numerator and denominator for a
// signature.
PSmfEvent* smfExportMeta(int32 type, int32 value, double seconds, const uint8* bytes = nullptr, int32 length = 0)
{
    auto* made = new PSmfEvent(type, bytes, length, value);
    made->setTime(seconds);
    return made;
}

// Consumes the caller's reference: the queue is the holder from here on, so the event must not be
// released again.
void smfExportAdd(PEventQueue& queue, PEvent* event)
{
    queue.insertSorted(event);
    event->releaseRef();
}

// Status and channel are joined into one byte, so status must have its low four bits clear. Data
// is cut to eight bits here; callers bring it into 0 to 127 themselves.
PMidiEvent* smfExportChannelEvent(uint8 status, int32 channel, int32 data1, int32 data2)
{
    auto* made = new PMidiEvent(uint8(status | (channel & 0x0F)), uint8(data1), uint8(data2));
    made->setTime(0.0);
    return made;
}

// The definition node the channel's output plays to, when its device is a
// MIDI device definition; null otherwise.
Midi::Device::NodeBase* smfExportDefinitionNode(PMidiChannel* channel)
{
    PMidiOutput* output = channel ? channel->getOutputPort() : nullptr;
    PPort* peer = output ? output->getConnection(0) : nullptr;
    PDevice* device = channel ? channel->getOutputDevice(0) : nullptr;
    // The class check has to come before the static_cast below, since the output may lead to any
    // other kind of device.
    if (!peer || !device || !device->isA("Midi::Device::Device")) return nullptr;
    Midi::Device::Node* top = static_cast<Midi::Device::Device*>(device)->getRootNode();
    return top ? top->findNodeOfPort(peer, -1) : nullptr;
}

// The first parameter of a device node by tag, or null.
UValue* smfExportParameter(CmObject* object, int32 tag)
{
    // A mixer channel answers by its tags what its panner holds as well.
    if (auto* channel = dynamic_cast<QEBChannel*>(object)) return channel->getValueByTag(tag);
    // A null object fails both casts and answers null, which addTrackParameter relies on for
    // tracks without an instrument channel.
    auto* node = dynamic_cast<PDeviceNode*>(object);
    return node ? node->getParameterByTag(tag) : nullptr;
}

// A path's file name without its folder and extension.
std::string smfExportBaseName(const std::string& path)
{
    // "/songs/Take.2.mid" gives "Take.2": only the last extension goes. A name whose only dot
    // comes first, such as ".mid", is kept whole, and a path ending in a slash gives an empty
    // string.
    const size_t slash = path.find_last_of('/');
    std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
    if (const size_t dot = base.find_last_of('.'); dot != std::string::npos && dot > 0) base.resize(dot);
    return base;
}

} // namespace

// The export options as read once per export.
struct MMidiFileWriter::Options
{
    uint32 flags = 0;
    // File ticks to the quarter note; it goes into the header's division and determines factor.
    int32 resolution = PMidiFileFilterSetup::kDefaultResolution;
    // Set only when the left locator lies before the right one; startTicks has a meaning only
    // then.
    bool locatorMode = false;
    double startTicks = 0.0; // musical, 480 to the quarter
    double endTicks = 0.0;

    bool has(uint32 bit) const { return (flags & bit) != 0; }
};

// A non-zero isType1 selects format 1. A null root or stream is accepted here and turned down by
// exportRoot.
MMidiFileWriter::MMidiFileWriter(FStream* stream, MRoot* root, int32 isType1)
    : MidiFileWriter(stream), root(root), isType1(isType1)
{
}

MMidiFileWriter::~MMidiFileWriter() = default;

// Called once per track, after the dialog shows its name and just before the cancel check, so a
// cancel raised in here stops the export before that track is collected.
void MMidiFileWriter::onExportTrack(int32 /*index*/, UProgressDialog& /*progress*/) {}

int32 MMidiFileWriter::ticksOf(double seconds) const
{
    MTempoTrackEvent* tempo = root ? root->getTempoTrackEvent() : nullptr;
    const double musical = tempo ? tempo->secondsToPpq(seconds) : seconds / 0.5 * kSmfExportTicks;
    return smfExportClamp(std::floor(musical * factor + 0.499));
}

// Starts from the musical position, so no detour through seconds can shift it. With factor 0.2,
// position 104 scales to 20.8: tick 20 in the conductor chunk of format 1, tick 21 in the merged
// chunk of format 0.
int32 MMidiFileWriter::conductorTicks(double musical, bool conductor) const
{
    // The conductor chunk of format 1 truncates its times.
    const double scaled = musical * factor;
    return smfExportClamp(conductor ? std::trunc(scaled) : std::floor(scaled + 0.499));
}

// The first source that yields a name wins: the name set by the caller, the path of a file stream,
// the document name, the root's own name, and at last a fixed word. A path whose conversion fails
// falls through to the next source.
std::u16string MMidiFileWriter::conductorName() const
{
    if (!fileName.empty()) return fileName;
    if (auto* file = dynamic_cast<FFileStream*>(stream))
    {
        std::string native;
        if (file->getPath() && file->getPath()->toNative(native) && !smfExportBaseName(native).empty())
        {
            Veltraxon::String name(smfExportBaseName(native).c_str());
            if (name.text16()) return name.text16();
        }
    }
    if (root)
    {
        Veltraxon::String name;
        if (root->getDocumentName(name) && name.text16() && *name.text16()) return name.text16();
        if (const char16* own = root->getName(); own && *own) return own;
    }
    return u"Midi";
}

// The event's address is the key, so an entry holds good only while the event is alive. exportRoot
// therefore keeps the conductor events until the export ends; a freed address could be reused by a
// track event, which would then be written at a conductor position.
void MMidiFileWriter::addConductorEvent(PEventQueue& queue, PEvent* event, double musical)
{
    musicalPositions[event] = musical;
    smfExportAdd(queue, event);
}

// Fills the queue with the events that belong to no single track. Positions here are musical
// ticks; each event also gets its time in seconds, by which the queue is sorted. With a locator
// range, the tempo and signature in force at the left locator are added if no event stands exactly
// there, since those set earlier are left out.
void MMidiFileWriter::buildConductor(PEventQueue& queue, const Options& options)
{
    MTempoTrackEvent* tempo = root->getTempoTrackEvent();
    const double start = options.locatorMode ? options.startTicks : 0.0;
    auto seconds = [&](double ppq) { return tempo ? tempo->ppqToSeconds(ppq) : ppq / kSmfExportTicks * 0.5; };

    // Tempo.
    const int32 count = tempo ? tempo->countEvents() : 0;
    // One constant tempo is enough here. In rehearsal mode the rehearsal tempo replaces the whole
    // track, and a lone tempo event counts from the start wherever it stands.
    if (!tempo || tempo->isRehearsalMode() || count <= 1)
    {
        const double bpm = tempo ? double(tempo->isRehearsalMode() ? tempo->getRehearsalTempo()
                                                                   : (count == 1 ? tempo->eventAt(0)->getBpm()
                                                                                 : tempo->getTempo(start)))
                                 : 120.0;
        addConductorEvent(queue, smfExportMeta(Smf::kMetaTempo, smfExportMicroseconds(bpm), seconds(start)), start);
    }
    else
    {
        // Becomes true when a tempo is written exactly at the start of the range, so that the
        // locator case below does not add a second one there.
        bool atStart = false;
        for (int32 i = 0; i < count; ++i)
        {
            MTempoEvent* event = tempo->eventAt(i);
            const double position = event->getStart();
            MTempoEvent* next = i + 1 < count ? tempo->eventAt(i + 1) : nullptr;
            // The next event already rules at the start, so this one has no effect within the
            // range.
            if (next && next->getStart() <= start) continue; // wholly before the range
            // An event before the start matters further only when a ramp leads on from it into the
            // range; a constant tempo is covered by the one added at the start.
            if (position < start && !(next && next->getFunction() == MTempoEvent::kRamp)) continue;
            // A ramp is marked on the event it leads to, not on the one it leaves, so the next
            // event decides whether this tempo holds or glides.
            if (!next || next->getFunction() != MTempoEvent::kRamp)
            {
                if (position == start) atStart = true;
                addConductorEvent(queue,
                                  smfExportMeta(Smf::kMetaTempo, smfExportMicroseconds(event->getBpm()),
                                                seconds(position)),
                                  position);
                continue;
            }
            // A ramp: steps of equal duration to the ramp over them.
            const double end = next->getStart();
            // The file knows constant tempos only, so the ramp becomes a staircase: sixteenths if
            // it lasts under two seconds, quarters otherwise. A 1000-tick ramp lasting one second
            // gets steps at 0, 120 and so on up to 840; the last one runs on to 1000 because a
            // step shorter than 120 is never started.
            const double step = seconds(end) - seconds(position) < 2.0 ? 120.0 : 480.0;
            std::vector<double> starts{position};
            for (double s = position + step; s <= end - step; s += step)
                starts.push_back(s);
            for (size_t k = 0; k < starts.size(); ++k)
            {
                const double from = starts[k];
                const double to = k + 1 < starts.size() ? starts[k + 1] : end;
                if (to <= start) continue;
                const double duration = seconds(to) - seconds(from);
                const double bpmAtFrom = double(tempo->getTempo(from));
                const double secondsPerQuarter = 60.0 / bpmAtFrom;
                // The constant tempo at which this step takes as long as the ramp does. If a
                // quarter starts at 100 BPM it would last 0.6 s; if the ramp plays it in 0.5 s,
                // the step gets 100 x 0.6 / 0.5 = 120 BPM. Using the tempo at the step's start
                // instead would let later events drift in time. A step without duration keeps its
                // starting tempo.
                const double bpm =
                    duration > 0.0 ? bpmAtFrom * (((to - from) * secondsPerQuarter / kSmfExportTicks) / duration)
                                   : bpmAtFrom;
                if (from < start) continue; // in locator mode the tempo at the start follows
                if (from == start) atStart = true;
                addConductorEvent(queue, smfExportMeta(Smf::kMetaTempo, smfExportMicroseconds(bpm), seconds(from)),
                                  from);
            }
        }
        // Also covers a range that begins inside a ramp step: that step was left out, and the
        // momentary tempo at the start stands in until the next step.
        if (options.locatorMode && !atStart)
            addConductorEvent(queue,
                              smfExportMeta(Smf::kMetaTempo, smfExportMicroseconds(double(tempo->getTempo(start))),
                                            seconds(start)),
                              start);
    }

    // Signatures.
    if (MSignatureTrackEvent* signatures = root->getSignatureTrackEvent())
    {
        bool atStart = false;
        for (int32 i = 0; i < signatures->countEvents(); ++i)
        {
            MTimeSignatureEvent* event = signatures->eventAt(i);
            const double position = event->getStart();
            if (position < start) continue;
            if (position == start) atStart = true;
            // Both numbers travel in one value, numerator in the low 16 bits and denominator
            // above: 6/8 is 6 + 8 x 65536 = 524294. writeOne takes them apart again, so the two
            // places must agree.
            const int32 value = (event->getNumerator() & 0xFFFF) | (event->getDenominator() << 16);
            addConductorEvent(queue, smfExportMeta(Smf::kMetaTimeSignature, value, seconds(position)), position);
        }
        if (options.locatorMode && !atStart)
        {
            // The signature set before the range still applies at its start; without this event
            // the bars in the file would be counted from a default.
            const MSignatureTrackEvent::SignatureAt in = signatures->getSignatureAt(start);
            const int32 value = (in.numerator & 0xFFFF) | (int32(in.denominator) << 16);
            addConductorEvent(queue, smfExportMeta(Smf::kMetaTimeSignature, value, seconds(start)), start);
        }
    }

    // Markers, from the tracks that hold them.
    if (options.has(PMidiFileFilterSetup::kExportMarker))
    {
        CmLinkedList tracks;
        // The list only points at tracks that belong to the project and must not dispose of them.
        tracks.ownership = 0;
        root->collectTracks(tracks, true, false);
        MContext top(root);
        for (int32 i = 0; i < tracks.count(); ++i)
        {
            auto* track = static_cast<MEvent*>(tracks.at(i));
            MDataNode* node = track->getChildNode();
            MAccessor* events = node ? node->createAccessor(MAccessor::kRead) : nullptr;
            if (!events) continue;
            // The track's context nested in the root's turns the marker's own position into
            // seconds of the project, whatever the track's time base.
            MContext context(top, track);
            while (MEvent* event = events->next())
            {
                // Markers that span a range are left out, as a marker in the file is a single
                // point.
                if (!event->isA("MMarkerEvent") || event->isA("MRangeMarkerEvent")) continue;
                const double at = context.getEventStart(event);
                Veltraxon::String name(static_cast<MMarkerEvent*>(event)->getName());
                // A name that cannot be converted still gives a marker, with an empty text.
                const char8* text = name.toMultiByte() ? name.text8() : nullptr;
                const int32 length = text ? int32(std::strlen(text)) : 0;
                const double musical = tempo ? tempo->secondsToPpq(at) : at / 0.5 * kSmfExportTicks;
                addConductorEvent(queue,
                                  smfExportMeta(Smf::kMetaMarker, 0, at, reinterpret_cast<const uint8*>(text), length),
                                  musical);
            }
            events->release();
        }
    }
}

// Puts the sound, volume and pan set on the track in front of its events, all at time 0 and on the
// track's channel. Call it after the collector has been filled, since both collecting anew and
// removing the MIDI events would take these away.
void MMidiFileWriter::addTrackParameter(MMidiCollector& collector, MMidiTrackEvent* trackEvent)
{
    MMidiTrack* track = trackEvent ? trackEvent->getMidiTrack() : nullptr;
    if (!track) return;
    const uint32 flags = PMidiSetup::instance()->getFileFilterSetup().exportFlags;
    const int32 channel = trackEvent->getMidiChannel() & 0x0F;
    PEventQueue& queue = collector.getQueue();

    // Volume and pan: the MIDI channel's, else the mixer channel's, else full and centred.
    CmObject* mixer = nullptr;
    if (auto* instrument = dynamic_cast<MInstrumentTrack*>(track)) mixer = instrument->getInstrumentChannel();
    int32 volume = 127;
    int32 pan = 64;
    // A MIDI channel holds volume as a controller value, which may be -1 for none; a mixer channel
    // answers a level from 0 to 1, scaled to 0 to 127.
    if (UValue* value = smfExportParameter(track->getChannel(), kSmfExportVolumeTag))
        volume = value->getValue();
    else if (UValue* normal = smfExportParameter(mixer, kSmfExportVolumeTag))
        volume = int32(normal->getNormalized() * 127.0f);
    // The MIDI channel counts pan from the centre, so -64 to 63 becomes 0 to 127.
    if (UValue* value = smfExportParameter(track->getChannel(), kSmfExportPanTag))
        pan = value->getValue() + 64;
    else if (UValue* normal = smfExportParameter(mixer, kSmfExportPanTag))
    {
        const double n = double(normal->getNormalized());
        // The two halves are scaled apart because the centre, 64, has 64 values below it but only
        // 63 above: 0 gives 0, 0.25 gives 32, 0.5 gives 64 and 1 gives 127.
        pan = n >= 0.5 ? int32(std::floor((n - 0.5) * 2.0 * 63.0)) + 64 : int32(std::floor(n * 2.0 * 64.0));
    }

    const int32 bank = track->getBank();
    const int32 program = track->getPatch();
    PMidiChannel* midiChannel = track->getMidiChannelObject();

    // The device's current preset: its messages are sent to a collector in
    // place of the device, so that the file selects the sound the track plays.
    class DevicePatchCollector : public IMidiEventReceiver
    {
    public:
        // Queues a copy, because the event passed in remains the sender's. The copy's own
        // reference is dropped once the queue holds it.
        int32 onMidiEvent(std::intptr_t, PMidiEvent* event) override
        {
            if (!event) return 0;
            auto* copy = static_cast<PMidiEvent*>(event->clone());
            queue.insertSorted(copy);
            copy->releaseRef();
            return 1;
        }
        PEventQueue queue;
    };
    if (Midi::Device::NodeBase* node = smfExportDefinitionNode(midiChannel))
    {
        PPresetChoiceValue* choice = node->getPresetChoice();
        PPresetBank* presets = choice ? choice->getBank() : nullptr;
        int32 local = -1;
        // The chosen value counts across nested banks; locate finds the bank that holds the preset
        // and sets local to the index within it. Only a RomBank is followed further, as its
        // presets carry messages.
        PPresetBank* holder = presets ? presets->locate(choice->getValue(), local) : nullptr;
        auto* rom = holder && holder->isA("Midi::Device::RomBank") ? static_cast<Midi::Device::RomBank*>(holder)
                                                                     : nullptr;
        if (Midi::Device::Preset* preset = rom ? rom->getPreset(local) : nullptr)
        {
            std::vector<Midi::Message::IdentifiedInstance*> messages;
            for (int32 i = 0; i < preset->countMessages(); ++i) messages.push_back(preset->getMessageAt(i));
            DevicePatchCollector captured;
            // The messages come from the preset, so it may be released only after they have been
            // sent.
            if (!messages.empty()) Midi::Device::sendPresetMessages(node, messages, &captured);
            preset->release();
            while (CmIDLink* link = captured.queue.removeFirst())
            {
                auto* event = static_cast<PMidiEvent*>(link);
                event->setTime(0.0);
                // Statuses from 0xF0 on are system messages, whose low four bits are not a
                // channel; setting one would turn them into another message.
                if (event->getStatusByte() < 0xF0) event->setChannel(channel);
                // Without the inspector option the captured messages are discarded, but each is
                // still released below.
                if (flags & PMidiFileFilterSetup::kExportInspectorPatch)
                    queue.insertSorted(event);
                event->releaseRef();
            }
        }
    }

    // A channel with device presets has its sound selected by the messages above, so a plain
    // program change and bank would compete with them.
    if ((flags & PMidiFileFilterSetup::kExportInspectorPatch) && !(midiChannel && midiChannel->hasDevicePresets()))
    {
        if (program != -1) smfExportAdd(queue, smfExportChannelEvent(0xC0, channel, program & 0x7F, 0));
        // The bank is a 14-bit number split over controllers 32 (low seven bits) and 0 (high seven
        // bits): bank 129 gives 1 and 1. For both program and bank, -1 means not set.
        if (bank != -1)
        {
            smfExportAdd(queue, smfExportChannelEvent(0xB0, channel, 32, bank & 0x7F));
            smfExportAdd(queue, smfExportChannelEvent(0xB0, channel, 0, (bank >> 7) & 0x7F));
        }
    }
    // When automation is exported it supplies volume and pan itself, and fixed values at time 0
    // would clash with it.
    if ((flags & PMidiFileFilterSetup::kExportInspectorVolumePan) && !(flags & PMidiFileFilterSetup::kExportAutomation))
    {
        if (volume != -1) smfExportAdd(queue, smfExportChannelEvent(0xB0, channel, 7, std::clamp(volume, 0, 127)));
        // As the inspector always has: hard left (0) writes no pan.
        if (pan > 0) smfExportAdd(queue, smfExportChannelEvent(0xB0, channel, 10, std::min(pan, 127)));
    }
}

// False means that writing failed and the export must stop; an event that is merely skipped
// answers true. Conductor events are placed by their musical position, everything else by its
// seconds.
bool MMidiFileWriter::writeOne(PEvent* item, bool conductor)
{
    auto* midi = dynamic_cast<PMidiEvent*>(item);
    if (!midi) return true;
    int32 ticks = ticksOf(item->getTime());
    if (auto found = musicalPositions.find(item); found != musicalPositions.end())
        ticks = conductorTicks(found->second, conductor);
    if (auto* meta = dynamic_cast<PSmfEvent*>(midi))
    {
        const uint8 type = uint8(meta->getType());
        if (type == Smf::kMetaTempo) return writeTempo(ticks, float(meta->getValue()));
        if (type == Smf::kMetaTimeSignature)
            return writeTimeSignature(ticks, meta->getValue() & 0x7F, meta->getValue() >> 16);
        // Stored bytes go out as they are; the value only stands in without
        // them (a channel prefix is one byte, a sequence number two).
        const uint8* bytes = meta->getData();
        const int32 length = bytes ? meta->getDataLength() : (type == 0x00 ? 2 : type == 0x20 ? 1 : 0);
        if (!bytes && type == 0x00)
        {
            // High byte first, as the file stores numbers: 258 becomes 1 and 2.
            const uint8 number[2] = {uint8(meta->getValue() >> 8), uint8(meta->getValue())};
            return writeMetaAt(type, ticks, number, 2, 0);
        }
        return writeMetaAt(type, ticks, bytes, length, meta->getValue());
    }
    // Whether the writer's time filter lets an event at these ticks through.
    const bool passes = isTrackOpen() && ticks >= lastTime && ticks <= rangeEnd;
    if (midi->isSysex())
    {
        const int32 size = midi->getSysexLength();
        const uint8* bytes = midi->getSysexData();
        // Without data only the start is left, an empty message.
        if (size < 2 || !bytes) return writeSysexStart(ticks, 0);
        // The leading start byte is written by writeSysexStart, so length and data begin one byte
        // later: F0 7E 01 F7 has size 4 and goes out as length 3 followed by 7E 01 F7.
        if (!writeSysexStart(ticks, size - 1)) return false;
        // If the start was filtered out, the data must be held back too, otherwise stray bytes
        // would land in the chunk and make everything after them unreadable.
        return !passes || writeRaw(bytes + 1, size - 1);
    }
    const uint8 kind = midi->getStatus();
    // System messages and empty events have no place in a file.
    if (kind >= 0xF0 || kind < 0x80) return true;
    // One counter per channel and pitch: channel 1, note 60 is 1 x 128 + 60 = 188.
    const size_t key = size_t(midi->getChannel()) * 128 + (midi->getData1() & 0x7F);
    // Notes sounding across the end of the range would otherwise lose their note-off and hang.
    // With a range end at 1920, a note from 1800 to 2000 is released at 1920; a note-off whose
    // note never got into the file is not moved.
    if (midi->isNoteOff() && ticks > rangeEnd && openNotes[key] > 0 && isTrackOpen() && rangeEnd >= lastTime)
    {
        // A note the range started ends with it.
        --openNotes[key];
        return writeChannelEvent(rangeEnd, midi->getStatusByte(), midi->getData1(), midi->getData2());
    }
    if (!writeChannelEvent(ticks, midi->getStatusByte(), midi->getData1(), midi->getData2())) return false;
    // A count rather than a flag, since the same pitch can be struck again before it is released;
    // it stops at 255 so that it cannot wrap to 0.
    if (passes && midi->isNoteOn() && openNotes[key] < 255) ++openNotes[key];
    if (passes && midi->isNoteOff() && openNotes[key] > 0) --openNotes[key];
    return true;
}

namespace
{
// Escape or the abort button, or the flag the dialog was given.
bool smfExportCanceled(UProgressDialog& progress)
{
    return progress.isCanceled() || (progress.getCancelFlag() && *progress.getCancelFlag());
}
} // namespace

// Writes the queue into the chunk that is already open and leaves the events in it. On success the
// caller closes the chunk; on cancel or failure it is closed here, so the caller must not do it
// again. The note counters start afresh because each chunk stands for itself.
bool MMidiFileWriter::writeEvents(PEventQueue& queue, UProgressDialog& progress, bool conductor)
{
    openNotes.fill(0);
    for (CmIDLink* link = queue.first(); link; link = link->getNext())
    {
        if (smfExportCanceled(progress))
        {
            endTrack();
            return false;
        }
        if (!writeOne(static_cast<PEvent*>(link), conductor))
        {
            endTrack();
            return false;
        }
    }
    return true;
}

// The order matters: factor and range first, then the track list, the conductor events, the header
// and the chunks. It returns false when nothing is to be exported, on cancel and on a failed
// write.
bool MMidiFileWriter::exportRoot()
{
    if (!root || !stream) return false;
    PMidiFileFilterSetup& setup = PMidiSetup::instance()->getFileFilterSetup();
    Options options;
    options.flags = setup.exportFlags;
    options.resolution = setup.getExportResolution();
    // A resolution of 96 gives 0.2, one of 960 gives 2. Every later conversion to ticks uses it,
    // including the range just below.
    factor = double(options.resolution) / kSmfExportTicks;
    MTempoTrackEvent* tempo = root->getTempoTrackEvent();
    if (options.has(PMidiFileFilterSetup::kExportLocatorRange) && tempo)
        if (TGTransport* transport = TGTransport::getGlobal())
        {
            const double left = tempo->secondsToPpq(transport->getLeftLocator().seconds());
            const double right = tempo->secondsToPpq(transport->getRightLocator().seconds());
            // Locators that coincide or stand the wrong way round are ignored, and the whole
            // project is exported.
            if (left < right)
            {
                options.locatorMode = true;
                options.startTicks = left;
                options.endTicks = right;
                // Rounded just as ticksOf rounds, so that an event exactly on a locator gets the
                // same tick as the range's edge.
                setRange(smfExportClamp(std::floor(left * factor + 0.499)),
                         std::min(kSmfExportLastTick, smfExportClamp(std::floor(right * factor + 0.499))));
            }
        }
    // Events past the last tick a file can hold are left out.
    if (!options.locatorMode) setRange(0, kSmfExportLastTick);

    // The audible MIDI and instrument tracks in track-list order.
    std::vector<MMidiTrackEvent*> exported;
    {
        CmLinkedList tracks;
        tracks.ownership = 0;
        root->collectTracks(tracks, true, false);
        for (int32 i = 0; i < tracks.count(); ++i)
        {
            auto* track = dynamic_cast<MMidiTrackEvent*>(static_cast<CmObject*>(tracks.at(i)));
            if (!track || !track->isAudible()) continue;
            MMidiTrack* data = track->getMidiTrack();
            if (!data || data->isTrackMutedFlag()) continue;
            exported.push_back(track);
        }
    }
    // Leaves before the first byte reaches the stream.
    if (exported.empty()) return false;

    SmfHeader header;
    header.format = isType1 ? 1 : 0;
    // Format 1 has the conductor chunk in addition to the tracks; format 0 has a single chunk.
    header.trackCount = isType1 ? int32(exported.size()) + 1 : 1;
    header.division = options.resolution;
    header.isSmpte = false;

    MMidiCollector collector;
    // In format 0 this gathers the events of all tracks for the single chunk; in format 1 it
    // merely holds the conductor events.
    MMidiCollector kept;
    musicalPositions.clear();
    buildConductor(collector.getQueue(), options);
    if (!writeHeader(header)) return false;
    const std::u16string name = conductorName();
    // The dialog keeps the address of this flag, so it is declared before the closer below: locals
    // go in reverse order, and the dialog is closed while the flag still exists.
    bool cancelled = false;
    // The dialog ends when closed; every way out of the export closes it.
    UProgressDialog* progressDialog = new UProgressDialog(kProgressTitle, &cancelled, 0);
    struct SmfExportProgressCloser
    {
        UProgressDialog* dialog;
        ~SmfExportProgressCloser() { dialog->close(); }
    } closer{progressDialog};
    UProgressDialog& progress = *progressDialog;
    // Format 1 writes the conductor chunk at once and closes it. Format 0 only opens its chunk
    // here and leaves it open until all tracks are merged.
    if (isType1)
    {
        if (!beginTrack(name.c_str()) || !writeEvents(collector.getQueue(), progress, true) || !endTrack())
            return false;
    }
    else if (!beginTrack(name.c_str()))
        return false;
    // Needed in both formats. In format 1 the conductor events are already written, but they must
    // outlive the loop because musicalPositions knows them by address; clearing the collector
    // would free them.
    kept.takeEventsFrom(collector);

    progress.setMinimum(0);
    progress.setMaximum(int32(exported.size()));
    progress.show();
    const bool inserts = options.has(PMidiFileFilterSetup::kExportInserts);
    const bool sends = options.has(PMidiFileFilterSetup::kExportSends);
    for (size_t i = 0; i < exported.size(); ++i)
    {
        MMidiTrackEvent* track = exported[i];
        Veltraxon::String text(track->getName() ? track->getName() : u"");
        progress.setText(text.text16());
        progress.setProgress(int32(i));
        onExportTrack(int32(i), progress);
        if (smfExportCanceled(progress))
        {
            // What was written stays a readable file.
            if (isTrackOpen()) endTrack();
            finishFile();
            return false;
        }
        collector.clear();
        // Without "Export includes Delay" the track's delay stays out of the
        // file, as the player's option leaves the context's offset out.
        const bool withDelay = options.has(PMidiFileFilterSetup::kExportIncludesDelay);
        collector.setOptions(MPlayer::kNoTimeOffsetClamp, !withDelay);
        if (!collector.collect(root, track, 0.0, 0.0)) continue;
        if (isType1 && !beginTrack(track->getName())) return false;
        if (inserts || sends)
        {
            // The track's MIDI again, as its effects put it out.
            MMidiExportHandler handler(inserts, sends, options.has(PMidiFileFilterSetup::kExportAutomation), false);
            handler.setRenderedTrack(track->getMidiTrack());
            // The active renderer is shared by the whole program, so the previous one is put back
            // right after rendering, whether it succeeded or not.
            IMidiOfflineRenderer* previous = activeOfflineRenderer();
            setActiveOfflineRenderer(&handler);
            MContext context(root);
            PEventQueue rendered;
            const TTimeDomain musical(root->getTempoTrack(), root->getSignatureTrack());
            const bool done =
                handler.renderForExport(rendered, musical, 1, context.getEventEnd(track), false, false);
            setActiveOfflineRenderer(previous);
            // If the rendering fails, the events collected before stay and the track is exported
            // without its effects.
            if (done)
            {
                collector.removeMidiEvents();
                // The offline rendering plays the track with its delay: moved
                // back by it when the delay stays out.
                const double delay = withDelay ? 0.0 : track->getTimeOffset();
                while (CmIDLink* link = rendered.removeFirst())
                {
                    auto* event = static_cast<PEvent*>(link);
                    // Held at 0, since moving back by the delay could put an event before the
                    // start: 0.2 s with a delay of 0.5 s becomes 0.
                    if (delay != 0.0) event->setTime(std::max(0.0, event->getTime() - delay));
                    collector.getQueue().insertSorted(event);
                    event->releaseRef();
                }
            }
        }
        // After a rendering through the effects, so that it keeps them too.
        addTrackParameter(collector, track);
        if (!isType1)
        {
            // Merges this track into the events gathered so far and leaves the collector to the
            // next one.
            kept.takeEventsFrom(collector);
            continue;
        }
        if (!writeEvents(collector.getQueue(), progress, false) || !endTrack())
        {
            // The file is still completed so that what was written can be read, but the export
            // reports failure.
            finishFile();
            return false;
        }
    }
    if (!isType1)
    {
        collector.clear();
        // The merged events include the conductor's, written here with conductor false, so their
        // ticks are rounded rather than truncated.
        collector.takeEventsFrom(kept);
        if (!writeEvents(collector.getQueue(), progress, false) || !endTrack())
        {
            finishFile();
            return false;
        }
    }
    const bool ok = finishFile();
    return ok;
}

// Writes straight to the filter's stream, so a failed or cancelled export can leave part of a file
// there; exportToFile avoids this.
bool MMidiFilter::exportObject(CmObject* object)
{
    auto* root = dynamic_cast<MRoot*>(object);
    if (!root || !stream) return false;
    const uint32 flags = PMidiSetup::instance()->getFileFilterSetup().exportFlags;
    UWaitCursor busy(true);
    MMidiFileWriter writer(stream, root, (flags & PMidiFileFilterSetup::kExportAsType0) ? 0 : 1);
    return writer.exportRoot();
}

// Builds the whole file in memory first, so a cancelled or failed export never touches the disk.
bool MMidiFilter::exportToFile(MRoot* root, const char8* path)
{
    if (!root || !path || !*path) return false;
    const std::string target(path);
    // The conductor takes the file's name without its folder and extension.
    const std::string base = smfExportBaseName(target);
    FMemoryStream memory;
    {
        const uint32 flags = PMidiSetup::instance()->getFileFilterSetup().exportFlags;
        UWaitCursor busy(true);
        MMidiFileWriter writer(&memory, root, (flags & PMidiFileFilterSetup::kExportAsType0) ? 0 : 1);
        Veltraxon::String name(base.c_str());
        // A memory stream has no path from which conductorName could take a name, so it is handed
        // over here. It must be set before exportRoot.
        writer.setFileName(name.text16());
        if (!writer.exportRoot()) return false;
    }
    // In the target's own folder, because rename can replace a file in one step only within one
    // file system. mkstemp fills in the X's in place, so the string then holds the real name.
    std::string temporary = target + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return false;
    const auto* bytes = static_cast<const uint8*>(memory.getData());
    int64 left = memory.getSize();
    bool ok = true;
    while (ok && left > 0)
    {
        const ssize_t done = ::write(fd, bytes, size_t(left));
        // Interrupted by a signal before anything was written: try again. A short write is no
        // error either, the loop goes on with the rest; a result of 0 counts as failure, which
        // also keeps the loop from running forever.
        if (done < 0 && errno == EINTR) continue;
        ok = done > 0;
        if (ok)
        {
            bytes += done;
            left -= done;
        }
    }
    // A file written over keeps its permissions.
    struct stat existing
    {
    };
    // mkstemp creates the file readable by its owner only, so the permissions are set explicitly:
    // those of the file being replaced, or 0644 for a new one.
    const mode_t mode = ::stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;
    // Synced before the rename, so that after a crash the target's name does not point to contents
    // that never reached the disk.
    ok = ok && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    // close comes first in the expression so that it runs even after an earlier failure; its own
    // error counts too, as it can report a late write error.
    ok = (::close(fd) == 0) && ok;
    ok = ok && std::rename(temporary.c_str(), target.c_str()) == 0;
    // Any failure up to and including the rename removes the temporary file and leaves the old
    // target as it was.
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}
