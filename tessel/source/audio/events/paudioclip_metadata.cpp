// PAudioClip: what the clip takes over from its first file's metadata, the
// stretch preset of its media category, and the texts it offers the pool and
// the info views.

#include "audio/events/maudioclipaccessor.h"
#include "audio/events/maudioeventfilters.h"
#include "audio/events/paudioclip.h"
#include "audio/files/formats/mediainfo.h"
#include "audio/grid/pgriddefinition.h"
#include "audio/hitpoints/prhythminfo.h"
#include "audio/media/fcategorytree.h"
#include "audio/streams/audiocluster.h"
#include "base/actions/gactionprocessor.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fpath.h"
#include "base/strings/utranslator.h"
#include "base/time/cmdate.h"
#include "base/time/cmtime.h"
#include "model/root/mroot.h"
#include "transport/values/ttimevalue.h"

#include <cstdio>
#include <string>

namespace
{

// Fills a clip from its first file's attributes and builds display texts from the same source.
// importFileAttributes drives the import: it empties the clip of its own events, settles the
// stretch preset, and then, for a writable file with frames, brings in origin time, hit points,
// the musical mode check, the snap marker and the transpose lock. The order matters, because the
// snap marker is read from a grid that the musical mode check may just have created. Category,
// instrument and character are matched as plain text, and a missing file reads as empty text.
const UTranslatedString strDescriptionLabel("Description:");
const UTranslatedString strOriginatorLabel("Originator:");
const UTranslatedString strReferenceLabel("Reference:");
const UTranslatedString strDateLabel("Date:");
const UTranslatedString strTimeLabel("Time:");
const UTranslatedString strTimecodeLabel("Timecode:");
const UTranslatedString strUmidLabel("Smpte UMID:");
const UTranslatedString strCodingHistoryLabel("Coding History:");

bool contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

bool beginsWith(const std::string& text, const char* part)
{
    // Searching backwards from position 0 can match at the very start only, so "Synth Bass" does
    // not begin with "Bass".
    return text.rfind(part, 0) == 0;
}

std::string fileText(AudioFile* file, const char* key)
{
    std::string text;
    if (file) MediaInfo::getText(&file->getAttributes(), key, text);
    return text;
}

// One line of the metadata text: the translated label and the value.
void appendLine(Veltraxon::String& text, const UTranslatedString& label, const char16* value)
{
    // The break goes in front of a line, so the text neither starts nor ends with an empty line.
    if (!text.isEmpty()) text.append(u"\n");
    text.append(label.getText());
    text.append(u" ");
    if (value) text.append(value);
}

void appendLine(Veltraxon::String& text, const UTranslatedString& label, const std::string& value)
{
    Veltraxon::String wide;
    wide.fromUtf8(value.c_str());
    appendLine(text, label, wide.text16());
}

// Frame-based display formats show the time code as such; the others in seconds.
bool isFrameFormat(int32 type)
{
    return (type >= 2 && type <= 7) || (type >= 11 && type <= 15);
}

} // namespace

// ---------------------------------------------------------------------------
// Taking over the file's metadata

void PAudioClip::removeAllOwnEvents()
{
    // A clip outside a project falls back to the global history; with neither, the events go
    // without any search for actions.
    GActionProcessor* processor = getRoot() ? getRoot()->getActionHistory() : nullptr;
    if (!processor) processor = MCommand::getGlobalHistory();
    MAudioClipAccessor writer(this, MAccessor::kUnlocked, nullptr);
    // The loop asks for the current event, not the next, so it advances only because removeCurrent
    // takes that event away.
    while (MEvent* event = writer.current())
    {
        // An action that still refers to the event could bring it back.
        MEventActionIdentifier identifier(event);
        // Several actions may refer to one event, so the search repeats until it finds none. The
        // break prevents an endless loop when an action cannot be removed, since the search would
        // find it again.
        while (GAction* action = processor ? processor->findTopLevelAction(identifier) : nullptr)
            if (!processor->removeAction(action)) break;
        writer.removeCurrent();
    }
}

void PAudioClip::importFileAttributes()
{
    removeAllOwnEvents();
    AudioFile* file = getAudioFile();
    const bool fixed = file && file->isWriteProtected();
    // A write-protected file forces preset 4 whatever is stored. Otherwise a stored value from 0
    // to 6 is kept, and one outside it, such as -1, gives way to the category's preset.
    if (fixed)
        setStretchPreset(4);
    else if (const int32 stored = getStretchPreset(); stored < 0 || stored > 6)
        setStretchPreset(presetFromCategory());
    // The old events are already gone here, so a clip that stops at this point is left without
    // any.
    if (!file || fixed || file->getFrameCount() <= 0) return;
    PMediaDescriptor::setOriginTime(file->getOriginTime());
    importHitPoints();
    checkMusicalModeOnImport(file);
    // This must follow checkMusicalModeOnImport, as passing false finds an existing grid but
    // creates none. The offset is in seconds: 0.5 at a rate of 44100 puts the marker on frame
    // 22050.
    if (PGridDefinition* grid = getGridDefinition(false); grid && grid->getOffset() > 0.0)
        setMarker(kSnapMarker, static_cast<int64>(grid->getOffset() * getWorkingRate()));
    // The lock is only ever switched on here; a failed test leaves an earlier lock in place.
    if (FCategoryTree::instance().testInstrument(fileText(file, "MusicalCategory"),
                                                 fileText(file, "MusicalInstrument")))
        setTransposeLock(true);
}

int32 PAudioClip::presetFromCategory()
{
    AudioFile* file = getAudioFile();
    if (!file || !file->hasInfo("MusicalCategory")) return 4;
    const std::string category = fileText(file, "MusicalCategory");
    const std::string instrument = fileText(file, "MusicalInstrument");
    const std::string character = fileText(file, "MusicalCharacter");
    // 4 is the starting value, and the branches below replace it where the texts call for
    // something else.
    int32 preset = contains(category, "Keyboard") &&
                           (contains(instrument, "Clavi") || contains(instrument, "Harpsichord"))
                       ? 1
                       : 4;
    if (beginsWith(category, "Guitar") || beginsWith(category, "Bass"))
    {
        if (!contains(character, "Soft")) preset = 1;
    }
    else if (contains(category, "Brass") || contains(category, "Woodwinds"))
    {
        // Without "Single" the section keeps 4.
        if (contains(character, "Single")) preset = 6;
    }
    else if (contains(category, "Synth Pad"))
    {
        if (contains(instrument, "Synth  Choir") || contains(instrument, "Analog") ||
            contains(instrument, "Digital"))
            preset = 2;
    }
    else if (beginsWith(category, "Chromatic"))
        preset = 1;
    else if (beginsWith(category, "Drum"))
        preset = 4;
    else if (contains(category, "Vocal"))
    {
        if (contains(character, "Single") || contains(instrument, "Lead Vocal") ||
            contains(instrument, "Adlibs"))
            preset = 6;
        else if (contains(instrument, "Rap") || contains(instrument, "FX") || contains(instrument, "Spoken"))
            preset = 3;
        // Tested last within the vocals, so "Ensemble" overrides a 6 or 3 chosen just above, for
        // example for "Lead Vocal".
        if (contains(character, "Ensemble")) preset = 4;
    }
    // This overrules the branches above: category "Guitar" with instrument "Other" first gets 1
    // and ends as 4, while "Chromatic Perc." keeps its 1.
    if (contains(instrument, "Other") && !contains(category, "Chromatic Perc.")) preset = 4;
    return preset;
}

// ---------------------------------------------------------------------------
// Texts

void PAudioClip::getInfoText(Veltraxon::String& text) const
{
    const int32 channels = cluster ? cluster->getChannels() : 0;
    char channelText[32];
    if (channels == 1)
        std::snprintf(channelText, sizeof channelText, "Mono");
    else if (channels == 2)
        std::snprintf(channelText, sizeof channelText, "Stereo");
    else
        std::snprintf(channelText, sizeof channelText, "%d Channels", channels);
    Veltraxon::String length;
    getLengthText(length);
    char buffer[160];
    // A stereo cluster of 16 bits at 44100 gives "44.100 kHz   16 bits   Stereo   " with the
    // length behind it; without a cluster it reads 0 bits and "0 Channels".
    std::snprintf(buffer, sizeof buffer, "%.3f kHz   %d bits   %s   ", getSampleRate() / 1000.0,
                  cluster ? cluster->getSampleSize() : 0, channelText);
    text.fromUtf8(buffer);
    text.append(length.text16() ? length.text16() : u"");
}

bool PAudioClip::getDateText(Veltraxon::String& text)
{
    bool found = false;
    int64 stamp = 0;
    if (AudioFile* file = getAudioFile(); file && file->getIntInfo("AudioRecordDate", stamp))
    {
        const CmDate date(CmTime(static_cast<uint32>(stamp)));
        found = date.format(text, 0);
    }
    // The file system's date of the file wins when there is one.
    Veltraxon::String fromFile;
    if (PMediaDescriptor::getDateText(fromFile))
    {
        text.assign(fromFile.text16());
        found = true;
    }
    return found;
}

bool PAudioClip::getMetadataText(Veltraxon::String& text)
{
    AudioFile* file = getAudioFile();
    // On false the caller's text is left as it was. Past this point the answer is true, even if
    // the values turn out empty and a line shows its label alone.
    if (!file || file->getAttributes().countAttributes() == 0) return false;
    text.assign(u"");
    appendLine(text, strDescriptionLabel, fileText(file, "AudioBWFDescription"));
    appendLine(text, strOriginatorLabel, fileText(file, "MediaAuthor"));
    appendLine(text, strReferenceLabel, fileText(file, "AudioBWFOrigRef"));
    int64 stamp = 0;
    // Without a record date both the date and the time line are left out, unlike the other lines.
    if (file->getIntInfo("AudioRecordDate", stamp))
    {
        const CmTime time(static_cast<uint32>(stamp));
        const CmDate date(time);
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%04d:%02d:%02d", date.year(), date.month(), date.dayOfMonth());
        appendLine(text, strDateLabel, buffer);
        std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", time.hour(), time.minute(), time.second());
        appendLine(text, strTimeLabel, buffer);
    }
    Veltraxon::String timecode;
    int64 origin = 0;
    const float rate = file->getSampleRate();
    // The origin counts samples, so 441000 at a rate of 44100 becomes 10 seconds; the rate test
    // keeps the division valid.
    if (file->getIntInfo("AudioOriginTime", origin) && rate > 0.0f)
    {
        TTimeValue value(TTime(TTimeDomain(), static_cast<double>(origin) / rate));
        value.setRaw(true);
        value.setFollowTransport(true);
        // The domain type is read after following is switched on, and a format that is not frame
        // based switches it off again before the text is made.
        if (!isFrameFormat(value.getDomain().getType())) value.setFollowTransport(false);
        value.toString(timecode);
    }
    appendLine(text, strTimecodeLabel, timecode.text16());
    appendLine(text, strUmidLabel, fileText(file, "AudioMUID"));
    appendLine(text, strCodingHistoryLabel, fileText(file, "AudioBWFCodingHistory"));
    return true;
}
