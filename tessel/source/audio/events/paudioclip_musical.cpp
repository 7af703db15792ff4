// PAudioClip: musical mode and tempo, hit points, markers, the tempo grid and
// audio quantize.

#include "audio/events/maudioclipaccessor.h"
#include "audio/events/maudioevent.h"
#include "audio/events/maudioeventcommands.h"
#include "audio/events/paudioclip.h"
#include "audio/events/pwarpcommands.h"
#include "audio/files/formats/mediainfo.h"
#include "audio/grid/pgriddefinition.h"
#include "audio/hitpoints/mhitpointevent.h"
#include "audio/hitpoints/prhythminfo.h"
#include "audio/warp/paudiowarpscale.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fpath.h"
#include "base/notify/uhostlist.h"
#include "base/object/finitializer.h"
#include "base/object/fseam.h"
#include "base/strings/utranslator.h"
#include "base/utilities/cmrational.h"
#include "gui/dialogs/ualert.h"
#include "gui/prompt/ucommondialog.h"
#include "model/commands/minsertcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/mmovecommand.h"
#include "model/commands/mnodecommands.h"
#include "model/commands/msizecommand.h"
#include "model/contexts/mcontext.h"
#include "model/markers/mmarkerevent.h"
#include "model/root/mroot.h"

#include <algorithm>
#include <cmath>

namespace
{

// Keeps the clip's musical data, its grid and the events that play it in step. The grid definition
// stored under "GridDef" is the central state: getters prefer it and fall back to the file,
// setters create it on demand and announce the change, and gridDefinitionChanged derives the
// rhythm info from it. Quantize settings and grid together yield a warp scale from clip frames to
// ticks, and a new scale means mapping lengths and offsets of the playing events again. Such work
// gets its events from collectEventPlaces and must hand them back through releasePlaces.
constexpr const char8* kSlicedRefusal = "Sliced audio cannot be switched to Tempo Sync mode.";
constexpr int32 kTransientEntry = 1;

// While this is null, askOriginalTempo takes its own proposal without asking.
PAudioClip::NumberEntry gNumberEntry = nullptr;

FInitializer gClipNumberEntry([] { PAudioClip::setNumberEntry(&PAudioClip::askNumberInDialog); },
                              "PAudioClipNumberEntry");

// The float under a key of the clip's named attributes.
bool clipFloat(const PAudioClip& clip, const char8* key, double& value)
{
    // A missing key leaves value untouched, so callers set their default beforehand.
    FStringIDAttribute* entry = clip.find(key);
    if (!entry) return false;
    value = entry->getFloat();
    return true;
}

bool fileSignatureOf(AudioFile* file, int32& numerator, int32& denominator)
{
    auto* signature = file ? dynamic_cast<CmRational*>(file->getObjectInfo("MusicalSignature")) : nullptr;
    if (!signature) return false;
    // Limits the 64-bit numbers to the int32 range before the cast. Zero and negative numbers
    // pass, so a caller that divides must test them itself.
    numerator = static_cast<int32>(std::clamp<int64>(signature->getNumerator(), INT32_MIN, INT32_MAX));
    denominator = static_cast<int32>(std::clamp<int64>(signature->getDenominator(), INT32_MIN, INT32_MAX));
    return true;
}

// An event's length and offset mapped from one warp scale to another; the
// event's stretch factor scales both sides.
void mapThroughScales(MAudioEvent* event, PAudioWarpScale* oldScale, PAudioWarpScale* newScale,
                      double& length, double& offset)
{
    // A factor of zero or less counts as unstretched, which keeps the divisions below valid.
    const double factor = event->getStretchFactor() > 0.0 ? event->getStretchFactor() : 1.0;
    // With factor 2, offset 100 and length 200, the old scale is asked for the positions 50 and
    // 150. The new scale maps the two results, and the factor 2 is applied again.
    const double sourceStart = oldScale->unmapPosition(event->getOffset() / factor);
    const double sourceEnd = oldScale->unmapPosition((event->getOffset() + event->getLength()) / factor);
    offset = newScale->mapPosition(sourceStart) * factor;
    // Both ends are mapped separately, because the stretch between them can differ along the
    // scale; the length is what lies between the mapped ends.
    length = newScale->mapPosition(sourceEnd) * factor - offset;
}

} // namespace

// ---------------------------------------------------------------------------
// The events that play the clip

void PAudioClip::collectEventPlaces(std::vector<EventPlace>& out, bool onlyInParts)
{
    CmLinkedList seen;
    seen.ownership = 0;
    for (int32 i = 0; i < getUsers().count(); ++i)
    {
        CmObject* user = getUsers().at(i);
        // An event listed more than once among the users yields a single place, otherwise its
        // length would be mapped twice.
        if (!user || !user->isA("MAudioEvent") || seen.containsIdentical(user)) continue;
        auto* event = static_cast<MAudioEvent*>(user);
        MDataNode* node = event->getParentNode();
        MContext* context = node ? MContext::createContext(node) : nullptr;
        if (!context) continue;
        // A context that is not passed on has to be released here, since the caller never sees it.
        if (onlyInParts && !context->getPart() && !context->getTrack())
        {
            context->releaseRef();
            continue;
        }
        seen.add(user);
        // The reference to the context goes to the caller along with the place.
        out.push_back({event, context});
    }
}

void PAudioClip::releasePlaces(std::vector<EventPlace>& places)
{
    // Counterpart to collectEventPlaces, needed on every path after it. The contexts must not be
    // used afterwards, and clearing the list makes a second call harmless.
    for (EventPlace& place : places)
        if (place.context) place.context->releaseRef();
    places.clear();
}

// ---------------------------------------------------------------------------
// Musical mode and tempo

QUIVRA_SEAM(pAudioClipSetNumberEntrySeam, "PAudioClip::setNumberEntry", "tessel_audio");

void PAudioClip::setNumberEntry(NumberEntry entry)
{
    pAudioClipSetNumberEntrySeam.setInstalled(entry != nullptr);
    gNumberEntry = entry;
}

bool PAudioClip::askNumberInDialog(const char16* title, double minimum, double maximum, double& value)
{
    const char16* shown = title && UTranslator::global() ? UTranslator::global()->translate(title) : title;
    const float answer = UCommonDialog::askNumber(shown, u"", static_cast<float>(value),
                                                  static_cast<float>(minimum), static_cast<float>(maximum));
    // The dialog answers 0 when cancelled: a range that holds 0 cannot
    // answer it.
    if (answer == 0.0f) return false;
    // The value is written only for a real answer, so a cancelled dialog leaves the caller's
    // proposal intact.
    value = answer;
    return true;
}

double PAudioClip::getMusicalTempo() const
{
    // Looks the grid up without creating one, as the method is const. With neither grid nor file
    // entry the result is 0.0, meaning unknown.
    if (auto* grid = static_cast<PGridDefinition*>(getObject("GridDef", "PGridDefinition")))
        return grid->getTempo();
    int64 tempo = 0;
    if (AudioFile* file = getAudioFile(); file && file->getIntInfo("MusicalTempo", tempo))
        return static_cast<double>(tempo);
    return 0.0;
}

void PAudioClip::setMusicalTempo(double tempo)
{
    // Creating a grid needs a file, so for a clip without grid and file the call does nothing.
    PGridDefinition* grid = getGridDefinition(true);
    if (!grid) return;
    grid->setTempo(static_cast<float>(tempo));
    grid->changed(1);
}

bool PAudioClip::getMusicalSignature(int32& numerator, int32& denominator) const
{
    if (auto* grid = static_cast<PGridDefinition*>(getObject("GridDef", "PGridDefinition")))
    {
        grid->getSignature(numerator, denominator);
        return true;
    }
    if (fileSignatureOf(getAudioFile(), numerator, denominator)) return true;
    // The false result tells that 4/4 is an assumption and not something read from grid or file.
    numerator = 4;
    denominator = 4;
    return false;
}

void PAudioClip::setMusicalSignature(int32 numerator, int32 denominator)
{
    PGridDefinition* grid = getGridDefinition(true);
    if (!grid) return;
    // A zero is replaced on its own, so 0/8 becomes 4/8.
    grid->setSignature(numerator == 0 ? 4 : numerator, denominator == 0 ? 4 : denominator);
    grid->changed(1);
}

void PAudioClip::getLengthInBars(int32& bars, int32& beats) const
{
    bars = 0;
    beats = 0;
    int64 total = 0;
    int32 numerator = 0, denominator = 0;
    if (auto* grid = static_cast<PGridDefinition*>(getObject("GridDef", "PGridDefinition")))
    {
        total = grid->getBeats();
        grid->getSignature(numerator, denominator);
    }
    else
    {
        AudioFile* file = getAudioFile();
        if (!file || !fileSignatureOf(file, numerator, denominator)) return;
        // If the entry is missing, total stays 0 and the test below returns no bars.
        file->getIntInfo("MusicalBeats", total);
    }
    // A damaged signature gives no bars rather than a division by zero.
    if (numerator <= 0 || total <= 0) return;
    // 18 beats in 4/4 give 4 bars and 2 beats.
    bars = static_cast<int32>(std::min<int64>(total / numerator, INT32_MAX));
    beats = static_cast<int32>(total % numerator);
}

void PAudioClip::setLengthInBars(int32 bars, int32 beats)
{
    PGridDefinition* grid = getGridDefinition(true);
    if (!grid) return;
    int32 numerator = 4, denominator = 4;
    grid->getSignature(numerator, denominator);
    // 2 bars and 3 beats in 4/4 make 11 beats. The product is formed in 64 bits, so large bar
    // counts reach the clamp without overflowing, and the grid gets at least one beat.
    const int64 total = static_cast<int64>(bars) * numerator + beats;
    grid->setBeats(static_cast<int32>(std::clamp<int64>(total, 1, INT32_MAX)));
    grid->changed(1);
}

int32 PAudioClip::getRootKey() const
{
    if (AudioFile* file = getAudioFile(); file && file->hasInfo("MusicalRootKey"))
    {
        int64 key = 0;
        // An entry in the file settles the answer: if its number cannot be read the key is 0, and
        // the clip's own attribute is not consulted.
        return file->getIntInfo("MusicalRootKey", key) ? static_cast<int32>(key) : 0;
    }
    int64 key = 0;
    if (getInt("RootKey", key)) return static_cast<int32>(key);
    return -1;
}

void PAudioClip::setRootKey(int16 key)
{
    // Both places are written because getRootKey asks the file first; an old entry there would
    // hide the clip's new key.
    if (AudioFile* file = getAudioFile()) file->setIntInfo("MusicalRootKey", key, 0);
    setInt("RootKey", key);
}

bool PAudioClip::isTransposeLocked() const
{
    // The entry's presence is what counts, not its value, which is why switching off removes it.
    return find("TransposeLock") != nullptr;
}

void PAudioClip::setTransposeLock(bool on)
{
    if (on)
        setInt("TransposeLock", 1);
    else
        removeAttribute("TransposeLock");
    setFlags(kClipSwitchChanged);
    changed(1);
}

void PAudioClip::setCheckMusicalMode(bool on)
{
    if (on)
        setInt("CheckMusicalMode", 1, kTransientEntry);
    else
        removeAttribute("CheckMusicalMode");
}

bool PAudioClip::hasCheckMusicalMode() const
{
    return getIntOrZero("CheckMusicalMode") != 0;
}

void PAudioClip::checkMusicalModeOnImport(AudioFile* file)
{
    int64 tempoSync = 0;
    const bool hasTempoSync = file->getIntInfo("TempoSync", tempoSync);
    // The file's wish counts just for a clip that is in no project yet and whose media flags do
    // not mark it as checked.
    const bool syncWanted =
        hasTempoSync && tempoSync > 0 && !getRoot() && !(getMediaFlags() & kMediaMusicalChecked);
    PGridDefinition* grid = createGridDefinition(false);
    if (!grid)
    {
        // The file offered no grid by itself, so one is forced, and the check is requested only if
        // that succeeds.
        if (syncWanted && getGridDefinition(true)) setCheckMusicalMode(true);
        return;
    }
    // A TempoSync entry decides alone. Even a value of 0 ends here, so the loop guess below is for
    // files that say nothing.
    if (hasTempoSync)
    {
        if (syncWanted) setCheckMusicalMode(true);
        return;
    }
    // Material of whole bars, 1 to 16 of them, is taken for a loop.
    int32 numerator = 0, denominator = 0;
    grid->getSignature(numerator, denominator);
    const int32 beats = grid->getBeats();
    // In 4/4, 16 beats are 4 bars and pass, while 18 beats leave a remainder and are not taken for
    // a loop.
    if (numerator <= 0 || beats <= 0 || beats % numerator != 0) return;
    const int32 bars = beats / numerator;
    if (bars >= 1 && bars <= 16) setCheckMusicalMode(true);
}

bool PAudioClip::setMusicalMode(MMacroCommand* macro, bool on)
{
    MRoot* project = getRoot();
    // The refusals come before anything is added, so on false the macro is unchanged.
    if (!macro || !project || isMusical() == on) return false;
    PGridDefinition* grid = getGridDefinition(true);
    if (!grid) return false;
    if (on && isSliced())
    {
        Veltraxon::String text;
        text.fromUtf8(kSlicedRefusal);
        UAlert::showMessage(text.text16());
        return false;
    }
    TTimeDomain target;
    if (on)
        target.setMusical(project->getTempoTrack(), project->getSignatureTrack());
    else
        target.setType(TTimeDomain::kSamples, project->getSampleRate());

    // The scale stays null when switching off, or when neither grid kind nor swing is set; the
    // command below then sets null as the clip's scale.
    PAudioWarpScale* newScale = nullptr;
    int32 kind = PGridDefinition::kNoGrid;
    double swing = 0.0;
    getQuantizeSettings(kind, swing);
    if (on && (kind != PGridDefinition::kNoGrid || swing != 0.0))
        newScale = buildQuantizeWarpScale(kind, swing);

    std::vector<EventPlace> places;
    collectEventPlaces(places, true);
    CmLinkedList visited;
    visited.ownership = 0;
    for (EventPlace& place : places)
    {
        MAudioEvent* event = place.event;
        MDataNode* node = event->getParentNode();
        const double factor = event->getStretchFactor();
        const double length = event->getLength();
        if (factor != 1.0 && factor > 0.0)
        {
            // The event converts as if unstretched; the macro takes the stretch away first.
            event->setLength(length / factor);
            macro->add(new MLengthCommand(event, node, length / factor));
            macro->add(new PAudioStretchCommand(event, node, 1.0));
        }
        event->changeDomain(place.context, macro, target, visited);
        // Puts the real length back, so that the macro starts from the event's original state when
        // it runs.
        event->setLength(length);
    }
    releasePlaces(places);
    // The commands for the clip itself follow those for its events.
    macro->add(new PWarpScaleSetCommand(this, newScale, "Warpscale"));
    macro->add(new MNodeDomainCommand(this, target));
    return true;
}

double PAudioClip::askOriginalTempo()
{
    double proposal = 0.0;
    std::vector<EventPlace> places;
    collectEventPlaces(places, true);
    if (!places.empty())
    {
        MContext* context = places.front().context;
        // The first place alone supplies the proposal, even when the clip is played at several
        // tempos.
        const double start = context->getEventStart(places.front().event);
        // Ticks per second at the event's start, from the tempo track.
        const double ticks = context->secondsToPpq(start + 1.0) - context->secondsToPpq(start);
        // Twice kTicksPerQuarter within one second means two quarters a second, which gives 120.
        if (ticks > 0.0) proposal = ticks / PGridDefinition::kTicksPerQuarter * 60.0;
    }
    releasePlaces(places);
    // With no event to go by, the tempo is estimated from the length of the audio.
    if (proposal <= 0.0)
        if (PRhythmInfo* rhythm = getRhythmInfo(true))
        {
            rhythm->tempoFromLength(getWorkingRate(), getFrameCount());
            proposal = rhythm->tempo;
        }
    // 120 is the last resort. A proposal outside 30 to 250 is pulled to the nearer limit, so the
    // entry starts with a valid value.
    double value = std::clamp(proposal > 0.0 ? proposal : 120.0, 30.0, 250.0);
    // The range excludes 0, which askNumberInDialog needs to recognise a cancel. On cancel the
    // result is 0.0 and the grid keeps its tempo.
    if (gNumberEntry && !gNumberEntry(u"Enter original tempo of audio file", 30.0, 250.0, value)) return 0.0;
    // Limited once more, since any function can be installed as number entry and may answer
    // outside the range.
    value = std::clamp(value, 30.0, 250.0);
    setMusicalTempo(value);
    return value;
}

// ---------------------------------------------------------------------------
// Hit points and markers

double PAudioClip::getHitpointThreshold() const
{
    // -1.0 stands for no stored threshold, because clipFloat leaves it alone when the key is
    // missing.
    double threshold = -1.0;
    clipFloat(*this, "HPThreshold", threshold);
    return threshold;
}

void PAudioClip::setHitpointThreshold(double threshold)
{
    setFloat("HPThreshold", threshold);
}

bool PAudioClip::hasHitPoints(bool validOnly)
{
    MValidHitPointFilter valid(getHitpointThreshold());
    MAudioClipAccessor reader(this, MAccessor::kRead, nullptr);
    // Stops at the first match; with validOnly the filter also has to accept the hit point at the
    // clip's threshold.
    while (MEvent* event = reader.next())
        if (event->isA("MHitPointEvent") && (!validOnly || valid.accepts(event))) return true;
    return false;
}

MMarkerEvent* PAudioClip::findMarker(int32 type)
{
    MAudioClipAccessor reader(this, MAccessor::kUnlocked, nullptr);
    while (MEvent* event = reader.next())
        if (event->isA("MMarkerEvent") && static_cast<MMarkerEvent*>(event)->getID() == type)
            return static_cast<MMarkerEvent*>(event);
    return nullptr;
}

int64 PAudioClip::getMarkerPosition(int32 type)
{
    MMarkerEvent* marker = findMarker(type);
    // 0 is returned for a missing marker as well as for one at frame 0; findMarker tells the two
    // apart.
    return marker ? static_cast<int64>(marker->getStart()) : 0;
}

void PAudioClip::setMarker(int32 type, int64 position)
{
    MAudioClipAccessor writer(this, MAccessor::kWrite, nullptr);
    MMarkerEvent* marker = findMarker(type);
    if (marker)
    {
        // An unchanged position returns before the snap flag is set, so no change is reported.
        if (marker->getStart() == static_cast<double>(position)) return;
        // The start is changed through the accessor, not directly on the marker, because the event
        // list is ordered by start.
        MAudioClipAccessor::moveEventInList(writer, marker, static_cast<double>(position));
    }
    else
    {
        marker = new MMarkerEvent;
        marker->setID(type);
        marker->setStart(static_cast<double>(position));
        // ID and start are set before the insertion, so the list can place the marker properly.
        writer.insert(marker);
    }
    if (type == kSnapMarker) setFlags(kClipSnapChanged);
}

void PAudioClip::importHitPoints()
{
    AudioFile* file = getAudioFile();
    auto* list = file ? MediaInfo::queryObject<Veltraxon::IList>(&file->getAttributes(), "AudioHitpointList")
                      : nullptr;
    // A null list carries no reference, so nothing needs releasing on this way out.
    if (!list) return;
    MAudioClipAccessor writer(this, MAccessor::kUnlocked, nullptr);
    for (int32 i = 0; i < list->getCount(); ++i)
    {
        Veltraxon::FUnknown* element = list->getAt(i);
        void* answer = nullptr;
        if (!element || element->queryInterface(WzMedia::IAttributes::iid, &answer) != Veltraxon::kResultOk)
            continue;
        auto* marker = static_cast<WzMedia::IAttributes*>(answer);
        double start = 0.0, end = 0.0, weight = 0.0;
        MediaInfo::getNumber(marker, "AudioMarkerStart", start);
        MediaInfo::getNumber(marker, "AudioMarkerEnd", end);
        MediaInfo::getNumber(marker, "AudioMarkerWeight", weight);
        // Released as soon as the numbers are read, so that the skip below cannot leak the
        // reference.
        marker->release();
        // NaN and infinity are dropped first, since converting them to an integer is undefined.
        if (!std::isfinite(start) || !std::isfinite(end) || !std::isfinite(weight)) continue;
        // Cuts off the fraction. The limits of 9.0e18 lie inside the int64 range, so the cast is
        // defined for huge values too.
        const auto whole = [](double value)
        { return static_cast<double>(static_cast<int64>(std::clamp(value, -9.0e18, 9.0e18))); };
        auto* hit = new MHitPointEvent;
        hit->setStart(whole(start));
        hit->setLevel(static_cast<float>(weight));
        // The end marks the Q-point; a marker without one has none.
        hit->setLength(end > start ? whole(end) - whole(start) : -1.0);
        writer.insert(hit);
    }
    list->release();
}

// ---------------------------------------------------------------------------
// Grid and rhythm

PGridDefinition* PAudioClip::getGridDefinition(bool create)
{
    auto* grid = static_cast<PGridDefinition*>(getObject("GridDef", "PGridDefinition"));
    if (grid || !create) return grid;
    grid = createGridDefinition(true);
    if (grid) setFlags(kClipGridChanged);
    return grid;
}

PGridDefinition* PAudioClip::createGridDefinition(bool force)
{
    AudioFile* file = getAudioFile();
    if (!file) return nullptr;
    auto* grid = new PGridDefinition;
    // Without force this can fail, which means the file gives no grid. The new object is then
    // dropped again and the clip's present grid stays.
    if (!grid->readFromFile(file, force))
    {
        grid->releaseRef();
        return nullptr;
    }
    setGridDefinition(grid);
    return grid;
}

void PAudioClip::setGridDefinition(PGridDefinition* grid)
{
    if (PGridDefinition* old = getGridDefinition(false))
    {
        // Setting the same grid again must return before detach, or the clip would stop following
        // it.
        if (old == grid) return;
        old->detach(this);
    }
    if (grid)
    {
        setObject("GridDef", grid, 1);
        // The grid gets to know the clip once it is stored, the counterpart of the detach above.
        grid->attach(this);
    }
    else
        removeAttribute("GridDef");
    setFlags(kClipGridChanged);
}

bool PAudioClip::saveGridToFile()
{
    AudioFile* file = getAudioFile();
    PGridDefinition* grid = getGridDefinition(false);
    FNFileSystem* files = FNFileSystem::instance();
    // All conditions for writing are tested up front, so a refusal leaves the file untouched.
    if (!file || !grid || !getPool() || !file->canWrite() || !file->getPath() || !files ||
        !files->isWritable(file->getPath()))
        return false;
    if (!grid->writeToFile(file, true)) return false;
    // The media entry is renewed only after a successful write.
    updateMediaEntry();
    return true;
}

PRhythmInfo* PAudioClip::getRhythmInfo(bool create)
{
    auto* rhythm = static_cast<PRhythmInfo*>(getObject("RHYI", "PRhythmInfo"));
    if (rhythm || !create) return rhythm;
    // The file's values come first, then an existing grid overwrites signature, bars, beats and
    // tempo. The result is stored, so later calls return this same object and not a fresh reading.
    rhythm = PRhythmInfo::fromAttributes(getAudioFile(), false);
    if (!rhythm) rhythm = new PRhythmInfo;
    if (PGridDefinition* grid = getGridDefinition(false))
    {
        grid->getSignature(rhythm->numerator, rhythm->denominator);
        // Guards the division; with 9 beats in 4/4 the rhythm gets 2 bars and 1 beat.
        if (rhythm->numerator > 0)
        {
            rhythm->bars = grid->getBeats() / rhythm->numerator;
            rhythm->beats = grid->getBeats() % rhythm->numerator;
        }
        rhythm->tempo = grid->getTempo();
    }
    setObject("RHYI", rhythm, 1);
    return rhythm;
}

void PAudioClip::setRhythmInfo(PRhythmInfo* info)
{
    if (info)
        setObject("RHYI", info, 1);
    else
        removeAttribute("RHYI");
}

// ---------------------------------------------------------------------------
// Audio quantize

void PAudioClip::getQuantizeSettings(int32& kind, double& swing) const
{
    // Missing entries read as no grid and no swing, matching setQuantizeSettings, which removes
    // the entries for exactly those values.
    int64 stored = PGridDefinition::kNoGrid;
    kind = getInt("Quantization Grid", stored) ? static_cast<int32>(stored) : PGridDefinition::kNoGrid;
    swing = 0.0;
    clipFloat(*this, "Quantization Swing", swing);
}

void PAudioClip::setQuantizeSettings(int32 kind, double swing)
{
    if (kind == PGridDefinition::kNoGrid)
        removeAttribute("Quantization Grid");
    else
        setInt("Quantization Grid", kind);
    if (swing == 0.0)
        removeAttribute("Quantization Swing");
    else
        setFloat("Quantization Swing", static_cast<float>(swing));
}

bool PAudioClip::isQuantizeUsed() const
{
    return find("QuantizeUsed") != nullptr;
}

void PAudioClip::setQuantizeUsed(bool on)
{
    if (on)
        setInt("QuantizeUsed", 1);
    else
        removeAttribute("QuantizeUsed");
    setFlags(kClipSwitchChanged);
    changed(1);
}

PAudioWarpScale* PAudioClip::buildQuantizeWarpScale()
{
    int32 kind = PGridDefinition::kNoGrid;
    double swing = 0.0;
    getQuantizeSettings(kind, swing);
    return buildQuantizeWarpScale(kind, swing);
}

PAudioWarpScale* PAudioClip::buildQuantizeWarpScale(int32 kind, double swing)
{
    PGridDefinition* grid = getGridDefinition(true);
    auto* scale = new PAudioWarpScale(this);
    const double length = static_cast<double>(getFrameCount());
    const double rate = getWorkingRate();
    const double offset = grid ? grid->getOffset() : 0.0;
    const double step = PGridDefinition::ticksOfLevel(kind);
    const bool swings = PGridDefinition::swingApplies(kind);
    // Full swing delays a line by a third of a step: with a step of 240 ticks, swing 0.5 gives 40
    // ticks.
    const double swingShift = swings ? swing * (1.0 / 3.0) * step : 0.0;
    const auto musical = [grid](double seconds) { return grid ? grid->secondsToPpq(seconds) : 0.0; };
    const double startTarget = offset > 0.0 ? -musical(-offset) : 0.0;
    // In seconds from the grid's start, not from the clip's.
    const double end = length / rate - offset;
    double endTarget = musical(end) + startTarget;

    scale->addTab(0.0, 0.0);
    int64 lines = 0;
    if (grid && step > 0.0 && grid->getBeats() > 0)
    {
        int32 numerator = 4, denominator = 4;
        grid->getSignature(numerator, denominator);
        // A whole note has 1920 ticks, so a quarter beat has 480: 16 beats at a step of 120 make
        // 64 steps and 65 lines, counting the closing one. The cap keeps the conversion to an
        // integer in range.
        lines = static_cast<int64>(std::min(
            std::floor(static_cast<double>(grid->getBeats()) * (1920.0 / denominator) / step) + 1.0, 1.0e9));
    }
    if (grid && kind != PGridDefinition::kNoGrid)
        for (int64 i = 0; i < lines; ++i)
        {
            double position = 0.0;
            grid->positionToTime(i, kind, position);
            // Compared before the offset is added, because both values are still measured from the
            // grid's start.
            if (position > end) break;
            position += offset;
            double target = startTarget + step * i;
            // Odd lines are the off-beats that swing moves; even lines stay where they are.
            if (swings && (i & 1)) target += swingShift;
            const int64 sample = static_cast<int64>(rate * position);
            // A tab at frame 0 would collide with the fixed first one, and a target at or beyond
            // endTarget would break the rising order towards the last tab.
            if (sample > 0 && endTarget > target) scale->addTab(static_cast<double>(sample), target);
        }
    if (swings && swing > 0.0 && step > 0.0)
    {
        // The clip's end swings in proportion to its nearness to an odd line. With step 240, an
        // end at 1200 gives half 2.5 and whole 3, so the full shift is added; at 1080 it is half
        // the shift, and at 960 none.
        const double half = endTarget / step * 0.5;
        const auto whole = static_cast<int32>(half + 0.5);
        endTarget += std::fabs(2.0 * (half - whole)) * swingShift;
    }
    // First and last frame always have a tab, so the scale spans the clip even without a single
    // grid line.
    scale->addTab(length, endTarget);
    return scale;
}

void PAudioClip::addGridChangeCommands(PAudioWarpScale* oldScale, MMacroCommand* macro)
{
    PGridDefinition* grid = getGridDefinition(false);
    if (!grid || !macro) return;
    const bool musical = isMusical();
    const double rate = getWorkingRate();
    const bool gridMoved = macro->containsKind("MGridOffsetCommand");
    // A macro that is already done takes further commands through addPerformed, one still being
    // built through add.
    const bool performed = macro->getState() == MCommand::kCommandDone;
    const auto append = [macro, performed](MCommand* command)
    {
        if (performed)
            macro->addPerformed(command);
        else
            macro->add(command);
    };
    PAudioWarpScale* newScale = nullptr;
    if (musical)
    {
        newScale = buildQuantizeWarpScale();
        // Holds the scale for the event loop below, independently of the command that receives it;
        // the matching release follows the loop.
        newScale->retain();
        append(new PWarpScaleSetCommand(this, newScale, "Warpscale"));
    }
    const double offset = grid->getOffset();
    std::vector<EventPlace> places;
    collectEventPlaces(places, true);
    for (EventPlace& place : places)
    {
        MAudioEvent* event = place.event;
        MDataNode* node = event->getParentNode();
        if (musical && oldScale && newScale)
        {
            double length = event->getLength(), newOffset = event->getOffset();
            // Computes from the event's present values and overwrites both locals; the event
            // itself is changed through the command.
            mapThroughScales(event, oldScale, newScale, length, newOffset);
            auto* size = new MSizeCommand(event, node);
            size->applyLength(length);
            size->applyOffset(newOffset);
            append(size);
        }
        if (gridMoved)
        {
            // In musical mode the snap point is in ticks, formed like the lead-in of
            // buildQuantizeWarpScale, otherwise in frames: 0.5 seconds at 48000 is 24000.
            const double snap = musical ? -grid->secondsToPpq(-offset) : offset * rate;
            append(new MSnapPointCommand(event, node, snap));
        }
    }
    releasePlaces(places);
    if (newScale) newScale->releaseRef();
    if (!gridMoved) return;
    const auto snapFrame = static_cast<double>(static_cast<int64>(offset * rate));
    // The marker goes through commands here instead of setMarker, so it belongs to the same macro
    // as the rest.
    if (MMarkerEvent* marker = findMarker(kSnapMarker))
        append(new MSimpleMoveCommand(marker, this, snapFrame));
    else
    {
        auto* snap = new MMarkerEvent;
        snap->setID(kSnapMarker);
        snap->setStart(snapFrame);
        append(new MInsertCommand(snap, this));
    }
    setFlags(kClipSnapChanged);
}

// ---------------------------------------------------------------------------
// Following the grid

void PAudioClip::gridDefinitionChanged(PGridDefinition* grid)
{
    PRhythmInfo* rhythm = getRhythmInfo(true);
    if (!grid || !rhythm) return;
    // The bits are read and cleared first: what the clip sets on the grid
    // here must not count as a new change.
    const int32 bits = grid->getChangeFlags();
    grid->clearChangeFlags();
    bool changes = (bits & (PGridDefinition::kTempoChanged | PGridDefinition::kTempoMarksChanged |
                            PGridDefinition::kOffsetChanged | PGridDefinition::kVariationsChanged)) != 0;
    if (bits & PGridDefinition::kSignatureChanged)
    {
        grid->getSignature(rhythm->numerator, rhythm->denominator);
        changes = true;
    }
    const double rate = getWorkingRate();
    const int64 frames = getFrameCount();
    if (bits & (PGridDefinition::kTempoChanged | PGridDefinition::kSignatureChanged |
                PGridDefinition::kTempoMarksChanged))
    {
        // The clamp keeps the remaining length between 0 and the whole clip, even with a negative
        // offset or one past the end.
        const auto after = static_cast<int64>(grid->getOffset() * rate);
        int32 bars = 0, beats = 0;
        grid->lengthToBarsBeats(rate, frames - std::clamp<int64>(after, 0, frames), bars, beats);
        // A beat count that was itself changed is respected. Otherwise it follows from tempo and
        // length: 4 bars and 1 beat in 4/4 store 17.
        if (!(bits & PGridDefinition::kBeatsChanged))
        {
            int32 numerator = 4, denominator = 4;
            grid->getSignature(numerator, denominator);
            grid->setBeats(static_cast<int32>(std::min<int64>(int64(bars) * numerator + beats, INT32_MAX)));
        }
        rhythm->tempo = grid->getTempo();
        rhythm->barsFromTempo(rate, frames);
    }
    if (bits & PGridDefinition::kBeatsChanged)
    {
        int32 numerator = 4, denominator = 4;
        grid->getSignature(numerator, denominator);
        if (numerator > 0)
        {
            rhythm->bars = grid->getBeats() / numerator;
            rhythm->beats = grid->getBeats() % numerator;
        }
        // Here the beat count leads and the tempo follows, as the length of the audio is fixed.
        rhythm->tempoFromLength(rate, frames);
        const double oldTempo = grid->getTempo();
        // Compared as floats, the precision in which setMusicalTempo hands over a tempo, so that
        // rounding alone does not count as a change.
        if (getRoot() && static_cast<float>(rhythm->tempo) != static_cast<float>(oldTempo))
        {
            grid->setTempo(rhythm->tempo);
            // retime needs both tempos, hence oldTempo is saved before the grid is set.
            if (PAudioWarpScale* scale = getAudioWarpScale()) scale->retime(oldTempo, grid->getTempo());
        }
        changes = true;
    }
    // Drops the bits that setBeats and setTempo may have raised above, which would otherwise be
    // taken for a new change next time.
    grid->clearChangeFlags();
    if (!changes) return;
    setFlags(kClipClusterReplaced | kClipGridChanged);
    changed(1);
}

void PAudioClip::warpScaleChanged(PAudioWarpScale* oldScale, PAudioWarpScale* newScale)
{
    // Outside musical mode, or without both scales, there is nothing to map and the events keep
    // their values.
    if (getUsers().count() == 0 || !isMusical() || !oldScale || !newScale) return;
    std::vector<EventPlace> places;
    collectEventPlaces(places, true);
    CmLinkedList parts;
    parts.ownership = 0;
    for (EventPlace& place : places)
    {
        double length = place.event->getLength(), offset = place.event->getOffset();
        mapThroughScales(place.event, oldScale, newScale, length, offset);
        place.event->setLength(length);
        place.event->setOffset(offset);
        // List nodes keep their events in order of start, which does not
        // change here; the part is told once.
        if (MEvent* part = place.context->getPart(); part && !parts.containsIdentical(part)) parts.add(part);
    }
    releasePlaces(places);
    // The parts are told after all events have their new values, so a listener does not meet a
    // half-updated part.
    for (int32 i = 0; i < parts.count(); ++i)
        parts.at(i)->changed(1);
}
