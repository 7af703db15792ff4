/*
 * Imports a MIDI file into a project, and separately flattens one into a single event list.
 * MMidiFilter creates an MMidiFileReader, whose base class walks the file and calls back:
 * createTrack makes or picks a track, the event callbacks collect into its ImportTrack, and
 * endTrack leads to finishTrack, which settles channel and patch, cuts the events into parts and
 * inserts the track. A non-null macroCommand means an import at a position, where insertions
 * become undoable commands that onReadEnd pushes as one step. Events are reference counted and
 * belong to the ImportTrack until layOut hands them to a part. MidiFileFlattenReader does the same
 * walk for readIntoFlattener without touching a project.
 */
#include "midi/smf/mmidifilereader.h"

#include "base/components/fcomponentregistry.h"
#include "base/convert/uconverter.h"
#include "gui/dialogs/uprogressdialog.h"
#include "base/object/fclass.h"
#include "base/object/finitializer.h"
#include "base/streams/fstream.h"
#include "base/strings/utranslator.h"
#include "base/strings/vstring.h"
#include "gui/graphics/ucursor.h"
#include "base/values/uvalue.h"
#include "midi/channel/pmidichannel.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "midi/model/msmfevent.h"
#include "midi/preview/pmidifile.h"
#include "midi/setup/pmidisetup.h"
#include "audio/files/formats/mediainfo.h"
#include "base/utilities/cmrational.h"
#include "midi/smf/gmprogramname.h"
#include "midi/smf/gmsoundpreset.h"
#include "midi/smf/mmidifileflattener.h"
#include "midi/smf/ptrackcountlimits.h"
#include "midi/instrument/minstrumenttrack.h"
#include "audio/channels/qebinstrumentchannel.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/automation/mautomationlinks.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mparamevent.h"
#include "model/commands/mcommand.h"
#include "model/commands/minsertcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "model/tempo/msignaturetracknode.h"
#include "model/tempo/mtempocommands.h"
#include "model/tempo/mtempoevent.h"
#include "model/tempo/mtempotrackevent.h"
#include "model/tempo/mtempotracknode.h"
#include "transport/time/isignaturetrack.h"
#include "transport/time/itempotrack.h"
#include "transport/time/ttime.h"
#include "transport/transport/tgtransport.h"

#include <algorithm>
#include <cmath>

CM_IMPLEMENT_CLASS(MMidiFilter, UFileFilter, 0);

namespace
{

// Runs registerFilter during initialisation, so nothing else has to call it.
FPostInitializer gMidiFileImportFilter(&MMidiFilter::registerFilter, "MMidiFilter");

// A silence longer than this (20 quarter notes) starts a new part.
constexpr double kMidiImportPartGap = 9600.0;
// Four quarters of 480 ticks, the bar length used when the signature track gives no bar.
constexpr double kMidiImportDefaultBar = 1920.0;
// The part's program kept on an instrument track event.
constexpr uint32 kMidiImportProgramId = fourCharId("Prog");

uint32 midiImportFlags()
{
    return PMidiSetup::instance()->getFileFilterSetup().importFlags;
}

// Whether the node or anything below it holds a part of audio or MIDI.
bool midiImportHoldsParts(MDataNode* node, int32 depth)
{
    // Nine levels are searched, depth 0 to 8; anything deeper counts as holding no part.
    if (!node || depth > 8) return false;
    for (int32 i = 0; i < node->count(); ++i)
    {
        MEvent* event = node->eventAt(i);
        if (!event) continue;
        if (event->isA("MMidiPartEvent") || event->isA("MAudioEvent")) return true;
        if (midiImportHoldsParts(event->getChildNode(), depth + 1)) return true;
    }
    return false;
}

// Controllers that become automation: every one but the bank selects, the
// data entry and (N)RPN numbers, sustain, and the channel mode messages;
// volume and pan go to their own parameters.
bool midiImportAutomatable(uint8 controller)
{
    switch (controller)
    {
    case 0:
    case 3:
    case 32:
    case 42:
    case 64:
        return false;
    default:
        // Controllers 98 to 101 and those from 120 up are refused: 74 passes, 100 and 121 do not.
        return controller < 98 || (controller > 101 && controller < 120);
    }
}

// Only a note lasts; other events end where they start, so they reach no further than their own
// time in layOut.
double midiImportEnd(MEvent* event)
{
    return event->isA("MMidiNote") ? event->getStart() + event->getLength() : event->getStart();
}

} // namespace

MMidiFilter::MMidiFilter() : UFileFilter(nullptr, "MRoot", getMidiFileType()) {}

bool MMidiFilter::registerFilter()
{
    UConverter* converter = UConverter::instance();
    if (!converter) return false;
    // The type record is the program's one for MIDI files: its description is set here once.
    static const UTranslatedString description("MIDI file");
    // The description is static, so its text outlives this call.
    const_cast<FFileType&>(getMidiFileType()).setName(Veltraxon::ConstString(description.getText()));
    converter->addFileFilter(new MMidiFilter);
    return true;
}

bool MMidiFilter::importObject(CmObject* object)
{
    return importInto(object);
}

bool MMidiFilter::importInto(CmObject* object)
{
    auto* root = dynamic_cast<MRoot*>(object);
    if (!root || !stream) return false;
    // The reader's constructor already reads the header and picks the existing tracks, which
    // countNewTracks needs before anything is changed in the project.
    MMidiFileReader reader(*stream, root, (options & kImportAtPosition) != 0, importPosition, targetTrack);
    const PTrackCountLimits limits(root);
    if (!limits.canAdd("MMidiTrackEvent", reader.countNewTracks()))
    {
        PTrackCountLimits::showLimitMessage("MMidiTrackEvent");
        return false;
    }
    bool ok = false;
    {
        UWaitCursor busy(true);
        ok = reader.readFile(importPosition);
    }
    // Position and target serve one import; left set, they would steer the next one too.
    importPosition = -1.0;
    targetTrack = nullptr;
    return ok;
}

MMidiFileReader::MMidiFileReader(FStream& stream, MRoot* root, bool atPosition, double position,
                                 MTrackEvent* target)
    : MidiFileReader(stream), root(root)
{
    auto* midiTarget = dynamic_cast<MMidiTrackEvent*>(target);
    // A track whose node does not run in musical time is not taken as a target, and the import
    // then makes new tracks.
    if (midiTarget && midiTarget->getChildNode() && midiTarget->getChildNode()->getDomain().isMusical())
        targetTrack = midiTarget;
    const uint32 flags = midiImportFlags();
    // From here on the presence of this command is the test for an import at a position:
    // insertInto, onTempo and onTimeSignature go through commands only when it exists.
    if (atPosition) macroCommand = new MMacroCommand;
    extractPatch = (flags & PMidiFileFilterSetup::kExtractFirstPatch) != 0;
    extractVolumePan = (flags & PMidiFileFilterSetup::kExtractFirstVolumePan) != 0;
    toInstrumentTracks = (flags & PMidiFileFilterSetup::kImportToInstrumentTracks) != 0;
    // Instrument tracks never get automation from controllers, whatever the setting says.
    controllersAsAutomation = (flags & PMidiFileFilterSetup::kImportControllerAsAutomation) != 0 && !toInstrumentTracks;
    if (atPosition && root && root->getTempoTrack())
    {
        // The position, else the left locator when asked, else the start.
        double seconds = 0.0;
        TGTransport* transport = TGTransport::getGlobal();
        if ((flags & PMidiFileFilterSetup::kImportToLeftLocator) && transport)
            seconds = transport->getLeftLocator().seconds();
        // -1.0 stands for no position given, so 0.0 is a real position and overrides the left
        // locator.
        if (position != -1.0) seconds = position;
        tickOffset = root->getTempoTrack()->secondsToPpq(seconds);
    }
    MDataNode* trackList = root ? root->getChildNode() : nullptr;
    // Must be taken before the import adds anything, because timingApplies relies on it to decide
    // whether the file may set the project's tempo and signature.
    projectWasEmpty = !midiImportHoldsParts(trackList, 0);
    // With a target, tracks are gathered from it downwards; without one, from the top. Inaudible
    // tracks are passed over, so the chunks of the file go to the audible ones in list order.
    bool fromTarget = !targetTrack;
    for (int32 i = 0; trackList && i < trackList->count(); ++i)
        if (auto* track = dynamic_cast<MMidiTrackEvent*>(trackList->eventAt(i)))
        {
            if (track == targetTrack) fromTarget = true;
            if (fromTarget && track->isAudible()) existingTracks.push_back(track);
        }
    headerRead = readHeader();
    // Needs the header just read: only a format 0 file is divided by channel. A divided file
    // always makes new tracks, so the target is ignored then.
    splitChannels = headerRead && header.format == 0 && (flags & PMidiFileFilterSetup::kAutoDissolveFormat0) != 0;
    intoExistingTracks = targetTrack && !splitChannels;
    channelTracks.fill(nullptr);
    channelPrograms.fill(-1);
}

MMidiFileReader::~MMidiFileReader()
{
    // A reader that stopped early still closes its progress window.
    if (progress) progress->close();
    if (macroCommand) macroCommand->releaseRef();
    // Only what was never finished is left here: finishTrack clears the track pointer and layOut
    // empties the event list, so nothing is released twice.
    for (auto& track : tracks)
    {
        for (MEvent* event : track->events)
            event->releaseRef();
        if (track->track) track->track->releaseRef();
    }
}

int32 MMidiFileReader::countNewTracks()
{
    if (!readHeader()) return 0;
    const int32 count = header.trackCount;
    // Chunks go to the existing tracks first: 5 chunks with 3 existing tracks need 2 new ones.
    return intoExistingTracks ? std::max(0, count - int32(existingTracks.size())) : count;
}

bool MMidiFileReader::onHeaderRead()
{
    // SMPTE timing and a division of 0 give no musical time.
    if (header.isSmpte || header.division <= 0 || !root) return false;
    // Converts file ticks to project ticks. With a division of 96 the factor is 480 / 96 = 5, so
    // file tick 96 lands on 480 before the offset is added.
    tickFactor = TTimeDomain::getTicksPerQuarter() / double(header.division);
    return true;
}

MMidiFileReader::ImportTrack* MMidiFileReader::makeTrack(MMidiTrackEvent* existing)
{
    auto made = std::make_unique<ImportTrack>();
    if (existing)
    {
        // The ImportTrack gives up one reference in the end, so a borrowed track needs one of its
        // own; a created track already comes with it.
        existing->retain();
        made->track = existing;
        made->reused = true;
    }
    else
    {
        if (toInstrumentTracks)
        {
            FComponentRegistry* registry = FComponentRegistry::instance();
            CmObject* created =
                registry ? registry->createComponent(static_cast<Veltraxon::IProject2*>(root), "Track Class", "Instrument")
                         : nullptr;
            // The registry may return an object of another class; it is released here, and the
            // missing track makes the function return null.
            made->track = dynamic_cast<MInstrumentTrackEvent*>(created);
            if (!made->track && created) created->releaseRef();
        }
        else
            made->track = MMidiTrackEvent::create(root);
        if (!made->track) return nullptr;
        // A new track follows the project's tempo and signature; a reused one keeps its domain.
        if (MDataNode* node = made->track->getChildNode())
            node->setDomain(TTimeDomain(root->getTempoTrack(), root->getSignatureTrack()));
    }
    // The list holds pointers, so an ImportTrack stays where it is while the list grows. The codec
    // and channelTracks keep raw pointers to it.
    tracks.push_back(std::move(made));
    return tracks.back().get();
}

void MMidiFileReader::clearFirstValues()
{
    firstProgram = firstBankLsb = firstBankMsb = firstVolume = -1;
    // Pan is kept from -64 to 63, so -1 would be a real value and -1000 stands for none.
    firstPan = -1000;
}

MidiFileReader::Track MMidiFileReader::createTrack(int32 channel)
{
    if (splitChannels)
    {
        // Channel tracks are made when first asked for, so a channel that never occurs gets no
        // track.
        const size_t index = size_t(channel & 15);
        if (!channelTracks[index]) channelTracks[index] = makeTrack(nullptr);
        return channelTracks[index];
    }
    // When merging, the first call makes the track and later chunks get the same one.
    if (mergeTracks && mergeTrack) return mergeTrack;
    if (firstTrackIndex == -1) firstTrackIndex = channel;
    MMidiTrackEvent* existing = nullptr;
    if (mergeTracks && intoExistingTracks)
        existing = targetTrack;
    else if (!mergeTracks && intoExistingTracks)
    {
        // Counted from the first chunk that makes a track (a conductor chunk makes none), and
        // bounded by that index, so that the last existing track is used too.
        const int32 index = header.format == 1 && firstTrackIndex >= 1 ? channel - 1 : channel;
        // If chunk 0 makes no track, firstTrackIndex is 1 and chunks 1, 2 and 3 take existing
        // tracks 0, 1 and 2. A chunk beyond the list leaves existing null and gets a new track.
        if (index >= 0 && index < int32(existingTracks.size())) existing = existingTracks[size_t(index)];
    }
    ImportTrack* made = makeTrack(existing);
    // First program, bank, volume and pan belong to one chunk; without this a chunk lacking them
    // would inherit those of the chunk before.
    clearFirstValues();
    if (mergeTracks && !mergeTrack) mergeTrack = made;
    return made;
}

void MMidiFileReader::setTrackName(Track track, const char8* text)
{
    auto* target = static_cast<ImportTrack*>(track);
    if (!target || !text) return;
    Veltraxon::String name(text);
    name.toWideString();
    // Only stored here. finishTrack gives it to a new track, and layOut names the parts after it;
    // a reused track keeps its own name.
    target->name = name.text16() ? name.text16() : u"";
}

// Takes over the caller's reference. Without a track the event is released at once, so the caller
// must not touch it afterwards.
void MMidiFileReader::addEvent(Track track, MEvent* event)
{
    auto* target = static_cast<ImportTrack*>(track);
    if (!target)
    {
        event->releaseRef();
        return;
    }
    target->events.push_back(event);
}

void MMidiFileReader::onChannelEvent(Track track, int64 time, uint8 status, uint8 data1, uint8 data2)
{
    // Project time: file ticks scaled by the division, then moved by the import position.
    const double t = double(time) * tickFactor + tickOffset;
    const uint8 channel = status & 0x0F;
    const uint8 kind = status & 0xF0;
    auto* target = static_cast<ImportTrack*>(track);
    const bool instrument = target && target->track && target->track->isA("MInstrumentTrackEvent");
    if (kind == 0xC0 && (extractPatch || instrument))
    {
        // The first program becomes the track's patch; later ones are dropped.
        if (firstProgram != -1 && (!splitChannels || channelPrograms[channel] != -1)) return;
        firstProgram = data1;
        // Each channel of a divided file keeps its own first program.
        if (splitChannels && channelPrograms[channel] == -1) channelPrograms[channel] = data1;
        return;
    }
    if (kind == 0xB0 && extractVolumePan)
    {
        // Only the first volume is taken out of the event stream. Later ones fall through and
        // become automation or ordinary controller events, and pan below works the same way.
        if (data1 == 7 && firstVolume == -1)
        {
            firstVolume = data2;
            return;
        }
        if (data1 == 10 && firstPan == -1000)
        {
            // Centres the value on 0: 0 becomes -64, 64 becomes 0 and 127 becomes 63.
            firstPan = int32(data2) - 64;
            return;
        }
    }
    if (kind == 0xB0 && extractPatch)
    {
        // The first bank select values are kept apart and joined in applyPatch; a repeated one
        // stays an event.
        if (data1 == 32 && firstBankLsb == -1)
        {
            firstBankLsb = data2;
            return;
        }
        if (data1 == 0 && firstBankMsb == -1)
        {
            firstBankMsb = data2;
            return;
        }
    }
    MMidiEvent* event = nullptr;
    switch (kind)
    {
    case 0x80: noteOff(t, data1, data2, channel); return;
    case 0x90:
        // A note-on with velocity 0 is a note-off by the MIDI standard. It carries no release
        // velocity, so the middle value 64 is used.
        if (data2 == 0)
        {
            noteOff(t, data1, 64, channel);
            return;
        }
        event = new MMidiNote(data1, data2);
        break;
    case 0xA0: event = new MMidiPolyPressure(data1, data2); break;
    case 0xB0:
        // True means the controller now lives on an automation lane and must not appear in the
        // part as well.
        if (convertToAutomation(static_cast<ImportTrack*>(track), data1, data2, t)) return;
        event = new MMidiController(data1, data2);
        break;
    case 0xC0:
        event = new MMidiProgramChange(data1);
        // Reached only when the program stays an event. The channel's first one is still noted,
        // because finishTrack reads it to choose the program it passes to layOut.
        if (channelPrograms[channel] == -1) channelPrograms[channel] = data1;
        break;
    case 0xD0: event = new MMidiAfterTouch(data1); break;
    default: event = new MMidiPitchBend(data1, data2); break;
    }
    event->setData1(data1);
    // Program change and channel pressure have one data byte, so the second is stored as 0.
    event->setData2(kind == 0xC0 || kind == 0xD0 ? 0 : data2);
    event->setChannel(channel);
    event->setStart(t);
    // heldNotes takes no reference. A note without a track is released by addEvent below, so
    // listing it would leave a dangling pointer.
    if (kind == 0x90 && static_cast<ImportTrack*>(track))
        heldNotes.push_back({static_cast<MMidiNote*>(event), data1, channel});
    addEvent(track, event);
}

// The automation track of a controller's parameter is found on the track's
// automation node (MAutomationNode::findTrackEvent) or created there
// (MAutomationNode::createTrackEvent); the node is bound to the track's MIDI
// channel first, its reading switched on.
bool MMidiFileReader::convertToAutomation(ImportTrack* target, uint8 controller, uint8 value, double t)
{
    // A merged track or an undivided format 0 track can mix several channels, while the automation
    // node is bound to the one MIDI channel of its track. A false result keeps the controller as
    // an event.
    if (!controllersAsAutomation || mergeTracks || (header.format == 0 && !splitChannels)) return false;
    if (!target || !target->track || !target->track->getAutomationNode()) return false;
    int32 tag = 0;
    if (controller == 7) tag = PMidiChannel::kVolumeTag;
    else if (controller == 10) tag = PMidiChannel::kPanTag;
    else if (midiImportAutomatable(controller)) tag = PMidiChannel::kControllerTag + controller;
    else return false;
    MMidiTrack* data = target->track->getMidiTrack();
    PMidiChannel* channel = data ? data->getMidiChannelObject() : nullptr;
    if (!channel) return false;
    MAutomationNode* node = target->track->getAutomationNode();
    // Runs for the first converted controller of a track; afterwards the node is already bound to
    // this channel.
    if (node->getDevice() != channel)
    {
        if (node->countTracks() == 0) node->addTrack(AutomationLinks::newTrack(root, PConnectionInfo()));
        node->setDomain(TTimeDomain(root->getTempoTrack(), root->getSignatureTrack()));
        if (!node->connectDevice(channel)) return false;
        channel->setReadEnable(true, false);
    }
    MAutomationTrackEvent* lane = node->findTrackEvent(tag, channel);
    if (!lane) lane = node->createTrackEvent(tag, channel);
    MDataNode* points = lane ? lane->getPointList() : nullptr;
    if (!points) return false;
    // Scales by 128 rather than 127, so 64 is exactly 0.5 and 127 gives about 0.992.
    const float level = float(value) * (1.0f / 128.0f);
    if (points->count() == 0)
    {
        // The first value also holds from the project start. For example 64 at tick 480 and 127 at
        // 960 give points of 0.5 at 0 and 480, 0.5 at 959.999 and 0.992 at 960, a step instead of
        // a ramp.
        if (t > 0.0) insertInto(new MParamEvent(0.0, level), points);
    }
    else if (auto* last = dynamic_cast<MParamEvent*>(points->eventAt(points->count() - 1)))
    {
        // The previous value holds until just before the new one.
        insertInto(new MParamEvent(t - 0.001, last->getParamValue()), points);
    }
    insertInto(new MParamEvent(t, level), points);
    return true;
}

void MMidiFileReader::noteOff(double t, uint8 pitch, uint8 velocity, uint8 channel)
{
    // The oldest held note of the pitch and channel ends first.
    const auto held = std::find_if(heldNotes.begin(), heldNotes.end(), [&](const HeldNote& each) {
        return each.pitch == pitch && each.channel == channel;
    });
    // A note-off without a held note is dropped.
    if (held == heldNotes.end()) return;
    MMidiNote* note = held->note;
    const double length = t - note->getStart();
    // A length of 0 is what layOut takes for a note that never got its note-off, so a note that
    // ends at its own start gets one tick instead.
    note->setLength(length == 0.0 ? 1.0 : length);
    note->setData3(velocity);
    heldNotes.erase(held);
}

void MMidiFileReader::onSysex(Track track, int64 time, const uint8* bytes, int32 size)
{
    auto* event = new MMidiSysex(bytes, size, size);
    event->setStart(double(time) * tickFactor + tickOffset);
    addEvent(track, event);
}

// Meta events that reach this callback are kept in the track as they are and travel with the
// parts.
void MMidiFileReader::onMetaEvent(Track track, int64 time, uint8 type, int32 length, const uint8* bytes)
{
    auto* event = new MSmfEvent(type, bytes, length, 0);
    event->setStart(double(time) * tickFactor + tickOffset);
    addEvent(track, event);
}

// Text and lyric events are left out of the project.
void MMidiFileReader::onTextEvent(Track, int64, uint8, int32, const uint8*) {}

bool MMidiFileReader::onMarker(int64, uint8, int32, const uint8*)
{
    // Claims the marker as handled, so the codec does not report it to onMetaEvent and it does not
    // land in a part.
    return true;
}

bool MMidiFileReader::timingApplies(int64 time) const
{
    // Only timing at the file's start counts, and only in a project that held no audio or MIDI
    // part before. Later tempo and signature changes in the file are ignored.
    return time == 0 && projectWasEmpty && root;
}

void MMidiFileReader::onTempo(int64 time, float secondsPerQuarter)
{
    // Written as a negated comparison so that a NaN is refused too.
    if (!timingApplies(time) || !(secondsPerQuarter > 0.0f)) return;
    MTempoTrackEvent* tempo = root->getTempoTrackEvent();
    if (!tempo) return;
    // 0.5 seconds per quarter gives 120 BPM.
    const float bpm = float(60.0 / double(secondsPerQuarter));
    tempo->setRehearsalTempo(bpm);
    const double t = double(time) * tickFactor + tickOffset;
    if (!macroCommand)
    {
        tempo->setTempoAt(t, bpm, 0);
        return;
    }
    if (midiImportFlags() & PMidiFileFilterSetup::kIgnoreMastertrackOnMerge) return;
    // Into the import's undo step.
    MTempoEvent* existing = nullptr;
    // Looks for a tempo event at this time within 0.0001 ticks. Changing it avoids a second event
    // at the same place.
    for (int32 i = 0; i < tempo->countEvents() && !existing; ++i)
        if (MTempoEvent* each = tempo->eventAt(i); each && std::fabs(each->getStart() - t) <= 0.0001) existing = each;
    auto add = [&](MCommand* command) {
        // Each command takes effect at once and is recorded afterwards, so the macro holds
        // commands already performed, which is how onReadEnd pushes it.
        MCommand::perform(command);
        macroCommand->add(command);
    };
    if (!existing)
    {
        add(new MInsertCommand(new MTempoEvent(t, bpm, 0), tempo->getTempoNode()));
        return;
    }
    // Commands are made just for what differs, so a file with the project's own tempo adds nothing
    // to the undo step.
    if (std::fabs(existing->getBpm() - bpm) > 0.0001) add(new MSetTempoCommand(existing, tempo->getTempoNode(), bpm));
    if (existing->getFunctionValue() != 0) add(new MTempoTypeCommand(existing, tempo->getTempoNode(), 0));
}

void MMidiFileReader::onTimeSignature(int64 time, int32 numerator, int32 denominator)
{
    if (!timingApplies(time)) return;
    MSignatureTrackEvent* signature = root->getSignatureTrackEvent();
    if (!signature) return;
    const int16 n = int16(std::min(numerator, 0x7FFF));
    // Keeps the denominator at 64 or below and the numerator within 16 bits.
    const int16 d = int16(std::min(denominator, 64));
    if (!macroCommand)
    {
        signature->setSignature(0, n, d);
        return;
    }
    MTimeSignatureEvent* first = signature->countEvents() > 0 ? signature->eventAt(0) : nullptr;
    // A signature already standing at the start is changed in place; otherwise one is inserted
    // there.
    MCommand* command = first && std::fabs(first->getStart()) <= 0.0001
                            ? static_cast<MCommand*>(new MTimeSignatureCommand(first, signature->getSignatureNode(), n, d))
                            : new MInsertCommand(new MTimeSignatureEvent(0, n, d), signature->getSignatureNode());
    MCommand::perform(command);
    macroCommand->add(command);
}

void MMidiFileReader::showProgress(const std::u16string& name, int32 steps)
{
    // The window is shown for instrument tracks only; without it progress stays null, which the
    // destructor and onReadEnd allow for.
    if (!toInstrumentTracks) return;
    if (!progress)
    {
        progress = new UProgressDialog(u"Import MIDI file", nullptr, 0);
        progress->setMinimum(0);
        progress->setMaximum(std::max(1, int32(header.trackCount)));
        progress->setProgress(0);
        progress->show();
    }
    else
        progress->setProgress(progress->getProgress() + 1);
    // A positive steps value restarts the scale; endTrack uses it to go from counting chunks to
    // counting the 16 channels.
    if (steps > 0)
    {
        progress->setMaximum(steps);
        progress->setProgress(0);
    }
    progress->setText(name.c_str());
}

void MMidiFileReader::endTrack(Track track, int64 time)
{
    auto* target = static_cast<ImportTrack*>(track);
    if (target && !splitChannels) showProgress(target->name, 0);
    // In a divided file a call without a track is the signal to finish the channel tracks
    // together.
    if (splitChannels && !target)
    {
        if (closingChannels) return;
        // Set before the loop, so that a further call of this kind does not run it again.
        closingChannels = true;
        showProgress(u"", 16);
        for (ImportTrack* each : channelTracks)
            if (each)
            {
                // Clears the program of the channel finished before; applyPatch fetches this
                // channel's own from channelPrograms.
                firstProgram = -1;
                finishTrack(each, time);
            }
        return;
    }
    if (target) finishTrack(target, time);
}

void MMidiFileReader::finishTrack(ImportTrack* track, int64 time)
{
    if (!track->track) return;
    // A time below 1, which includes the -1 of a chunk without an end event, gives -1.0. No note
    // starts before that, so layOut then drops the notes that lack a note-off.
    const double end = time < 1 ? -1.0 : double(time) * tickFactor + tickOffset;
    // Notes still held keep length 0, by which layOut recognises them. The pointers must go now,
    // as layOut may release those notes.
    heldNotes.clear();

    // The channel all MIDI events but system exclusive share, else any (-1).
    int32 channel = -2;
    for (MEvent* event : track->events)
    {
        auto* midi = dynamic_cast<MMidiEvent*>(event);
        if (!midi || event->isA("MMidiSysex")) continue;
        // -2 means no event seen yet. Events on channels 3, 3 and 5 give 3, 3 and then -1, and -1
        // stays whatever follows.
        if (channel == -2) channel = midi->getChannel();
        else if (channel != midi->getChannel()) channel = -1;
    }
    if (channel == -2) channel = -1;
    if (!track->reused) track->track->setMidiChannel(channel);

    // Has to precede the next steps: it may store the program read just below and may set the name
    // that layOut gives to the parts.
    applyPatch(track, channel);
    int64 stored = -1;
    const int32 program = track->track->getInt(kMidiImportProgramId, stored)
                              ? int32(stored)
                              : channelPrograms[size_t(channel < 0 ? 15 : channel)];
    // Runs before the track is inserted below, so a new track enters the project complete with its
    // parts.
    layOut(track, end, program);

    MMidiTrackEvent* event = track->track;
    if (!track->name.empty() && !track->reused) event->setName(track->name.c_str());
    if (MDataNode* node = event->getChildNode()) node->setFlags(0x3);
    // The reference now lies with the local event. A cleared pointer keeps the destructor from
    // releasing it, and a repeated finishTrack returns at its first test.
    track->track = nullptr;
    if (track->reused)
    {
        // A reused track is already in the project, so only the reference taken in makeTrack is
        // given back.
        event->releaseRef();
        return;
    }
    auto* instrument = event->isA("MInstrumentTrackEvent") ? static_cast<MInstrumentTrackEvent*>(event) : nullptr;
    // The root's list takes the reference: a failed insert released the event.
    if (insertInto(event, root->getChildNode()) && instrument) finishInstrumentTrack(instrument, program);
}

void MMidiFileReader::finishInstrumentTrack(MInstrumentTrackEvent* event, int32 program)
{
    MInstrumentTrack* data = event->getInstrumentTrack();
    if (!data) return;
    // At a position the track stays as the project makes it; otherwise it is
    // activated for its channel and left inactive again.
    const bool atPosition = macroCommand != nullptr;
    if (!atPosition) data->activate();
    if (program >= 0)
    {
        GmSoundPreset::loadGmSoundPreset(event, program, true);
        if (!atPosition) data->deactivate();
    }
    if (QebInstrumentChannel* mixer = data->getInstrumentChannel())
    {
        // The volume is scaled by 100/127 before it is normalised: 127 gives about 0.787 and 100
        // about 0.62. This replaces the unscaled level applyPatch may have set.
        if (firstVolume != -1)
            if (UValue* volume = mixer->getValueByTag(PMidiChannel::kVolumeTag))
                volume->setNormalized(float((double(firstVolume) * 100.0 / 127.0) / 127.0));
        if (firstPan != -1000)
            if (UValue* pan = mixer->getValueByTag(PMidiChannel::kPanTag))
            {
                const int32 v = firstPan + 64;
                // Two slopes bring both ends and the centre out exactly: -64 gives 0, -32 gives
                // 0.25, 0 gives 0.5 and 63 gives 1. One slope would miss either the centre or the
                // right end.
                pan->setNormalized(v < 64 ? float(v) * 0.015625f * 0.5f : (float(firstPan) / 63.0f) * 0.5f + 0.5f);
            }
    }
    if (!atPosition) data->deactivate();
}

// The caller gives up its reference in every case and must not use the event after a false result.
// Without a macro the node takes the event directly; with one the insertion becomes a command.
bool MMidiFileReader::insertInto(MEvent* event, MDataNode* node)
{
    if (!node)
    {
        event->releaseRef();
        return false;
    }
    if (!macroCommand)
    {
        // The node takes over the reference.
        if (node->insertEvent(event)) return true;
        event->releaseRef();
        return false;
    }
    auto* insert = new MInsertCommand(event, node);
    MCommand::perform(insert);
    // Read before the command is handed on. Even a failed command joins the macro, and the result
    // tells the caller that the event is not in the project.
    const bool done = !insert->hasFailed();
    macroCommand->add(insert);
    return done;
}

void MMidiFileReader::applyPatch(ImportTrack* track, int32 channel)
{
    const bool instrument = track->track->isA("MInstrumentTrackEvent");
    // Channel 10 of an instrument track plays drums.
    if (instrument && channel == 9 && firstProgram == -1)
    {
        // A drum track without a program change still needs one: the 1 passes the tests for a
        // program below, while 128 marks the drum kit, both here and in layOut.
        firstProgram = 1;
        channelPrograms[9] = 128;
    }
    // A merged track collects several chunks, so no single patch, bank, volume or pan is applied
    // to it.
    if (mergeTracks) return;
    // firstProgram was last written by whichever channel came latest in the file, so the channel's
    // own program replaces it.
    if (splitChannels && channel >= 0 && (channel != 9 || channelPrograms[9] != -1))
        firstProgram = channelPrograms[size_t(channel)];
    MMidiTrack* data = track->track->getMidiTrack();
    if ((extractPatch || instrument) && data)
    {
        if (firstProgram != -1 && !track->reused)
        {
            // An instrument track only records the program here. finishTrack reads it back, and
            // the sound is loaded by finishInstrumentTrack once the track is in the project.
            if (instrument)
                track->track->setInt(kMidiImportProgramId, channel == 9 ? 128 : firstProgram);
            else
                data->setPatch(firstProgram);
        }
        if (!instrument)
        {
            // Joins the two 7-bit halves, a missing one counting as 0: a high part of 1 and a low
            // part of 3 give bank 131.
            if (firstBankLsb != -1 || firstBankMsb != -1)
                data->setBank(std::max(0, firstBankMsb) * 128 + std::max(0, firstBankLsb));
            data->sendPatch();
        }
    }
    if (splitChannels && firstProgram != -1 && !track->reused)
    {
        // The tracks of a divided file come from one chunk, so they are named after their program;
        // channel 9, counted from 0, is named as drums.
        Veltraxon::String name(channel == 9 ? u"GM Drums" : GmProgramName(firstProgram).getText());
        track->name = name.text16();
    }
    // The first volume and pan as plain values of the track's MIDI channel; a
    // channel without them (an instrument track's) leaves them to the mixer
    // channel as normalised values.
    if (!extractVolumePan || !data) return;
    PMidiChannel* midiChannel = data->getMidiChannelObject();
    QebInstrumentChannel* mixer = nullptr;
    if (auto* instrumentTrack = dynamic_cast<MInstrumentTrack*>(data)) mixer = instrumentTrack->getInstrumentChannel();
    auto set = [&](int32 tag, int32 plain, float normalised)
    {
        if (UValue* value = midiChannel ? midiChannel->getParameterByTag(tag) : nullptr)
            value->setValue(plain);
        // By its tags the instrument channel answers its panner's pan too.
        else if (UValue* mixed = mixer ? mixer->getValueByTag(tag) : nullptr)
            mixed->setNormalized(normalised);
    };
    if (firstVolume != -1) set(PMidiChannel::kVolumeTag, firstVolume, float(firstVolume) / 127.0f);
    if (firstPan != -1000)
    {
        const int32 v = firstPan + 64;
        const float normalised = v < 64 ? float(v) * 0.015625f * 0.5f : (float(firstPan) / 63.0f) * 0.5f + 0.5f;
        set(PMidiChannel::kPanTag, firstPan, normalised);
    }
}

double MMidiFileReader::barStartAtOrBefore(double tick) const
{
    Veltraxon::BarBeatPosition info;
    Veltraxon::ISignatureTrack* signature = root->getSignatureTrack();
    if (signature && signature->getBarInfo(tick, info)) return double(info.barStart);
    // Tick 2500 gives floor(2500 / 1920) * 1920 = 1920.
    return std::floor(tick / kMidiImportDefaultBar) * kMidiImportDefaultBar;
}

double MMidiFileReader::barEndOf(double tick) const
{
    Veltraxon::BarBeatPosition info;
    Veltraxon::ISignatureTrack* signature = root->getSignatureTrack();
    if (signature && signature->getBarInfo(tick, info)) return double(info.barEnd);
    // A tick on a bar line belongs to the bar it opens: both 1920 and 2500 give 3840.
    return (std::floor(tick / kMidiImportDefaultBar) + 1.0) * kMidiImportDefaultBar;
}

double MMidiFileReader::barStartAtOrAfter(double tick) const
{
    const double start = barStartAtOrBefore(tick);
    // A tick on a bar line is returned as it is, 1920 for 1920, while 2500 moves on to 3840.
    return start == tick ? start : barEndOf(tick);
}

void MMidiFileReader::layOut(ImportTrack* track, double end, int32 program)
{
    std::vector<MEvent*> events;
    // Takes the events out of the track, so from here each must reach a part or be released; the
    // destructor no longer sees them.
    events.swap(track->events);
    // The sort is stable so that events at one time keep their file order, for instance a bank
    // select ahead of its program change.
    std::stable_sort(events.begin(), events.end(),
                     [](MEvent* a, MEvent* b) { return a->getStart() < b->getStart(); });
    // Notes without a note-off end with the chunk, or go.
    std::vector<MEvent*> kept;
    kept.reserve(events.size());
    for (MEvent* event : events)
    {
        if (event->isA("MMidiNote") && event->getLength() == 0.0)
        {
            // With an end of -1.0 the test fails for every such note, and they are released.
            if (event->getStart() < end)
                event->setLength(end - event->getStart());
            else
            {
                event->releaseRef();
                continue;
            }
        }
        kept.push_back(event);
    }
    MDataNode* node = track->track->getChildNode();
    if (kept.empty() || !node)
    {
        for (MEvent* event : kept)
            event->releaseRef();
        return;
    }
    const std::u16string name = track->name;
    const TTimeDomain domain = node->getDomain();
    MMidiPartEvent* part = nullptr;
    double partStart = 0.0;
    auto openPart = [&](double start) {
        part = new MMidiPartEvent(name.empty() ? nullptr : name.c_str(), domain);
        part->setStart(start);
        // Program 128 stands for drums, where a transposition would switch to other instruments.
        part->setTransposeLock(program == 128);
        partStart = start;
    };
    auto closePart = [&](double partEnd) {
        // Happens when the content neither lasts nor leaves the bar line, such as a lone
        // controller at 1920; the part then gets one whole bar.
        if (partEnd <= partStart) partEnd = barEndOf(partStart);
        part->setLength(partEnd - partStart);
        // A new track goes into the project with its parts; a reused one takes them undoably.
        if (track->reused)
            insertInto(part, node);
        else if (!node->insertEvent(part))
            part->releaseRef();
        // The part now belongs to the node or is gone, so nothing may reach it through this
        // pointer.
        part = nullptr;
    };
    double trackedEnd = 0.0;
    for (size_t i = 0; i < kept.size(); ++i)
    {
        MEvent* event = kept[i];
        const bool midi = dynamic_cast<MMidiEvent*>(event) != nullptr;
        // The gap is measured from the latest end so far. If that is 1900 and the next note starts
        // at 12000, which is above 11500, the part closes at 1920 and a new one opens at 11520. A
        // meta event opens no new part, and a merged track stays in one.
        if (i == 0)
            openPart(barStartAtOrBefore(event->getStart()));
        else if (midi && !mergeTracks && event->getStart() > trackedEnd + kMidiImportPartGap)
        {
            closePart(barStartAtOrAfter(trackedEnd));
            openPart(barStartAtOrBefore(event->getStart()));
        }
        // A meta event never shortens what is sounding.
        trackedEnd = i == 0 ? midiImportEnd(event) : std::max(trackedEnd, midiImportEnd(event));
        // Events are stored relative to their part, so this must follow any change of part above.
        event->setStart(event->getStart() - partStart);
        if (!part->getChildNode() || !part->getChildNode()->insertEvent(event)) event->releaseRef();
    }
    // One tick is taken off so that content ending on a bar line adds no empty bar: 3840 becomes
    // 3839, whose bar ends at 3840. The maximum keeps the tick inside the part.
    closePart(barEndOf(std::max(trackedEnd - 1.0, partStart)));
}

void MMidiFileReader::onReadEnd()
{
    // Closing ends the dialog.
    if (progress) progress->close();
    // Cleared so that the destructor does not close the window a second time.
    progress = nullptr;
    if (!root) return;
    if (macroCommand)
    {
        // An import that changed nothing through commands leaves no undo step behind.
        if (!macroCommand->isEmpty())
        {
            // Its commands were performed as they were made; the action keeps a reference of its own.
            MCommand::pushPerformed(macroCommand, u"Import MIDI", root, true);
        }
        macroCommand->releaseRef();
        // Cleared because the reference is gone and the destructor would release it again.
        macroCommand = nullptr;
    }
    // Comes after all tracks are in, since the project length is fitted to their events.
    root->fitLengthToEvents();
    if (MSignatureTrackEvent* signature = root->getSignatureTrackEvent()) signature->alignSignatures(nullptr);
}

namespace
{

// Collects a file for a flattener through the codec: one list per track
// chunk, tempo and signatures into the flattener's own tracks, the
// information as it comes.
class MidiFileFlattenReader : public MidiFileReader
{
public:
    struct Chunk
    {
        // Position of the chunk in the file; songName uses it to recognise the first one.
        int32 index = 0;
        bool sawNote = false;
        std::vector<MEvent*> events;
    };

    MidiFileFlattenReader(FStream& stream, MMidiFileFlattener& flattener, double& firstNote, double& lastNote,
                          std::array<int32, 16>& programs)
        : MidiFileReader(stream), flattener(flattener), firstNote(firstNote), lastNote(lastNote), programs(programs)
    {
    }
    // Releases what is left when a read fails. After a successful one readIntoFlattener has
    // emptied the lists and nothing is released here.
    ~MidiFileFlattenReader() override { dropEvents(); }

    void dropEvents()
    {
        for (Chunk& chunk : chunks)
        {
            for (MEvent* event : chunk.events)
                event->releaseRef();
            chunk.events.clear();
        }
    }

    bool onHeaderRead() override
    {
        if (header.isSmpte || header.division <= 0) return false;
        factor = TTimeDomain::getTicksPerQuarter() / double(header.division);
        // Sized once, before any track is read, because createTrack hands out addresses of the
        // elements. A negative count gives no chunks.
        chunks.resize(size_t(std::max<int16>(header.trackCount, 0)));
        for (size_t i = 0; i < chunks.size(); ++i)
            chunks[i].index = int32(i);
        return true;
    }
    Track createTrack(int32 channel) override
    {
        // A null result is allowed: the callbacks below test for it and keep no events for such a
        // chunk.
        return channel >= 0 && size_t(channel) < chunks.size() ? &chunks[size_t(channel)] : nullptr;
    }
    void setTrackName(Track, const char8*) override {}
    void onTrackNameEvent(int32 channel, int64, int32 length, const uint8* bytes) override
    {
        // bytes is null for an empty name, so that is skipped and cannot claim the title.
        if (bytes) songName(createTrack(channel), std::string(reinterpret_cast<const char*>(bytes), size_t(length)).c_str());
    }
    void endTrack(Track, int64) override {}
    void onChannelEvent(Track track, int64 time, uint8 status, uint8 data1, uint8 data2) override
    {
        auto* chunk = static_cast<Chunk*>(track);
        const double t = double(time) * factor;
        const uint8 kind = status & 0xF0;
        const uint8 channel = status & 0x0F;
        if (kind == 0x80 || kind == 0x90)
        {
            if (chunk && !chunk->sawNote)
            {
                chunk->sawNote = true;
                firstNote = std::min(firstNote, t);
            }
            // Note-offs count as well, so this ends up at the last release rather than the last
            // strike.
            lastNote = std::max(lastNote, t);
        }
        if (kind == 0xC0 && programs[channel] == -1) programs[channel] = data1;
        // The note times and programs above are gathered even when no events are wanted, so this
        // return must stay below them.
        if (flattener.skipsChannelEvents() || !chunk) return;
        MMidiEvent* event = nullptr;
        switch (kind)
        {
        // A note-off is kept for now as a note with velocity 0. readIntoFlattener can pair it only
        // after the chunks are merged, since its note may stand in another chunk.
        case 0x80: event = new MMidiNote(data1, 0); break;
        case 0x90: event = new MMidiNote(data1, data2); break;
        case 0xA0: event = new MMidiPolyPressure(data1, data2); break;
        case 0xB0: event = new MMidiController(data1, data2); break;
        case 0xC0: event = new MMidiProgramChange(data1); break;
        case 0xD0: event = new MMidiAfterTouch(data1); break;
        default: event = new MMidiPitchBend(data1, data2); break;
        }
        event->setData1(data1);
        event->setData2(kind == 0x80 || kind == 0xC0 || kind == 0xD0 ? 0 : data2);
        event->setChannel(channel);
        event->setStart(t);
        chunk->events.push_back(event);
    }
    void onSysex(Track track, int64 time, const uint8* bytes, int32 size) override
    {
        auto* chunk = static_cast<Chunk*>(track);
        if (flattener.skipsChannelEvents() || !chunk) return;
        auto* event = new MMidiSysex(bytes, size, size);
        event->setStart(double(time) * factor);
        chunk->events.push_back(event);
    }
    void onMetaEvent(Track, int64, uint8 type, int32 length, const uint8* bytes) override
    {
        if (type == 0x02)
            MediaInfo::setNarrowText(&flattener.getAttributes(), "SmfCopyRight",
                                     bytes ? std::string(reinterpret_cast<const char*>(bytes), size_t(length)) : "",
                                     WzMedia::kWriteProtected);
    }
    void onTextEvent(Track track, int64, uint8 type, int32 length, const uint8* bytes) override
    {
        if (type == Smf::kMetaText && bytes)
            songName(track, std::string(reinterpret_cast<const char*>(bytes), size_t(length)).c_str());
    }
    void onTempo(int64 time, float secondsPerQuarter) override
    {
        // Goes straight into the flattener, at whatever time it stands. No test for 0 is needed,
        // as the codec skips such tempos.
        flattener.getTempoTrack()->setTempoAt(double(time) * factor, float(60.0 / double(secondsPerQuarter)), 0);
    }
    void onTimeSignature(int64 time, int32 numerator, int32 denominator) override
    {
        // The signature track takes whole ticks, so the scaled time is rounded to the nearest.
        flattener.getSignatureTrack()->setSignature(std::llround(double(time) * factor),
                                                    int16(std::min(numerator, 0x7FFF)),
                                                    int16(std::min(denominator, 64)));
    }
    bool onMarker(int64, uint8, int32, const uint8*) override { return true; }

    std::vector<Chunk> chunks;

private:
    void songName(Track track, const char8* text)
    {
        auto* chunk = static_cast<Chunk*>(track);
        // Titles come from the first chunk or from a format 0 file; names in later chunks belong
        // to single tracks.
        if (!chunk || !text || (chunk->index != 0 && header.format != 0)) return;
        // The first text or track name found wins, whichever of the two comes earlier.
        if (!flattener.getAttributes().hasAttribute("SmfSongName"))
            MediaInfo::setNarrowText(&flattener.getAttributes(), "SmfSongName", text, 0);
    }

    MMidiFileFlattener& flattener;
    // References to the flattener's own fields, so the values are in place as the file is read.
    double& firstNote;
    double& lastNote;
    std::array<int32, 16>& programs;
    double factor = 1.0;
};

} // namespace

bool MMidiFileReader::readIntoFlattener(MMidiFileFlattener& f)
{
    // The constructor or an earlier read has moved the stream, so it returns to the start recorded
    // for the file.
    stream.seek(startPosition, 0);
    MidiFileFlattenReader reader(stream, f, f.firstNoteTime, f.lastNoteTime, f.channelPrograms);
    // A single chunk that could not be read whole fails the call. The collected events are
    // released with the reader, but tempo, signatures and information read so far stay in the
    // flattener.
    if (!reader.readFile(-1.0) || reader.getFailedTrackCount() > 0) return false;

    // Merged by start; equal times keep the chunk order, and the file order within a chunk.
    std::vector<MEvent*> events;
    for (MidiFileFlattenReader::Chunk& chunk : reader.chunks)
    {
        events.insert(events.end(), chunk.events.begin(), chunk.events.end());
        // The references have moved to the merged list; left here, the reader's destructor would
        // release them again.
        chunk.events.clear();
    }
    std::stable_sort(events.begin(), events.end(),
                     [](MEvent* a, MEvent* b) { return a->getStart() < b->getStart(); });
    // A note-off ends every held note of its pitch and channel, and goes.
    std::vector<MMidiNote*> held;
    for (MEvent* event : events)
    {
        auto* note = dynamic_cast<MMidiNote*>(event);
        if (note && note->getData2() > 0)
            held.push_back(note);
        else if (note)
        {
            for (auto it = held.begin(); it != held.end();)
                if ((*it)->getData1() == note->getData1() && (*it)->getChannel() == note->getChannel())
                {
                    (*it)->setLength(note->getStart() - (*it)->getStart());
                    it = held.erase(it);
                }
                else
                    ++it;
            note->releaseRef();
            continue;
        }
        // The list shares the event, so the reference from its creation goes afterwards. The
        // pointers in held stay valid through the list, and a later note-off still sets the
        // length.
        f.append(event);
        event->releaseRef();
    }

    if (f.signatureTrack->countEvents() == 0) f.signatureTrack->addInitialSignature(4, 4);
    const bool hasTempo = f.tempoTrack->countEvents() > 0;
    // Gives the track a tempo at 0 if it has none; hasTempo keeps the earlier state for the
    // information below.
    if (!hasTempo) f.tempoTrack->setTempoAt(0.0, 120.0f, 0);
    Veltraxon::BarBeatPosition bar;
    if (f.signatureTrack->getBarInfo(f.firstNoteTime, bar))
    {
        f.firstPosition.bar = bar.bar;
        f.firstPosition.numerator = bar.numerator;
        f.firstPosition.denominator = bar.denominator;
    }
    // Without bar information the position keeps its former values.
    if (f.signatureTrack->getBarInfo(f.lastNoteTime, bar))
    {
        f.lastPosition.bar = bar.bar;
        f.lastPosition.numerator = bar.numerator;
        f.lastPosition.denominator = bar.denominator;
    }
    WzMedia::PAttributes* info = &f.attributes;
    MediaInfo::setInt(info, "SmfTrackCount", reader.getHeader().trackCount, WzMedia::kWriteProtected);
    auto* signature = new CmRational(f.firstPosition.numerator, f.firstPosition.denominator);
    MediaInfo::setObject(info, "MusicalSignature", signature, 0);
    // Gives back the reference that came with creating the object.
    signature->releaseRef();
    // Bars count from 0, so a last note in bar 7 makes 8 bars.
    MediaInfo::setInt(info, "SmfBarCount", f.lastPosition.bar + 1, WzMedia::kWriteProtected);
    MediaInfo::setFloat(info, "MusicalTempo", hasTempo ? double(f.tempoTrack->getTempo(0.0)) : 120.0, 0);
    // Formats other than 1 are reported as 0, format 2 included.
    MediaInfo::setInt(info, "SmfFileType", reader.getHeader().format == 1 ? 1 : 0, WzMedia::kWriteProtected);
    return true;
}
