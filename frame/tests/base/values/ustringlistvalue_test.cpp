// Text values and string-list values: the range the list operations keep,
// selection across insertions, recent lists, persistence (binary and
// attributes, a damaged stream), the interface face.

#include "base/values/ustringlistvalue.h"

#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "base/object/fclass.h"
#include "base/object/iids.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"
#include "valuetestsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace valuetest;

namespace
{

// Reads the entries in index order through getString and converts them to 8-bit text, so that a
// whole list can be compared in one expectation.
std::vector<std::string> entriesOf(const UStringListValue& list)
{
    std::vector<std::string> texts;
    for (int32 i = 0; i < list.count(); ++i)
    {
        Veltraxon::String text(list.getString(i));
        text.toMultiByte();
        // A null text8() becomes "", because building a std::string from a null pointer is
        // undefined.
        texts.emplace_back(text.text8() ? text.text8() : "");
    }
    return texts;
}

// Holds the value and both limits together, so that an operation that moves one of them without
// the others fails in a single comparison.
struct Range
{
    int32 value, min, max;
    bool operator==(const Range&) const = default;
};

// The braces fill Range by position, so the order here has to stay value, min, max.
Range rangeOf(const UValue& value)
{
    return {value.getValue(), value.getMin(), value.getMax()};
}

} // namespace

// Walks one list through append, prepend, insert, replace and remove, checking after the steps
// that the chosen index and the limits still fit the entries.
TEST(UStringListValue, ListOperationsKeepTheRange)
{
    UStringListValue list;
    EXPECT_EQ(rangeOf(list), (Range{-1, -1, -1}));
    EXPECT_EQ(textOf(list), "");
    EXPECT_EQ(list.getKind(), 3);
    EXPECT_TRUE(list.isEnabled());
    // The first entry lifts value, min and max from -1 to 0 together, which also selects it.
    list.appendString(u"A");
    EXPECT_EQ(rangeOf(list), (Range{0, 0, 0}));
    EXPECT_EQ(textOf(list), "A");

    CountingDependent dependent(&list);
    list.appendString(u"B");
    list.appendString(u"C");
    list.setValue(2);
    list.prependString(u"Z"); // Z A B C: C stays chosen
    // Four entries give a max of 3. The chosen index moved from 2 to 3 with its text, which
    // prependString does and insertString below does not.
    EXPECT_EQ(rangeOf(list), (Range{3, 0, 3}));
    EXPECT_EQ(textOf(list), "C");
    EXPECT_TRUE(list.insertString(0, u"Y")); // the index stays: another text
    EXPECT_EQ(list.getValue(), 3);
    // The list is now Y Z A B C, so the unchanged index 3 names B.
    EXPECT_EQ(textOf(list), "B");
    // With five entries index 9 is refused, while an index equal to the count is accepted and adds
    // at the end.
    EXPECT_FALSE(list.insertString(9, u"X"));
    EXPECT_TRUE(list.insertString(list.count(), u"X"));
    EXPECT_EQ(entriesOf(list), (std::vector<std::string>{"Y", "Z", "A", "B", "C", "X"}));
    EXPECT_TRUE(list.replaceString(0, u"W"));
    EXPECT_FALSE(list.replaceString(6, u"W"));
    EXPECT_FALSE(list.replaceString(-1, u"W"));
    EXPECT_EQ(list.getString(6), nullptr);
    EXPECT_EQ(list.getString(-1), nullptr);
    // Index 5 is the last of six entries. Once it is removed the same index is out of range, so
    // the second call fails and max stays at 4.
    EXPECT_TRUE(list.removeAt(5));
    EXPECT_FALSE(list.removeAt(5));
    EXPECT_EQ(list.getMax(), 4);
    // Delivers the notices of the earlier changes first; otherwise they would merge with the one
    // expected from removeAll.
    idlePass();
    dependent.codes.clear();
    list.removeAll();
    EXPECT_EQ(rangeOf(list), (Range{-1, -1, -1}));
    idlePass();
    EXPECT_EQ(dependent.count(UValue::kChanged), 1);
    EXPECT_EQ(textOf(list), "");

    // Emptied by removals, min stays 0.
    list.appendString(u"only");
    // Differs from removeAll: value and max fall to -1 but min stays 0, so min can be greater than
    // max in an emptied list.
    list.removeAt(0);
    EXPECT_EQ(rangeOf(list), (Range{-1, 0, -1}));
    EXPECT_EQ(textOf(list), "");
}

// Typed text selects an entry by exact match and counts as an edit; text that matches nothing
// changes nothing and signals nothing.
TEST(UStringListValue, TypedTextChoosesExactly)
{
    // The closing null is an end mark and not an entry: with three insertions below the list holds
    // six.
    const char16* const names[] = {u"Mono", u"Stereo", u"Surround", nullptr};
    UStringListValue list(names);
    RecordingController controller;
    list.setController(&controller, 0, false);
    list.fromString(u"Surround");
    EXPECT_EQ(list.getValue(), 2);
    EXPECT_EQ(controller.events.size(), 1u);
    list.fromString(u"stereo"); // case differs: nothing
    list.fromString(u"Quad");
    list.fromString(nullptr);
    EXPECT_EQ(list.getValue(), 2);
    EXPECT_EQ(controller.events.size(), 1u);
    // The controller is borrowed and is declared after the list, so it is destroyed first. The
    // list has to let go of it before that.
    list.setController(nullptr, 0, false);
    EXPECT_EQ(list.indexOf(u"Stereo"), 1);
    EXPECT_TRUE(list.contains(u"Mono"));
    EXPECT_FALSE(list.contains(u"mono"));

    // The three texts land in the middle, at the end and at the front, which covers the possible
    // places of a sorted insertion.
    list.insertSorted(u"Quad");
    list.insertSorted(u"Zed");
    list.insertSorted(u"Alpha");
    EXPECT_EQ(entriesOf(list),
              (std::vector<std::string>{"Alpha", "Mono", "Quad", "Stereo", "Surround", "Zed"}));

    // A copy is a list of its own.
    UStringListValue copy(list);
    copy.appendString(u"More");
    EXPECT_EQ(list.count(), 6);
    EXPECT_EQ(copy.count(), 7);
    // The chosen index is copied along with the entries, and appending to the copy leaves it
    // alone.
    EXPECT_EQ(copy.getValue(), list.getValue());

    CmArray owning;
    owning.ownership = 1;
    list.copyEntriesTo(owning);
    EXPECT_EQ(owning.count(), 6);
    CmArray sharing;
    sharing.ownership = 2;
    list.copyEntriesTo(sharing);
    ASSERT_EQ(sharing.count(), 6);
    // The array receives string objects and not bare text pointers, so an element can be asked for
    // its class.
    EXPECT_TRUE(sharing.at(0)->isA("CmString"));
}

// Appending to a recent list puts the text at the front, and the limit cuts entries off at the far
// end.
TEST(URecentStringListValue, KeepsTheMostRecentFirst)
{
    URecentStringListValue recent(3);
    for (const char16* text : {u"A", u"B", u"C"})
        recent.appendString(text);
    EXPECT_EQ(entriesOf(recent), (std::vector<std::string>{"C", "B", "A"}));
    // A fourth text exceeds the limit of 3, so A, the oldest, drops out.
    recent.appendString(u"D");
    EXPECT_EQ(entriesOf(recent), (std::vector<std::string>{"D", "C", "B"}));
    // B is already in the list, so it moves to the front instead of being entered twice, and
    // nothing drops out.
    recent.appendString(u"B");
    EXPECT_EQ(entriesOf(recent), (std::vector<std::string>{"B", "D", "C"}));

    URecentStringListValue four(5);
    for (const char16* text : {u"1", u"2", u"3", u"4"})
        four.appendString(text);
    // Lowering the limit trims at once and keeps the front: 4 3 2 1 becomes 4.
    four.setMaxRecent(1);
    EXPECT_EQ(entriesOf(four), (std::vector<std::string>{"4"}));
    EXPECT_EQ(four.getMaxRecent(), 1);

    // Builds the object by class name, as code that knows only the name would. The caller holds a
    // reference to it and gives it back with releaseRef before the pointer is reused.
    CmObject* made = FClassRegistry::instance()->createInstance("URecentStringListValue");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<URecentStringListValue*>(made)->getMaxRecent(), 5);
    EXPECT_TRUE(made->isA("UStringListValue"));
    made->releaseRef();
    made = FClassRegistry::instance()->createInstance("UStringListValue");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isA("UIntDefValue"));
    EXPECT_EQ(rangeOf(*static_cast<UValue*>(made)), (Range{-1, -1, -1}));
    made->releaseRef();
}

// Saves a list, loads it into another and then feeds load with hand-written streams whose count
// does not match their content.
TEST(UStringListValue, BinaryFormHoldsTheEntriesOnly)
{
    const char16* const names[] = {u"Left", u"Right \u00e9", nullptr};
    UStringListValue list(names);
    // Chooses an index other than 0, because the loaded list is expected at 0 and equal numbers
    // could not show that the choice is left out.
    list.setValue(1);
    FMemoryStream stream;
    ASSERT_TRUE(list.save(stream));
    // Saving leaves the position behind the written data, so the stream is rewound before it is
    // read.
    stream.seek(0, 0);
    UStringListValue read;
    RecordingController controller;
    read.setController(&controller, 0, false);
    ASSERT_TRUE(read.load(stream));
    EXPECT_EQ(entriesOf(read), entriesOf(list));
    EXPECT_EQ(rangeOf(read), (Range{0, 0, 1})); // the index is not stored
    // Loading a list signals its controller once, although nobody edited it.
    EXPECT_EQ(controller.events.size(), 1u);
    read.setController(nullptr, 0, false);

    // A count far beyond what follows, or negative: what is there is read and
    // no room is taken ahead.
    for (const int32 stated : {1 << 30, 3, -5})
    {
        FMemoryStream damaged;
        // Builds the stored form by hand: a 32-bit count, then the strings one after another.
        damaged.writeInt32(stated);
        FString::writeString(damaged, Veltraxon::String(u"one"));
        FString::writeString(damaged, Veltraxon::String(u"two"));
        damaged.seek(0, 0);
        UStringListValue partial;
        EXPECT_EQ(partial.load(damaged), stated < 0) << stated;
        EXPECT_EQ(partial.count(), stated < 0 ? 0 : 2) << stated;
        // Max follows the entries really held, 1 after two and -1 after none, so a failed load
        // still leaves a matching range.
        EXPECT_EQ(partial.getMax(), partial.count() - 1);
    }
    FMemoryStream empty;
    UStringListValue none;
    // Not even the count can be read here, which is a failure and not an empty list.
    EXPECT_FALSE(none.load(empty));
}

// Attributes, unlike the binary form, bring the chosen index back, together with the limit of a
// recent list.
TEST(UStringListValue, AttributesCarryTheEntries)
{
    URecentStringListValue list(4);
    list.appendString(u"x");
    list.appendString(u"y");
    // The list reads y, x at this point, so index 1 chooses x.
    list.setValue(1);
    FAttributes attributes;
    list.storeAttributes(attributes);
    int64 number = 0;
    EXPECT_TRUE(attributes.getInt64("Max Recent", number));
    EXPECT_EQ(number, 4);
    URecentStringListValue restored;
    EXPECT_TRUE(restored.restoreAttributes(attributes));
    // The stored order has to survive. Passing y and then x through the recent list's own
    // appendString would turn them round to x, y.
    EXPECT_EQ(entriesOf(restored), (std::vector<std::string>{"y", "x"}));
    EXPECT_EQ(restored.getMaxRecent(), 4);
    EXPECT_EQ(restored.getValue(), 1);
}

// Uses the list through its interface, where success and refusal come back as result codes instead
// of bool.
TEST(UStringListValue, InterfaceFillsTheList)
{
    auto* list = new UStringListValue;
    void* answered = nullptr;
    ASSERT_EQ(list->queryInterface(Veltraxon::kIStringListIid.toTUID(), &answered), Veltraxon::kResultOk);
    // The pointer went through void*, so it may be cast only to the interface that was asked for;
    // a cast to the list class could give a wrong address.
    auto* face = static_cast<Veltraxon::IStringList*>(answered);
    const char16* const more[] = {u"b", u"c", nullptr};
    EXPECT_EQ(face->appendString(u"a"), Veltraxon::kResultOk);
    EXPECT_EQ(face->appendStrings(more), Veltraxon::kResultOk);
    EXPECT_EQ(face->count(), 3);
    EXPECT_EQ(face->contains(u"c"), Veltraxon::kResultOk);
    EXPECT_EQ(face->contains(u"C"), Veltraxon::kResultFalse);
    // An index outside 0..2 answers kResultFalse, the same code as a text that is not found.
    EXPECT_EQ(face->replaceString(5, u"z"), Veltraxon::kResultFalse);
    EXPECT_EQ(face->replaceString(0, u"z"), Veltraxon::kResultOk);
    // Wrapping the pointer in a string compares the characters; comparing the bare pointers would
    // compare addresses.
    EXPECT_EQ(std::u16string(face->getString(0)), u"z");
    EXPECT_EQ(face->getString(3), nullptr);
    EXPECT_EQ(face->removeAt(0), Veltraxon::kResultOk);
    EXPECT_EQ(face->removeAt(7), Veltraxon::kResultFalse);
    EXPECT_EQ(face->removeAll(), Veltraxon::kResultOk);
    EXPECT_EQ(list->count(), 0);
    // Gives back the reference that queryInterface added. The list's own reference goes separately
    // afterwards.
    face->release();
    list->releaseRef();
}

// Separates two ways to set a text: setString tells dependents about a change, while fromString is
// an edit that also signals the controller.
TEST(UStringValue, NotifiesChangesAndSignalsTypedText)
{
    UStringValue value;
    EXPECT_EQ(value.getValue(), 0);
    EXPECT_EQ(value.getValueType(), 3);
    CountingDependent dependent(&value);
    RecordingController controller;
    value.setController(&controller, 0, false);
    value.setString(u"Name");
    value.setString(u"Name");
    idlePass();
    EXPECT_EQ(dependent.count(UValue::kChanged), 1);
    EXPECT_TRUE(controller.events.empty());
    EXPECT_EQ(value.getValue(), 1);
    EXPECT_EQ(textOf(value), "Name");
    dependent.codes.clear();
    // The text is the same, so dependents hear nothing, but the controller still gets its event
    // because typing counts as an edit.
    value.fromString(u"Name");
    idlePass();
    EXPECT_TRUE(dependent.codes.empty());
    EXPECT_EQ(controller.events.size(), 1u);
    // A difference in case is a change of text, so this time both sides hear.
    value.fromString(u"name");
    idlePass();
    EXPECT_EQ(dependent.count(UValue::kChanged), 1);
    EXPECT_EQ(controller.events.size(), 2u);
    // The earlier forms: setText answers the value, setCString reads 8 bits.
    EXPECT_EQ(value.setText(u"Other"), &value);
    EXPECT_EQ(textOf(value), "Other");
    value.setCString("plain");
    EXPECT_EQ(textOf(value), "plain");
    // Still 2: neither setText nor setCString counts as an edit.
    EXPECT_EQ(controller.events.size(), 2u);
    value.setController(nullptr, 0, false);

    // Only text values are copied.
    UStringValue other(u"copied");
    value.copyValueFrom(other);
    EXPECT_EQ(textOf(value), "copied");
    UIntValue number(0, 9);
    number.setValue(4);
    // The source is a number and not a text value, so the copy is ignored and the old text stays.
    value.copyValueFrom(number);
    EXPECT_EQ(textOf(value), "copied");
    UStringValue empty;
    // An empty text is copied like another one and clears the target; it is not taken for a
    // missing source.
    value.copyValueFrom(empty);
    EXPECT_EQ(textOf(value), "");
}

// Sends a text with a non-ASCII letter through the stream and the attributes, so that a loss in
// the character conversion would show.
TEST(UStringValue, StoresItsText)
{
    UStringValue value(u"Caf\u00e9");
    FMemoryStream stream;
    ASSERT_TRUE(value.save(stream));
    stream.seek(0, 0);
    UStringValue read;
    RecordingController controller;
    read.setController(&controller, 0, false);
    ASSERT_TRUE(read.load(stream));
    EXPECT_EQ(std::u16string(read.getString().text16()), u"Caf\u00e9");
    // As with the list, loading signals the controller once.
    EXPECT_EQ(controller.events.size(), 1u);
    read.setController(nullptr, 0, false);

    FAttributes attributes;
    EXPECT_TRUE(value.storeAttributes(attributes));
    UStringValue restored;
    CountingDependent dependent(&restored);
    EXPECT_TRUE(restored.restoreAttributes(attributes));
    EXPECT_EQ(std::u16string(restored.getString().text16()), u"Caf\u00e9");
    FAttributes none;
    // Without a stored text the restore answers false, and the notice count below remains that of
    // the first restore.
    EXPECT_FALSE(restored.restoreAttributes(none));
    idlePass();
    EXPECT_EQ(dependent.count(UValue::kChanged), 1);

    CmObject* made = FClassRegistry::instance()->createInstance("UStringValue");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isA("UValue"));
    made->releaseRef();
}
