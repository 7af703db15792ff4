// Play ranges, chain items and chains: the step arithmetic the editors and
// the arranger track rely on, and both stored forms.

#include "editors/playorder/mplayorderlist.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/notify/fdependencies.h"
#include "base/streams/fmemorystream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// Holds one reference and gives it back.
template <class T>
struct PlayOrderHeld
{
    // Takes over the reference the caller already has and adds none, so a fresh object can be
    // passed straight from new.
    explicit PlayOrderHeld(T* object) : object(object) {}
    ~PlayOrderHeld()
    {
        // A null object is allowed, so a read that returned nothing can be wrapped first and
        // checked afterwards.
        if (object) object->releaseRef();
    }
    // Two holders of one object would release the same reference twice, so copying is ruled out.
    PlayOrderHeld(const PlayOrderHeld&) = delete;
    PlayOrderHeld& operator=(const PlayOrderHeld&) = delete;
    T* operator->() const { return object; }
    T* get() const { return object; }
    T* object;
};

// The range comes back with the reference from its creation. The caller owns it, and the tests
// hand it to a PlayOrderHeld at once.
MPlayRangeEvent* makeRange(const char16* name, double start, double length)
{
    auto* range = new MPlayRangeEvent;
    range->setName(name);
    range->setStart(start);
    range->setLength(length);
    return range;
}

// A chain of items over the given ranges with the given repeats.
MPlayOrderList* makeChain(const std::vector<std::pair<MPlayRangeEvent*, int32>>& items,
                          const char16* name = u"C")
{
    auto* chain = new MPlayOrderList(name);
    // Items are appended in the order of the braces, so a position in the test's list is also the
    // item's index in the chain.
    for (const auto& [range, repeats] : items)
        chain->append(new MPlayRangeListItem(range, repeats));
    return chain;
}

// Building a std::u16string from a null pointer is undefined, so a null name is turned into an
// empty text before it is compared.
std::u16string nameOf(const char16* text)
{
    return text ? std::u16string(text) : std::u16string();
}

// Keeps the codes of the updates it receives, in order of arrival. A test can thus tell whether a
// change was delivered as well as when.
struct Recorder : CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(Recorder, CmObject)
    Recorder() = default;
    Recorder(const Recorder&) = default;
    void update(CmObject* /*sender*/, int32 code) override { codes.push_back(code); }
    std::vector<int32> codes;
};

// Writes the object to memory and reads it back by class name. The caller owns the result, which
// may be null when reading fails.
CmObject* binaryRoundTrip(CmObject* object, const char* className)
{
    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        // The ASSERT macros need a function that returns void. This one returns an object, so it
        // uses EXPECT and the callers assert on the result.
        EXPECT_TRUE(writer.writeObject(object, true));
        EXPECT_EQ(writer.getError(), 0);
    }
    // The writer has gone out of scope by now, and the reader must start at the first byte.
    stream.rewind();
    FNewArchive reader(&stream, false);
    return reader.readObject(className, true);
}

} // namespace

TEST(MPlayOrderListTest, EmptyChainHasNoCursorNoStepsAndNoItem)
{
    PlayOrderHeld<MPlayOrderList> chain(new MPlayOrderList);
    EXPECT_EQ(chain->getCursor(), -1);
    // There is no index to clamp to, so the cursor stays at -1 whatever is asked for.
    chain->setCursor(3);
    EXPECT_EQ(chain->getCursor(), -1);
    EXPECT_EQ(chain->getStepCount(), 0);
    // The value 77 marks the outputs: if it is still there afterwards, the call has not written to
    // them.
    int32 first = 77, repeat = 77;
    EXPECT_EQ(chain->findItemAtStep(0, &first, &repeat), -1);
    EXPECT_EQ(first, 77);
    EXPECT_EQ(chain->getTotalDuration(nullptr), 0.0);
    // A single item that does not exist answers -1.0, while the total of an empty chain is a plain
    // 0.0.
    EXPECT_EQ(chain->getItemDuration(nullptr, 0), -1.0);
    EXPECT_EQ(chain->getTimeAtStep(nullptr, 2), 0.0);
}

TEST(MPlayOrderListTest, StepArithmeticOverItemsOfThreeAndTwoRepeats)
{
    PlayOrderHeld<MPlayRangeEvent> a(makeRange(u"A", 0.0, 4.0));
    PlayOrderHeld<MPlayRangeEvent> b(makeRange(u"B", 10.0, 2.0));
    // A takes the steps 0 to 2 and B the steps 3 and 4, which makes five steps.
    PlayOrderHeld<MPlayOrderList> chain(makeChain({{a.get(), 3}, {b.get(), 2}}));
    EXPECT_EQ(chain->getStepCount(), 5);

    struct StepCase
    {
        int32 step, item, firstStep, repeatIndex;
    };
    // Beyond the last step: the last item, outputs untouched (-9).
    const StepCase steps[] = {{0, 0, 0, 0}, {2, 0, 0, 2},   {3, 1, 3, 0},
                              {4, 1, 3, 1}, {5, 1, -9, -9}, {50, 1, -9, -9}};
    for (const StepCase& c : steps)
    {
        // Set anew for each case, so that a value left by the case before cannot pass for an
        // untouched output.
        int32 first = -9, repeat = -9;
        EXPECT_EQ(chain->findItemAtStep(c.step, &first, &repeat), c.item) << c.step;
        EXPECT_EQ(first, c.firstStep) << c.step;
        EXPECT_EQ(repeat, c.repeatIndex) << c.step;
    }

    // Item 1 starts at step 3 and has the repeats 0 and 1, so repeat 5 becomes 1 and the answer is
    // 3 + 1.
    EXPECT_EQ(chain->getFirstStepOfItem(1, 5), 4);  // clamped to the last repeat
    EXPECT_EQ(chain->getFirstStepOfItem(0, -3), 0); // and to the first
    // For an index at the item count the base is the total of 5 steps, and the repeat is added as
    // it is: 5 + 1.
    EXPECT_EQ(chain->getFirstStepOfItem(2, 1), 6);  // beyond the last item: unclamped
    EXPECT_EQ(chain->offsetStep(0, 1, -1), 4);      // the last repeat of item 1
    // Step 4 lies in item 1. One item back is item 0, and its repeat 0 is step 0.
    EXPECT_EQ(chain->offsetStep(4, -1, 0), 0);
    EXPECT_EQ(chain->offsetStep(4, -5, 1), 1); // clamped to item 0
    // Past the last item the index stays at the count: repeat -1 names no
    // item there, so it lands one before the total, the chain's last step.
    EXPECT_EQ(chain->offsetStep(0, 5, -1), 4);

    // Durations: A 4 s three times, B 2 s twice.
    EXPECT_DOUBLE_EQ(chain->getItemDuration(nullptr, 0), 12.0);
    // Elapsed time includes the item asked for: index 0 gives the end of A, index 1 the end of B.
    // Before the first item it is 0, and past the last it stays at the total.
    EXPECT_DOUBLE_EQ(chain->getElapsedTime(nullptr, -1), 0.0);
    EXPECT_DOUBLE_EQ(chain->getElapsedTime(nullptr, 0), 12.0);
    EXPECT_DOUBLE_EQ(chain->getElapsedTime(nullptr, 1), 16.0);
    EXPECT_DOUBLE_EQ(chain->getElapsedTime(nullptr, 7), 16.0);
    EXPECT_DOUBLE_EQ(chain->getTotalDuration(nullptr), 16.0);
    struct TimeCase
    {
        int32 step;
        double time;
    };
    // Step 4 is the second repeat of B: 12 s for A and 2 s for the first B give 14. Step 5 is the
    // end of the chain, and later steps stay there.
    const TimeCase times[] = {{0, 0.0}, {1, 4.0}, {2, 8.0}, {3, 12.0}, {4, 14.0}, {5, 16.0}, {9, 16.0}};
    for (const TimeCase& c : times)
        EXPECT_DOUBLE_EQ(chain->getTimeAtStep(nullptr, c.step), c.time) << c.step;

    EXPECT_TRUE(chain->containsEvent(b.get()));
    // In a chain with items the cursor is clamped to the last index, here 1.
    chain->setCursor(7);
    EXPECT_EQ(chain->getCursor(), 1);
}

TEST(MPlayOrderListTest, ItemsOfNoRepeatsMakeNoSteps)
{
    PlayOrderHeld<MPlayRangeEvent> a(makeRange(u"A", 0.0, 4.0));
    PlayOrderHeld<MPlayOrderList> chain(makeChain({{a.get(), 0}, {a.get(), 0}}));
    EXPECT_EQ(chain->getStepCount(), 0);
    // With no steps at all, step 0 already lies beyond the end and gives the last item, index 1.
    // Both outputs may be null.
    EXPECT_EQ(chain->findItemAtStep(0, nullptr, nullptr), 1);
    EXPECT_EQ(chain->getTimeAtStep(nullptr, 0), 0.0);
}

TEST(MPlayOrderListTest, ChainChangesArriveDeferred)
{
    PlayOrderHeld<MPlayOrderList> chain(new MPlayOrderList(u"C"));
    Recorder recorder;
    chain->addDependent(&recorder);
    chain->changed(1);
    EXPECT_TRUE(recorder.codes.empty());
    // The change was only queued for the chain. Flushing delivers it, once and with its code.
    FDependencies::instance()->flushDeferred(chain.get());
    EXPECT_EQ(recorder.codes, std::vector<int32>{1});
    // The recorder is declared after the chain and is destroyed before it, so it must be taken off
    // the chain's dependents first.
    chain->removeDependent(&recorder);
}

TEST(MPlayOrderListTest, NamesIgnoreEmptyTextsAndRangesAnswerPlayOrder)
{
    PlayOrderHeld<MPlayOrderList> chain(new MPlayOrderList(u"Verse"));
    // Neither call may replace the name, so Verse must survive both of them.
    chain->setName(u"");
    chain->setName(nullptr);
    EXPECT_EQ(nameOf(chain->getName()), u"Verse");
    PlayOrderHeld<MPlayRangeEvent> range(new MPlayRangeEvent);
    EXPECT_TRUE(range->isKindOf("PlayOrder"));
    // The kind is compared without regard to case.
    EXPECT_TRUE(range->isKindOf("playorder"));
    EXPECT_FALSE(range->isKindOf("marker"));
    // The mask leaves out other flags, and the comparison demands all three bits rather than any
    // one of them.
    EXPECT_EQ(range->getFlags() & 0x2300u, 0x2300u);
}

// Both forms keep range name, start and length, repeats and flags, and the
// chain's name and order.
TEST(MPlayOrderListTest, BinaryAndAttributeFormsRoundTrip)
{
    PlayOrderHeld<MPlayRangeEvent> a(makeRange(u"A", 1.5, 4.0));
    PlayOrderHeld<MPlayRangeEvent> b(makeRange(u"B", 10.0, 2.0));
    // Range A is played by items 0 and 2, which lets the check see whether reading makes one range
    // or two.
    PlayOrderHeld<MPlayOrderList> chain(makeChain({{a.get(), 3}, {b.get(), 2}, {a.get(), 1}}, u"Song"));
    chain->itemAt(1)->setItemFlags(MPlayRangeListItem::kItemPauseAfterRepeats);
    chain->itemAt(2)->setItemFlags(MPlayRangeListItem::kItemRepeatForever);

    auto check = [](MPlayOrderList* back)
    {
        // A failed ASSERT in here leaves only the lambda; the test itself goes on with the next
        // form.
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(nameOf(back->getName()), u"Song");
        ASSERT_EQ(back->count(), 3);
        const char16* names[] = {u"A", u"B", u"A"};
        const int32 repeats[] = {3, 2, 1};
        // These are the flags set above as numbers: 2 for the pause after the repeats, 1 for
        // repeating forever.
        const int32 flags[] = {0, 2, 1};
        for (int32 i = 0; i < 3; ++i)
        {
            MPlayRangeListItem* item = back->itemAt(i);
            ASSERT_NE(item->getEvent(), nullptr);
            EXPECT_EQ(nameOf(item->getEvent()->getName()), names[i]);
            EXPECT_EQ(item->getRepeats(), repeats[i]);
            EXPECT_EQ(item->getItemFlags(), flags[i]);
        }
        EXPECT_DOUBLE_EQ(back->itemAt(0)->getEvent()->getStart(), 1.5);
        EXPECT_DOUBLE_EQ(back->itemAt(0)->getEvent()->getLength(), 4.0);
        // One range read once is shared by the items that play it.
        EXPECT_EQ(back->itemAt(0)->getEvent(), back->itemAt(2)->getEvent());
    };

    {
        PlayOrderHeld<CmObject> back(binaryRoundTrip(chain.get(), "MPlayOrderList"));
        check(static_cast<MPlayOrderList*>(back.get()));
    }
    {
        FAttributes list;
        ASSERT_TRUE(chain->storeAttributes(list));
        PlayOrderHeld<MPlayOrderList> back(new MPlayOrderList);
        ASSERT_TRUE(back->restoreAttributes(list));
        check(back.get());
    }
}

TEST(MPlayOrderListTest, ChainWrittenWithEmptyNameReadsBackEmpty)
{
    // A chain made without a name has an empty one, although setName would not accept such a text.
    PlayOrderHeld<MPlayOrderList> chain(new MPlayOrderList);
    PlayOrderHeld<CmObject> back(binaryRoundTrip(chain.get(), "MPlayOrderList"));
    ASSERT_NE(back.get(), nullptr);
    EXPECT_EQ(nameOf(static_cast<MPlayOrderList*>(back.get())->getName()), u"");
    FAttributes list;
    ASSERT_TRUE(chain->storeAttributes(list));
    PlayOrderHeld<MPlayOrderList> restored(new MPlayOrderList);
    restored->restoreAttributes(list);
    EXPECT_EQ(nameOf(restored->getName()), u"");
}

TEST(MPlayOrderListTest, ItemWhoseEventIsNoPlayRangeFailsAndStaysEmpty)
{
    {
        FAttributes list;
        auto* other = new MPlayOrderList; // some object that is no range
        list.setObject("PO Event", other, 1);
        // Repeats and flags are valid, so only the class of the event can make the restore fail.
        list.setInt("PO Event Repeats", 2);
        list.setInt("PO Event ItemFlags", 0);
        PlayOrderHeld<MPlayRangeListItem> item(new MPlayRangeListItem);
        EXPECT_FALSE(item->restoreAttributes(list));
        EXPECT_EQ(item->getEvent(), nullptr);
    }
    {
        // A range but no flags: reading needs all three keys.
        FAttributes list;
        list.setObject("PO Event", new MPlayRangeEvent, 1);
        list.setInt("PO Event Repeats", 2);
        PlayOrderHeld<MPlayRangeListItem> item(new MPlayRangeListItem);
        EXPECT_FALSE(item->restoreAttributes(list));
        // The range was there, yet a failed restore must not leave the item half filled.
        EXPECT_EQ(item->getEvent(), nullptr);
    }
    {
        // The binary form asks for a range by class: another class fails.
        FMemoryStream stream;
        {
            FNewArchive writer(&stream, true);
            PlayOrderHeld<MPlayOrderList> other(new MPlayOrderList);
            ASSERT_TRUE(writer.writeObject(other.get(), true));
            // The two numbers that would follow a range are supplied, so the wrong class is what
            // fails and not a stream that ends early.
            writer.getStream()->writeInt32(2);
            writer.getStream()->writeInt32(0);
        }
        stream.rewind();
        FNewArchive reader(&stream, false);
        PlayOrderHeld<MPlayRangeListItem> item(new MPlayRangeListItem);
        EXPECT_FALSE(item->readBinary(reader));
        EXPECT_EQ(item->getEvent(), nullptr);
    }
}

// A negative count from a file would shrink the step sums: it reads as 0.
TEST(MPlayOrderListTest, NegativeStoredRepeatsReadAsNone)
{
    FAttributes list;
    list.setObject("PO Event", new MPlayRangeEvent, 1);
    list.setInt("PO Event Repeats", -4);
    list.setInt("PO Event ItemFlags", 0);
    PlayOrderHeld<MPlayRangeListItem> item(new MPlayRangeListItem);
    // A negative count is corrected, not refused: the restore still succeeds.
    ASSERT_TRUE(item->restoreAttributes(list));
    EXPECT_EQ(item->getRepeats(), 0);

    PlayOrderHeld<MPlayRangeEvent> a(makeRange(u"A", 0.0, 1.0));
    // The item is built with -4 to get that number into the stream. The test looks at the count
    // only after reading.
    PlayOrderHeld<MPlayRangeListItem> stored(new MPlayRangeListItem(a.get(), -4));
    PlayOrderHeld<CmObject> back(binaryRoundTrip(stored.get(), "MPlayRangeListItem"));
    ASSERT_NE(back.get(), nullptr);
    EXPECT_EQ(static_cast<MPlayRangeListItem*>(back.get())->getRepeats(), 0);
}

// An item stored at class version 0 has no flags in its binary form.
TEST(MPlayOrderListTest, ItemOfStoredVersionZeroReadsNoFlags)
{
    PlayOrderHeld<MPlayRangeEvent> a(makeRange(u"A", 0.0, 1.0));
    PlayOrderHeld<MPlayRangeListItem> item(new MPlayRangeListItem(a.get(), 2));
    // A flag other than 0 is stored, so a 0 after reading shows that the flags were not taken from
    // the stream.
    item->setItemFlags(MPlayRangeListItem::kItemPauseAfterRepeats);
    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        ASSERT_TRUE(writer.writeObject(item.get(), true));
    }
    // The class record: sized name with its zero, then the 16-bit version.
    auto* bytes = static_cast<uint8*>(stream.getData());
    const std::string name = "MPlayRangeListItem";
    const std::string all(reinterpret_cast<char*>(bytes), static_cast<size_t>(stream.getSize()));
    const size_t at = all.find(name + '\0');
    ASSERT_NE(at, std::string::npos);
    // The version follows the 18 characters of the name and their closing zero, so it starts 19
    // bytes after the match.
    uint8* version = bytes + at + name.size() + 1;
    ASSERT_EQ(version[0], 1);
    // This changes the stream's own buffer; the string searched above is only a copy. The check
    // before it makes sure that the byte really holds version 1.
    version[0] = 0;
    stream.rewind();
    FNewArchive reader(&stream, false);
    PlayOrderHeld<CmObject> back(reader.readObject("MPlayRangeListItem", true));
    ASSERT_NE(back.get(), nullptr);
    auto* read = static_cast<MPlayRangeListItem*>(back.get());
    // The repeats come through at version 0 as well; only the flags fall back to 0.
    EXPECT_EQ(read->getRepeats(), 2);
    EXPECT_EQ(read->getItemFlags(), 0);
}
