// The input transformer on live input and in storage: messages pass while
// every transformer is off; a filter drops notes with their note-offs; a
// transposing transformer sends each note-off to the key its note-on left
// with, also when the note-off itself does not pass; a velocity-0 note-on
// leaves as a note-off; a drop stops the transformers behind; what the GUI
// edits reaches live input only when published; the values by name and
// tag; the attribute and binary forms, with the stored selection kept in
// range and a stream that breaks off leaving four empty transformers.

#include "midi/logical/inputtransformer.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/containers/cmlinkedlist.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/utf8text.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "midi/logical/logicalpreset.h"
#include "midi/logical/logicalsettings.h"
#include "midi/pmidievent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace LogicalInputTransformerTests
{

struct Bytes
{
    int32 status;
    int32 data1;
    int32 data2;
    bool operator==(const Bytes& other) const = default;
};

std::ostream& operator<<(std::ostream& out, const Bytes& b)
{
    return out << std::hex << "0x" << b.status << std::dec << " " << b.data1 << " " << b.data2;
}

class InputTransformerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        LogicalSettings::buildTables();
        module = new InputTransformer;
    }
    void TearDown() override { module->releaseRef(); }

    // Transformer i with the scripts and the function, switched on and
    // published.
    void setUp(int32 i, const char16* conditions, const char16* actions, int32 function)
    {
        logicalPreset* preset = module->getPreset(i);
        ASSERT_NE(preset, nullptr);
        ASSERT_TRUE(preset->readConditions(conditions)) << i;
        if (actions) ASSERT_TRUE(preset->readActions(actions)) << i;
        preset->setFunction(function);
        preset->updateEventKindMask();
        preset->validate();
        module->presetChanged(i);
        module->getActiveValue(i)->setValue(1);
    }
    // One message through live input: its answer and what left.
    int32 send(const Bytes& in, Bytes& out)
    {
        PMidiEvent event(static_cast<uint8>(in.status), static_cast<uint8>(in.data1), static_cast<uint8>(in.data2));
        const int32 answer = module->transformInput(&event);
        out = {event.getStatusByte(), event.getData1(), event.getData2()};
        return answer;
    }

    InputTransformer* module = nullptr;
};

TEST_F(InputTransformerTest, EverythingPassesUnchangedWhileAllAreOff)
{
    // A preset that would drop everything, not switched on.
    setUp(0, u"( Type is 144 ) ", nullptr, logicalPreset::kDelete);
    module->getActiveValue(0)->setValue(0);
    EXPECT_FALSE(module->anyActive());
    for (const Bytes& in : {Bytes{0x90, 60, 100}, Bytes{0x80, 60, 30}, Bytes{0x91, 61, 0}, Bytes{0xB2, 7, 99},
                            Bytes{0xE0, 0, 64}})
    {
        Bytes out{};
        EXPECT_EQ(send(in, out), InputTransformer::kKeep) << in;
        // Not even a note-off is put into its note-on form and back.
        EXPECT_EQ(out, in);
    }
}

TEST_F(InputTransformerTest, AFilterOfNotesDropsNoteOnsAndTheirNoteOffs)
{
    setUp(0, u"( Type is 144 ) ", nullptr, logicalPreset::kDelete);
    const struct
    {
        Bytes in;
        int32 answer;
    } cases[] = {
        {{0x90, 60, 100}, InputTransformer::kDrop},
        {{0x80, 60, 30}, InputTransformer::kDrop},
        {{0x93, 60, 0}, InputTransformer::kDrop},
        {{0xB0, 7, 100}, InputTransformer::kKeep},
        {{0xC0, 5, 0}, InputTransformer::kKeep},
    };
    for (const auto& c : cases)
    {
        Bytes out{};
        EXPECT_EQ(send(c.in, out), c.answer) << c.in;
    }
}

TEST_F(InputTransformerTest, TheNoteOffOfATransposedNoteGoesToTheTransposedKey)
{
    // Only sounding notes pass: a note-off, judged as a note-on of velocity
    // 0, never does, yet it must end the note its note-on started.
    setUp(1, u"( Type is 144 AND Value2 > 0 ) ", u" Value1 add 12", logicalPreset::kTransform);
    Bytes out{};
    EXPECT_EQ(send({0x92, 60, 100}, out), InputTransformer::kKeep);
    EXPECT_EQ(out, (Bytes{0x92, 72, 100}));
    EXPECT_EQ(send({0x82, 60, 33}, out), InputTransformer::kKeep);
    EXPECT_EQ(out, (Bytes{0x82, 72, 33}));
    // A note-on of velocity 0 ends it the same way, as a note-off of 64.
    EXPECT_EQ(send({0x92, 61, 90}, out), InputTransformer::kKeep);
    EXPECT_EQ(send({0x92, 61, 0}, out), InputTransformer::kKeep);
    EXPECT_EQ(out, (Bytes{0x82, 73, 64}));
    // A key on another channel has its own entry; one never played stays.
    EXPECT_EQ(send({0x83, 60, 10}, out), InputTransformer::kKeep);
    EXPECT_EQ(out, (Bytes{0x83, 60, 10}));
}

TEST_F(InputTransformerTest, AVelocityZeroNoteOnLeavesAsANoteOff)
{
    setUp(0, u"( Channel = 15 ) ", nullptr, logicalPreset::kDelete);
    Bytes out{};
    EXPECT_EQ(send({0x91, 60, 0}, out), InputTransformer::kKeep);
    EXPECT_EQ(out, (Bytes{0x81, 60, 64}));
    EXPECT_EQ(send({0x81, 62, 20}, out), InputTransformer::kKeep);
    EXPECT_EQ(out, (Bytes{0x81, 62, 20}));
}

TEST_F(InputTransformerTest, ADropStopsTheTransformersBehind)
{
    // Transformer 2 would move every controller; transformer 1 drops volume.
    setUp(1, u"( Type is 176 AND Value1 = 7 ) ", nullptr, logicalPreset::kDelete);
    setUp(2, u"( Type is 176 ) ", u" Value1 add 1", logicalPreset::kTransform);
    Bytes out{};
    EXPECT_EQ(send({0xB0, 7, 100}, out), InputTransformer::kDrop);
    EXPECT_EQ(out, (Bytes{0xB0, 7, 100}));
    EXPECT_EQ(send({0xB0, 10, 100}, out), InputTransformer::kKeep);
    EXPECT_EQ(out, (Bytes{0xB0, 11, 100}));
    // Transformer 0 runs first: switched on with the same move, it moves
    // volume to 8 before transformer 1 looks, so nothing drops.
    setUp(0, u"( Type is 176 ) ", u" Value1 add 1", logicalPreset::kTransform);
    EXPECT_EQ(send({0xB0, 7, 100}, out), InputTransformer::kKeep);
    EXPECT_EQ(out, (Bytes{0xB0, 9, 100}));
}

TEST_F(InputTransformerTest, LiveInputRunsThePublishedEditOnly)
{
    setUp(0, u"( Type is 144 ) ", u" Value1 add 12", logicalPreset::kTransform);
    Bytes out{};
    send({0x90, 60, 100}, out);
    EXPECT_EQ(out.data1, 72);
    // An edit the GUI has not published leaves live input as it was...
    logicalPreset* preset = module->getPreset(0);
    ASSERT_TRUE(preset->readActions(u" Value1 add 1"));
    send({0x90, 50, 100}, out);
    EXPECT_EQ(out.data1, 62);
    // ...and the notice of the preset's change publishes it.
    preset->changed(UValue::kChanged);
    send({0x90, 50, 100}, out);
    EXPECT_EQ(out.data1, 51);
    // The action type of the selected transformer is its function.
    module->getActionTypeValue()->setValueAndUpdate(InputTransformer::kFilter);
    EXPECT_EQ(preset->getFunction(), logicalPreset::kDelete);
    EXPECT_EQ(send({0x90, 50, 100}, out), InputTransformer::kDrop);
    // "Init" empties the selected preset: with no line nothing passes.
    module->getInitValue()->setValueAndUpdate(1);
    EXPECT_EQ(preset->getConditions().count(), 0);
    EXPECT_EQ(preset->getActions().count(), 0);
    EXPECT_EQ(send({0x90, 50, 100}, out), InputTransformer::kKeep);
    EXPECT_EQ(out.data1, 50);
}

TEST_F(InputTransformerTest, ValuesByNameAndTagSelectAndSwitch)
{
    struct Case
    {
        const char8* name;
        int32 tag;
    };
    const Case cases[] = {{"InputTransformerSelected1", 0},  {"InputTransformerSelected4", 3},
                          {"InputTransformerActive1", 4},    {"InputTransformerActive4", 7},
                          {"InputTransformerInit", 8},       {"InputTransformerActionType", 9},
                          {"InputTransformerInfoDisplay", 10}};
    for (const Case& c : cases)
    {
        UValue* byName = module->findValueByPath(c.name);
        ASSERT_NE(byName, nullptr) << c.name;
        EXPECT_EQ(byName, module->getValueByTag(c.tag)) << c.name;
        EXPECT_EQ(byName->getOwner(), module) << c.name;
    }
    for (const char8* other : {"InputTransformerSelected0", "InputTransformerSelected5", "InputTransformerActive",
                               "InputTransformerSelected12"})
        EXPECT_EQ(module->findValueByPath(other), nullptr) << other;
    EXPECT_EQ(module->getValueByTag(11), nullptr);
    EXPECT_EQ(module->getValueByTag(-1), nullptr);

    // Choosing the third selects it and no other; its comment shows.
    module->getPreset(2)->setComment(u"drums");
    module->findValueByPath("InputTransformerSelected3")->setValueAndUpdate(1);
    EXPECT_EQ(module->selectedIndex(), 2);
    for (int32 i = 0; i < InputTransformer::kTransformers; ++i)
        EXPECT_EQ(module->getSelectedValue(i)->getValue(), i == 2 ? 1 : 0) << i;
    EXPECT_EQ(utf8Of(module->getInfoDisplay()->getString()), "drums");
    module->getInfoDisplay()->setString(u"kit");
    module->getInfoDisplay()->changed(UValue::kChanged);
    EXPECT_EQ(utf8Of(module->getPreset(2)->getComment()), "kit");
    // Selecting a number outside the four changes nothing.
    module->selectTransformer(4);
    module->selectTransformer(-1);
    EXPECT_EQ(module->selectedIndex(), 2);
    module->findValueByPath("InputTransformerActive2")->setValueAndUpdate(1);
    EXPECT_TRUE(module->isActive(1));
    EXPECT_FALSE(module->isActive(2));
    EXPECT_FALSE(module->isActive(4));
}

// The scripts, switches and selection a module holds, to compare two.
struct Held
{
    std::vector<std::string> conditions;
    std::vector<std::string> actions;
    std::vector<int32> functions;
    std::vector<int32> active;
    std::vector<int32> selected;
    int32 index = -1;
    bool operator==(const Held& other) const = default;
};

Held heldBy(InputTransformer& module)
{
    Held held;
    for (int32 i = 0; i < InputTransformer::kTransformers; ++i)
    {
        Veltraxon::String text;
        module.getPreset(i)->printConditions(text, true);
        held.conditions.push_back(utf8Of(text));
        text.assign(u"");
        module.getPreset(i)->printActions(text, true);
        held.actions.push_back(utf8Of(text));
        held.functions.push_back(module.getPreset(i)->getFunction());
        held.active.push_back(module.getActiveValue(i)->getValue());
        held.selected.push_back(module.getSelectedValue(i)->getValue());
    }
    held.index = module.selectedIndex();
    return held;
}

class InputTransformerStorageTest : public InputTransformerTest
{
protected:
    void fill()
    {
        setUp(0, u"( Type is 144 ) ", u" Value1 add 12", logicalPreset::kTransform);
        setUp(3, u"( Channel = 9 ) ", nullptr, logicalPreset::kDelete);
        module->getActiveValue(0)->setValue(0);
        module->selectTransformer(3);
    }
    std::vector<uint8> binary(InputTransformer& from)
    {
        FMemoryStream stream;
        {
            FNewArchive archive(&stream, true);
            EXPECT_TRUE(from.writeBinary(archive));
        }
        const auto* data = static_cast<const uint8*>(stream.getData());
        return std::vector<uint8>(data, data + stream.getSize());
    }
    bool readInto(InputTransformer& into, const std::vector<uint8>& bytes)
    {
        FMemoryStream stream;
        stream.writeRaw(bytes.data(), static_cast<int64>(bytes.size()));
        stream.rewind();
        FNewArchive archive(&stream, false);
        const bool read = into.readBinary(archive);
        EXPECT_EQ(archive.getError(), 0);
        return read;
    }
};

TEST_F(InputTransformerStorageTest, AttributesGiveBackThePresetsSwitchesAndSelection)
{
    fill();
    const Held before = heldBy(*module);
    auto* attributes = new FAttributes;
    ASSERT_TRUE(module->storeAttributes(*attributes));
    int32 number = 0;
    EXPECT_TRUE(attributes->getInt("NumberOfTransformers", number));
    EXPECT_EQ(number, 4);
    EXPECT_TRUE(attributes->getInt("ActiveC", number));
    EXPECT_EQ(number, 1);
    EXPECT_TRUE(attributes->getInt("Selected@", number));
    EXPECT_EQ(number, 0);
    EXPECT_TRUE(attributes->getInt("ActivePreset", number));
    EXPECT_EQ(number, 3);
    // The key suffix is back at 0 for everybody else.
    EXPECT_EQ(LogicalSettings::instance()->getKeyIndex(), 0);

    auto* back = new InputTransformer;
    ASSERT_TRUE(back->restoreAttributes(*attributes));
    EXPECT_EQ(heldBy(*back), before);
    // Live input runs what was restored.
    PMidiEvent event(0x99, 40, 100);
    EXPECT_EQ(back->transformInput(&event), InputTransformer::kDrop);

    // Without the count nothing is read; a selection outside the four is
    // not taken.
    auto* other = new FAttributes;
    other->setInt("ActivePreset", 2);
    ASSERT_TRUE(back->restoreAttributes(*other));
    EXPECT_EQ(back->selectedIndex(), 3);
    other->setInt("NumberOfTransformers", 1);
    other->setInt("ActivePreset", 9);
    ASSERT_TRUE(back->restoreAttributes(*other));
    EXPECT_EQ(back->selectedIndex(), 3);
    other->releaseRef();
    back->releaseRef();
    attributes->releaseRef();
}

TEST_F(InputTransformerStorageTest, TheBinaryFormReadsBackAndABrokenOneStartsOver)
{
    fill();
    const Held before = heldBy(*module);
    const std::vector<uint8> bytes = binary(*module);
    auto* back = new InputTransformer;
    ASSERT_TRUE(readInto(*back, bytes));
    EXPECT_EQ(heldBy(*back), before);
    EXPECT_EQ(binary(*back), bytes);

    // Cut short anywhere after the count: four empty transformers, all off,
    // transformer 0, and the archive's error cleared.
    auto* fresh = new InputTransformer;
    const Held empty = heldBy(*fresh);
    fresh->releaseRef();
    for (size_t cut : {size_t(6), bytes.size() / 2, bytes.size() - 1})
    {
        std::vector<uint8> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        auto* broken = new InputTransformer;
        broken->getActiveValue(2)->setValue(1);
        EXPECT_FALSE(readInto(*broken, part)) << cut;
        Held held = heldBy(*broken);
        EXPECT_EQ(held.conditions, empty.conditions) << cut;
        EXPECT_EQ(held.active, std::vector<int32>(4, 0)) << cut;
        EXPECT_EQ(held.selected, std::vector<int32>(4, 0)) << cut;
        EXPECT_EQ(held.index, 0) << cut;
        broken->releaseRef();
    }
    back->releaseRef();
}

// The binary form written out here: `count`, then per transformer a
// preset, its switch, its selection and `index`.
std::vector<uint8> storedForm(InputTransformer& from, int32 count, int32 index)
{
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        FStream* out = archive.getStream();
        out->writeInt32(count);
        for (int32 i = 0; i < count; ++i)
        {
            logicalPreset* preset = from.getPreset(std::min(i, InputTransformer::kTransformers - 1));
            EXPECT_TRUE(preset->savePreset(archive));
            out->writeInt32(i < InputTransformer::kTransformers ? from.getActiveValue(i)->getValue() : 1);
            out->writeInt32(i == index ? 1 : 0);
            out->writeInt32(index);
        }
    }
    const auto* data = static_cast<const uint8*>(stream.getData());
    return std::vector<uint8>(data, data + stream.getSize());
}

TEST_F(InputTransformerStorageTest, ExtraStoredTransformersAreReadPastAndTheIndexKeptInRange)
{
    fill();
    // Five: the fifth is read and dropped, and the index after it is still
    // read in step (the last one read wins).
    auto* back = new InputTransformer;
    ASSERT_TRUE(readInto(*back, storedForm(*module, 5, 3)));
    EXPECT_EQ(heldBy(*back), heldBy(*module));

    // A stored index outside the four falls back to transformer 0.
    for (int32 index : {4, 0x7F7F7F7F, -1})
    {
        back->selectTransformer(2);
        ASSERT_TRUE(readInto(*back, storedForm(*module, 4, index))) << index;
        EXPECT_EQ(back->selectedIndex(), 0) << index;
    }
    // A negative count reads no transformer and keeps what was there.
    back->selectTransformer(2);
    ASSERT_TRUE(readInto(*back, storedForm(*module, -1, 0)));
    EXPECT_EQ(back->selectedIndex(), 2);
    EXPECT_TRUE(back->isActive(3));
    back->releaseRef();
}

TEST_F(InputTransformerStorageTest, StoredPresetsApplyToTheSelectedTransformer)
{
    setUp(1, u"( Type is 176 ) ", u" Value1 add 1", logicalPreset::kTransform);
    module->selectTransformer(1);
    CmObject* stored = module->createPresetObject(nullptr);
    ASSERT_NE(stored, nullptr);
    ASSERT_TRUE(stored->isA("FMemoryStream"));
    module->selectTransformer(0);
    ASSERT_TRUE(module->applyPresetObject(nullptr, stored));
    Veltraxon::String text;
    module->getPreset(0)->printConditions(text, true);
    Veltraxon::String expected;
    module->getPreset(1)->printConditions(expected, true);
    EXPECT_EQ(utf8Of(text), utf8Of(expected));
    // Other data, or bytes holding no preset, leave the preset alone.
    EXPECT_FALSE(module->applyPresetObject(nullptr, nullptr));
    EXPECT_FALSE(module->applyPresetObject(nullptr, module->getPreset(2)));
    auto* junk = new FMemoryStream;
    junk->writeInt32(7);
    EXPECT_FALSE(module->applyPresetObject(nullptr, junk));
    text.assign(u"");
    module->getPreset(0)->printConditions(text, true);
    EXPECT_EQ(utf8Of(text), utf8Of(expected));
    junk->releaseRef();
    stored->releaseRef();
}

} // namespace LogicalInputTransformerTests
