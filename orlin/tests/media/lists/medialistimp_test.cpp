// Media lists: the result limit, sorting and sorted additions, removal below
// a folder, the attribute statistics and media type summary, and a list that
// is itself a medium.

#include "media/lists/medialistimp.h"

#include "media/browser/mediatypes.h"

#include "audio/media/pmedium.h"
#include "base/files/fnpath.h"
#include "base/values/uvalue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace
{

// Describes one medium for makeMedium. An empty optional means the attribute is not set at all,
// which sorting and statistics treat differently from a value of 0. The tests fill it by position,
// so the order path, type, tempo, size must stay.
struct MediumFixture
{
    const char* path;
    const char* type = "Audio";
    std::optional<int64> tempo = std::nullopt;
    std::optional<int64> size = std::nullopt;
};

// A medium over an attribute set of its own.
WzMedia::PMedium* makeMedium(const MediumFixture& fixture)
{
    auto* attributes = new WzMedia::PAttributes;
    // The type also decides how the path is built: only "Folder" gives a folder path, every other
    // type gives a file path.
    const bool folder = std::strcmp(fixture.type, "Folder") == 0;
    auto* path = new FNPath(FNPath::fromNative(fixture.path, folder ? FPath::kFolder : FPath::kFile));
    // The path object is not released here, unlike the attribute set below: its reference goes
    // along with the value.
    attributes->setAttribute("FilePath", Variant(static_cast<Veltraxon::FUnknown*>(path)), 0);
    attributes->setAttribute("MediaType", Variant(fixture.type), 0);
    // Set only when given, so that {"/a/none.wav"} makes a medium without any tempo.
    if (fixture.tempo) attributes->setAttribute("MusicalTempo", Variant(*fixture.tempo), 0);
    if (fixture.size) attributes->setAttribute("FileSize", Variant(*fixture.size), 0);
    auto* medium = new WzMedia::PMedium(static_cast<WzMedia::IAttributes*>(attributes));
    // Drops the reference from new; from here on the medium alone keeps the attribute set alive.
    attributes->release();
    return medium;
}

// Cuts the path key after its last slash, so "/a/Loops" gives "Loops". Without a slash rfind gives
// npos, and npos + 1 wraps to 0, which returns the whole key.
std::string leafOf(WzMedia::IMedium* medium)
{
    const std::string key = WzMedia::MediaItem::pathKeyOf(medium->getInfo());
    return key.substr(key.rfind('/') + 1);
}

// Turns the current order of the list into plain names, so that one comparison checks order, count
// and identity together.
std::vector<std::string> leaves(WzMedia::MediaListImp& list)
{
    std::vector<std::string> names;
    for (int32 i = 0; i < list.count(); ++i)
        names.push_back(leafOf(list.getMedium(i)));
    return names;
}

// Gives each test a result limit of its own and owns the media the test makes. Lists local to a
// test are destroyed before TearDown runs, so the media outlive them.
class MediaListTest : public ::testing::Test
{
protected:
    // Needed before any addition: without a limit addMedium answers -1 even for an empty list.
    void SetUp() override { WzMedia::createMediaResultLimit(); }
    void TearDown() override
    {
        for (WzMedia::PMedium* medium : made)
            medium->release();
        // The first test on a full list has released the limit already, so this call must also
        // work when there is none left.
        WzMedia::releaseMediaResultLimit();
    }
    // The pointer returned is borrowed: the reference from makeMedium stays in made until
    // TearDown, so callers do not release it.
    WzMedia::IMedium* medium(const MediumFixture& fixture)
    {
        made.push_back(makeMedium(fixture));
        return made.back();
    }
    // Adds in the order given and expects each addition to answer an index. A failed ASSERT_GE
    // leaves only this helper, not the test that called it.
    void fill(WzMedia::MediaListImp& list, std::initializer_list<MediumFixture> fixtures)
    {
        for (const MediumFixture& fixture : fixtures)
            ASSERT_GE(list.addMedium(medium(fixture)), 0) << fixture.path;
    }

    // Holds one reference to each medium made through medium().
    std::vector<WzMedia::PMedium*> made;
};

TEST_F(MediaListTest, TheLimitIsAHundredThousandWithinItsBounds)
{
    UIntValue* limit = WzMedia::mediaResultLimit();
    ASSERT_NE(limit, nullptr);
    // The value a newly created limit starts with.
    EXPECT_EQ(limit->getValue(), 100000);
    struct Case
    {
        int32 asked;
        int32 kept;
    };
    // Values outside the range are moved to the nearer bound instead of being refused: 9 and -5
    // become 10, and 1000001 becomes 1000000. The bounds themselves are kept as they are.
    for (const Case& c : {Case{9, 10}, Case{-5, 10}, Case{10, 10}, Case{250, 250}, Case{1000000, 1000000},
                          Case{1000001, 1000000}})
    {
        limit->setValue(c.asked);
        EXPECT_EQ(limit->getValue(), c.kept) << c.asked;
    }
}

TEST_F(MediaListTest, AFullListRefusesSingleMediaButTakesAWholeListBelowTheLimit)
{
    // The smallest limit allowed, so that a handful of media fills the list.
    WzMedia::mediaResultLimit()->setValue(10);
    WzMedia::MediaListImp list(true);
    // Nine additions answer the indices 0 to 8. The temporary string lives until the end of the
    // full expression, which is long enough for makeMedium to read the path.
    for (int i = 0; i < 9; ++i)
        ASSERT_EQ(list.addMedium(medium({("/m/" + std::to_string(i) + ".wav").c_str()})), i);
    WzMedia::MediaListImp other(false);
    for (int i = 0; i < 3; ++i)
        other.addMedium(medium({("/o/" + std::to_string(i) + ".wav").c_str()}));

    // One below the limit: the whole other list comes in.
    list.addMedia(&other);
    // 9 + 3 = 12, two above the limit: addMedia looks at the count before it starts and does not
    // cut the other list short.
    EXPECT_EQ(list.count(), 12);
    // With 12 media the limit of 10 is passed, so neither a single medium nor a further whole list
    // gets in.
    EXPECT_EQ(list.addMedium(medium({"/m/late.wav"})), -1);
    list.addMedia(&other);
    EXPECT_EQ(list.count(), 12);
    EXPECT_EQ(list.addMedium(nullptr), -1);

    // A missing limit counts as no room at all, not as unlimited room: even the empty list
    // refuses.
    WzMedia::releaseMediaResultLimit();
    WzMedia::MediaListImp unlimited(true);
    EXPECT_EQ(unlimited.addMedium(medium({"/m/x.wav"})), -1);
}

TEST_F(MediaListTest, SortingPutsFoldersFirstThenMediaWithoutValueAndDescendingReversesAll)
{
    WzMedia::MediaListImp list(true);
    fill(list, {{"/a/fast.wav", "Audio", 140}, {"/a/Loops", "Folder"}, {"/a/plain.wav"}, {"/a/slow.wav", "Audio", 80},
                {"/a/Beats", "Folder", 100}, {"/a/mid.wav", "Audio", 120}});

    // Ascending, the folders come before all files, and within each group a medium without tempo
    // comes before those with one: Loops has none and precedes Beats with 100, then plain.wav
    // precedes 80, 120 and 140.
    ASSERT_TRUE(list.setSortKey("MusicalTempo", false));
    EXPECT_EQ(leaves(list), (std::vector<std::string>{"Loops", "Beats", "plain.wav", "slow.wav", "mid.wav", "fast.wav"}));
    EXPECT_TRUE(list.isWhollySorted());

    // False means that nothing changed: the same key in the same direction is already set, and an
    // empty key is not accepted.
    EXPECT_FALSE(list.setSortKey("MusicalTempo", false));
    EXPECT_FALSE(list.setSortKey("", true));
    // Descending is the exact reverse, so the folders move to the end as well and the media
    // without a value follow those with one.
    ASSERT_TRUE(list.setSortKey("MusicalTempo", true));
    EXPECT_EQ(leaves(list), (std::vector<std::string>{"fast.wav", "mid.wav", "slow.wav", "plain.wav", "Beats", "Loops"}));

    // A sorted list takes a new medium at its place.
    EXPECT_EQ(list.addMedium(medium({"/a/brisk.wav", "Audio", 130})), 1);
    // Without a tempo it belongs behind the files that have one: index 5 is after fast, brisk,
    // mid, slow and plain.wav, and before the folder Beats.
    EXPECT_EQ(list.addMedium(medium({"/a/none.wav"})), 5);
    EXPECT_TRUE(list.isWhollySorted());
}

TEST_F(MediaListTest, ANewSortKeyShiftsTheOldOnesDown)
{
    WzMedia::MediaListImp list(false);
    // Each new key becomes level 0 and pushes the earlier ones down, so the key set first ends up
    // at level 2.
    ASSERT_TRUE(list.setSortKey("FileName", false));
    ASSERT_TRUE(list.setSortKey("MusicalTempo", true));
    ASSERT_TRUE(list.setSortKey("FileSize", false));
    EXPECT_EQ(list.getSortLevel(0).attributeID, "FileSize");
    EXPECT_EQ(list.getSortLevel(1).attributeID, "MusicalTempo");
    // The direction moves down together with its key.
    EXPECT_TRUE(list.getSortLevel(1).descending);
    EXPECT_EQ(list.getSortLevel(2).attributeID, "FileName");
    // Only the direction changes: the levels stay.
    ASSERT_TRUE(list.setSortKey("FileSize", true));
    // Had the repeated key been pushed in as a new one, level 1 would now be FileSize as well.
    EXPECT_EQ(list.getSortLevel(1).attributeID, "MusicalTempo");
}

TEST_F(MediaListTest, SortedListsMergeInOrderAndOthersAreAppended)
{
    WzMedia::MediaListImp list(true);
    fill(list, {{"/s/80.wav", "Audio", 80}, {"/s/120.wav", "Audio", 120}});
    list.setSortKey("MusicalTempo", false);
    WzMedia::MediaListImp batch(false);
    // The key is set while the batch is still empty, so each addition goes straight to its place
    // and the batch holds 60, 100, 140.
    batch.setSortKey("MusicalTempo", false);
    fill(batch, {{"/b/140.wav", "Audio", 140}, {"/b/60.wav", "Audio", 60}, {"/b/100.wav", "Audio", 100}});
    // Both lists have the same key and direction, so the three media are merged between 80 and 120
    // instead of being put at the end.
    list.addMedia(&batch);
    EXPECT_EQ(leaves(list), (std::vector<std::string>{"60.wav", "80.wav", "100.wav", "120.wav", "140.wav"}));
    EXPECT_TRUE(list.isWhollySorted());
    // The second medium of the batch is 100.wav, which stands behind 60 and 80 in the merged list.
    EXPECT_EQ(list.indexOf(batch.getMedium(1)), 2);
    // The merged media are counted by the receiving list itself: the batch was made without
    // statistics and has no counts to pass on.
    EXPECT_EQ(list.findStatistic("MusicalTempo")->count, 5);

    // A batch sorted the other way round cannot be merged: it is appended
    // and the list no longer counts as sorted.
    WzMedia::MediaListImp reversed(false);
    // Holds 90 before 70, against the ascending order of the list.
    reversed.setSortKey("MusicalTempo", true);
    fill(reversed, {{"/r/90.wav", "Audio", 90}, {"/r/70.wav", "Audio", 70}});
    list.addMedia(&reversed);
    EXPECT_EQ(leaves(list).back(), "70.wav");
    EXPECT_FALSE(list.isWhollySorted());
    // Unsorted, an addition goes to the end.
    EXPECT_EQ(list.addMedium(medium({"/s/10.wav", "Audio", 10})), 7);
}

TEST_F(MediaListTest, RemoveBelowTakesTheMediaInsideAFolderAndKeepsTheFolderItself)
{
    // The answer is -1 when nothing was removed and -2 when media went but the folder itself is
    // not in the list any more. In the one case where the folder stays, the answer is 1, which is
    // also the index it has afterwards.
    struct Case
    {
        const char* name;
        std::vector<MediumFixture> media;
        const char* path;
        int32 answer;
        std::vector<std::string> left;
    };
    // Media below the folder are matched without regard to case, so "/x/drums/snare.wav" goes, but
    // the folder entry stays only if its path is spelled exactly as asked. The match ends at a
    // separator: "/x/DrumsB" begins with "/x/Drums" and is still not inside it.
    const std::vector<Case> cases = {
        {"folder kept",
         {{"/x/top.wav"}, {"/x/Drums", "Folder"}, {"/x/Drums/kick.wav"}, {"/x/drums/snare.wav"},
          {"/x/DrumsB/hat.wav"}},
         "/x/Drums",
         1,
         {"top.wav", "Drums", "hat.wav"}},
        {"only inside", {{"/x/Drums/kick.wav"}, {"/y/a.wav"}, {"/x/Drums/Sub/ride.wav"}}, "/x/Drums", -2, {"a.wav"}},
        {"folder in other case goes", {{"/x/drums", "Folder"}, {"/x/drums/k.wav"}}, "/x/Drums", -2, {}},
        {"nothing", {{"/x/DrumsB/hat.wav"}, {"/y/a.wav"}}, "/x/Drums", -1, {"hat.wav", "a.wav"}},
        {"no path", {{"/x/a.wav"}}, "", -1, {"a.wav"}},
        {"a folder path ending in the separator", {{"/x/Drums/k.wav"}, {"/y/a.wav"}}, "/x/Drums/", -2, {"a.wav"}},
    };
    for (const Case& c : cases)
    {
        WzMedia::MediaListImp list(true);
        for (const MediumFixture& fixture : c.media)
            list.addMedium(medium(fixture));
        EXPECT_EQ(list.removeBelow(c.path), c.answer) << c.name;
        EXPECT_EQ(leaves(list), c.left) << c.name;
        // After a removal the later media move up, so looking up each one must give its new
        // position and not the one it had before.
        for (int32 i = 0; i < list.count(); ++i)
            EXPECT_EQ(list.indexOf(list.getMedium(i)), i) << c.name;
    }
}

TEST_F(MediaListTest, RemovalsFromASortedListKeepItSorted)
{
    WzMedia::MediaListImp list(true);
    fill(list, {{"/d/b.wav", "Audio", 2}, {"/d/a.wav", "Audio", 1}, {"/e/c.wav", "Audio", 3}});
    list.setSortKey("MusicalTempo", false);
    // Sorting gave a, b, c with tempos 1, 2, 3; the removal takes the first two and leaves c.wav.
    EXPECT_EQ(list.removeBelow("/d"), -2);
    EXPECT_TRUE(list.isWhollySorted());
    // Index 0 shows that the list still sorts: tempo 0 goes before c.wav with 3, while an unsorted
    // list would have put it at the end, at 1.
    EXPECT_EQ(list.addMedium(medium({"/e/z.wav", "Audio", 0})), 0);
}

TEST_F(MediaListTest, StatisticsCountMediaAndNeverDropBelowOne)
{
    WzMedia::MediaListImp list(true);
    // b.wav has no tempo, so the tempo is counted for two of the three media and the path for all
    // three.
    fill(list, {{"/k/a.wav", "Audio", 90}, {"/k/b.wav", "Audio"}, {"/j/c.wav", "Audio", 100}});
    ASSERT_NE(list.findStatistic("MusicalTempo"), nullptr);
    EXPECT_EQ(list.findStatistic("MusicalTempo")->count, 2);
    EXPECT_EQ(list.findStatistic("FilePath")->count, 3);
    std::vector<std::string> common;
    // Common are only attributes whose count equals the number of media. MusicalTempo with 2 of 3
    // is left out.
    list.collectCommonAttributes(common);
    EXPECT_EQ(common, (std::vector<std::string>{"FilePath", "MediaType"}));

    // Takes a.wav and b.wav, but only a.wav carried a tempo, so that count falls from 2 to 1.
    EXPECT_EQ(list.removeBelow("/k"), -2);
    EXPECT_EQ(list.findStatistic("MusicalTempo")->count, 1);
    // Empties the list, and the counts still stay at 1. A count of 1 therefore does not prove that
    // a medium with the attribute is left.
    EXPECT_EQ(list.removeBelow("/j"), -2);
    EXPECT_EQ(list.findStatistic("MusicalTempo")->count, 1);
    EXPECT_EQ(list.findStatistic("FilePath")->count, 1);

    // A list without statistics keeps none.
    WzMedia::MediaListImp plain(false);
    plain.addMedium(medium({"/p/a.wav", "Audio", 1}));
    EXPECT_EQ(plain.countStatistics(), 0);
    EXPECT_EQ(plain.getMediaType(), "");
}

// Keeps the values of the tempo.
class TempoValuesList : public WzMedia::MediaListImp
{
public:
    // Passes true because the values are kept inside the attribute statistics, which a list made
    // with false does not have.
    TempoValuesList() : WzMedia::MediaListImp(true) {}
    // Asked by attribute ID. Returning true for the tempo alone leaves the other attributes with a
    // plain count.
    bool wantsValueStatistics(const char* id) override { return std::strcmp(id, "MusicalTempo") == 0; }
};

TEST_F(MediaListTest, ValueStatisticsCountEachValueWhereTheListWantsThem)
{
    TempoValuesList list;
    fill(list, {{"/v/a.wav", "Audio", 90}, {"/v/b.wav", "Audio", 120}, {"/w/c.wav", "Audio", 90}});
    const WzMedia::MediaAttributeStatistic* tempo = list.findStatistic("MusicalTempo");
    ASSERT_NE(tempo, nullptr);
    ASSERT_NE(tempo->values, nullptr);
    // One entry for each distinct value in ascending order, each with the number of media that
    // have it: 90 twice, then 120 once.
    const auto entries = tempo->values->entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].value.getInt(), 90);
    EXPECT_EQ(entries[0].count, 2);
    EXPECT_EQ(entries[1].count, 1);
    EXPECT_TRUE(tempo->values->hasChanged());
    // The path is counted as an attribute but has no values, and valueStatistics answers null for
    // it as well, so callers must check.
    EXPECT_EQ(list.findStatistic("FilePath")->values, nullptr);
    EXPECT_EQ(list.valueStatistics("FilePath"), nullptr);
    // Removes c.wav, one of the two media with 90, so the count of that value falls from 2 to 1.
    list.removeBelow("/w");
    EXPECT_EQ(list.valueStatistics("MusicalTempo")->countOf(CmVariant(int64(90))), 1);

    std::vector<CmVariant> values;
    // The last argument caps the number of values collected; 0 sets no cap and gives both 90 and
    // 120.
    list.collectValues("MusicalTempo", values, 0);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[1].getInt(), 120);
    // Emptied first, so that the size below counts only what the second call adds.
    values.clear();
    list.collectValues("MusicalTempo", values, 1);
    EXPECT_EQ(values.size(), 1u);

    // A new value takes its place in order.
    fill(list, {{"/x/d.wav", "Audio", 60}});
    // 60 is smaller than 90, so it becomes the first entry although it was added last.
    EXPECT_EQ(list.valueStatistics("MusicalTempo")->entries()[0].value.getInt(), 60);

    // A copy counts on its own.
    WzMedia::MediaListImp copy(list);
    // The copy is a plain MediaListImp without the override above, yet it must bring along the
    // values counted so far, in an object of its own.
    ASSERT_NE(copy.valueStatistics("MusicalTempo"), nullptr);
    EXPECT_NE(copy.valueStatistics("MusicalTempo"), list.valueStatistics("MusicalTempo"));
    // Unlike the count of an attribute, the count of a single value does fall to 0. The copy still
    // counts its 120.
    list.removeBelow("/v");
    EXPECT_EQ(list.valueStatistics("MusicalTempo")->countOf(CmVariant(int64(120))), 0);
    EXPECT_EQ(copy.valueStatistics("MusicalTempo")->countOf(CmVariant(int64(120))), 1);
}

// Answers null for types it does not know, which mapMediaType passes on when no mapper names the
// type. The mapper stays registered after the test, so it reacts only to a type name used here
// alone.
const char* mediaListTestMapper(const char* type)
{
    return std::strcmp(type, "ListTestKind") == 0 ? "Mapped|Kind" : nullptr;
}

TEST_F(MediaListTest, TheMediaTypeSummaryKeepsTheCommonPartUntilTheTypesDiffer)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> types;
        const char* summary;
    };
    WzMedia::registerMediaTypeMapper(&mediaListTestMapper);
    // Registering null must leave the mapper registered before it in place.
    WzMedia::registerMediaTypeMapper(nullptr);
    EXPECT_STREQ(WzMedia::mapMediaType("ListTestKind"), "Mapped|Kind");
    EXPECT_EQ(WzMedia::mapMediaType("ListTestUnknown"), nullptr);
    // Only the part before the bar is compared, and case matters. Once two parts differ the
    // summary is "Mixed" and stays so, even if the later types agree again. Mapping comes first:
    // "ListTestKind" turns into "Mapped|Kind" and so shares "Mapped" with the second type.
    const std::vector<Case> cases = {
        // Kinds no mapper of the program names (its start-up records may
        // have run in this process: "Audio" and "Midi" are loops there).
        {"one", {"Video|MPEG"}, "Video"},
        {"after the bar", {"Video|MPEG", "Video|AVI", "Video"}, "Video"},
        {"before the bar", {"Video|MPEG", "Image|PNG"}, "Mixed"},
        {"mixed for good", {"Video", "Image", "Video", "Video"}, "Mixed"},
        {"case counts", {"Video", "video"}, "Mixed"},
        {"mapped", {"ListTestKind", "Mapped|Other"}, "Mapped"},
    };
    for (const Case& c : cases)
    {
        WzMedia::MediaListImp list(true);
        // Numbers the paths, so that each medium of a case is a file of its own.
        int n = 0;
        for (const char* type : c.types)
            list.addMedium(medium({("/t/" + std::to_string(n++)).c_str(), type}));
        EXPECT_EQ(list.getMediaType(), c.summary) << c.name;
    }
}

// Records the changes it announces.
class RecordingListMedium : public WzMedia::ListMedium
{
public:
    // Only records the code and does not call the base class, so the announcement goes no further
    // than this vector.
    void didChange(int32 code) override { codes.push_back(code); }
    std::vector<int32> codes;
};

TEST_F(MediaListTest, AnEmptyListMediumHasEveryAttributeAndASizeOfZero)
{
    auto* list = new WzMedia::ListMedium;
    Variant size;
    // The size is a sum, and the sum over no media is a valid 0, so the call succeeds.
    EXPECT_EQ(list->getAttribute("FileSize", size), 0);
    EXPECT_EQ(size.getKind(), Variant::kInteger);
    EXPECT_EQ(int64{size.intValue}, 0);
    // True because no medium lacks the attribute. It does not promise a value: getAttribute below
    // answers 1 for the same name.
    EXPECT_TRUE(list->hasAttribute("MusicalTempo"));
    EXPECT_TRUE(list->canWrite());
    Variant tempo;
    EXPECT_EQ(list->getAttribute("MusicalTempo", tempo), 1);
    EXPECT_EQ(list->countAttributes(), 0);
    list->release();
}

// An object set on a list reaches every medium with a reference of its own,
// and the caller's reference is taken over once, for any number of media.
TEST_F(MediaListTest, AnObjectSetOnAListMediumIsHeldOnceByEveryMedium)
{
    // With no media at all the handed over reference still has to be given up, or the object would
    // never be destroyed.
    for (int32 count : {0, 1, 3})
    {
        SCOPED_TRACE(count);
        auto* list = new WzMedia::ListMedium;
        for (int32 i = 0; i < count; ++i)
            list->addMedium(medium({("/o/" + std::to_string(i) + ".wav").c_str(), "Audio|Wave"}));
        auto* object = new CmObject;
        object->addRef(); // the one handed over
        ASSERT_EQ(list->setAttribute("MediaIcon", Variant(static_cast<Veltraxon::FUnknown*>(object)), 0), 0);
        // One reference is the test's own, and each medium holds one more. With three media that
        // makes 4, and the handed over one is no longer among them.
        EXPECT_EQ(object->getRefCount(), 1 + count);
        list->release();
        EXPECT_EQ(object->getRefCount(), 1 + count) << "the media outlive the list here";
        // The test's own reference. Those of the media go in TearDown.
        object->releaseRef();
    }
}

TEST_F(MediaListTest, AListMediumSpansItsMedia)
{
    auto* list = new RecordingListMedium;
    // The three media differ on purpose: tempos 120, none and 90, sizes 1000, 234 and none, and
    // types that share only "Audio".
    list->addMedium(medium({"/l/a.wav", "Audio|Wave", 120, 1000}));
    list->addMedium(medium({"/l/b.wav", "Audio|AIFF", std::nullopt, 234}));
    list->addMedium(medium({"/l/c.wav", "Audio|Wave", 90}));

    Variant value;
    ASSERT_EQ(list->getAttribute("FileSize", value), 0);
    // 1000 + 234; the medium without a size adds nothing and does not make the call fail.
    EXPECT_EQ(int64{value.intValue}, 1234);
    ASSERT_EQ(list->getAttribute("MediaType", value), 0);
    EXPECT_STREQ(value.string8, "Audio");
    ASSERT_EQ(list->getAttribute("MusicalTempo", value), 0);
    // The first medium's tempo stands for the list, although the others have none or 90.
    EXPECT_EQ(int64{value.intValue}, 120);
    // An attribute counts as present only if every medium has it, and b.wav has no tempo. A value
    // can thus be read where hasAttribute says no.
    EXPECT_FALSE(list->hasAttribute("MusicalTempo"));
    EXPECT_TRUE(list->hasAttribute("FilePath"));

    uint32 flags = 0;
    EXPECT_EQ(list->getAttributeFlags("MusicalTempo", flags), 0);
    // Bit 0x10 is set while the media disagree about the value, and is gone below once all of them
    // have 100.
    EXPECT_EQ(flags & 0x10, 0x10u);
    flags = 0;
    // No medium has this attribute, so the flags call reports failure.
    EXPECT_EQ(list->getAttributeFlags("MediaRating", flags), 1);

    // An edit reaches every medium and the list announces it.
    ASSERT_EQ(list->setAttribute("MusicalTempo", Variant(int64(100)), 0), 0);
    // A single announcement for the whole edit, not one for each of the three media.
    EXPECT_EQ(list->codes, (std::vector<int32>{1}));
    flags = 0;
    EXPECT_EQ(list->getAttributeFlags("MusicalTempo", flags), 0);
    EXPECT_EQ(flags & 0x10, 0u);
    // b.wav had no tempo before and gets one too.
    for (int32 i = 0; i < list->count(); ++i)
    {
        Variant tempo;
        ASSERT_EQ(list->getMedium(i)->getInfo()->getAttribute("MusicalTempo", tempo), 0);
        EXPECT_EQ(int64{tempo.intValue}, 100);
    }
    ASSERT_EQ(list->removeAttribute("MusicalTempo"), 0);
    EXPECT_FALSE(list->getMedium(0)->getInfo()->hasAttribute("MusicalTempo") &&
                 list->getMedium(0)->getInfo()->getAttribute("MusicalTempo", value) == 0);

    // A write-protected attribute of any medium is not removed.
    list->getMedium(1)->getInfo()->setAttributeFlags("FileSize", WzMedia::kWriteProtected);
    // One protected medium stops the removal for the whole list: the first medium, which is not
    // protected itself, must still have its size afterwards.
    EXPECT_EQ(list->removeAttribute("FileSize"), 1);
    EXPECT_EQ(list->getMedium(0)->getInfo()->getAttribute("FileSize", value), 0);

    // The list answers as a medium, as its attribute set and as a list.
    EXPECT_EQ(WzMedia::mediaListOf(static_cast<WzMedia::IAttributes*>(list)),
              static_cast<WzMedia::IMediaList*>(list));
    // mediaListOf returned a reference of its own, which is given back here.
    static_cast<WzMedia::IMediaList*>(list)->release();
    void* face = nullptr;
    ASSERT_EQ(static_cast<WzMedia::IMediaList*>(list)->queryInterface(WzMedia::IMedium::iid, &face),
              Veltraxon::kResultOk);
    // Compared after a cast to the same interface, since the interfaces of one object can lie at
    // different addresses.
    EXPECT_EQ(face, static_cast<WzMedia::IMedium*>(list));
    static_cast<WzMedia::IMedium*>(face)->release();
    EXPECT_EQ(list->getInfo(), static_cast<WzMedia::IAttributes*>(list));

    // A list can be an item of another list: its medium is itself.
    WzMedia::MediaListImp outer(true);
    EXPECT_EQ(outer.addMedium(list), 0);
    EXPECT_EQ(outer.indexOf(list), 0);
    // The only item here is a list without a file path of its own, and the search must cope with
    // that.
    outer.removeBelow("/nowhere");
    // outer still contains the list and is destroyed only at the end of the test, so it has to
    // hold a reference of its own.
    list->release();
}

TEST_F(MediaListTest, IndexOfFindsAMediumByItsFileIgnoringCase)
{
    WzMedia::MediaListImp list(false);
    fill(list, {{"/Samples/Kick.wav"}, {"/Samples/Snare.wav"}});
    // A different medium object for the same file is found, since the comparison goes by path and
    // not by pointer.
    EXPECT_EQ(list.indexOf(medium({"/samples/SNARE.WAV"})), 1);
    EXPECT_EQ(list.indexOf(medium({"/Samples/Hat.wav"})), -1);
    EXPECT_EQ(list.indexOf(nullptr), -1);
    // One past the last index answers null instead of reading beyond the end.
    EXPECT_EQ(list.getMedium(2), nullptr);

    // A copy holds items of its own over the same media.
    auto* copy = static_cast<WzMedia::MediaListImp*>(list.clone());
    EXPECT_EQ(copy->count(), 2);
    EXPECT_EQ(copy->getMedium(1), list.getMedium(1));
    // The copied items name the copy as their owner, not the list they came from.
    EXPECT_EQ(copy->itemAt(0)->getOwner(), copy);
    copy->release();
}

} // namespace
#include "base/containers/cmlinkedlist.h"

#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "gui/preferences/gpreference.h"
#include "gui/preferences/gpreferencevalue.h"

#include <cstdlib>

namespace
{

// Starts up with a preference manager; 0 when the limit's preference is
// placed, loaded and saved as it should be.
int mediaListPreferenceChild()
{
    // The manager has to be set before the start-up runs, since the preference for the limit is
    // entered into it there.
    auto* manager = new GPreferenceManager;
    GPreferenceManager::setInstance(manager);
    // Stored before the start-up, so that the limit finds 5000 in place of its usual 100000.
    FDefaultPool::instance()->getDefaults("Karnbox", 0, true)->setInt("max Results", 5000);
    FInitializer::runAll();
    UIntValue* limit = WzMedia::mediaResultLimit();
    const UTranslatedString page("Karnbox");
    // The page is looked up by its translated title, and the path ends with a null pointer.
    const char16* path[] = {page.getText(), nullptr};
    CmLinkedList found;
    manager->collectPreferences(path, found);
    GPreferenceValue* preference = nullptr;
    for (int32 i = 0; i < found.count(); ++i)
        if (auto* each = dynamic_cast<GPreferenceValue*>(found.at(i)); each && each->getValue() == limit)
            preference = each;
    // The tests for null come first, because the later parts use the pointers.
    const bool placed = limit && preference && preference->getKind() == GPreferenceValue::kNumber &&
                        std::strcmp(preference->getSortKey().text8(), "Media") == 0;
    // The stored value is read at once; a new one is saved under the key.
    const bool loaded = limit && limit->getValue() == 5000;
    bool saved = false;
    // preference may be null when placing failed, so saving is tried only after it succeeded.
    if (placed)
    {
        limit->setValue(250);
        preference->save();
        // Starts at 0, so that only a value really read back can equal 250.
        int32 stored = 0;
        saved = FDefaultPool::instance()->getDefaults("Karnbox", 0, true)->getInt("max Results", stored) &&
                stored == 250;
    }
    return placed && loaded && saved ? 0 : 1;
}

TEST(MediaListPreferenceDeathTest, TheLimitIsAPreferenceOnThePageKarnboxKeptInTheDefaults)
{
    // A process of its own: the start-up runs there with a preference manager.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style runs the test program anew for the child, so the manager and defaults
    // set there do not reach the other tests. Only the exit code comes back, which is why the
    // child folds its three checks into 0 or 1.
    EXPECT_EXIT(std::exit(mediaListPreferenceChild()), ::testing::ExitedWithCode(0), "");
}

} // namespace
