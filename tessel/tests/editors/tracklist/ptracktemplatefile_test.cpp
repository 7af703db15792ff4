// Track preset files as they are written, read, rewritten, applied to tracks
// and turned into new tracks; the storage-mode bits around each track; the
// last-applied record; the media library's factory and the path filter.

#include "editors/tracklist/ptracktemplatefile.h"

#include "audio/media/mediabaselookup.h"
#include "audio/media/pattributes.h"
#include "audio/plugins/presets/mediadialogs.h"
#include "tessel/tests/audio/media/contentlocationstesting.h"
#include "audio/tracks/maudiotrackevent.h"
#include "audio/tracks/mtracktemplates.h"
#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "base/containers/cmlinkedlist.h"
#include "base/convert/uconverter.h"
#include "base/files/ffiletype.h"
#include "base/files/fnpath.h"
#include "base/notify/fdependencies.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/utf8text.h"
#include "base/strings/vstring.h"
#include "editors/tracklist/mtracktemplatesflows.h"
#include "midi/instrument/minstrumenttrack.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/root/mroot.h"
#include "storage/xml/fxmlarchive.h"
#include "testsupport/testsupport.h"
#include "transport/time/marchivemode.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace
{

// Reads the bytes as they are on disk, so two readings can be compared for equality. A file that
// can't be opened gives an empty string, which would also satisfy a check that some text is
// absent; that is why the tests first assert that the save succeeded.
std::string readText(const std::string& native)
{
    std::ifstream in(native, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What xmllint answers for the XPath expression on the file.
std::string xmllintOf(const std::string& expression, const std::string& native)
{
    // The shell sees the expression and the path in single quotes, so neither may contain one;
    // expressions quote their own strings with double quotes. Error output is folded into the
    // answer, so a failing xmllint shows up as a mismatch with its message in it.
    const std::string command = "xmllint --xpath '" + expression + "' '" + native + "' 2>&1";
    std::string answer;
    if (std::FILE* pipe = ::popen(command.c_str(), "r"))
    {
        // Takes at most 255 characters a turn; a longer line is put together over several turns.
        char block[256];
        while (std::fgets(block, sizeof(block), pipe))
            answer += block;
        ::pclose(pipe);
    }
    // The tool ends its answer with a line break; without this "2\n" would not equal "2".
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r'))
        answer.pop_back();
    return answer;
}

// Hands out a new path that belongs to the caller. The tests either release it themselves or pass
// it on to a preset file or a track attribute and then don't release it.
FNPath* pathOf(const std::string& native)
{
    return new FNPath(FNPath::fromNative(native, FPath::kFile));
}

// A frozen audio track: the preset leaves it alone. It keeps its class name.
class FrozenAudioTrack : public MAudioTrackEvent
{
public:
    using MAudioTrackEvent::MAudioTrackEvent;
    // This answer alone makes the track count as frozen; everything else behaves like a normal
    // audio track, so a changed delay would show that the preset had touched it.
    bool isDeviceLocked() const override { return true; }
};

// Records the archive mode while it stores and restores itself.
class ProbeAudioTrack : public MAudioTrackEvent
{
public:
    using MAudioTrackEvent::MAudioTrackEvent;
    // The mode is read before the base class runs, so the value is the one the caller had set up
    // around this track.
    bool storeAttributes(FAttributes& list) override
    {
        storeMode = MArchiveMode.load();
        return MAudioTrackEvent::storeAttributes(list);
    }
    bool restoreAttributes(FAttributes& list) override
    {
        restoreMode = MArchiveMode.load();
        return MAudioTrackEvent::restoreAttributes(list);
    }
    // Both start at zero, so a track that was never stored or restored fails the mask checks
    // instead of passing by chance.
    uint32 storeMode = 0;
    uint32 restoreMode = 0;
};

// Counts the preset changes a track signals.
class PresetChangeListener : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(PresetChangeListener, CmObject)
    CmObject* clone() const override { return nullptr; }
    void update(CmObject* /*sender*/, int32 code) override
    {
        // Other codes are ignored, so further notifications from the same track don't disturb the
        // count.
        if (code == PTrackTemplateFile::kPresetChangedMessage) ++heard;
    }
    int32 heard = 0;
};

// Shares one root, one temp folder and a list of the tracks made through its helpers. Tests use
// those tracks as borrowed pointers and must not release them; the references are given back in
// TearDown. Settings that outlive a test, such as the user content folder, are put back there too.
class TrackPresetFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Runs before each test and thus many times in one process, ahead of any track being built
        // or made from a class name.
        MAudioTrackEvent::registerAudioTrackClass();
        root = new MRoot(nullptr);
        keptUser = ContentLocationsTesting::locations().userContentFolder;
    }
    void TearDown() override
    {
        // The tracks were built on the root, so they go first and the root last.
        for (CmObject* track : made)
            track->releaseRef();
        root->releaseRef();
        ContentLocationsTesting::locations().userContentFolder = keptUser;
        // The lookup is one instance for the whole process; records left in it would give later
        // tests display names they did not ask for.
        WzMedia::MediaBaseLookup::instance().clear();
    }

    // The track type can be replaced by a subclass, as in audioTrack<ProbeAudioTrack>(u"Probe").
    // The delay serves as the value by which tests recognise which preset entry reached a track.
    template <class Track = MAudioTrackEvent>
    Track* audioTrack(const char16* name, double delay = 0.0)
    {
        auto* track = new Track(root, PConnectionInfo(), name);
        track->setDelay(delay);
        made.push_back(track);
        return track;
    }
    MInstrumentTrackEvent* instrumentTrack()
    {
        MInstrumentTrackEvent* track = MInstrumentTrackEvent::create(root);
        made.push_back(track);
        return track;
    }
    MMidiTrackEvent* midiTrack()
    {
        MMidiTrackEvent* track = MMidiTrackEvent::create(root);
        made.push_back(track);
        return track;
    }

    // Writes the tracks as a new preset at `leaf` in the temp folder.
    bool save(const std::string& leaf, std::vector<CmObject*> tracks)
    {
        // The list only lends the tracks to the writer: with ownership at 0 the fixture's
        // references stay the ones that count, and the same track can be saved several times.
        CmArray list(0, 10);
        list.ownership = 0;
        for (CmObject* track : tracks)
            list.add(track);
        auto* file = new PTrackTemplateFile(PTrackTemplateFile::kNew, pathOf(temp.at(leaf)));
        const bool written = file->write(list);
        file->releaseRef();
        list.removeAll();
        return written;
    }

    // Returns a file object with one reference that the caller must release. Nothing here requires
    // the file to exist; tests also open missing and broken ones.
    PTrackTemplateFile* open(const std::string& leaf)
    {
        return new PTrackTemplateFile(PTrackTemplateFile::kExisting, pathOf(temp.at(leaf)));
    }

    // Opens the file anew for each call, so the outcome rests on what is on disk and not on an
    // object left from an earlier save. With checkOnly set it asks whether the preset fits without
    // changing a track.
    bool applyTo(const std::string& leaf, std::vector<CmObject*> tracks, bool checkOnly)
    {
        CmArray list(0, 10);
        list.ownership = 0;
        for (CmObject* track : tracks)
            list.add(track);
        PTrackTemplateFile* file = open(leaf);
        const bool fits = file->applyToTracks(list, checkOnly);
        file->releaseRef();
        list.removeAll();
        return fits;
    }

    std::string mediaText(PTrackTemplateFile& file, const char* id)
    {
        Variant value;
        if (file.getMediaAttributes()->getAttribute(id, value) != Veltraxon::kResultOk) return "<none>";
        if (value.getKind() == Variant::kString8) return value.string8;
        if (value.getKind() == Variant::kString16) return utf8Of(Veltraxon::String(value.string16));
        if (value.getKind() == Variant::kInteger) return std::to_string(value.intValue);
        return "<other>";
    }

    QuivraTesting::TempFolder temp{"trackpreset"};
    MRoot* root = nullptr;
    // Holds one reference for each entry. A track that a test gets elsewhere, such as one read
    // from an archive, can be pushed here to be released with the rest.
    std::vector<CmObject*> made;
    std::string keptUser;
};

TEST_F(TrackPresetFileTest, FileTypeNamesPresetFilesAndOnlyPresetArchivesCount)
{
    const FFileType& type = PTrackTemplateFile::fileType();
    EXPECT_EQ(utf8Of(type.getName()), "Track Preset File");
    EXPECT_EQ(type.getMacType(), 0x4B547250u); // 'KTrP'
    EXPECT_EQ(utf8Of(type.getUnixType()), "trackpreset");

    ASSERT_TRUE(save("Bass.trackpreset", {audioTrack(u"Bass")}));
    std::filesystem::copy_file(temp.at("Bass.trackpreset"), temp.at("Bass.xml"));
    // Well-formed XML with the right ending but a foreign root element, so only a look at the
    // content can turn it down.
    std::ofstream(temp.at("Other.trackpreset")) << "<?xml version=\"1.0\"?><settings/>";
    std::ofstream(temp.at("Broken.trackpreset")) << "<trackpreset";
    // The rows fail one condition at a time: Bass.xml has the content of a real preset but the
    // wrong ending, Other has the wrong root, Broken does not parse and Missing is not there. Only
    // the file with both the ending and the content counts.
    const struct
    {
        const char* leaf;
        bool preset;
    } cases[] = {{"Bass.trackpreset", true},
                 {"Bass.xml", false},
                 {"Other.trackpreset", false},
                 {"Broken.trackpreset", false},
                 {"Missing.trackpreset", false}};
    for (const auto& each : cases)
    {
        FNPath* path = pathOf(temp.at(each.leaf));
        EXPECT_EQ(PTrackTemplateFile::isTrackPresetFile(path), each.preset) << each.leaf;
        path->releaseRef();
    }
}

TEST_F(TrackPresetFileTest, WrittenFileHoldsTracksThenMetadataWithoutFilePath)
{
    ASSERT_TRUE(save("One.trackpreset", {audioTrack(u"Vocals")}));
    const std::string one = readText(temp.at("One.trackpreset"));
    EXPECT_NE(one.find("<trackpreset"), std::string::npos);
    const size_t tracks = one.find("trackattributes");
    const size_t metadata = one.find("metadata");
    ASSERT_NE(tracks, std::string::npos);
    ASSERT_NE(metadata, std::string::npos);
    // The order matters to the rewriting test as well, which cuts the text at the metadata root to
    // get the tracks' part.
    EXPECT_LT(tracks, metadata);
    EXPECT_EQ(one.find("FilePath"), std::string::npos);
    // A preset of one track carries no configuration entry; the one with two tracks, checked
    // further down, does.
    EXPECT_EQ(one.find("trackConfiguration"), std::string::npos);
    // The class name comes first in the track's list.
    const size_t classKey = one.find("metaclassid");
    ASSERT_NE(classKey, std::string::npos);
    EXPECT_LT(classKey, one.find("Track Device"));

    ASSERT_TRUE(save("Two.trackpreset", {audioTrack(u"Drums"), instrumentTrack()}));
    EXPECT_EQ(readText(temp.at("Two.trackpreset")).find("FilePath"), std::string::npos);

    // An XML reader of its own agrees: the root, the two root objects in
    // order, and no "FilePath" anywhere.
    for (const char* leaf : {"One.trackpreset", "Two.trackpreset"})
    {
        const std::string native = temp.at(leaf);
        EXPECT_EQ(xmllintOf("name(/*)", native), "trackpreset") << leaf;
        // The count is 2 for both files although one holds one track and the other two: the tracks
        // share a single root object, and the metadata is the second.
        EXPECT_EQ(xmllintOf("count(/trackpreset/rootObjects/root)", native), "2") << leaf;
        EXPECT_EQ(xmllintOf("string(/trackpreset/rootObjects/root[1]/@name)", native), "trackattributes")
            << leaf;
        EXPECT_EQ(xmllintOf("string(/trackpreset/rootObjects/root[2]/@name)", native), "metadata") << leaf;
        EXPECT_EQ(xmllintOf("count(//*[@name=\"FilePath\"])", native), "0") << leaf;
    }

    // One audio track yields a channel count of 2, while the mixed preset has none at all. Its
    // configuration joins the class names with a bar in list order, so audio followed by
    // instrument reads "MAudioTrackEvent|MInstrumentTrackEvent".
    const struct
    {
        const char* leaf;
        const char* mediaType;
        const char* channels;
        bool configuration;
    } cases[] = {{"One.trackpreset", "TrackPreset|Audio", "2", false},
                 {"Two.trackpreset", "TrackPreset|Multi", "<none>", true}};
    for (const auto& each : cases)
    {
        PTrackTemplateFile* file = open(each.leaf);
        EXPECT_TRUE(file->loadAttributes()) << each.leaf;
        EXPECT_EQ(mediaText(*file, "MediaType"), each.mediaType) << each.leaf;
        EXPECT_EQ(mediaText(*file, "AudioChannels"), each.channels) << each.leaf;
        EXPECT_EQ(mediaText(*file, "FilePath"), "<none>") << each.leaf;
        // Starts at zero so that a lookup that sets nothing fails the comparison below.
        uint32 flags = 0;
        file->getMediaAttributes()->getAttributeFlags("MediaType", flags);
        EXPECT_EQ(flags & WzMedia::kWriteProtected, WzMedia::kWriteProtected) << each.leaf;
        if (each.configuration)
        {
            const std::string text = readText(temp.at(each.leaf));
            EXPECT_NE(text.find("MAudioTrackEvent|MInstrumentTrackEvent"), std::string::npos);
        }
        file->releaseRef();
    }
}

TEST_F(TrackPresetFileTest, KindsOfTrackLists)
{
    // Tracks of one class give that class's kind, different classes together give "Multi", and an
    // empty list gives "TrackTemplate" with the bare media type. The spelling differs between the
    // two columns: kind "MIDI" goes with media type "TrackPreset|Midi".
    const struct
    {
        std::vector<CmObject*> tracks;
        const char* kind;
        const char* mediaType;
    } cases[] = {
        {{audioTrack(u"A")}, "Audio", "TrackPreset|Audio"},
        {{instrumentTrack()}, "Instrument", "TrackPreset|Instrument"},
        {{midiTrack()}, "MIDI", "TrackPreset|Midi"},
        {{audioTrack(u"B"), midiTrack()}, "Multi", "TrackPreset|Multi"},
        {{}, "TrackTemplate", "TrackPreset"},
    };
    for (const auto& each : cases)
    {
        CmArray list(0, 10);
        list.ownership = 0;
        for (CmObject* track : each.tracks)
            list.add(track);
        EXPECT_STREQ(PTrackTemplateFile::kindName(list), each.kind);
        EXPECT_STREQ(PTrackTemplateFile::mediaTypeOf(list), each.mediaType);
        list.removeAll();
    }
    // A name outside the known kinds gives null and not a default, so a caller has to check before
    // using the result as a string.
    EXPECT_EQ(PTrackTemplateFile::mediaTypeOfKind("Folder"), nullptr);
}

TEST_F(TrackPresetFileTest, HandlerOfThePresetIsFoundByItsMediaType)
{
    // Answers for a media type made up for this test and writes down how many "trackdata" lists it
    // was handed, which proves that it received the stored tracks and not an empty list.
    struct Handler : ITrackTemplateFileHandler
    {
        const char* getMediaType() override { return "TrackPreset|Probe"; }
        void extractAttributes(FPath*, FAttributes& tracks, WzMedia::IAttributes& media) override
        {
            media.setAttribute("TrackCount", Variant(static_cast<int64>(tracks.getListCount("trackdata"))),
                               0);
        }
    } handler;
    // The manager gets the address of a local object, so the handler has to be removed again
    // before this test's scope ends.
    MTrackTemplatesManager::instance().addHandler(&handler);
    // A media type of its own: the program's handlers do not answer it.
    ASSERT_TRUE(save("Handled.trackpreset", {audioTrack(u"H")}));
    PTrackTemplateFile* retyped = open("Handled.trackpreset");
    // Replaces the type the writer had put in, "TrackPreset|Audio". Saving then stores the new one
    // in the file.
    retyped->getMediaAttributes()->setAttribute("MediaType", Variant("TrackPreset|Probe"), 0);
    ASSERT_TRUE(retyped->saveInfo());
    retyped->releaseRef();
    // A fresh object has to take the type from disk, so a match shows that the retyped value was
    // really saved. No loadAttributes call is made here: the count being present shows that the
    // handler has run by the time the attributes are looked at.
    PTrackTemplateFile* file = open("Handled.trackpreset");
    EXPECT_EQ(MTrackTemplatesManager::instance().findForMediaType(file), &handler);
    EXPECT_EQ(mediaText(*file, "TrackCount"), "1");
    file->releaseRef();
    MTrackTemplatesManager::instance().removeHandler(&handler);
}

TEST_F(TrackPresetFileTest, FileWithoutMediaTypeReadsAsTrackPreset)
{
    std::ofstream(temp.at("Bare.trackpreset"))
        << "<?xml version=\"1.0\"?><trackpreset><rootObjects/></trackpreset>";
    PTrackTemplateFile* file = open("Bare.trackpreset");
    // The result is left unchecked, because this test is only about the type that is filled in
    // when the file has no roots at all.
    file->loadAttributes();
    EXPECT_EQ(mediaText(*file, "MediaType"), "TrackPreset");
    uint32 flags = 0;
    file->getMediaAttributes()->getAttributeFlags("MediaType", flags);
    // Compares the whole flag word, so the filled-in type may carry the write protection and no
    // other flag.
    EXPECT_EQ(flags, WzMedia::kWriteProtected);
    file->releaseRef();
}

TEST_F(TrackPresetFileTest, RewritingMetadataKeepsTracksAndLeavesFileAttributesOut)
{
    ASSERT_TRUE(save("Keys.trackpreset", {audioTrack(u"Keys", 0.25)}));
    const std::string before = readText(temp.at("Keys.trackpreset"));
    PTrackTemplateFile* file = open("Keys.trackpreset");
    WzMedia::PAttributes* set = file->getMediaAttributes();
    // The two attributes differ in their flags: the one with 0 must reach the file, and the one
    // marked kFileAttribute must stay in memory only. The searches for "Piano" and "Scratch" below
    // tell them apart.
    set->setAttribute("MusicalCategory", Variant("Piano"), 0);
    set->setAttribute("Scratch", Variant("derived"), WzMedia::kFileAttribute);
    EXPECT_TRUE(file->saveInfo());
    file->releaseRef();

    const std::string after = readText(temp.at("Keys.trackpreset"));
    EXPECT_NE(after.find("Piano"), std::string::npos);
    EXPECT_EQ(after.find("Scratch"), std::string::npos);
    EXPECT_EQ(after.find("FilePath"), std::string::npos);
    // The tracks' part is the same text as before.
    // Object identifiers are addresses of the writing run.
    const auto tracksPart = [](const std::string& text)
    {
        // Keeps what comes before the metadata root. Should that root be absent, find gives npos
        // and the whole text is compared. The numbers then go, so ID="123" and ID="456" both
        // become ID.
        const std::string part = text.substr(0, text.find("<root name=\"metadata\""));
        return std::regex_replace(part, std::regex("ID=\"[0-9]+\""), "ID");
    };
    EXPECT_EQ(tracksPart(after), tracksPart(before));

    MAudioTrackEvent* target = audioTrack(u"Target");
    // Equal text is not the whole test: the rewritten file must still apply, and the delay of 0.25
    // must arrive from it.
    EXPECT_TRUE(applyTo("Keys.trackpreset", {target}, false));
    EXPECT_DOUBLE_EQ(target->getDelay(), 0.25);

    // A file in write mode or without tracks is not rewritten.
    auto* fresh = new PTrackTemplateFile(PTrackTemplateFile::kNew, pathOf(temp.at("Keys.trackpreset")));
    // The path already holds a good preset, so the refusal comes from the mode and not from the
    // file.
    EXPECT_FALSE(fresh->saveInfo());
    fresh->releaseRef();
    std::ofstream(temp.at("Bare.trackpreset"))
        << "<?xml version=\"1.0\"?><trackpreset><rootObjects/></trackpreset>";
    PTrackTemplateFile* bare = open("Bare.trackpreset");
    EXPECT_FALSE(bare->saveInfo());
    bare->releaseRef();
}

TEST_F(TrackPresetFileTest, FailedWriteKeepsTheOldPreset)
{
    ASSERT_TRUE(save("Keep.trackpreset", {audioTrack(u"Old", 0.5)}));
    const std::string before = readText(temp.at("Keep.trackpreset"));
    // A disk that fills up during the write: the file size limit stops it.
    struct rlimit kept
    {
    };
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &kept), 0);
    struct rlimit small = kept;
    // 64 bytes is less than a preset needs, so the write breaks off part way. Only the soft limit
    // is lowered; the hard one stays, which allows the old value to be set again below.
    small.rlim_cur = 64;
    // By default this signal ends the process when a write crosses the limit. Ignored, the write
    // fails with an error instead, which is the path under test.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = save("Keep.trackpreset", {audioTrack(u"New", 0.75), audioTrack(u"More")});
    // The limit holds for the whole process, so it is lifted before the checks, which may
    // themselves need to write output.
    setrlimit(RLIMIT_FSIZE, &kept);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    // The old text must be there byte for byte: a writer that opened the target directly would
    // have truncated it before failing.
    EXPECT_EQ(readText(temp.at("Keep.trackpreset")), before);
    // No temporary is left beside it.
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(temp.get()))
    {
        (void)entry;
        ++entries;
    }
    // The folder holds Keep.trackpreset and nothing else, so the failed attempt has cleaned up
    // after itself.
    EXPECT_EQ(entries, 1);

    // No folder to write into, an empty list, a file that is not new.
    EXPECT_FALSE(save("missing/Gone.trackpreset", {audioTrack(u"X")}));
    EXPECT_FALSE(save("Empty.trackpreset", {}));
    CmArray list(0, 10);
    list.ownership = 0;
    list.add(audioTrack(u"Y"));
    // An object opened on an existing file refuses to write tracks even with a usable list; only
    // kNew may do so.
    PTrackTemplateFile* existing = open("Keep.trackpreset");
    EXPECT_FALSE(existing->write(list));
    existing->releaseRef();
    list.removeAll();
    EXPECT_EQ(readText(temp.at("Keep.trackpreset")), before);
}

TEST_F(TrackPresetFileTest, ApplyingChecksCountAndClassesAndSkipsFrozenTracks)
{
    // The delays mark the entries: 0.1 belongs to the first and 0.2 to the second, while the plain
    // targets start at 0.0.
    ASSERT_TRUE(save("Pair.trackpreset", {audioTrack(u"A", 0.1), audioTrack(u"B", 0.2)}));

    MAudioTrackEvent* first = audioTrack(u"First");
    MAudioTrackEvent* second = audioTrack(u"Second");
    MAudioTrackEvent* third = audioTrack(u"Third");
    MInstrumentTrackEvent* instrument = instrumentTrack();
    FrozenAudioTrack* frozen = audioTrack<FrozenAudioTrack>(u"Frozen", 0.9);

    // Refused as a whole: nothing changes.
    EXPECT_FALSE(applyTo("Pair.trackpreset", {first, second, third}, false));
    EXPECT_FALSE(applyTo("Pair.trackpreset", {first}, false));
    // Here the count is right and the first track fits; only the second has the wrong class. That
    // the first keeps its delay of 0.0 shows that the whole list is checked before any entry is
    // applied.
    EXPECT_FALSE(applyTo("Pair.trackpreset", {first, instrument}, false));
    EXPECT_DOUBLE_EQ(first->getDelay(), 0.0);

    // Checking changes nothing either.
    EXPECT_TRUE(applyTo("Pair.trackpreset", {first, second}, true));
    EXPECT_DOUBLE_EQ(first->getDelay(), 0.0);

    // A frozen second track consumes its entry and stays as it is; the class
    // of a frozen track is not compared.
    EXPECT_TRUE(applyTo("Pair.trackpreset", {first, frozen}, false));
    EXPECT_DOUBLE_EQ(first->getDelay(), 0.1);
    EXPECT_DOUBLE_EQ(frozen->getDelay(), 0.9);
    // The second track gets 0.2 and not 0.1: entries go by position, so a frozen track in front
    // does not shift the ones after it.
    EXPECT_TRUE(applyTo("Pair.trackpreset", {frozen, second}, false));
    EXPECT_DOUBLE_EQ(second->getDelay(), 0.2);
    // With the instrument track not frozen its class does count, and it meets an audio entry.
    EXPECT_TRUE(applyTo("Pair.trackpreset", {instrument, second}, true) == false);

    // Files that do not read answer false.
    std::ofstream(temp.at("Broken.trackpreset")) << "<trackpreset";
    EXPECT_FALSE(applyTo("Broken.trackpreset", {first}, true));
    EXPECT_FALSE(applyTo("Missing.trackpreset", {first}, true));
}

TEST_F(TrackPresetFileTest, MidiPresetAppliesToMidiTrackAndMakesOne)
{
    MMidiTrackEvent* source = midiTrack();
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(save("Lead.trackpreset", {source}));
    MMidiTrackEvent* target = midiTrack();
    EXPECT_TRUE(applyTo("Lead.trackpreset", {target}, false));
    // The reverse mismatch: the count of one is right, but an audio track can't take a MIDI entry.
    EXPECT_FALSE(applyTo("Lead.trackpreset", {audioTrack(u"Audio")}, true));

    CmLinkedList list;
    // Unlike the borrowed lists in the fixture, this one owns what createTracks puts in, so those
    // tracks go away with the list and must not be added to the fixture's.
    list.ownership = 1;
    PTrackTemplateFile* file = open("Lead.trackpreset");
    EXPECT_TRUE(file->createTracks(list));
    ASSERT_EQ(list.count(), 1);
    EXPECT_TRUE(list.at(0)->isA("MMidiTrackEvent"));
    file->releaseRef();
}

TEST_F(TrackPresetFileTest, CreatedTracksAreNamedAfterTheFileAndRecordIt)
{
    // Three different classes in a fixed order, so the checks below cover both the class of each
    // new track and its place in the list.
    ASSERT_TRUE(save("Strings.trackpreset", {audioTrack(u"A", 0.3), instrumentTrack(), midiTrack()}));
    CmLinkedList list;
    list.ownership = 1;
    PTrackTemplateFile* file = open("Strings.trackpreset");
    EXPECT_TRUE(file->createTracks(list));
    // The file object goes before the tracks are examined; their names and records must not depend
    // on it.
    file->releaseRef();
    ASSERT_EQ(list.count(), 3);
    EXPECT_TRUE(list.at(0)->isA("MAudioTrackEvent"));
    EXPECT_TRUE(list.at(1)->isA("MInstrumentTrackEvent"));
    EXPECT_TRUE(list.at(2)->isA("MMidiTrackEvent"));
    auto* audio = static_cast<MAudioTrackEvent*>(list.at(0));
    EXPECT_DOUBLE_EQ(audio->getDelay(), 0.3);
    // The stored track was called "A"; the new one takes the file's name without its ending.
    EXPECT_EQ(utf8Of(Veltraxon::String(audio->getName())), "Strings");
    Veltraxon::String name;
    FPath* path = nullptr;
    // Fills in the name without the ending and a path that the tests only look at and never
    // release.
    ASSERT_TRUE(TrackPresetFlows::lastAppliedPreset(audio, name, path));
    EXPECT_EQ(utf8Of(name), "Strings");
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(utf8Of(path->getName()), "Strings.trackpreset");
}

TEST_F(TrackPresetFileTest, OnlyTrackClassesAreMadeFromTheirNames)
{
    // A class name read from a file must not be able to produce just any object. FAttributes is a
    // real class and is still refused, as are an unknown name and an empty one.
    const struct
    {
        const char* className;
        bool track;
    } cases[] = {{"MAudioTrackEvent", true}, {"MInstrumentTrackEvent", true}, {"WzMedia::PAttributes", false},
                 {"FAttributes", false},     {"NoSuchClass", false},          {"", false}};
    for (const auto& each : cases)
    {
        FAttributes list;
        list.setString(PTrackTemplateFile::kClassKey, each.className);
        CmObject* made = PTrackTemplateFile::createTrackFromPreset(list);
        EXPECT_EQ(made != nullptr, each.track) << each.className;
        // A track made this way belongs to the caller.
        if (made) made->releaseRef();
    }
    FAttributes none;
    // The list lacks the class key altogether, which is a different case from the empty name in
    // the table.
    EXPECT_EQ(PTrackTemplateFile::createTrackFromPreset(none), nullptr);
    EXPECT_FALSE(PTrackTemplateFile::storeTrackForPreset(nullptr, none));
    EXPECT_FALSE(PTrackTemplateFile::restoreTrackFromPreset(none, nullptr));
}

TEST_F(TrackPresetFileTest, StorageBitsAroundEachTrackAndTheOldBitsBack)
{
    ProbeAudioTrack* probe = audioTrack<ProbeAudioTrack>(u"Probe");
    const uint32 kept = MArchiveMode.load();
    // One bit of the mask is set beforehand on purpose. Code that simply cleared the mask after
    // storing would lose it; only putting back the earlier value passes.
    MArchiveMode.fetch_or(kArchiveNoBankPatch);
    ASSERT_TRUE(save("Probe.trackpreset", {probe, audioTrack(u"Other")}));
    // Seen from inside the track, the bit set above and those added around storing must together
    // fill the mask 0x631. Once the save has returned, only the earlier bit may be left.
    EXPECT_EQ(probe->storeMode & 0x631u, 0x631u);
    EXPECT_EQ(MArchiveMode.load() & 0x631u, static_cast<uint32>(kArchiveNoBankPatch));

    EXPECT_TRUE(applyTo("Probe.trackpreset", {probe, audioTrack(u"Again")}, false));
    EXPECT_EQ(probe->restoreMode & 0x631u, 0x631u);
    EXPECT_EQ(MArchiveMode.load() & 0x631u, static_cast<uint32>(kArchiveNoBankPatch));
    // The mode is shared by the whole process, so it goes back to what it was before this test.
    MArchiveMode.store(kept);
}

TEST_F(TrackPresetFileTest, MidiTrackLeavesOutWhatTheBitsSay)
{
    MMidiTrackEvent* track = midiTrack();
    const uint32 kept = MArchiveMode.load();
    // The first row also shows that saving does not by itself add these two bits, as both the
    // channel and the patch are written. The other rows set one bit or both and expect exactly the
    // matching entries to be gone.
    const struct
    {
        uint32 bits;
        bool channel;
        bool patch;
    } cases[] = {{0, true, true},
                 {kArchiveNoMidiChannel, false, true},
                 {kArchiveNoBankPatch, true, false},
                 {kArchiveNoMidiChannel | kArchiveNoBankPatch, false, false}};
    for (const auto& each : cases)
    {
        // The bits are added only for the duration of the save and taken back before the file is
        // examined.
        MArchiveMode.store(kept | each.bits);
        ASSERT_TRUE(save("Midi.trackpreset", {track}));
        MArchiveMode.store(kept);
        const std::string text = readText(temp.at("Midi.trackpreset"));
        EXPECT_EQ(text.find("Midi Channel") != std::string::npos, each.channel) << each.bits;
        // The quotes are part of the search, so a longer name that merely contains the word does
        // not count.
        EXPECT_EQ(text.find("\"Patch\"") != std::string::npos, each.patch) << each.bits;
        // Input settings never reach a preset.
        EXPECT_EQ(text.find("Input Port Name"), std::string::npos) << each.bits;
    }
}

TEST_F(TrackPresetFileTest, AppliedTracksSignalThePresetChange)
{
    ASSERT_TRUE(save("Signal.trackpreset", {audioTrack(u"S", 0.4)}));
    ASSERT_TRUE(save(PTrackTemplateFile::kBackupName, {audioTrack(u"B")}));
    MAudioTrackEvent* track = audioTrack(u"Listened");
    PresetChangeListener listener;
    track->addDependent(&listener);
    // The rows build on each other. Checking gives no signal and leaves no record; applying gives
    // one signal and records "Signal"; applying the backup signals once more but must leave that
    // record in place, as its own name is not to be recorded.
    const struct
    {
        const char* leaf;
        bool checkOnly;
        int32 heard;
        const char* name;
    } cases[] = {{"Signal.trackpreset", true, 0, "<none>"},
                 {"Signal.trackpreset", false, 1, "Signal"},
                 {PTrackTemplateFile::kBackupName, false, 1, "Signal"}};
    for (const auto& each : cases)
    {
        listener.heard = 0;
        EXPECT_TRUE(applyTo(each.leaf, {track}, each.checkOnly)) << each.leaf;
        // The signals are deferred, so they have to be delivered before the count is read.
        FDependencies::instance()->flushDeferred();
        EXPECT_EQ(listener.heard, each.heard) << each.leaf << " " << each.checkOnly;
        Veltraxon::String name;
        FPath* path = nullptr;
        EXPECT_EQ(TrackPresetFlows::lastAppliedPreset(track, name, path) ? utf8Of(name) : "<none>", each.name)
            << each.leaf;
    }
    // The listener lives on the stack while the track lasts until TearDown, so it must be taken
    // off before this scope ends.
    track->removeDependent(&listener);
}

TEST_F(TrackPresetFileTest, LastAppliedRecordStaysOutOfPresetsButInTheBackup)
{
    MAudioTrackEvent* track = audioTrack(u"Recorded");
    // No such file is ever written: the record needs only the path, and it still serves after this
    // reference is released.
    FNPath* origin = pathOf(temp.at("Origin.trackpreset"));
    TrackPresetFlows::recordLastApplied(track, origin);
    origin->releaseRef();

    ASSERT_TRUE(save("Saved.trackpreset", {track}));
    EXPECT_EQ(readText(temp.at("Saved.trackpreset")).find("LastAppliedFileInfo"), std::string::npos);
    Veltraxon::String name;
    FPath* path = nullptr;
    // Leaving the record out of the preset must not strip it from the track that was saved.
    ASSERT_TRUE(TrackPresetFlows::lastAppliedPreset(track, name, path));
    EXPECT_EQ(utf8Of(name), "Origin");

    ASSERT_TRUE(save(PTrackTemplateFile::kBackupName, {track}));
    EXPECT_NE(readText(temp.at(PTrackTemplateFile::kBackupName)).find("Origin"), std::string::npos);

    // Applying a preset records it; the backup, applied to the track
    // stripped of its keyed entries as going back does, gives back the record
    // it holds.
    EXPECT_TRUE(applyTo("Saved.trackpreset", {track}, false));
    ASSERT_TRUE(TrackPresetFlows::lastAppliedPreset(track, name, path));
    EXPECT_EQ(utf8Of(name), "Saved");
    track->removeAttribute(PTrackTemplateFile::kLastAppliedId);
    EXPECT_TRUE(applyTo(PTrackTemplateFile::kBackupName, {track}, false));
    ASSERT_TRUE(TrackPresetFlows::lastAppliedPreset(track, name, path));
    EXPECT_EQ(utf8Of(name), "Origin");
}

TEST_F(TrackPresetFileTest, LastAppliedRecordTravelsWithTheTrackInProjects)
{
    MAudioTrackEvent* track = audioTrack(u"Stored");
    FNPath* origin = pathOf(temp.at("Pad.trackpreset"));
    TrackPresetFlows::recordLastApplied(track, origin);
    origin->releaseRef();
    FMemoryStream stream;
    {
        FXmlArchive archive(&stream, true);
        archive.addRoot("track", track);
        ASSERT_TRUE(archive.write("Doc"));
    }
    stream.rewind();
    FXmlArchive reading(&stream, false);
    ASSERT_TRUE(reading.read("Doc"));
    CmObject* read = reading.getRoot("track", "MAudioTrackEvent");
    ASSERT_NE(read, nullptr);
    // The reference obtained from the archive is handed to the fixture, which releases it with the
    // others.
    made.push_back(read);
    Veltraxon::String name;
    FPath* path = nullptr;
    ASSERT_TRUE(TrackPresetFlows::lastAppliedPreset(static_cast<MEvent*>(read), name, path));
    EXPECT_EQ(utf8Of(name), "Pad");
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(utf8Of(path->getName()), "Pad.trackpreset");

    // A copy owns its own path.
    auto* info = dynamic_cast<LastAppliedFileInfo*>(track->getObject(PTrackTemplateFile::kLastAppliedId));
    ASSERT_NE(info, nullptr);
    CmObject* copy = info->clone();
    // Different pointers mean that releasing the copy leaves the track's own path untouched.
    EXPECT_NE(static_cast<LastAppliedFileInfo*>(copy)->getPath(), info->getPath());
    EXPECT_EQ(utf8Of(static_cast<LastAppliedFileInfo*>(copy)->getName()), "Pad");
    copy->releaseRef();

    // A plain path under the key is read as well.
    track->setObject(PTrackTemplateFile::kLastAppliedId, pathOf(temp.at("Old Style.trackpreset")), 1);
    ASSERT_TRUE(TrackPresetFlows::lastAppliedPreset(track, name, path));
    EXPECT_EQ(utf8Of(name), "Old Style");
    track->removeAttribute(PTrackTemplateFile::kLastAppliedId);
    EXPECT_FALSE(TrackPresetFlows::lastAppliedPreset(track, name, path));
}

TEST_F(TrackPresetFileTest, DisplayNameFromTheMediaDatabaseElseTheLeaf)
{
    const std::string recorded = temp.at("Recorded.trackpreset");
    auto* record = new FAttributes;
    record->setString("FileName", "Warm Pad.trackpreset");
    // The record is filed under the native path and handed over without a release here. The file
    // itself need not exist.
    WzMedia::MediaBaseLookup::instance().setRecord(recorded, record);
    auto* empty = new FAttributes;
    WzMedia::MediaBaseLookup::instance().setRecord(temp.at("Nameless.trackpreset"), empty);
    // A recorded file name wins over the leaf, and a record without one gives an empty name
    // instead of falling back. For the leaf only a real ending is cut: "a.b.trackpreset" gives
    // "a.b", while a dot in front, as in ".hidden", or before a space, as in "Two. Words", stays.
    const struct
    {
        std::string native;
        const char* name;
    } cases[] = {{recorded, "Warm Pad"},
                 {temp.at("Nameless.trackpreset"), ""},
                 {temp.at("Plain.trackpreset"), "Plain"},
                 {temp.at(".hidden"), ".hidden"},
                 {temp.at("Two. Words"), "Two. Words"},
                 {temp.at("a.b.trackpreset"), "a.b"}};
    for (const auto& each : cases)
    {
        FNPath* path = pathOf(each.native);
        EXPECT_EQ(utf8Of(TrackPresetFlows::presetDisplayName(path)), each.name) << each.native;
        path->releaseRef();
    }
}

TEST_F(TrackPresetFileTest, PresetFolderIsMadeInTheUserContentFolder)
{
    // With neither a chosen nor a default folder there is no place to offer, so the answer is null
    // and callers have to check for it.
    ContentLocationsTesting::locations().userContentFolder.clear();
    EXPECT_EQ(TrackPresetFlows::presetFolder("Audio"), nullptr);

    ContentLocationsTesting::locations().userContentFolder = temp.at("user");
    std::filesystem::create_directories(temp.at("user"));
    // The folder is not always spelled like the kind: "MIDI" leads to "Midi". "TrackTemplate" and
    // the empty kind both lead to the common folder above the others.
    const struct
    {
        const char* kind;
        const char* folder;
    } cases[] = {{"MIDI", "Track Presets/Midi"},
                 {"Audio", "Track Presets/Audio"},
                 {"Instrument", "Track Presets/Instrument"},
                 {"Multi", "Track Presets/Multi"},
                 {"TrackTemplate", "Track Presets"},
                 {"", "Track Presets"}};
    for (const auto& each : cases)
    {
        FNPath* folder = TrackPresetFlows::presetFolder(each.kind);
        ASSERT_NE(folder, nullptr) << each.kind;
        std::string native;
        folder->toNative(native);
        // A folder path may end in a slash, which the expected text lacks. The size test keeps a
        // bare "/" from being emptied.
        while (native.size() > 1 && native.back() == '/')
            native.pop_back();
        EXPECT_EQ(native, temp.at(std::string("user/") + each.folder)) << each.kind;
        folder->releaseRef();
    }
    // Asking for the paths above was enough to create the directories; the test made only "user"
    // itself.
    for (const char* kind : {"Midi", "Audio", "Instrument", "Multi"})
        EXPECT_TRUE(std::filesystem::is_directory(temp.at(std::string("user/Track Presets/") + kind)));

    // While the user has chosen no content folder the default one serves; a
    // chosen one wins over it.
    TrackPresetFlows::setDefaultUserFolder(temp.at("default"));
    // Not chosen is expressed by an empty setting. The second round keeps the default in place, so
    // it shows which of the two wins when both are there.
    for (const bool chosen : {false, true})
    {
        ContentLocationsTesting::locations().userContentFolder = chosen ? temp.at("user") : "";
        FNPath* folder = TrackPresetFlows::presetFolder("Audio");
        ASSERT_NE(folder, nullptr);
        std::string native;
        folder->toNative(native);
        folder->releaseRef();
        while (native.size() > 1 && native.back() == '/')
            native.pop_back();
        EXPECT_EQ(native, temp.at(chosen ? "user/Track Presets/Audio" : "default/Track Presets/Audio"));
        EXPECT_TRUE(std::filesystem::is_directory(native));
    }
    // The default is shared state that TearDown does not reset, so it is emptied here for later
    // tests.
    TrackPresetFlows::setDefaultUserFolder("");
}

TEST_F(TrackPresetFileTest, FactoryAndFilterTakeOnlyPresetPaths)
{
    // Puts the factory into the media registry and the path conversion in place; the rest of the
    // test uses both through their shared instances.
    TrackPresetFiles::install();
    ASSERT_TRUE(save("Medium.trackpreset", {audioTrack(u"M")}));
    std::ofstream(temp.at("Text.txt")) << "plain";
    ASSERT_GT(WzMedia::PMediaRegistry::instance().countFactories(), 0);
    WzMedia::IMediumFactory* factory = nullptr;
    // Searches by type because other factories may be registered too and the position is not
    // fixed.
    for (int32 i = 0; i < WzMedia::PMediaRegistry::instance().countFactories(); ++i)
        if (dynamic_cast<PTrackTemplateFileFactory*>(WzMedia::PMediaRegistry::instance().getFactory(i)))
            factory = WzMedia::PMediaRegistry::instance().getFactory(i);
    ASSERT_NE(factory, nullptr);

    FNPath* preset = pathOf(temp.at("Medium.trackpreset"));
    FNPath* text = pathOf(temp.at("Text.txt"));
    WzMedia::IMedium* medium = factory->createMedium(static_cast<Veltraxon::FUnknown*>(preset));
    ASSERT_NE(medium, nullptr);
    Variant type;
    ASSERT_EQ(medium->getInfo()->getAttribute("MediaType", type), Veltraxon::kResultOk);
    EXPECT_STREQ(type.string8, "TrackPreset|Audio");
    EXPECT_TRUE(medium->isAvailable());
    // The same medium answers true before the file is moved and false after, so it looks at the
    // disk when asked and does not remember its first answer.
    std::filesystem::rename(temp.at("Medium.trackpreset"), temp.at("Moved.trackpreset"));
    EXPECT_FALSE(medium->isAvailable());
    // The file goes back to its old name because the conversion below needs a preset at that path.
    std::filesystem::rename(temp.at("Moved.trackpreset"), temp.at("Medium.trackpreset"));
    medium->release();
    // Right interface, wrong kind of file: the factory answers null instead of making a medium
    // that could not be read.
    EXPECT_EQ(factory->createMedium(static_cast<Veltraxon::FUnknown*>(text)), nullptr);

    // The conversion gives a new object that the caller releases. It is opened as existing, so it
    // can read and apply the preset but not write tracks over it.
    CmObject* converted = UConverter::instance()->convert(preset, "PTrackTemplateFile");
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(static_cast<PTrackTemplateFile*>(converted)->getMode(), PTrackTemplateFile::kExisting);
    converted->releaseRef();
    EXPECT_EQ(UConverter::instance()->convert(text, "PTrackTemplateFile"), nullptr);
    preset->releaseRef();
    text->releaseRef();
}

} // namespace
