// The bit-layout editors of general and simple values: what their controls
// offer, that every edit lands in the value through its own setters (and
// keeps the bits the controls do not show), the refused positions, and the
// bit table as it draws and edits on the headless display.
#include "midi/devices/midivalueeditors.h"

#include "base/values/uvalue.h"
#include "gui/controls/uvaluebox.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/uscreen.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/umatrixview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "midi/devices/midimessagecreator.h"
#include "midi/devices/midimessagevalue.h"
#include "platform/display/display.h"
#include "platform/graphics/recordingcontext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Midi::Message;

namespace
{

// A creator of a message of `size` bytes (status first, closing byte last).
SimpleCreator* creatorOf(uint32 size, bool checksum)
{
    // Each entry pairs a byte with a mask. Data bytes start as 0x00 under mask 0x7F, leaving bit 7
    // out, while the first and last bytes are fixed by a full 0xFF mask. The size must be at least
    // 2 for the two ends to be separate entries.
    std::vector<TemplateByte> pairs(size, TemplateByte{0x00, 0x7F});
    pairs.front() = {0xF0, 0xFF};
    pairs.back() = {0xF7, 0xFF};
    Checksum* sum = checksum ? new RolandChecksum : nullptr;
    auto* creator = new SimpleCreator(pairs.data(), size, sum);
    // The creator keeps its own reference to the checksum, so the local one is dropped here.
    if (sum) sum->releaseRef();
    return creator;
}

GeneralValue* generalValueAt(std::vector<int32> positions)
{
    // The layout is passed as a full array of kMaxBits entries with the unused ones at 0, so
    // `positions` must not be longer than that. An entry is an absolute bit number, counted from
    // the high bit of byte 0: 15 is byte 1, bit offset 0, because 15 / 8 = 1 and 7 - 15 % 8 = 0.
    int32 all[GeneralValue::kMaxBits] = {};
    for (size_t k = 0; k < positions.size(); ++k)
        all[k] = positions[k];
    auto* value = new GeneralValue;
    value->setLayout(0, kNoTag, static_cast<int8>(positions.size()), all);
    return value;
}

// Entry k of the result is the position of bit k, so a whole layout can be compared in one
// expectation.
std::vector<int32> positionsOf(const GeneralValue& value)
{
    std::vector<int32> out;
    for (int8 k = 0; k < value.getBitCount(); ++k)
        out.push_back(value.getBitPosition(k));
    return out;
}

// Counts the notices with code 1. As it is added to a value by address and lives on the stack, a
// test has to remove it before it goes out of scope.
struct Counter : CmObject
{
    void update(CmObject*, int32 code) override
    {
        if (code == 1) ++notices;
    }
    using CmObject::update;
    int32 notices = 0;
};

class GeneralEditorTest : public ::testing::Test
{
protected:
    // The pointers are tested because an assertion that fails in open() leaves it early, with the
    // controller still null.
    void TearDown() override
    {
        if (controller) controller->releaseRef();
        if (value) value->releaseRef();
        if (creator) creator->releaseRef();
    }
    void open(std::vector<int32> positions, uint32 size = 10, bool checksum = false)
    {
        creator = creatorOf(size, checksum);
        value = generalValueAt(std::move(positions));
        CmObject* made = value->createEditor(nullptr, creator);
        ASSERT_NE(made, nullptr);
        // The type is checked by name before the cast, since static_cast would accept an object of
        // another class without complaint.
        ASSERT_TRUE(made->isA("Midi::Message::MidiGeneralValueController"));
        controller = static_cast<MidiGeneralValueController*>(made);
    }
    // The table the template's "ValueBits" element asks for.
    UMatrixView* table()
    {
        FViewNode node(0, MidiGeneralValueController::kBitsViewName, "view", URect(0, 0, 180, 200));
        UView* view = controller->createView(MidiGeneralValueController::kBitsViewName, &node);
        // This has to be an EXPECT: the ASSERT macros return without a value and cannot be used in
        // a function that returns a pointer. The caller releases the view.
        EXPECT_NE(view, nullptr);
        return static_cast<UMatrixView*>(view);
    }

    SimpleCreator* creator = nullptr;
    GeneralValue* value = nullptr;
    MidiGeneralValueController* controller = nullptr;
};

TEST(GeneralEditorRanges, TheByteRangeEndsAtTheLastDataByteOfTheCreatorsMessage)
{
    struct Case
    {
        uint32 size;
        bool checksum;
        bool withCreator;
        int32 lastByte;
        int32 lastIndex;
    };
    // With a known message, a bit index counts seven data bits per byte: byte * 7 + 6 - bit
    // offset. The last index is therefore 8 * 7 + 6 = 62 when byte 8 is the last data byte, 55 for
    // byte 7 and 13 for byte 1. Without a creator the byte range is just 1 to 1 and the expected
    // last index is 1, which does not come from that formula.
    const Case cases[] = {
        {10, false, true, 8, 62}, // the byte before the closing byte
        {10, true, true, 7, 55},  // that one holds the checksum
        {3, false, true, 1, 13},
        {10, false, false, 1, 1}, // no message known
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, checksum " << c.checksum << ", creator "
                                        << c.withCreator);
        SimpleCreator* creator = creatorOf(c.size, c.checksum);
        GeneralValue* value = generalValueAt({15});
        MidiGeneralValueController general(value, c.withCreator ? creator : nullptr);
        EXPECT_EQ(general.getByteOffsetValue()->getMin(), 1);
        EXPECT_EQ(general.getByteOffsetValue()->getMax(), c.lastByte);
        EXPECT_EQ(general.getLastIndex(), c.lastIndex);
        auto* simple = new SimpleValue(7, 7, 0, kNoTag, 1);
        MidiSimpleValueController simpleEditor(simple, c.withCreator ? creator : nullptr);
        // All four byte positions get the same upper limit, including those that a value of seven
        // bits does not use.
        for (int32 i = 0; i < MidiSimpleValueController::kBytePositions; ++i)
            EXPECT_EQ(simpleEditor.getBytePositionValue(i)->getMax(), c.lastByte) << i;
        simple->releaseRef();
        value->releaseRef();
        creator->releaseRef();
    }
}

TEST_F(GeneralEditorTest, TheControlsAnswerTheirNamesAndStartAtBitZero)
{
    open({15, 14, 13});
    EXPECT_EQ(controller->findValue("nrOfBits"), controller->getBitCountValue());
    EXPECT_EQ(controller->findValue("bitOffset"), controller->getBitOffsetValue());
    EXPECT_EQ(controller->findValue("byteOffset"), controller->getByteOffsetValue());
    EXPECT_EQ(controller->findValue("nrOfBitsPerByte"), nullptr);
    EXPECT_EQ(controller->findValue(nullptr), nullptr);
    EXPECT_EQ(controller->getBitCountValue()->getValue(), 3);
    EXPECT_EQ(controller->getBitOffsetValue()->getValue(), 0);
    EXPECT_EQ(controller->getByteOffsetValue()->getValue(), 1);
    // Position 15 is byte 1, bit offset 0, so its index is 7 + 6 = 13. Position 13 has bit offset
    // 2 and gets 7 + 4 = 11.
    EXPECT_EQ(controller->getBitIndex(0), 13);
    EXPECT_EQ(controller->getBitIndex(2), 11);
    FViewNode other(0, "Other", "view", URect(0, 0, 10, 10));
    // Only the name of the bit table yields a view, and even that name yields none without a node.
    EXPECT_EQ(controller->createView("Other", &other), nullptr);
    EXPECT_EQ(controller->createView(MidiGeneralValueController::kBitsViewName, nullptr), nullptr);
}

TEST_F(GeneralEditorTest, MovingBitZeroMovesEveryBitAndStopsAtTheLastDataBitOffsetZero)
{
    open({15, 14, 13});
    Counter heard;
    value->addDependent(&heard);
    // The bits move by the same number of indexes as bit 0. From byte 1 to byte 2 that is seven,
    // so 13, 12, 11 become 20, 19, 18, which are positions 23, 22, 21.
    controller->getByteOffsetValue()->editValue(2);
    EXPECT_EQ(positionsOf(*value), (std::vector<int32>{23, 22, 21}));
    EXPECT_GE(heard.notices, 1) << "the value told its dependents";
    // Bit offset 3 in byte 2 is position 16 + 7 - 3 = 20, and the other two bits follow at 19 and
    // 18.
    controller->getBitOffsetValue()->editValue(3);
    EXPECT_EQ(positionsOf(*value), (std::vector<int32>{20, 19, 18}));

    // Toward the end bit 0 stops at the last data byte's bit offset 0, and
    // toward the start every bit stops at byte 1's bit offset 6.
    controller->getBitOffsetValue()->editValue(0);
    controller->getByteOffsetValue()->editValue(8);
    EXPECT_EQ(positionsOf(*value), (std::vector<int32>{71, 70, 69}));
    EXPECT_EQ(controller->getBitIndex(0), controller->getLastIndex());
    // Index 0 lies in byte 0, so each bit is held at index 7, the first data bit of byte 1, which
    // is position 9. The bits end up on the same position: the distances between them are not kept
    // at a limit.
    controller->moveAllBits(0);
    EXPECT_EQ(positionsOf(*value), (std::vector<int32>{9, 9, 9}));
    value->removeDependent(&heard);
}

TEST_F(GeneralEditorTest, BitsBehindBitZeroStopAtTheLastDataBitToo)
{
    // Bit 0 at byte 1, bit offset 2; bits 1 and 2 follow it toward the end.
    open({13, 14, 15});
    controller->getByteOffsetValue()->editValue(8);
    EXPECT_EQ(positionsOf(*value), (std::vector<int32>{69, 70, 71}));
    // Bit 0 goes from index 60 to 62. Bits 1 and 2 would go to 63 and 64, past the last index, so
    // they are held at 62 as well, and all three share position 71.
    controller->getBitOffsetValue()->editValue(0);
    EXPECT_EQ(positionsOf(*value), (std::vector<int32>{71, 71, 71}));
    for (int32 k = 0; k < 3; ++k)
        EXPECT_EQ(controller->getBitIndex(k), controller->getLastIndex()) << k;
}

TEST_F(GeneralEditorTest, TheBitCountGoesToTheValueAndTheTableFollows)
{
    open({15, 14, 13});
    UMatrixView* bits = table();
    EXPECT_EQ(bits->getRowCount(), 3);
    EXPECT_EQ(bits->getColumnCount(), 3);
    EXPECT_EQ(bits->getRowHeight(), MidiGeneralValueController::kRowHeight);
    // The edit travels from the control to the value and from there to the table, which has one
    // row per bit. Growing from 3 to 5 continues downward from 13 with 12 and 11; shrinking to 2
    // takes rows away again.
    controller->getBitCountValue()->editValue(5);
    EXPECT_EQ(value->getBitCount(), 5);
    EXPECT_EQ(positionsOf(*value), (std::vector<int32>{15, 14, 13, 12, 11})) << "new bits go below the old";
    EXPECT_EQ(bits->getRowCount(), 5);
    controller->getBitCountValue()->editValue(2);
    EXPECT_EQ(value->getBitCount(), 2);
    EXPECT_EQ(bits->getRowCount(), 2);
    bits->release();
}

TEST_F(GeneralEditorTest, APositionInByteZeroOrOnBitSevenIsNotWritten)
{
    open({15, 14, 13});
    struct Case
    {
        int32 position;
        int32 stored;
    };
    const Case cases[] = {
        {7, 15},  // byte 0
        {8, 15},  // bit 7 of byte 1
        {16, 15}, // bit 7 of byte 2
        {9, 9},   // byte 1, bit offset 6
        {23, 23}, // byte 2, bit offset 0
    };
    for (const Case& c : cases)
    {
        // Each case starts again from 15, so a refused position shows up as 15 and not as the
        // result of the case before.
        controller->setBitPosition(0, 15);
        controller->setBitPosition(0, c.position);
        EXPECT_EQ(value->getBitPosition(0), c.stored) << c.position;
        EXPECT_EQ(positionsOf(*value)[1], 14) << "the other bits stay";
    }
}

TEST_F(GeneralEditorTest, OnlyTheFirst31BitsAreShownAndMovedAndTheRestAreKept)
{
    // Builds more bits than the editor shows. The positions fall by one per bit and skip one more
    // after every seven bits: 70 to 64 for bits 0 to 6, then 62 for bit 7.
    std::vector<int32> forty;
    for (int32 k = 0; k < 40; ++k)
        forty.push_back(70 - k - k / 7);
    open(forty);
    EXPECT_EQ(controller->getBitCountValue()->getMax(), 31);
    EXPECT_EQ(controller->getBitCountValue()->getValue(), 31);
    UMatrixView* bits = table();
    EXPECT_EQ(bits->getRowCount(), 31);

    // An edit of bit 3 in the table.
    auto* definition = static_cast<PMidiGeneralValueDef*>(bits->getDefinition());
    // Column 1 holds the byte and row 3 is bit 3, so the box created here edits the byte of that
    // bit.
    ASSERT_TRUE(definition->createEditControl(URect(80, 48, 130, 64), 1, 3));
    auto* box = static_cast<UValueBox*>(bits->getEditControl());
    ASSERT_NE(box, nullptr);
    box->getValue()->editValue(2);
    std::vector<int32> expected = forty;
    // The byte changes and the bit offset stays. Bit 3 is at 67, with bit offset 7 - 67 % 8 = 4,
    // so in byte 2 it lands on 16 - 4 + 7 = 19.
    expected[3] = 8 * 2 - (7 - forty[3] % 8) + 7;
    EXPECT_EQ(positionsOf(*value), expected);
    // Moving them all by one index leaves bits 31..39 where they were.
    controller->moveAllBits(controller->getBitIndex(0) - 1);
    for (int32 k = 31; k < 40; ++k)
        EXPECT_EQ(value->getBitPosition(static_cast<int8>(k)), forty[k]) << k;
    // The count control shows 31 at most, but as it was not edited, the value still has all 40
    // bits.
    EXPECT_EQ(value->getBitCount(), 40);
    bits->release();
}

TEST_F(GeneralEditorTest, TheTablesBoxesKeepTheBitInsideDataBits)
{
    open({15, 14, 13});
    UMatrixView* bits = table();
    auto* definition = static_cast<PMidiGeneralValueDef*>(bits->getDefinition());
    EXPECT_FALSE(definition->createEditControl(URect(0, 0, 80, 16), 0, 0)) << "the bit number is not edited";
    EXPECT_FALSE(definition->createEditControl(URect(0, 0, 80, 16), 1, 3)) << "no such row";

    struct Case
    {
        int32 column;
        int32 entered;
        int32 shown;
        int32 position;
    };
    // The cases share one value and build on each other. The second leaves bit 0 at bit offset 2,
    // and the byte edits after it keep that offset: byte 3 gives 24 + 5 = 29, byte 8 gives 64 + 5
    // = 69. An entry out of range is moved to the nearest limit and not refused, as 7 becomes 6, 0
    // becomes 1 and 9 becomes 8.
    const Case cases[] = {
        {2, 7, 6, 9},  // the bit box ends at 6
        {2, 2, 2, 13}, // byte 1, offset 2
        {1, 0, 1, 13}, // the byte box starts at 1
        {1, 3, 3, 29}, // byte 3, offset 2
        {1, 9, 8, 69}, // and ends at the last data byte
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "column " << c.column << " entered " << c.entered);
        ASSERT_TRUE(definition->createEditControl(URect(0, 0, 50, 16), c.column, 0));
        UValue* edited = static_cast<UValueBox*>(bits->getEditControl())->getValue();
        EXPECT_EQ(edited->getMin(), c.column == 1 ? 1 : 0);
        edited->editValue(c.entered);
        EXPECT_EQ(edited->getValue(), c.shown);
        EXPECT_EQ(value->getBitPosition(0), c.position);
        // Row 0 is bit 0, which the two controls above the table also show, so they have to follow
        // an edit made in the table.
        EXPECT_EQ(controller->getBitOffsetValue()->getValue(), controller->getBitOffset(0));
        EXPECT_EQ(controller->getByteOffsetValue()->getValue(), controller->getByteOffset(0));
    }
    bits->release();
}

// ---------------------------------------------------------------------------
// Simple values

class SimpleEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        creator = creatorOf(10, false);
        // Seven bits at seven bits per byte fit in one byte, placed at byte 5, so the editor
        // starts with a single byte position in use.
        value = new SimpleValue(7, 7, 0, kNoTag, 5);
        CmObject* made = value->createEditor(nullptr, creator);
        ASSERT_NE(made, nullptr);
        ASSERT_TRUE(made->isA("Midi::Message::MidiSimpleValueController"));
        controller = static_cast<MidiSimpleValueController*>(made);
    }
    void TearDown() override
    {
        if (controller) controller->releaseRef();
        value->releaseRef();
        creator->releaseRef();
    }
    // Gives the four byte positions as one list with -1 for a disabled control, so one comparison
    // covers both the numbers and the enabled state.
    std::vector<int32> shownPositions() const
    {
        std::vector<int32> out;
        for (int32 i = 0; i < MidiSimpleValueController::kBytePositions; ++i)
        {
            UIntValue* each = controller->getBytePositionValue(i);
            out.push_back(each->isEnabled() ? each->getValue() : -1);
        }
        return out;
    }

    SimpleCreator* creator = nullptr;
    SimpleValue* value = nullptr;
    MidiSimpleValueController* controller = nullptr;
};

TEST_F(SimpleEditorTest, OnlyTheUsedBytePositionsAreEnabled)
{
    EXPECT_EQ(shownPositions(), (std::vector<int32>{5, -1, -1, -1}));
    EXPECT_EQ(controller->getBitCountValue()->getValue(), 7);
    EXPECT_EQ(controller->getBitsPerByteValue()->getValue(), 7);
    const char8* names[] = {"nrOfBits", "nrOfBitsPerByte", "dataBytePosition0", "dataBytePosition1",
                            "dataBytePosition2", "dataBytePosition3"};
    UValue* expected[] = {controller->getBitCountValue(),        controller->getBitsPerByteValue(),
                          controller->getBytePositionValue(0), controller->getBytePositionValue(1),
                          controller->getBytePositionValue(2), controller->getBytePositionValue(3)};
    for (size_t i = 0; i < std::size(names); ++i)
        EXPECT_EQ(controller->findValue(names[i]), expected[i]) << names[i];
    // This name belongs to the editor of general values and must not be answered here.
    EXPECT_EQ(controller->findValue("bitOffset"), nullptr);
}

TEST_F(SimpleEditorTest, EditsGoToTheValueAndTheControlsFollowIt)
{
    Counter heard;
    value->addDependent(&heard);
    // Fourteen bits need a second byte: the value places it, the control shows it.
    controller->getBitCountValue()->editValue(14);
    EXPECT_EQ(value->getBitCount(), 14);
    EXPECT_EQ(value->getPos(1), 4);
    EXPECT_EQ(shownPositions(), (std::vector<int32>{5, 4, -1, -1}));

    // The count is taken just before the edit, so the comparison below proves that this edit
    // itself sent a notice.
    const int32 before = heard.notices;
    controller->getBytePositionValue(1)->editValue(7);
    EXPECT_EQ(value->getPos(1), 7);
    EXPECT_GT(heard.notices, before);
    int32 number = 0;
    // Bits 0 to 6 are in the first chunk, so bit 7 opens the second one, now at byte 7. Its low
    // bit is position 7 * 8 + 7 = 63.
    EXPECT_EQ(value->getBitPosition(7), 7 * 8 + 7) << "bit 7 is the low bit of the second chunk";
    (void)number;

    controller->getBitsPerByteValue()->editValue(4);
    EXPECT_EQ(value->getBitsPerByte(), 4);
    // Changing the bits per byte may affect the bit count too, so the control is compared with the
    // value and not with a fixed number.
    EXPECT_EQ(controller->getBitCountValue()->getValue(), value->getBitCount());

    // The bit count stops at the value's own bound.
    EXPECT_EQ(controller->getBitCountValue()->getMax(), SimpleValue::kMaxBits);
    controller->getBitCountValue()->editValue(40);
    EXPECT_EQ(value->getBitCount(), SimpleValue::kMaxBits);

    // A change made elsewhere reaches the controls.
    value->setPos(0, 3);
    value->changed(1);
    EXPECT_EQ(controller->getBytePositionValue(0)->getValue(), 3);
    value->removeDependent(&heard);
}

TEST_F(SimpleEditorTest, TheControllerLeavesTheValueWhenItGoes)
{
    controller->releaseRef();
    // Cleared so that TearDown does not release the controller a second time.
    controller = nullptr;
    // No controller hears this any more (a freed one would be reached).
    value->changed(1);
    // One reference is left, the one held by the fixture, so the controller gave back its own.
    EXPECT_EQ(value->getRefCount(), 1);
}

// ---------------------------------------------------------------------------
// The editor on the headless display

class ValueEditorDrawingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        // The element names are the link to the controllers: the value boxes use the names that
        // findValue answers, and 'ValueBits' is the view asked for through createView. The simple
        // template shows only the first two of the four byte positions.
        wizard.parseText("<skin><templates>"
                         "<template name='MidiGeneralValueEdit' size='0,0,240,220'>"
                         "<valuebox name='nrOfBits' size='8,8,60,18'/>"
                         "<valuebox name='bitOffset' size='80,8,60,18'/>"
                         "<valuebox name='byteOffset' size='152,8,60,18'/>"
                         "<view name='ValueBits' size='8,34,200,120'/>"
                         "</template>"
                         "<template name='MidiSimpleValueEdit' size='0,0,240,80'>"
                         "<valuebox name='nrOfBits' size='8,8,60,18'/>"
                         "<valuebox name='dataBytePosition0' size='8,34,60,18'/>"
                         "<valuebox name='dataBytePosition1' size='80,34,60,18'/>"
                         "</template>"
                         "</templates></skin>");
        ASSERT_NE(wizard.peekDescription(), nullptr);
        before = UIWizard::instance()->peekDescription();
        // The current description is retained so that it survives being replaced and can be put
        // back in TearDown.
        if (before) before->retain();
        UIWizard::instance()->setDescription(wizard.peekDescription());
        creator = creatorOf(10, false);
    }
    void TearDown() override
    {
        // The windows are closed while the test's skin and display are still in place. Both are
        // members of the fixture, so the global wizard and the display pointer must let go of them
        // before the fixture is destroyed.
        if (screen) screen->release();
        UDesktop::closeAll();
        UIWizard::instance()->setDescription(before);
        if (before) before->release();
        creator->releaseRef();
        UPlatformDisplay::set(nullptr);
    }
    // The window takes the size of its content, so the whole editor lies inside it. The caller
    // closes and releases the window.
    UWindow* windowWith(UView* content)
    {
        auto* window = new UWindow(URect(0, 0, content->getWidth(), content->getHeight()), 255, u"Value");
        window->addView(content);
        window->show();
        return window;
    }
    std::vector<std::string> paintedTexts(UWindow* window)
    {
        window->setUpdateLocked(false);
        if (screen) screen->release();
        // A new screen ties the window to the recording context for each call. The recording is
        // cleared after that and the whole window is invalidated, so the texts returned come from
        // one complete repaint and not from earlier drawing.
        screen = new UScreen(window, &recording);
        recording.clear();
        window->invalidate();
        window->updateNow(true);
        std::vector<std::string> texts;
        for (const auto& call : recording.getCalls())
            if (call.name == "paint") texts.push_back(call.text);
        return texts;
    }
    static bool hasText(const std::vector<std::string>& texts, const std::string& text)
    {
        for (const std::string& each : texts)
            if (each.find("\"" + text + "\"") != std::string::npos) return true;
        return false;
    }

    Platform::HeadlessDisplay display;
    UIWizard wizard;
    UIDescription* before = nullptr;
    Platform::RecordingContext recording;
    UScreen* screen = nullptr;
    SimpleCreator* creator = nullptr;
};

TEST_F(ValueEditorDrawingTest, TheGeneralEditorDrawsOneRowPerBitWithItsOffsets)
{
    GeneralValue* value = generalValueAt({15, 22, 37});
    auto* controller = static_cast<MidiGeneralValueController*>(value->createEditor(nullptr, creator));
    UView* view = controller->createEditView();
    // From here on the controller is alive only through the view, so it may be used until the
    // window is closed.
    controller->releaseRef(); // the frame keeps it
    ASSERT_NE(view, nullptr);
    UWindow* window = windowWith(view);
    PMidiGeneralValueDef* definition = controller->getBitsDefinition();
    ASSERT_NE(definition, nullptr);
    ASSERT_NE(definition->getView(), nullptr);
    EXPECT_EQ(definition->getView()->getRowCount(), 3);

    // Bit 2 at 37: byte 4, bit offset 2.
    const std::vector<std::string> expected[] = {{"0", "1", "0"}, {"1", "2", "1"}, {"2", "4", "2"}};
    for (int32 row = 0; row < 3; ++row)
        for (int32 column = 0; column < 3; ++column)
        {
            Veltraxon::String text = definition->cellText(column, row);
            text.toMultiByte();
            EXPECT_EQ(std::string(text.text8()), expected[row][column]) << row << "," << column;
        }
    const std::vector<std::string> texts = paintedTexts(window);
    for (const char* title : {"Bit Weight", "Byte", "Bit"})
        EXPECT_TRUE(hasText(texts, title)) << title;
    EXPECT_TRUE(hasText(texts, "4")) << "bit 2's byte";

    // An edit through the table shows at once.
    ASSERT_TRUE(definition->createEditControl(definition->getView()->getCellRect(1, 2), 1, 2));
    static_cast<UValueBox*>(definition->getView()->getEditControl())->getValue()->editValue(6);
    // Bit 2 keeps its bit offset 2 and moves to byte 6: 48 + 7 - 2 = 53.
    EXPECT_EQ(value->getBitPosition(2), 53);
    // The edit box is taken away before the repaint, so the 6 found below is drawn by the table
    // cell and not by the box.
    definition->getView()->setEditControl(nullptr);
    EXPECT_TRUE(hasText(paintedTexts(window), "6"));
    window->close();
    window->release();
    value->releaseRef();
}

TEST_F(ValueEditorDrawingTest, TheSimpleEditorShowsItsPositionsEnabledOrNot)
{
    auto* value = new SimpleValue(7, 7, 0, kNoTag, 5);
    auto* controller = static_cast<MidiSimpleValueController*>(value->createEditor(nullptr, creator));
    UView* view = controller->createEditView();
    controller->releaseRef();
    ASSERT_NE(view, nullptr);
    UWindow* window = windowWith(view);
    const std::vector<std::string> texts = paintedTexts(window);
    // The bit count box shows 7, so a painted 5 points to the first byte position.
    EXPECT_TRUE(hasText(texts, "5"));
    EXPECT_FALSE(controller->getBytePositionValue(1)->isEnabled());
    window->close();
    window->release();
    EXPECT_EQ(value->getRefCount(), 1) << "the closed editor let the value go";
    value->releaseRef();
}

} // namespace
