/*
 * Turns preset files into instrument tracks or loads them into existing ones. The three hook entry
 * points bring the given object to a medium with toMedium and drop that reference before
 * returning. Applying to a track and loading into a slot both end in loadPresetIntoChannel, while
 * creating a track passes class ID and path on in the allocation data. Track work goes through a
 * table of functions installed by setInstrumentTracks, and the single helper exists only between
 * the start and stop functions here.
 */
#include "audio/plugins/presets/qebpresetconverterhelper.h"

#include "audio/channels/asynthslot.h"
#include "audio/channels/qebinstrumentchannel.h"
#include "audio/plugins/device/qebctrlinternaleffect.h"
#include "audio/plugins/presets/qebpresetmedium.h"
#include "base/components/fcomponentdescription.h"
#include "base/components/fcomponentregistry.h"
#include "base/convert/uconverter.h"
#include "base/files/fnpath.h"
#include "base/object/finitializer.h"
#include "base/object/fseam.h"
#include "base/strings/utf8text.h"

#include <atomic>
#include <cctype>
#include <filesystem>
#include <string>

using namespace Veltraxon;

namespace
{

// The text is taken by value because leading white space is cut off in place. For "
// Instrument|Synth" the first other character is at 1, one character is erased and the next ten
// are compared; "Instrumental" passes too, as only the beginning counts.
bool startsWithInstrument(std::string text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return false;
    text.erase(0, first);
    static constexpr char kWord[] = "instrument";
    if (text.size() < sizeof(kWord) - 1) return false;
    // The array's size is 11 with its terminator, so the loop covers indexes 0 to 9. The cast to
    // unsigned char is required, since tolower is undefined for negative values other than EOF.
    for (size_t i = 0; i + 1 < sizeof(kWord); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != kWord[i]) return false;
    return true;
}

// A function-local static is initialised on first use, so the pointer is valid even when another
// file's static initialiser calls in before this file's globals are set up.
std::atomic<const QebPresetConverterHelper::InstrumentTracks*>& presetInstrumentTracks()
{
    static std::atomic<const QebPresetConverterHelper::InstrumentTracks*> tracks{nullptr};
    return tracks;
}

} // namespace

struct QebPresetConverterHelperLife
{
    static QebPresetConverterHelper*& single()
    {
        static QebPresetConverterHelper* helper = nullptr;
        return helper;
    }
    // The helper must exist before it is added to the hooks. Its constructor is private, which is
    // why this befriended struct creates and deletes it.
    static void start()
    {
        UConverter::instance()->addObjectFilter(new PathToQebPresetMedium);
        if (!single()) single() = new QebPresetConverterHelper;
        TrackTemplateHooks::add(single());
    }
    static void stop()
    {
        // The hook is taken out before the delete, so the list does not keep a pointer to a
        // destroyed helper.
        TrackTemplateHooks::remove(single());
        delete single();
        single() = nullptr;
    }
};

namespace
{

FInitializer gHelperStart(&QebPresetConverterHelperLife::start, "QebPresetConverterHelper", "UConverter");
FTerminator gHelperStop(&QebPresetConverterHelperLife::stop, "QebPresetConverterHelper");

} // namespace

// Null before start has run and again after stop.
QebPresetConverterHelper* QebPresetConverterHelper::instance()
{
    return QebPresetConverterHelperLife::single();
}

QebPresetMedium* QebPresetConverterHelper::toMedium(CmObject* object)
{
    if (!object) return nullptr;
    // A medium gets an extra reference and a path gets a new object, so in both cases the caller
    // owns exactly one reference and must release it.
    if (object->isA("QebPresetMedium"))
    {
        object->addRef();
        return static_cast<QebPresetMedium*>(object);
    }
    if (!isQebPresetPath(object)) return nullptr;
    return new QebPresetMedium(static_cast<FNPath*>(object));
}

// The medium's known-class flag dates from when its file was read; the registry is asked again
// here for the class's present availability and categories.
bool QebPresetConverterHelper::isInstrumentPreset(QebPresetMedium* medium)
{
    if (!medium || !medium->isKnownClass()) return false;
    FComponentDescription* description = FComponentRegistry::instance()->findById(medium->getClassId());
    return description && description->isAvailable() &&
           startsWithInstrument(utf8Of(description->getSubCategories()));
}

QUIVRA_SEAM(qebPresetConverterHelperSetInstrumentTracksSeam, "QebPresetConverterHelper::setInstrumentTracks",
            "tessel_midi");

// Only the pointer is stored, not a copy of the table, so the table has to stay valid for as long
// as it is installed. Passing null uninstalls it.
void QebPresetConverterHelper::setInstrumentTracks(const InstrumentTracks* tracks)
{
    qebPresetConverterHelperSetInstrumentTracksSeam.setInstalled(tracks != nullptr);
    presetInstrumentTracks().store(tracks);
}

const QebPresetConverterHelper::InstrumentTracks* QebPresetConverterHelper::getInstrumentTracks()
{
    return presetInstrumentTracks().load();
}

Veltraxon::String QebPresetConverterHelper::presetName(QebPresetMedium* medium)
{
    Veltraxon::String name;
    std::string native;
    if (!medium || !medium->getPath() || !medium->getPath()->toNative(native)) return name;
    // Only the last extension goes: "Warm Pad.v2.ext" gives "Warm Pad.v2".
    name.assign(std::filesystem::path(native).stem().string().c_str());
    // The callers read the result with text16(), so it has to be wide text by then.
    name.toWideString();
    return name;
}

bool QebPresetConverterHelper::applyToTrack(CmObject* object, CmContainer* tracks, bool testOnly)
{
    const InstrumentTracks* side = presetInstrumentTracks().load();
    CmObject* track = tracks && tracks->count() > 0 ? tracks->at(0) : nullptr;
    // A channel is found only with an installed table and a first track, so a non-null channel
    // below also proves that side and track are set.
    QebInstrumentChannel* channel = side && track ? side->channelOf(track) : nullptr;
    QebPresetMedium* medium = toMedium(object);
    if (!medium) return false;
    bool done = false;
    if (testOnly)
        done = isInstrumentPreset(medium) && channel && !side->isLocked(track);
    else if (channel)
    {
        // The fresh state must not bring a second instrument: the slot stays.
        channel->setFlags(channel->getFlags() | QebInstrumentChannel::kKeepSlot);
        side->reset(track);
        // The flag covers the reset alone and is cleared before the preset is loaded.
        channel->setFlags(channel->getFlags() & ~QebInstrumentChannel::kKeepSlot);
        done = loadPresetIntoChannel(channel, medium);
        // The name is set only after a successful load; when loading fails the track has already
        // been reset. The temporary String lives to the end of this statement, long enough for
        // setName to read its text.
        if (done) side->setName(track, presetName(medium).text16());
    }
    medium->release();
    return done;
}

bool QebPresetConverterHelper::createTrack(CmObject* object, CmContainer* tracks, bool testOnly)
{
    QebPresetMedium* medium = toMedium(object);
    if (!medium) return false;
    const bool instrument = isInstrumentPreset(medium);
    const InstrumentTracks* side = presetInstrumentTracks().load();
    // Testing and the cases that cannot go on share one exit. A test answers true for an
    // instrument preset even without a function table or a list; a real call that ends here
    // answers false.
    if (testOnly || !instrument || !side || !tracks)
    {
        medium->release();
        return testOnly && instrument;
    }
    const FUID& classId = medium->getClassId();
    auto* data = new QebInstrumentChannelAllocData(nullptr, &classId, medium->getPath());
    CmObject* made = side->create(data, u"Instrument Track");
    // Drops the creation reference; a track that was made owns the data by now, and without one
    // this gives the data up.
    data->releaseRef();
    bool done = false;
    if (made)
    {
        side->setName(made, presetName(medium).text16());
        done = tracks->add(made);
        // Settles the creation reference. After a failed add it is released, which gives the track
        // up. A list of mode 2 has added its own, so of two references one goes; in other modes
        // the list keeps the creation reference and nothing is released.
        if (!done || tracks->ownership == 2) made->releaseRef();
    }
    // Released last, because class ID, path and track name are all taken from the medium.
    medium->release();
    return done;
}

bool QebPresetConverterHelper::loadIntoSlot(CmObject* object, CmObject* slot)
{
    if (!object || object->isA("QebPresetMedium") || !isQebPresetPath(object)) return false;
    if (!slot || !slot->isA("ASynthSlot")) return false;
    FNode* parent = static_cast<ASynthSlot*>(slot)->getParent();
    if (!parent || !parent->isA("QebInstrumentChannel")) return false;
    // The checks above admit only a preset path, for which toMedium creates a new medium, so the
    // result needs no null test.
    QebPresetMedium* medium = toMedium(object);
    const bool loaded = loadPresetIntoChannel(static_cast<QebInstrumentChannel*>(parent), medium);
    medium->release();
    return loaded;
}

bool QebPresetConverterHelper::loadPresetIntoChannel(QebInstrumentChannel* channel, QebPresetMedium* medium)
{
    ASynthSlot* slot = channel ? channel->findInstrumentSlot(nullptr) : nullptr;
    if (!slot || !medium) return false;
    QebCtrlEffect* device = slot->getPluginDevice();
    FUID loaded;
    // A device whose class ID cannot be read counts as a different plug-in. When the IDs match,
    // the plug-in stays loaded, its MIDI routing is left alone and only the preset is loaded.
    if (!device || !device->getClassId(loaded) || loaded != medium->getClassId())
    {
        if (!slot->loadPlugin(medium->getClassId(), true, false, true)) return false;
        // Fetched again because the earlier pointer is null or belongs to the plug-in that was
        // replaced.
        device = slot->getPluginDevice();
        // The new plug-in's "midi" input takes the track's output.
        if (IInstrumentMidiChannel* midi = channel->getMidiChannel())
            if (midi->getOwnerTrackObject()) midi->rerouteOwnerTrack();
    }
    // loadPreset is called on QebCtrlInternalEffect, so another kind of device ends here, even if
    // it was loaded just above.
    if (!device || !device->isA("QebCtrlInternalEffect")) return false;
    std::string native;
    if (!medium->getPath() || !medium->getPath()->toNative(native)) return false;
    return static_cast<QebCtrlInternalEffect*>(device)->loadPreset(native);
}
