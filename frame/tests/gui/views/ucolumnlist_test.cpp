/*
 * Checks a column list on its own, with no view attached: how columns are added, flagged,
 * translated, measured, hidden, moved, copied and stored. A column is addressed in three ways that
 * drift apart once columns are moved or hidden: by its number, by its position in the list and by
 * its index among the visible columns. The helpers turn a list into a title string or a vector of
 * numbers, so that one comparison covers order and numbering. The witness records notices as they
 * arrive, which shows both whether a change was told and whether it was told at once or deferred.
 */
#include "gui/views/ucolumnlist.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/containers/cmbitset.h"
#include "base/notify/fdependencies.h"
#include "base/object/cmref.h"
#include "base/streams/fmemorystream.h"
#include "gui/graphics/ufont.h"
#include "gui/schemes/uscheme.h"
#include "testsupport/archivetesting.h"
#include "testsupport/translationtesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Hears the list's notices with the transient flags as they stood during each.
struct ColumnListWitness : CmObject
{
    // The witness holds a plain reference and unregisters in its destructor, so it must be
    // declared after the list and go out of scope before it.
    explicit ColumnListWitness(UColumnList& list) : list(list) { list.addDependent(this); }
    ~ColumnListWitness() override { list.removeDependent(this); }
    void update(CmObject* sender, int32 code) override
    {
        // The flags are copied during the call because the transient bits are cleared again by the
        // time the changing method returns. Reading them after the call would show nothing.
        if (sender == &list && code == 1) flagsSeen.push_back(list.getFlags());
    }
    UColumnList& list;
    std::vector<uint16> flagsSeen;
};

// Titles are joined in position order, so a moved column shows up as a changed string. An empty
// list gives an empty string.
std::string columnListTitles(const UColumnList& list)
{
    std::string out;
    for (int32 i = 0; i < list.countColumns(); ++i)
    {
        if (!out.empty()) out += ",";
        out += list.columnAt(i)->getTitle().text8();
    }
    return out;
}

// Numbers are read in position order: four columns with the last one moved to the front give 3, 0,
// 1, 2.
std::vector<int32> columnListNumbers(const UColumnList& list)
{
    std::vector<int32> out;
    for (int32 i = 0; i < list.countColumns(); ++i)
        out.push_back(list.columnAt(i)->getNumber());
    return out;
}

// Three columns "A", "B", "C" of widths 50, 60, 70 on a list with `flags`.
UColumnList* abcList(uint32 flags = UColumnList::columnsMovable | UColumnList::columnsResizable |
                                    UColumnList::columnsHideable | UColumnList::sortable)
{
    // The right edges fall at 50, 110 and 180, and the geometry tests count on these sums. Callers
    // hand the new list straight to a CmRef.
    auto* list = new UColumnList(flags);
    list->addColumn(50, u"A", 10);
    list->addColumn(60, u"B", 10);
    list->addColumn(70, u"C", 10);
    return list;
}

FMemoryStream* columnListWritten(CmObject* object)
{
    auto* stream = new FMemoryStream;
    {
        // The inner scope ends the writer before the stream is rewound, so the writer is finished
        // with the stream when the position goes back to the start.
        FNewArchive writer(stream, true);
        EXPECT_TRUE(writer.writeObject(object, false));
    }
    stream->rewind();
    return stream;
}

CmObject* columnListRead(FMemoryStream* stream, const char* className)
{
    // This helper expects an error code of 0, so it suits only streams that should load. The test
    // for refused streams builds its own reader.
    FNewArchive reader(stream, false);
    CmObject* object = reader.readObject(className, false);
    EXPECT_EQ(reader.getError(), 0);
    return object;
}

} // namespace

TEST(UColumnList, NaturalWidthsAndRefusedWidths)
{
    CmRef<UColumnList> list(new UColumnList(0));
    // A width of -1 asks for the natural width, which is measured from the title. A null or empty
    // title leaves nothing to measure and the column is refused. A width of 0 is refused even with
    // a title.
    EXPECT_EQ(list->addColumn(-1, nullptr), nullptr);
    EXPECT_EQ(list->addColumn(-1, u""), nullptr);
    EXPECT_EQ(list->addColumn(0, u"Zero"), nullptr);
    EXPECT_EQ(list->insertColumnAtFront(-1, u"Front"), nullptr) << "no natural width at the front";
    EXPECT_EQ(list->countColumns(), 0);

    UColumn* natural = list->addColumn(-1, u"Natural width", 5);
    ASSERT_NE(natural, nullptr);
    UFont titles(UScheme::getDefault()->getFont(11));
    // The expected value is rebuilt from the same scheme font, so the test does not depend on the
    // font's actual metrics. The natural width is the measured title plus 11.
    EXPECT_EQ(natural->getWidth(), titles.getStringWidth(u"Natural width") + 11);
    EXPECT_EQ(natural->getMinWidth(), 5);
    EXPECT_EQ(list->addColumn(40, u"Own minimum", -1)->getMinWidth(), 40) << "-1 means the width";
}

TEST(UColumnList, ColumnFlagsComeFromTheListUnlessRefused)
{
    using L = UColumnList;
    using C = UColumn;
    // The list's flags grant abilities and the column's options take them away: list flags 0x19
    // alone give sortable, movable and hideable, and options 0x11 remove the last two. Two flags
    // follow other rules. fixedWidth comes from keepWidth and not from a list that lacks
    // columnsResizable, as the row {0, 0} shows. untranslated is set unless the list translates
    // titles and the column does not refuse it.
    const struct
    {
        uint32 listFlags;
        int32 options;
        uint32 expected;
    } cases[] = {
        {0x19, 0x11, C::visible | C::untranslated | C::sortable},
        {0x19, 0, C::visible | C::untranslated | C::sortable | C::movable | C::hideable},
        {0x19, L::notSortable | L::keepWidth,
         C::visible | C::untranslated | C::movable | C::hideable | C::fixedWidth},
        {0, 0, C::visible | C::untranslated},
        {0, L::keepWidth, C::visible | C::untranslated | C::fixedWidth},
        {L::translateTitles, 0, C::visible},
        {L::translateTitles, L::noTranslation, C::visible | C::untranslated},
        {L::columnsMovable | L::translateTitles, L::notMovable, C::visible},
    };
    for (const auto& each : cases)
    {
        CmRef<UColumnList> list(new UColumnList(each.listFlags));
        UColumn* column = list->addColumn(30, u"Name", 10, each.options);
        ASSERT_NE(column, nullptr);
        EXPECT_EQ(column->getFlags(), each.expected) << each.listFlags << " " << each.options;
        // Front insertion never makes a fixed width.
        UColumn* front = list->insertColumnAtFront(30, u"Front", 10, each.options);
        EXPECT_EQ(front->getFlags(), each.expected & ~uint32(C::fixedWidth))
            << each.listFlags << " " << each.options;
    }
    EXPECT_EQ(UColumnList().getFlags(), L::columnsMovable | L::columnsResizable) << "made by class name";
    EXPECT_EQ(UColumnList(0x12345).getFlags(), 0x2345) << "16 bits kept";
    // A column made through its class record has no list to take flags from, so it starts visible
    // and untranslated, with no other ability.
    CmRef<CmObject> made(UColumn::classRecord.createInstance());
    EXPECT_EQ(static_cast<UColumn*>(made.get())->getFlags(), uint32(C::visible | C::untranslated));
}

TEST(UColumnList, TitlesAreTranslatedUnlessTheColumnIsNot)
{
    QuivraTesting::ScopedTranslation translation;
    // The name stays the untranslated key while the title is what gets translated. Lookups by name
    // therefore use "Size" whatever language is active.
    translation.add(u"Size", u"Größe");
    translation.add(u"Empty", u"");
    CmRef<UColumnList> list(new UColumnList(UColumnList::translateTitles));
    EXPECT_TRUE(list->addColumn(40, u"Size")->getTitle() == u"Größe");
    EXPECT_TRUE(list->addColumn(40, u"Size", 0, UColumnList::noTranslation)->getTitle() == u"Size");
    EXPECT_TRUE(list->addColumn(40, u"Unknown")->getTitle() == u"Unknown");
    EXPECT_TRUE(list->addColumn(40, u"Empty")->getTitle() == u"Empty") << "an empty translation falls back";
    UColumn* tipped = list->addColumn(40, u"Size", 0, 0, u"in bytes");
    EXPECT_TRUE(tipped->getTip() == u"in bytes");
    EXPECT_TRUE(tipped->getName() == u"Size");
    // Three columns here are named "Size", at positions 0, 1 and 4. The lookup returns the first
    // by position.
    EXPECT_EQ(list->findColumnByName(u"Size"), list->columnAt(0));
    EXPECT_EQ(list->findColumnByName(u"size"), nullptr) << "names compare with case";
}

TEST(UColumnList, NumbersFollowAddingAndRenumberAtTheFrontAndOnRemoval)
{
    CmRef<UColumnList> list(abcList());
    EXPECT_EQ(columnListNumbers(*list.get()), (std::vector<int32>{0, 1, 2}));
    // Inserting at the front gives the new column number 0 and moves the others up by one, so A
    // goes from 0 to 1. A number kept from before the insertion then names a different column.
    list->insertColumnAtFront(20, u"F");
    EXPECT_EQ(columnListTitles(*list.get()), "F,A,B,C");
    EXPECT_EQ(columnListNumbers(*list.get()), (std::vector<int32>{0, 1, 2, 3}));

    // Remove the second visible column (A, number 1) with B hidden: numbers above 1 move down.
    ASSERT_TRUE(list->showColumn(2, false));
    // removeColumnAt takes an index among the visible columns, not a position or a number. With B
    // hidden the visible ones are F, A and C, so index 3 is refused although the list holds four
    // columns.
    EXPECT_FALSE(list->removeColumnAt(4)) << "beyond every column";
    EXPECT_FALSE(list->removeColumnAt(3)) << "only three columns are visible";
    // Visible index 1 is A, number 1. Its removal closes the gap: B goes from 2 to 1 and C from 3
    // to 2, while F keeps 0.
    EXPECT_TRUE(list->removeColumnAt(1));
    EXPECT_EQ(columnListTitles(*list.get()), "F,B,C");
    EXPECT_EQ(columnListNumbers(*list.get()), (std::vector<int32>{0, 1, 2}));
    EXPECT_FALSE(list->findColumn(1)->isVisible()) << "B kept its state";
    list->removeAll();
    EXPECT_EQ(list->countColumns(), 0);
}

TEST(UColumnList, GeometryCountsOnlyVisibleColumns)
{
    CmRef<UColumnList> list(abcList());
    // At the exact right edge of the first column the second begins.
    EXPECT_EQ(list->columnNumberAt(0), 0);
    // The ranges are half open: A covers 0 to 49, B 50 to 109 and C 110 to 179. That makes 179 the
    // last hit and 180 a miss.
    EXPECT_EQ(list->columnNumberAt(49), 0);
    EXPECT_EQ(list->columnNumberAt(50), 1);
    EXPECT_EQ(list->columnNumberAt(179), 2);
    EXPECT_EQ(list->columnNumberAt(180), -1);
    EXPECT_EQ(list->columnNumberAt(-1), -1);

    // With B hidden, C moves left to 50..120 and the total drops from 180 to 120. C keeps number 2
    // but becomes visible index 1, so the lookups below give different answers for the same
    // column.
    ASSERT_TRUE(list->showColumn(1, false));
    EXPECT_EQ(list->countVisible(), 2);
    EXPECT_EQ(list->totalVisibleWidth(), 120);
    EXPECT_EQ(list->columnNumberAt(50), 2) << "a hidden column takes no room";
    EXPECT_EQ(list->visibleColumnAt(1), list->findColumn(2));
    EXPECT_EQ(list->visibleColumnAt(2), nullptr);
    EXPECT_EQ(list->columnNumberOfVisible(1), 2);
    EXPECT_EQ(list->columnNumberOfVisible(-1), -1);
    EXPECT_EQ(list->visibleIndexOfColumn(2), 1);
    EXPECT_EQ(list->visibleIndexOfColumn(1), -1);

    int32 left = -1, right = -1;
    EXPECT_TRUE(list->columnRangeByNumber(2, left, right));
    EXPECT_EQ(left, 50);
    EXPECT_EQ(right, 120);
    // Position 1 is the hidden B. Its range still comes out as if it were shown, starting after A
    // at 50 and running its own 60 to 110, although x = 50 belongs to C in columnNumberAt.
    EXPECT_TRUE(list->columnRangeByIndex(1, left, right)) << "a hidden column by position";
    EXPECT_EQ(left, 50);
    EXPECT_EQ(right, 110);
    EXPECT_FALSE(list->columnRangeByIndex(3, left, right));
    EXPECT_FALSE(list->columnRangeByNumber(7, left, right));

    CmBitSet set;
    EXPECT_TRUE(list->getVisibleSet(set));
    // The set has a bit for each column, hidden ones included, so its size is 3 while two columns
    // are visible. A list without columns has no set to give and returns false.
    EXPECT_EQ(set.size(), 3);
    EXPECT_TRUE(set.getBit(0));
    EXPECT_FALSE(set.getBit(1));
    EXPECT_TRUE(set.getBit(2));
    CmRef<UColumnList> empty(new UColumnList(0));
    EXPECT_FALSE(empty->getVisibleSet(set));
}

TEST(UColumnList, HidingTellsDependentsWithTransientFlags)
{
    CmRef<UColumnList> list(abcList());
    // The sorting column and the hideable flag are set before the witness registers, so the counts
    // below start from an empty record.
    list->setSortingColumn(2);
    list->findColumn(0)->setFlag(UColumn::hideable, false);
    ColumnListWitness witness(*list.get());

    EXPECT_FALSE(list->showColumn(0, false)) << "not hideable";
    EXPECT_FALSE(list->showColumn(1, true)) << "already shown";
    EXPECT_FALSE(list->showColumn(9, false));
    EXPECT_TRUE(witness.flagsSeen.empty());

    // Column 2 is the sorting column. Hiding it moves the sorting to column 0, and both changes
    // are told in one notice, not in two.
    ASSERT_TRUE(list->showColumn(2, false));
    EXPECT_EQ(list->getSortingColumn(), 0);
    ASSERT_EQ(witness.flagsSeen.size(), 1u);
    EXPECT_TRUE(witness.flagsSeen[0] & UColumnList::sortingChanged);
    EXPECT_TRUE(witness.flagsSeen[0] & UColumnList::visibilityChanged);
    EXPECT_FALSE(list->getFlags() & (UColumnList::sortingChanged | UColumnList::visibilityChanged));

    ASSERT_TRUE(list->showColumn(1, false));
    ASSERT_EQ(witness.flagsSeen.size(), 2u);
    EXPECT_EQ(witness.flagsSeen[1] & UColumnList::sortingChanged, 0) << "not the sorting column";
    EXPECT_TRUE(witness.flagsSeen[1] & UColumnList::visibilityChanged);

    // A whole set at once: one notice; the column that cannot hide stays visible.
    witness.flagsSeen.clear();
    // At this point only column 0 is visible, and the wanted set names 1 and 2 but not 0. Columns
    // 1 and 2 come back, and 0 stays because it is not hideable, so the outcome may differ from
    // the set that was asked for.
    CmBitSet wanted(3);
    wanted.setBit(1);
    wanted.setBit(2);
    EXPECT_TRUE(list->applyVisibility(wanted));
    ASSERT_EQ(witness.flagsSeen.size(), 1u);
    EXPECT_TRUE(list->findColumn(0)->isVisible());
    EXPECT_TRUE(list->findColumn(1)->isVisible());
    EXPECT_TRUE(list->findColumn(2)->isVisible());
    // The result is true again although nothing changes: it does not tell whether a change was
    // made. The notice count does.
    EXPECT_TRUE(list->applyVisibility(wanted));
    EXPECT_EQ(witness.flagsSeen.size(), 1u) << "nothing changed, nothing told";

    // The notice count goes from 1 to 2 across this call and applyVisibility, so choosing a
    // sorting column in code has told nothing by then. Hiding column 1 then passes the sorting
    // back to 0 and tells it.
    list->setSortingColumn(1);
    wanted.clearBit(1);
    EXPECT_TRUE(list->applyVisibility(wanted));
    ASSERT_EQ(witness.flagsSeen.size(), 2u);
    EXPECT_TRUE(witness.flagsSeen[1] & UColumnList::sortingChanged);
    EXPECT_EQ(list->getSortingColumn(), 0);
    EXPECT_EQ(list->getFlags() & 0x1C0, 0);
}

TEST(UColumnList, WidthsRespectTheMinimum)
{
    CmRef<UColumnList> list(abcList());
    ColumnListWitness witness(*list.get());
    // The minimum from abcList is 10, so 9 is refused and 10 is the smallest width taken. A
    // refused width leaves the column as it was.
    EXPECT_FALSE(list->setColumnWidth(1, 9)) << "below the minimum";
    EXPECT_FALSE(list->setColumnWidth(5, 90));
    EXPECT_TRUE(list->setColumnWidth(1, 10));
    EXPECT_EQ(list->findColumn(1)->getWidth(), 10);
    EXPECT_TRUE(witness.flagsSeen.empty()) << "the width notice waits for the idle cycle";
    // A width change queues its notice, so that several changes can be told together. Flushing
    // delivers the queued notice now and saves the test from waiting for an idle cycle.
    FDependencies::instance()->flushDeferred(list.get());
    EXPECT_EQ(witness.flagsSeen.size(), 1u);

    // A minimum of 8 lies below the width of 10, so the width stays and nothing is told. A minimum
    // of 35 lies above it, so the column is widened to 35 and the notice comes without a flush.
    EXPECT_TRUE(list->setColumnMinWidth(1, 8));
    EXPECT_EQ(list->findColumn(1)->getWidth(), 10);
    EXPECT_EQ(witness.flagsSeen.size(), 1u);
    EXPECT_TRUE(list->setColumnMinWidth(1, 35));
    EXPECT_EQ(list->findColumn(1)->getWidth(), 35) << "widened to the new minimum";
    EXPECT_EQ(witness.flagsSeen.size(), 2u) << "told at once";
    EXPECT_FALSE(list->setColumnMinWidth(4, 1));
}

TEST(UColumnList, MovesNeedEveryColumnInTheirWayMovable)
{
    // The columns from `from` to `to`, both ends included, have to be movable, since they would
    // all shift. 0 to 3 fails when C at position 2 is fixed, and 3 to 0 fails when A at the target
    // is fixed. 1 to 2 works with A fixed because A lies outside that stretch. Equal positions and
    // positions outside 0..3 are refused.
    const struct
    {
        int32 from, to;
        int32 fixedPosition; // -1: all movable
        bool moved;
        const char* order;
    } cases[] = {
        {0, 3, -1, true, "B,C,D,A"},   {0, 3, 2, false, "A,B,C,D"},  {3, 0, 0, false, "A,B,C,D"},
        {1, 2, 0, true, "A,C,B,D"},    {2, 2, -1, false, "A,B,C,D"}, {0, 4, -1, false, "A,B,C,D"},
        {-1, 1, -1, false, "A,B,C,D"}, {3, 1, -1, true, "A,D,B,C"},
    };
    for (const auto& each : cases)
    {
        CmRef<UColumnList> list(abcList());
        list->addColumn(80, u"D");
        if (each.fixedPosition >= 0) list->columnAt(each.fixedPosition)->setFlag(UColumn::movable, false);
        ColumnListWitness witness(*list.get());
        EXPECT_EQ(list->moveColumn(each.from, each.to), each.moved) << each.from << "->" << each.to;
        EXPECT_EQ(columnListTitles(*list.get()), each.order) << each.from << "->" << each.to;
        EXPECT_EQ(witness.flagsSeen.size(), each.moved ? 1u : 0u);
        EXPECT_EQ(list->countColumns(), 4);
    }
    CmRef<UColumnList> single(new UColumnList(1));
    single->addColumn(10, u"Only");
    EXPECT_FALSE(single->moveColumn(0, 1));
}

TEST(UColumnList, CopiesCloneTheColumnsButNotTheWidthProvider)
{
    // The list keeps the provider's address, so the provider is declared ahead of the lists and
    // outlives them.
    struct Widths : IColumnWidth
    {
        int32 getColumnWidth(int32) override { return 1; }
    } widths;
    CmRef<UColumnList> list(abcList());
    list->setSortingColumn(2);
    list->setWidthProvider(&widths);
    // A clone gets column objects of its own, which is why setting its column 0 to 33 leaves the
    // source at 50. Sorting column and flags come along, the provider does not.
    CmRef<CmObject> copy(list->clone());
    auto* cloned = static_cast<UColumnList*>(copy.get());
    EXPECT_EQ(columnListTitles(*cloned), "A,B,C");
    EXPECT_NE(cloned->columnAt(0), list->columnAt(0));
    EXPECT_EQ(cloned->getSortingColumn(), 2);
    EXPECT_EQ(cloned->getFlags(), list->getFlags());
    EXPECT_EQ(cloned->getWidthProvider(), nullptr);
    cloned->setColumnWidth(0, 33);
    EXPECT_EQ(list->findColumn(0)->getWidth(), 50);

    CmRef<UColumnList> other(new UColumnList(0));
    other->assign(*list.get());
    EXPECT_EQ(columnListTitles(*other.get()), "A,B,C");
    EXPECT_EQ(other->getWidthProvider(), &widths) << "assign takes the provider as well";
    EXPECT_EQ(other->getSortingColumn(), 2);
}

TEST(UColumnList, TheBinaryFormKeepsOrderStateAndNumbers)
{
    QuivraTesting::ScopedTranslation translation;
    translation.add(u"Size", u"Größe");
    // The list does not translate titles, so its columns carry the untranslated flag. That flag is
    // stored with them and matters after reading.
    CmRef<UColumnList> list(new UColumnList(UColumnList::columnsMovable | UColumnList::sortable |
                                            UColumnList::columnsHideable | UColumnList::descending));
    list->addColumn(50, u"Size", 20, 0, u"a tip");
    list->addColumn(60, u"B", 10, UColumnList::notMovable | UColumnList::keepWidth);
    list->addColumn(70, u"C");
    list->moveColumn(2, 0);
    list->showColumn(0, false);
    list->setSortingColumn(2);

    CmRef<FMemoryStream> stream(columnListWritten(list.get()));
    CmRef<CmObject> object(columnListRead(stream.get(), "UColumnList"));
    ASSERT_NE(object.get(), nullptr);
    auto* read = static_cast<UColumnList*>(object.get());
    ASSERT_EQ(read->countColumns(), 3);
    // Columns are compared by position, and the number is checked as well, so both order and
    // numbering must survive the round trip.
    for (int32 i = 0; i < 3; ++i)
    {
        const UColumn* was = list->columnAt(i);
        const UColumn* now = read->columnAt(i);
        EXPECT_EQ(now->getNumber(), was->getNumber()) << i;
        EXPECT_EQ(now->getWidth(), was->getWidth()) << i;
        EXPECT_EQ(now->getMinWidth(), was->getMinWidth()) << i;
        EXPECT_EQ(now->getFlags(), was->getFlags()) << i;
        EXPECT_TRUE(now->getName() == was->getName().text16()) << i;
        EXPECT_TRUE(now->getTip().isEmpty()) << "the tip is not stored";
    }
    // Reading adds translateTitles to the list and a translation for "Size" is active, yet the
    // title stays "Size" because the stored column flag is untranslated.
    EXPECT_TRUE(read->findColumn(0)->getTitle() == u"Size") << "untranslated stays the name";
    EXPECT_EQ(read->getSortingColumn(), 2);
    EXPECT_EQ(read->getFlags(), list->getFlags() | UColumnList::translateTitles);
}

TEST(UColumnList, AVersionZeroListTakesItsFlagsFromOneWord)
{
    using ArchiveTesting::ByteWriter;
    QuivraTesting::ScopedTranslation translation;
    translation.add(u"Tempo", u"Zeitmaß");
    // Version 0: the column's flags are a boolean for movable only.
    ByteWriter column;
    // The string length of 6 counts the closing zero after the five letters of "Tempo".
    column.i32(44).i32(12).i32(6).raw({'T', 'e', 'm', 'p', 'o', 0}).i32(0).i16(1);
    ByteWriter data;
    // The column's byte count stands ahead of its bytes, so the column has to be built first. The
    // same holds for the list's data inside the archive.
    data.i16(1).i32(1).i32(-1).name("UColumn").i16(0).i32(int32(column.bytes.size())).raw(column.bytes);
    data.i32(0x0001000B); // one 32-bit word: the flags' low 16 bits count
    ByteWriter archive;
    archive.i32(-1).name("UColumnList").i16(0).i32(int32(data.bytes.size())).raw(data.bytes);

    CmRef<FMemoryStream> stream(new FMemoryStream);
    stream->write(archive.bytes.data(), int32(archive.bytes.size()));
    stream->rewind();
    CmRef<CmObject> object(columnListRead(stream.get(), "UColumnList"));
    ASSERT_NE(object.get(), nullptr);
    auto* read = static_cast<UColumnList*>(object.get());
    // The low half of 0x0001000B is 0x000B and the upper half is dropped. Reading then adds
    // translateTitles, as it does for the newer form.
    EXPECT_EQ(read->getFlags(), 0x000B | UColumnList::translateTitles);
    EXPECT_EQ(read->getSortingColumn(), 0);
    ASSERT_EQ(read->countColumns(), 1);
    const UColumn* only = read->columnAt(0);
    EXPECT_EQ(only->getWidth(), 44);
    EXPECT_EQ(only->getMinWidth(), 12);
    // The stored boolean supplies movable, while visible and untranslated are filled in by the
    // reader. Because of untranslated the title stays "Tempo" despite the translation added above.
    EXPECT_EQ(only->getFlags(), uint32(UColumn::visible | UColumn::untranslated | UColumn::movable));
    EXPECT_TRUE(only->getTitle() == u"Tempo");
}

TEST(UColumnList, StoredListsWithBrokenNumbersOrWidthsAreNotTaken)
{
    // Numbers 0, 0 (or 0, 5) would break every lookup by number.
    for (int32 second : {0, 5, -1})
    {
        // The source is cut down to A and B, and B is then given number 0, 5 or -1. Two columns
        // must carry the numbers 0 and 1, once each, for the list to be accepted.
        CmRef<UColumnList> source(abcList());
        source->removeColumnAt(2);
        source->columnAt(1)->setNumber(second);
        CmRef<UColumnList> target(abcList());
        ColumnListWitness witness(*target.get());

        CmRef<FMemoryStream> stream(columnListWritten(source.get()));
        {
            FNewArchive reader(stream.get(), false);
            EXPECT_EQ(reader.readObject("UColumnList", false), nullptr) << second;
            EXPECT_NE(reader.getError(), 0);
        }
        FAttributes attributes;
        source->storeAttributes(attributes);
        // The attribute form refuses the same numbers. The check comes before the target is
        // changed, so the target keeps its three columns and sends no notice.
        EXPECT_FALSE(target->restoreAttributes(attributes)) << second;
        EXPECT_EQ(columnListTitles(*target.get()), "A,B,C") << "the list stays as it was";
        EXPECT_TRUE(witness.flagsSeen.empty());
    }

    // A stored width below 1 is passed over.
    FAttributes attributes;
    // A bad width and a missing one are treated differently: a stored 0 keeps the present 30, an
    // absent entry sets 100. Restoring also does not widen to the minimum, so the column ends at
    // 30 with a minimum of 50.
    attributes.setInt("Width", 0);
    CmRef<UColumn> column(new UColumn(30, u"W", 5, false, nullptr));
    column->restoreAttributes(attributes);
    EXPECT_EQ(column->getWidth(), 30);
    EXPECT_EQ(column->getMinWidth(), 50) << "a missing minimum restores as 50";
    FAttributes none;
    column->restoreAttributes(none);
    EXPECT_EQ(column->getWidth(), 100) << "a missing width restores as 100";
}

TEST(UColumnList, TheAttributeFormRoundTrips)
{
    CmRef<UColumnList> list(abcList());
    list->addColumn(80, u"D", 15, 0, u"tip of D");
    // D, number 3, moves to the front, so the numbers by position become 3, 0, 1, 2. From here on
    // showColumn(2) means C at position 3 and setSortingColumn(3) means D at position 0.
    list->moveColumn(3, 0);
    list->showColumn(2, false);
    list->setSortingColumn(3);
    list->setFlag(UColumnList::descending, true);

    FAttributes attributes;
    ASSERT_TRUE(list->storeAttributes(attributes));
    // The target starts with other flags and a column of its own. Restoring has to replace both,
    // so "Old" must not appear in the titles.
    CmRef<UColumnList> read(new UColumnList(0));
    read->addColumn(10, u"Old");
    ASSERT_TRUE(read->restoreAttributes(attributes));
    EXPECT_EQ(columnListTitles(*read.get()), "D,A,B,C");
    EXPECT_EQ(columnListNumbers(*read.get()), (std::vector<int32>{3, 0, 1, 2}));
    EXPECT_EQ(read->getFlags(), list->getFlags()) << "no translateTitles added here";
    EXPECT_EQ(read->getSortingColumn(), 3);
    EXPECT_FALSE(read->findColumn(2)->isVisible());
    // The attribute form carries the tip, which the binary form leaves out.
    EXPECT_TRUE(read->findColumn(3)->getTip() == u"tip of D");
    EXPECT_EQ(read->findColumn(3)->getMinWidth(), 15);
    EXPECT_EQ(read->findColumn(3)->getWidth(), 80);
}
