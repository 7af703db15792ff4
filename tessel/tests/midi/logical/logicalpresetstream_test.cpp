#include "midi/logical/logicalpreset.h"

#include "base/archive/fnewarchive.h"
#include "base/containers/cmlinkedlist.h"
#include "base/streams/fstream.h"
#include "base/streams/fmemorystream.h"
#include "base/values/uvalue.h"
#include "midi/logical/letokens.h"
#include "midi/logical/levalues.h"
#include "midi/logical/logicalpresetfile.h"
#include "midi/model/mmidievent.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

struct PresetStreamReleaser
{
    void operator()(CmObject* object) const
    {
        if (object) object->releaseRef();
    }
};
using PresetHeld = std::unique_ptr<logicalPreset, PresetStreamReleaser>;

using Bytes = std::vector<uint8>;

Bytes presetBytes(logicalPreset& preset)
{
    FMemoryStream stream;
    EXPECT_TRUE(preset.savePreset(stream));
    const auto* data = static_cast<const uint8*>(stream.getData());
    return Bytes(data, data + stream.getSize());
}

bool loadBytes(logicalPreset& preset, const Bytes& bytes)
{
    FMemoryStream stream;
    if (!bytes.empty()) stream.writeRaw(bytes.data(), static_cast<int64>(bytes.size()));
    return preset.loadPreset(stream);
}

// A preset with empty lists; the constructor's plain pair has no lines.
logicalPreset* makeEmptyPreset()
{
    auto* preset = new logicalPreset;
    preset->setFunction(logicalPreset::kTransform);
    return preset;
}

// One line of every class with a stored form of its own:
// ( Value1 inside 60 72 AND Type = "PMidiNoteEvent" ), Value1 add 12, Type.
logicalPreset* makeLinedPreset()
{
    auto* preset = new logicalPreset;
    preset->setComment(u"up an octave");
    preset->setExtraText(u"more");
    preset->getExpertValue()->setValue(1);
    preset->setFunction(logicalPreset::kCopy);
    preset->getDomainValue()->setValue(1);

    CmLinkedList& conditions = preset->getConditions();
    conditions.append(new leToken(logicalPreset::kOpenBracket));
    auto* range = new leValue1Target;
    range->setOperatorCode(207);
    range->setWord(3);
    range->setParameters(new LeUIntValue(0, 127), new LeUIntValue(0, 127));
    range->getParameter1()->setValue(60);
    range->getParameter2()->setValue(72);
    conditions.append(range);
    conditions.append(new leToken(103));
    auto* type = new leTypesTarget;
    type->setOperatorCode(200);
    type->setText(u"PMidiNoteEvent");
    // Pitch bend: the kinds are mixed, so Value 1 counts plain numbers.
    type->setParameters(new LeTypeValue(0, 6), nullptr);
    type->getParameter1()->setValue(5);
    conditions.append(type);
    conditions.append(new leToken(logicalPreset::kCloseBracket));

    auto* add = new leActionTargetValue1;
    add->setOperationCode(304);
    add->setParameters(new LeUIntValue(0, 127), new LeUIntValue(0, 127));
    add->getParameter1()->setValue(12);
    preset->getActions().append(add);
    auto* retype = new leActionTargetTypes;
    retype->setOperationCode(312);
    retype->setFlag(1);
    retype->text.assign(u"PMidiPolyPressureEvent");
    preset->getActions().append(retype);
    return preset;
}

std::string tokenShape(const CmLinkedList& list)
{
    std::string shape;
    CmIterator* each = list.newIterator();
    while (CmObject* line = each->next())
    {
        shape += line->isA("leConditionTarget") ? "c" : line->isA("leToken") ? "t" : line->isA("leActionBase") ? "a" : "?";
        if (line->isA("leToken")) shape += std::to_string(static_cast<leToken*>(line)->getCode());
        shape += ' ';
    }
    delete each;
    return shape;
}

void appendInt32(Bytes& bytes, int32 value)
{
    for (int32 i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8>(uint32(value) >> (8 * i)));
}

// The stored form of an empty text: a count of 0.
void appendEmptyText(Bytes& bytes)
{
    appendInt32(bytes, 0);
}

void appendEmptyList(Bytes& bytes)
{
    appendInt32(bytes, 10);
    bytes.insert(bytes.end(), {0x01, 0x00});
    appendInt32(bytes, 0);
}

} // namespace

// The whole stored form of a preset without lines, in the order and widths
// files of other programs hold it: any change of layout breaks them.
TEST(LogicalPresetStream, EmptyPresetIsTheStoredLayoutByteForByte)
{
    PresetHeld preset(makeEmptyPreset());
    Bytes expected;
    appendInt32(expected, 16384);
    appendInt32(expected, 0);
    appendEmptyText(expected);
    appendEmptyList(expected);
    appendEmptyList(expected);
    appendEmptyText(expected);
    appendInt32(expected, logicalPreset::kTransform);
    appendInt32(expected, 0);
    for (int32 i = 0; i < 4; ++i) appendInt32(expected, 0);
    EXPECT_EQ(presetBytes(*preset), expected);
}

TEST(LogicalPresetStream, LinesOfEveryStoredClassReadBackAndWriteTheSameBytes)
{
    PresetHeld source(makeLinedPreset());
    const Bytes bytes = presetBytes(*source);
    // The line fields lie where the table puts them: the action list's
    // header right after the comment.
    ASSERT_GT(bytes.size(), 40u);

    PresetHeld copy(makeEmptyPreset());
    ASSERT_TRUE(loadBytes(*copy, bytes));
    EXPECT_EQ(presetBytes(*copy), bytes);

    EXPECT_EQ(tokenShape(copy->getConditions()), "t101 c100 t103 c100 t102 ");
    EXPECT_EQ(tokenShape(copy->getActions()), "a a ");
    EXPECT_EQ(std::u16string(copy->getComment().text16()), u"up an octave");
    EXPECT_EQ(std::u16string(copy->getExtraText().text16()), u"more");
    EXPECT_EQ(copy->getExpertValue()->getValue(), 1);
    EXPECT_EQ(copy->getFunction(), logicalPreset::kCopy);
    EXPECT_EQ(copy->getFunctionValue()->getValue(), logicalPreset::kCopy);
    EXPECT_EQ(copy->getDomainValue()->getValue(), 1);

    CmIterator* each = copy->getConditions().newIterator();
    each->next();
    auto* range = static_cast<leConditionTarget*>(each->next());
    each->next();
    auto* type = static_cast<leTypesTarget*>(each->next());
    delete each;
    ASSERT_TRUE(range->isA("leValue1Target"));
    EXPECT_EQ(range->getOperator(), 207);
    EXPECT_EQ(range->getWord(), 3);
    ASSERT_TRUE(range->getParameter1() && range->getParameter2());
    EXPECT_TRUE(range->getParameter1()->isA("LeUIntValue"));
    EXPECT_EQ(range->getParameter1()->getValue(), 60);
    EXPECT_EQ(range->getParameter2()->getValue(), 72);
    ASSERT_TRUE(type->isA("leTypesTarget"));
    EXPECT_EQ(std::u16string(type->getText().text16()), u"PMidiNoteEvent");
    EXPECT_EQ(type->getParameter2(), nullptr) << "a missing parameter stays missing";

    auto* add = static_cast<leActionBase*>(copy->getActions().at(0));
    ASSERT_TRUE(add->isA("leActionTargetValue1"));
    EXPECT_EQ(add->getOperation(), 304);
    EXPECT_EQ(add->getTarget(), 4002);
    EXPECT_EQ(add->getPreset(), copy.get()) << "read actions belong to the preset that read them";
    ASSERT_TRUE(add->getParameter1());
    EXPECT_EQ(add->getParameter1()->getValue(), 12);
    auto* retype = static_cast<leActionTargetTypes*>(copy->getActions().at(1));
    ASSERT_TRUE(retype->isA("leActionTargetTypes"));
    EXPECT_EQ(std::u16string(retype->text.text16()), u"PMidiPolyPressureEvent");
    EXPECT_EQ(retype->getFlag(), 1);
    EXPECT_EQ(retype->getOperation(), 312);
}

// The older form: the first word is the function, the fields up to the
// extra text follow and the domain is MIDI whatever the preset had.
TEST(LogicalPresetStream, OlderFormReadsItsFunctionAndTheMidiDomain)
{
    PresetHeld source(makeLinedPreset());
    Bytes bytes = presetBytes(*source);
    bytes.resize(bytes.size() - 6 * 4);

    const struct
    {
        int32 first;
        int32 function;
    } cases[] = {{5, logicalPreset::kExtract}, {0, logicalPreset::kDelete}, {9, logicalPreset::kSelect}};
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.first);
        Bytes older = bytes;
        for (int32 i = 0; i < 4; ++i) older[size_t(i)] = static_cast<uint8>(uint32(each.first) >> (8 * i));
        PresetHeld preset(makeEmptyPreset());
        preset->getDomainValue()->setValue(1);
        ASSERT_TRUE(loadBytes(*preset, older));
        EXPECT_EQ(preset->getFunction(), each.function);
        EXPECT_EQ(preset->getDomainValue()->getValue(), 0);
        EXPECT_EQ(tokenShape(preset->getConditions()), "t101 c100 t103 c100 t102 ");
        EXPECT_EQ(std::u16string(preset->getComment().text16()), u"up an octave");
    }
}

TEST(LogicalPresetStream, StoredFunctionAndDomainAreClamped)
{
    PresetHeld source(makeEmptyPreset());
    Bytes bytes = presetBytes(*source);
    const size_t function = bytes.size() - 6 * 4;
    bytes[function] = 99;
    bytes[function + 4] = 7;
    PresetHeld preset(makeEmptyPreset());
    ASSERT_TRUE(loadBytes(*preset, bytes));
    EXPECT_EQ(preset->getFunction(), logicalPreset::kSelect);
    EXPECT_EQ(preset->getDomainValue()->getValue(), 2);
}

// Every cut of a stored preset fails and leaves what the preset held.
TEST(LogicalPresetStream, TruncatedStreamsLeaveThePresetAsItWas)
{
    PresetHeld source(makeLinedPreset());
    const Bytes bytes = presetBytes(*source);
    PresetHeld target(makeLinedPreset());
    target->setComment(u"kept");
    const Bytes before = presetBytes(*target);
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        SCOPED_TRACE(length);
        const Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_FALSE(loadBytes(*target, cut));
        ASSERT_EQ(presetBytes(*target), before);
    }
}

// A list holds only its own kind of line: an action among the conditions or
// a logic token among the actions is dropped on reading.
TEST(LogicalPresetStream, LinesOfTheWrongKindAreDropped)
{
    PresetHeld source(makeEmptyPreset());
    source->getConditions().append(new leToken(104));
    source->getConditions().append(new leActionTargetValue2(source.get(), 304, 1.0, 0.0));
    source->getActions().append(new leToken(103));
    source->getActions().append(new leActionTargetChannel(source.get(), 312, 2.0, 0.0));
    PresetHeld preset(makeEmptyPreset());
    ASSERT_TRUE(loadBytes(*preset, presetBytes(*source)));
    EXPECT_EQ(tokenShape(preset->getConditions()), "t104 ");
    EXPECT_EQ(tokenShape(preset->getActions()), "a ");
}

namespace
{

// A condition line whose stored first parameter is a text, not a value.
class StrayParameterTarget : public leValue1Target
{
    CM_DECLARE_CLASS(StrayParameterTarget, leValue1Target)
    StrayParameterTarget() = default;
    StrayParameterTarget(const StrayParameterTarget& other) = default;
    bool writeBinary(FArchive& archive) override
    {
        FStream* stream = archive.getStream();
        auto* stray = new CmString(u"stray");
        auto* second = new LeUIntValue(0, 127);
        second->setValue(9);
        const bool ok = stream->writeInt32(100) && stream->writeInt32(200) && stream->writeInt32(0) &&
                        archive.writeObject(stray, false) && archive.writeObject(second, false);
        stray->releaseRef();
        second->releaseRef();
        return ok;
    }
};
CM_IMPLEMENT_CLASS(StrayParameterTarget, leValue1Target, 0);

} // namespace

// A parameter stored as something other than a value is never handed to
// code that reads it as one: the read fails and the preset stays as it was.
TEST(LogicalPresetStream, ParameterThatIsNoValueFailsTheRead)
{
    PresetHeld source(makeEmptyPreset());
    source->getConditions().append(new StrayParameterTarget);
    PresetHeld preset(makeLinedPreset());
    const Bytes before = presetBytes(*preset);
    EXPECT_FALSE(loadBytes(*preset, presetBytes(*source)));
    EXPECT_EQ(presetBytes(*preset), before);
}

namespace
{

struct PresetFolder
{
    PresetFolder()
    {
        char pattern[] = "/tmp/lprXXXXXX";
        const char* made = mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        path = made ? made : "/tmp";
    }
    ~PresetFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string file(const char* name) const { return path + "/" + name; }
    std::string path;
};

Bytes fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(LogicalPresetFile, FileHoldsTheStoredFormAndReadsBack)
{
    PresetFolder folder;
    const std::string path = folder.file("Octave.lpr");
    PresetHeld source(makeLinedPreset());
    ASSERT_TRUE(LogicalPresetFile::write(*source, path.c_str()));
    EXPECT_EQ(fileBytes(path), presetBytes(*source));
    EXPECT_TRUE(fileBytes(path + ".saving").empty()) << "no scratch file stays";

    PresetHeld preset(makeEmptyPreset());
    ASSERT_TRUE(LogicalPresetFile::read(path.c_str(), *preset));
    EXPECT_EQ(presetBytes(*preset), presetBytes(*source));

    // Writing again replaces the file.
    PresetHeld empty(makeEmptyPreset());
    ASSERT_TRUE(LogicalPresetFile::write(*empty, path.c_str()));
    EXPECT_EQ(fileBytes(path), presetBytes(*empty));
}

TEST(LogicalPresetFile, FailuresAreReportedAndChangeNothing)
{
    PresetFolder folder;
    PresetHeld preset(makeLinedPreset());
    const Bytes before = presetBytes(*preset);

    EXPECT_FALSE(LogicalPresetFile::read(folder.file("missing.lpr").c_str(), *preset));
    EXPECT_FALSE(LogicalPresetFile::write(*preset, folder.file("no/such/folder.lpr").c_str()));

    const std::string garbage = folder.file("garbage.lpr");
    std::ofstream(garbage, std::ios::binary) << "not a preset at all";
    EXPECT_FALSE(LogicalPresetFile::read(garbage.c_str(), *preset));

    const std::string empty = folder.file("empty.lpr");
    std::ofstream(empty, std::ios::binary).flush();
    EXPECT_FALSE(LogicalPresetFile::read(empty.c_str(), *preset));
    EXPECT_EQ(presetBytes(*preset), before);
}

// Reading repairs what moving needs: a Position line moving by or setting to
// an amount gets a unit and a time value of the right classes (the number
// kept, a right class kept as it is), and a track operation gets its own
// parameters back with the number that was read.
TEST(LogicalPresetStream, ReadingRepairsPositionAndTrackOperationParameters)
{
    PresetHeld source(makeEmptyPreset());
    auto* by = new leActionTargetStart(source.get(), 304, 480.0, 1.0);
    source->getActions().append(by);
    auto* to = new leActionTargetStart(source.get(), 312, 0.0, 0.0);
    to->setOperation(0, 312);
    to->getParameter1()->setValue(960);
    source->getActions().append(to);
    auto* scaled = new leActionTargetStart(source.get(), 307, 2.0, 0.0);
    source->getActions().append(scaled);
    auto* track = new leActionTargetTrackOp;
    track->setOperationCode(335);
    auto* stray = new LeUIntValue(0, 9);
    stray->setValue(2);
    track->setParameters(stray, nullptr);
    source->getActions().append(track);

    PresetHeld preset(makeEmptyPreset());
    ASSERT_TRUE(loadBytes(*preset, presetBytes(*source)));
    ASSERT_EQ(preset->getActions().count(), 4);
    auto* readBy = static_cast<leActionBase*>(preset->getActions().at(0));
    ASSERT_TRUE(readBy->getParameter1()->isA("LeTTimeDiffValue"));
    EXPECT_EQ(readBy->getParameter1()->getValue(), 480);
    ASSERT_TRUE(readBy->getParameter2()->isA("LeDomainTypeValue"));
    EXPECT_EQ(readBy->getParameter2()->getValue(), 0);
    auto* readTo = static_cast<leActionBase*>(preset->getActions().at(1));
    ASSERT_TRUE(readTo->getParameter1()->isA("LeTTimeValue"));
    EXPECT_EQ(readTo->getParameter1()->getValue(), 960);
    auto* readScaled = static_cast<leActionBase*>(preset->getActions().at(2));
    EXPECT_TRUE(readScaled->getParameter1()->isA("LeUFloatValue")) << "scaling keeps its number class";
    auto* readTrack = static_cast<leActionBase*>(preset->getActions().at(3));
    ASSERT_TRUE(readTrack->getParameter1()->isA("LeGenericOpValue"));
    EXPECT_EQ(readTrack->getParameter1()->getValue(), 2);
    ASSERT_NE(readTrack->getParameter2(), nullptr);

    // Read again, the repaired lines stay as they are.
    PresetHeld again(makeEmptyPreset());
    ASSERT_TRUE(loadBytes(*again, presetBytes(*preset)));
    EXPECT_EQ(presetBytes(*again), presetBytes(*preset));
    // Ticks stay ticks: a musical amount without tracks is not read as
    // seconds.
    auto* againBy = static_cast<leActionBase*>(again->getActions().at(0));
    EXPECT_TRUE(static_cast<TTimeValueBase*>(againBy->getParameter1())->getDomain().isMusical());
    EXPECT_EQ(againBy->getParameter1()->getValue(), 480);
    auto* againTo = static_cast<leActionBase*>(again->getActions().at(1));
    EXPECT_TRUE(static_cast<TTimeValueBase*>(againTo->getParameter1())->getDomain().isMusical());
    EXPECT_EQ(againTo->getParameter1()->getValue(), 960);
}

namespace
{

// A parameter stored as another class than its line installs: the line,
// the stray value's number, and what reading makes of it.
struct StrayParameterCase
{
    const char* what;
    CmObject* (*make)();
    UValue* (*stray)();
    const char* expectedClass;
    // -1: a text value, no number to compare.
    int32 expectedNumber;
};

template <typename Line>
CmObject* strayCondition(int32 comparison)
{
    auto* line = new Line;
    line->setOperatorCode(comparison);
    return line;
}

template <typename Line>
CmObject* strayAction(int32 operation)
{
    auto* line = new Line;
    line->setOperationCode(operation);
    return line;
}

UValue* strayNumber(int32 minimum, int32 maximum, int32 number)
{
    auto* value = new LeUIntValue(minimum, maximum);
    value->setValue(number);
    return value;
}

} // namespace

// Every line, condition or action, reads back with the parameter classes its
// target installs for its comparison or operation, the stored number kept;
// Value 1 takes the note values of a preset whose Type line selects notes.
// The repaired preset then matches as its lines say.
TEST(LogicalPresetStream, ReadingGivesEveryLineTheParameterClassesOfItsTarget)
{
    const StrayParameterCase cases[] = {
        {"Type", [] { return strayCondition<leTypesTarget>(200); }, [] { return strayNumber(0, 9, 0); },
         "LeTypeValue", 144},
        {"Value 1 of a note preset", [] { return strayCondition<leValue1Target>(200); },
         [] { return strayNumber(0, 127, 60); }, "PMidiNoteValue", 60},
        {"Channel", [] { return strayCondition<leChannelTarget>(200); }, [] { return strayNumber(0, 99, 3); },
         "LEMidiChannelValue", 3},
        {"Media Type", [] { return strayCondition<leMediaTypeTarget>(200); },
         [] { return strayNumber(0, 9, 1); }, "LeMediaTypeValue", 1},
        {"Value 2 holding a channel", [] { return strayCondition<leValue2Target>(200); },
         []() -> UValue* {
             auto* value = new LEMidiChannelValue(0, 15);
             value->setValue(9);
             return value;
         },
         "LeUIntValue", 9},
        {"Value 3 of its own class", [] { return strayCondition<leValue3Target>(200); },
         [] { return strayNumber(0, 127, 5); }, "LeUIntValue", 5},
        {"Name", [] { return strayCondition<leNameTypeTarget>(200); }, [] { return strayNumber(0, 9, 4); },
         "UStringValue", -1},
        {"action Value 1 add", [] { return strayAction<leActionTargetValue1>(304); },
         []() -> UValue* {
             auto* value = new LEMidiChannelValue(0, 15);
             value->setValue(12);
             return value;
         },
         "LeUIntValue", 12},
        {"action Channel set", [] { return strayAction<leActionTargetChannel>(312); },
         [] { return strayNumber(0, 99, 4); }, "LEMidiChannelValue", 4},
        {"action Type set", [] { return strayAction<leActionTargetTypes>(312); },
         [] { return strayNumber(0, 9, 2); }, "LeTypeValue", 0xB0},
        {"action Name", [] { return strayAction<leActionTargetName>(330); }, [] { return strayNumber(0, 9, 1); },
         "UStringValue", -1},
    };
    for (const StrayParameterCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        PresetHeld source(makeEmptyPreset());
        // A note preset: Type is Note first, the case's line after it.
        auto* note = new leTypesTarget(200, 0.0, 0.0);
        source->getConditions().append(note);
        CmObject* line = c.make();
        if (line->isA("leConditionTarget"))
        {
            source->getConditions().append(new leToken(logicalPreset::kAnd));
            static_cast<leConditionTarget*>(line)->setParameters(c.stray(), nullptr);
            source->getConditions().append(line);
        }
        else
        {
            static_cast<leActionBase*>(line)->setParameters(c.stray(), nullptr);
            source->getActions().append(line);
        }

        PresetHeld preset(makeEmptyPreset());
        ASSERT_TRUE(loadBytes(*preset, presetBytes(*source)));
        EXPECT_EQ(preset->getEventKindMask(), 1);
        UValue* first = nullptr;
        UValue* second = nullptr;
        if (line->isA("leConditionTarget"))
        {
            ASSERT_EQ(preset->getConditions().count(), 3);
            auto* read = static_cast<leConditionTarget*>(preset->getConditions().at(2));
            first = read->getParameter1();
            second = read->getParameter2();
        }
        else
        {
            ASSERT_EQ(preset->getActions().count(), 1);
            auto* read = static_cast<leActionBase*>(preset->getActions().at(0));
            first = read->getParameter1();
            second = read->getParameter2();
        }
        ASSERT_NE(first, nullptr);
        EXPECT_STREQ(first->className(), c.expectedClass);
        // A text value holds no number.
        if (c.expectedNumber >= 0) EXPECT_EQ(first->getValue(), c.expectedNumber);
        EXPECT_EQ(second, nullptr) << "a missing second parameter stays missing";
        // Repaired once, the bytes read back as they are.
        PresetHeld again(makeEmptyPreset());
        ASSERT_TRUE(loadBytes(*again, presetBytes(*preset)));
        EXPECT_EQ(presetBytes(*again), presetBytes(*preset));
    }
}

// Value 1 of a note preset stored as plain numbers still finds its note,
// and of a preset without a Type line keeps its plain numbers.
TEST(LogicalPresetStream, AValueOneLineReadIntoANotePresetMatchesItsNote)
{
    PresetHeld source(makeEmptyPreset());
    source->getConditions().append(new leTypesTarget(200, 0.0, 0.0));
    source->getConditions().append(new leToken(logicalPreset::kAnd));
    auto* value = new leValue1Target(200, 0.0, 0.0);
    value->setParameters(strayNumber(0, 127, 60), strayNumber(0, 127, 0));
    source->getConditions().append(value);
    PresetHeld preset(makeEmptyPreset());
    ASSERT_TRUE(loadBytes(*preset, presetBytes(*source)));
    std::unique_ptr<MMidiNote, PresetStreamReleaser> on60(new MMidiNote(60, 100));
    std::unique_ptr<MMidiNote, PresetStreamReleaser> on61(new MMidiNote(61, 100));
    EXPECT_TRUE(preset->passes(leEventRef::ofMidiEvent(on60.get())));
    EXPECT_FALSE(preset->passes(leEventRef::ofMidiEvent(on61.get())));

    PresetHeld plain(makeEmptyPreset());
    auto* alone = new leValue1Target(200, 0.0, 0.0);
    alone->setParameters(strayNumber(0, 127, 60), strayNumber(0, 127, 0));
    plain->getConditions().append(alone);
    PresetHeld read(makeEmptyPreset());
    ASSERT_TRUE(loadBytes(*read, presetBytes(*plain)));
    auto* readLine = static_cast<leConditionTarget*>(read->getConditions().at(0));
    EXPECT_STREQ(readLine->getParameter1()->className(), "LeUIntValue");
    EXPECT_TRUE(read->passes(leEventRef::ofMidiEvent(on60.get())));
}
