// Colour sets: what dependents hear and when, the skin's override colours,
// the adjustments and the default set, and both stored forms.

#include "gui/colorsets/ucolorset.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/object/fclass.h"
#include "base/streams/fmemorystream.h"
#include "gui/schemes/uscheme.h"
#include "testsupport/translationtesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ColorSetTests
{

// Counts update(set, 1) and notes the flags it saw during each.
class CountingDependent : public CmObject
{
public:
    // The flags have to be read inside the call, since the set clears its change bits once the
    // notice is over. The type check also guards the cast below.
    void update(CmObject* sender, int32 code) override
    {
        if (code != 1 || !sender->isA("UColorSet")) return;
        seenFlags.push_back(static_cast<UColorSet*>(sender)->getFlags());
    }
    int32 count() const { return int32(seenFlags.size()); }
    std::vector<uint16> seenFlags;
};

// A set with a dependent that is removed before either goes.
struct WatchedSet
{
    // The set starts with one reference, owned here. The dependent is a member, so it has to be
    // off the set's list before this struct dies.
    explicit WatchedSet(const char16* name = u"Track Colors") : set(new UColorSet(name))
    {
        set->addDependent(&dependent);
    }
    ~WatchedSet()
    {
        set->removeDependent(&dependent);
        set->release();
    }
    WatchedSet(const WatchedSet&) = delete;
    WatchedSet& operator=(const WatchedSet&) = delete;
    // The hold folds the insertions into one notice, and clearing the list drops that one too, so
    // a test starts from a count of zero. Entry 1, for example, is C1 with 0x202020.
    void fill(int32 n)
    {
        set->holdNotifications(true);
        for (int32 i = 0; i < n; ++i)
            set->insertColor(nameOf(i).c_str(), UColor(uint32(0x101010 * (i + 1))), -1);
        set->holdNotifications(false);
        dependent.seenFlags.clear();
    }
    // The name has a single digit, so i must stay within 0 to 9; 10 would give the character after
    // '9'.
    static std::u16string nameOf(int32 i) { return u"C" + std::u16string(1, char16(u'0' + i)); }

    UColorSet* set;
    CountingDependent dependent;
};

std::u16string text(const FString& string)
{
    return string.text16();
}

// A named colour of the default scheme for one test.
struct SkinColor
{
    // Only the pointer is kept, so the name must outlive the object, as a string literal does. The
    // default scheme is shared, and the destructor sets the name to null there so that later tests
    // do not meet this colour.
    SkinColor(const char* name, uint32 rgb) : name(name)
    {
        UScheme::getDefault()->setColorEntry(name, UColor(rgb));
    }
    ~SkinColor() { UScheme::getDefault()->setNamedColor(name, nullptr); }
    SkinColor(const SkinColor&) = delete;
    SkinColor& operator=(const SkinColor&) = delete;
    const char* name;
};

TEST(UColorSet, AnEmptySetAnswersWhiteAndTheFixedTextAndSendsNothing)
{
    WatchedSet watched;
    UColorSet& set = *watched.set;
    EXPECT_EQ(set.getColor(0).getRGB(), 0xFFFFFFu);
    EXPECT_EQ(text(set.getColorName(0)), u"Index out of range!");
    EXPECT_EQ(set.findColor(UColor(UColor::kWhite)), -1);
    // Starting from 7 shows that a failed search writes -1 and does not merely leave the argument
    // untouched.
    int32 index = 7;
    EXPECT_FALSE(set.findColorName(u"", index));
    EXPECT_EQ(index, -1);
    set.removeAll();
    set.darken(10);
    set.lighten(10);
    set.desaturate(10);
    set.saturate(10);
    // Index 0 is out of range here. A colour set out of range is dropped without a notice, unlike
    // the removal and the rename further down.
    set.setColor(0, UColor(0x123456u));
    EXPECT_EQ(watched.dependent.count(), 0);
    EXPECT_EQ(set.countColors(), 0);
    set.removeColor(3);
    set.setColorName(-1, u"x");
    EXPECT_EQ(watched.dependent.count(), 2) << "out-of-range removes and renames still notify";
}

TEST(UColorSet, InsertionAppendsOutsideTheSetAndInsertsInside)
{
    WatchedSet watched;
    UColorSet& set = *watched.set;
    // -1, the current count and a number far past the end all append: with one entry present, B at
    // 1 lands last, and C at 100 becomes entry 2.
    set.insertColor(u"A", UColor(0x000001u), -1);
    set.insertColor(u"B", UColor(0x000002u), 1);
    set.insertColor(u"C", UColor(0x000003u), 100);
    ASSERT_EQ(set.countColors(), 3);
    EXPECT_EQ(text(set.getColorName(2)), u"C");
    set.insertColor(u"Z", UColor(0x0000FFu), 0);
    EXPECT_EQ(text(set.getColorName(0)), u"Z");
    EXPECT_EQ(set.getColor(0).getRGB(), 0x0000FFu);
    EXPECT_EQ(text(set.getColorName(1)), u"A");
    EXPECT_EQ(set.getColor(3).getRGB(), 3u);
    EXPECT_EQ(watched.dependent.count(), 4);
    // 0x0E picks out the three change bits these tests look at: 0x02 for changed colours, 0x04 for
    // inserted or removed entries, 0x08 for a new set name. An insertion must show 0x04 alone.
    for (uint16 flags : watched.dependent.seenFlags)
        EXPECT_EQ(flags & 0x0E, 0x04);
    EXPECT_EQ(set.getFlags() & 0x0E, 0) << "cleared after the notice";
}

TEST(UColorSet, TheSkinRecoloursAnEntryByItsPositionAndUntranslatedNames)
{
    // The key joins the set's name, the position and the entry's name. The override is applied
    // when an entry is inserted, so both colours must exist before the sets are filled.
    SkinColor red("ColorSet.Track Colors.3.Red", 0x00AB00);
    SkinColor first("ColorSet.Track Colors.0.First", 0x0000CD);
    {
        WatchedSet watched;
        watched.fill(3);
        watched.set->insertColor(u"Red", UColor(0xFF0000u), -1);
        EXPECT_EQ(watched.set->getColor(3).getRGB(), 0x00AB00u);
        watched.set->insertColor(u"First", UColor(0x111111u), 0);
        EXPECT_EQ(watched.set->getColor(0).getRGB(), 0x0000CDu) << "position 0 in the key";
        watched.set->insertColor(u"Red", UColor(0xFF0000u), 1);
        EXPECT_EQ(watched.set->getColor(1).getRGB(), 0xFF0000u) << "no colour for position 1";
    }
    // The set below is made with translated names while the keys above stay in the source
    // language, so the lookup has to turn Spurfarben back into Track Colors and Rot into Red.
    QuivraTesting::ScopedTranslation translation;
    translation.add(u"Track Colors", u"Spurfarben");
    translation.add(u"Red", u"Rot");
    WatchedSet german(u"Spurfarben");
    german.fill(3);
    german.set->insertColor(u"Rot", UColor(0xFF0000u), -1);
    EXPECT_EQ(german.set->getColor(3).getRGB(), 0x00AB00u);
    EXPECT_EQ(text(german.set->getColorName(3)), u"Rot") << "the name itself stays translated";
}

TEST(UColorSet, NamesFindTheLastEntryAndColoursKeepEightBits)
{
    UColorSet set(u"S");
    set.insertColor(u"Twin", UColor(0x010101u), -1);
    set.insertColor(u"Other", UColor(0x020202u), -1);
    set.insertColor(u"Twin", UColor(0x030303u), -1);
    int32 index = -1;
    EXPECT_TRUE(set.findColorName(u"Twin", index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(set.findColorName(u"twin", index)) << "exact case";
    EXPECT_EQ(set.getColorByName(u"Twin").getRGB(), 0x030303u);
    EXPECT_EQ(set.getColorByName(u"None").getRGB(), 0xFFFFFFu);
    // Components go in with 16 bits but the set keeps the high byte: 0x1234 is stored as 0x12 and
    // read back as 0x1200.
    set.setColorByName(u"Other", UColor(uint16(0x1234), uint16(0x5678), uint16(0x9ABC)));
    const UColor back = set.getColor(1);
    EXPECT_EQ(back.getRed(), 0x1200);
    EXPECT_EQ(back.getGreen(), 0x5600);
    EXPECT_EQ(back.getBlue(), 0x9A00);
    EXPECT_EQ(set.findColor(UColor(0x020202u)), -1);
    EXPECT_EQ(set.findColor(UColor(0x125690u)), -1);
    EXPECT_EQ(set.findColor(UColor(0x12569Au)), 1);
}

TEST(UColorSet, AHoldCollectsChangesIntoOneNotice)
{
    WatchedSet watched;
    watched.fill(10);
    UColorSet& set = *watched.set;
    // Holds do not nest: the second call adds nothing, and the single release below sends the
    // notice.
    set.holdNotifications(true);
    set.holdNotifications(true);
    for (int32 i = 0; i < 10; ++i)
        set.setColor(i, UColor(uint32(i)));
    EXPECT_EQ(watched.dependent.count(), 0);
    set.holdNotifications(false);
    ASSERT_EQ(watched.dependent.count(), 1) << "one release ends a double hold";
    EXPECT_EQ(watched.dependent.seenFlags[0] & 0x0E, 0x02);

    set.holdNotifications(true);
    set.setColor(0, UColor(0x777777u));
    set.insertColor(u"New", UColor(0u), -1);
    set.holdNotifications(false);
    ASSERT_EQ(watched.dependent.count(), 2);
    EXPECT_EQ(watched.dependent.seenFlags[1] & 0x04, 0x04);

    watched.dependent.seenFlags.clear();
    // There are 11 entries by now, the ten from fill and New, so 11 notices are expected. A caller
    // that wants one has to hold around the adjustment.
    set.darken(20);
    EXPECT_EQ(watched.dependent.count(), set.countColors()) << "without a hold, one notice per entry";
    set.setName(u"Renamed");
    EXPECT_EQ(watched.dependent.seenFlags.back() & 0x0E, 0x08);
}

TEST(UColorSet, AdjustmentsMoveLightnessOrSaturationWithinBounds)
{
    UColorSet set;
    set.insertColor(u"Mid", UColor(0x804040u), -1);
    int h0 = 0, l0 = 0, s0 = 0;
    set.getColor(0).getHSL(h0, l0, s0);
    struct Case
    {
        void (UColorSet::*adjust)(int32);
        int32 amount;
        bool lightness;
        int expected;
    } cases[] = {
        {&UColorSet::darken, 1000, true, 0},
        {&UColorSet::lighten, 1000, true, 255},
        {&UColorSet::desaturate, 1000, false, 0},
        {&UColorSet::saturate, 1000, false, 255},
    };
    for (const Case& c : cases)
    {
        // An adjustment overwrites the colours, so each case works on its own copy. 1000 is far
        // beyond the range and the result must stop at 0 or 255; the tolerance of 1 covers
        // rounding between HSL and RGB.
        UColorSet copy(set);
        (copy.*c.adjust)(c.amount);
        int h = 0, l = 0, s = 0;
        copy.getColor(0).getHSL(h, l, s);
        EXPECT_NEAR(c.lightness ? l : s, c.expected, 1);
    }
    set.darken(20);
    int h = 0, l = 0, s = 0;
    set.getColor(0).getHSL(h, l, s);
    EXPECT_NEAR(l, l0 - 20, 2);
}

TEST(UColorSet, RestoringTheDefaultKeepsEntriesOfTheSameSizeAndRebuildsOthers)
{
    WatchedSet watched;
    watched.fill(3);
    UColorSet& set = *watched.set;
    set.storeAsDefault();
    set.setColor(1, UColor(0xABCDEFu));
    set.setColorName(1, u"Changed");
    watched.dependent.seenFlags.clear();
    // With three entries on both sides the entries are overwritten in place, and only the colour
    // bit is reported, although a name came back too.
    set.restoreDefault();
    ASSERT_EQ(watched.dependent.count(), 1);
    EXPECT_EQ(watched.dependent.seenFlags[0] & 0x0E, 0x02) << "no removals";
    EXPECT_EQ(set.getColor(1).getRGB(), 0x202020u);
    EXPECT_EQ(text(set.getColorName(1)), u"C1");

    // Added after fill, so the entries already present keep their colours. The extra entry then
    // makes four against the default's three, which forces a rebuild by insertion. That consults
    // the skin, so C2 becomes 0x00FF00 and not its stored 0x303030.
    SkinColor override("ColorSet.Track Colors.2.C2", 0x00FF00);
    set.insertColor(u"Extra", UColor(0u), -1);
    watched.dependent.seenFlags.clear();
    set.restoreDefault();
    ASSERT_EQ(watched.dependent.count(), 1);
    EXPECT_EQ(watched.dependent.seenFlags[0] & 0x04, 0x04);
    ASSERT_EQ(set.countColors(), 3);
    EXPECT_EQ(set.getColor(2).getRGB(), 0x00FF00u) << "the override applies to the rebuilt entries";
    EXPECT_EQ(set.getColor(0).getRGB(), 0x101010u);
}

void expectSameSets(UColorSet& a, UColorSet& b)
{
    EXPECT_EQ(text(a.getName()), text(b.getName()));
    ASSERT_EQ(a.countColors(), b.countColors());
    for (int32 i = 0; i < a.countColors(); ++i)
    {
        EXPECT_EQ(a.getColor(i).getRGB(), b.getColor(i).getRGB());
        EXPECT_EQ(text(a.getColorName(i)), text(b.getColorName(i)));
    }
    EXPECT_EQ(a.isFixedSize(), b.isFixedSize());
    ASSERT_EQ(a.countDefaultColors(), b.countDefaultColors());
    // The default entries are compared by restoring them, on copies so that the sets passed in
    // keep their current colours. This relies on a copy carrying the default along.
    UColorSet da(a), db(b);
    da.restoreDefault();
    db.restoreDefault();
    for (int32 i = 0; i < da.countColors(); ++i)
    {
        EXPECT_EQ(da.getColor(i).getRGB(), db.getColor(i).getRGB());
        EXPECT_EQ(text(da.getColorName(i)), text(db.getColorName(i)));
    }
}

UColorSet* sampleSet(bool fixed)
{
    auto* set = new UColorSet(u"Stored \u00e9");
    set->insertColor(u"One", UColor(0x112233u), -1);
    set->insertColor(u"", UColor(0x445566u), -1);
    set->insertColor(u"Three \u00fc", UColor(0xFFFFFFu), -1);
    // The default must differ from the current set for a mix-up to show: it holds three colours,
    // while the current set ends with two, the unnamed one now 0x010203.
    set->storeAsDefault();
    set->removeColor(0);
    set->setColor(0, UColor(0x010203u));
    set->setFixedSize(fixed);
    return set;
}

TEST(UColorSet, TheBinaryFormRoundTrips)
{
    for (bool fixed : {false, true})
    {
        UColorSet* set = sampleSet(fixed);
        auto* stream = new FMemoryStream;
        {
            FNewArchive writer(stream, true);
            ASSERT_TRUE(set->writeBinary(writer));
        }
        stream->rewind();
        // The target starts with another name, the opposite flag and a stale entry, so equality
        // afterwards proves that reading replaces all three.
        auto* read = new UColorSet(u"Other");
        read->setFixedSize(!fixed);
        read->insertColor(u"Stale", UColor(0u), -1);
        {
            FNewArchive reader(stream, false);
            EXPECT_TRUE(read->readBinary(reader));
        }
        expectSameSets(*set, *read);
        read->release();
        stream->release();
        set->release();
    }
}

TEST(UColorSet, AHugeCountInTheBinaryFormStopsAtTheEndOfTheStream)
{
    auto* stream = new FMemoryStream;
    {
        FNewArchive writer(stream, true);
        FString(u"Bad").writeBinary(*stream);
        // The form holds the set's name, a count, then a name and a colour for each entry. This
        // count claims 0xFFFFFFFF entries while one follows, so the reader has to stop when the
        // data runs out.
        stream->writeInt32u(0xFFFFFFFFu);
        FString(u"Only").writeBinary(*stream);
        stream->writeInt32u(0x00FF00u);
    }
    stream->rewind();
    UColorSet set;
    {
        FNewArchive reader(stream, false);
        EXPECT_TRUE(set.readBinary(reader)) << "reading always reports success";
    }
    EXPECT_EQ(text(set.getName()), u"Bad");
    ASSERT_EQ(set.countColors(), 1);
    EXPECT_EQ(set.getColor(0).getRGB(), 0x00FF00u);
    stream->release();
}

TEST(UColorSet, TheAttributeFormRoundTripsAndSkipsIncompleteEntries)
{
    for (bool fixed : {false, true})
    {
        UColorSet* set = sampleSet(fixed);
        FAttributes attributes;
        ASSERT_TRUE(set->storeAttributes(attributes));
        EXPECT_EQ(attributes.hasAttribute("FixedSize"), fixed);
        UColorSet read;
        // The flag is set beforehand, so the pass with fixed false shows that a missing attribute
        // clears it.
        read.setFixedSize(true);
        EXPECT_TRUE(read.restoreAttributes(attributes));
        expectSameSets(*set, read);
        set->release();
    }
    FAttributes partial;
    partial.setString("SetName", "Partial");
    // The first entry has no colour and the second no name, so both are skipped. An empty name
    // still counts as a name: the unnamed colour of sampleSet survives the round trip above.
    auto* noColor = new FAttributes;
    noColor->setString("Name", "Lost");
    partial.queueObject("Set", noColor);
    auto* noName = new FAttributes;
    noName->setInt("Color", 0x123456);
    partial.queueObject("Set", noName);
    auto* whole = new FAttributes;
    whole->setString("Name", "Kept");
    whole->setInt("Color", 0x654321);
    partial.queueObject("Set", whole);
    UColorSet read(u"Before");
    read.setFixedSize(true);
    read.restoreAttributes(partial);
    EXPECT_EQ(text(read.getName()), u"Partial");
    ASSERT_EQ(read.countColors(), 1);
    EXPECT_EQ(text(read.getColorName(0)), u"Kept");
    EXPECT_EQ(read.getColor(0).getRGB(), 0x654321u);
    EXPECT_FALSE(read.isFixedSize()) << "no FixedSize clears the flag";

    // Without SetName the old name stays, in contrast to FixedSize, whose absence changes the set.
    FAttributes nameless;
    UColorSet keeps(u"Keeps");
    keeps.restoreAttributes(nameless);
    EXPECT_EQ(text(keeps.getName()), u"Keeps");
}

TEST(UColorSet, TheClassRecordMakesAnEmptySet)
{
    // The instance is made from the class name alone and the caller releases it. The type is
    // asserted first because the casts below do not check it.
    CmObject* made = FClassRegistry::instance()->createInstance("UColorSet");
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->isA("UColorSet"));
    EXPECT_EQ(static_cast<UColorSet*>(made)->countColors(), 0);
    EXPECT_TRUE(static_cast<UColorSet*>(made)->getName().isEmpty());
    made->release();
}

} // namespace ColorSetTests
