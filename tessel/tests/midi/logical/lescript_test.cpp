/*
 * Exercises the text form of logical presets from single words up to whole scripts: finding words
 * and matching keywords, reading conditions and actions into lists, and printing conditions back
 * to text. The reader functions are called in two ways. Called directly with a list and a creating
 * callback, they show what a failed read had already appended; called through the preset, they
 * show that a failure leaves its own lines alone. The helpers reduce a preset to plain strings,
 * one of printed words and one of token codes, so that a table row can state the expected result.
 */
#include "midi/logical/lescript.h"
#include "midi/logical/letokens.h"
#include "midi/logical/levalues.h"
#include "midi/logical/logicalpreset.h"
#include "midi/logical/logicalsettings.h"

#include "base/containers/cmlinkedlist.h"
#include "base/values/uvalue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

// Preset objects are reference counted, so the handle gives its reference back through releaseRef
// instead of deleting the object. unique_ptr skips its deleter for null, so the null test matters
// only when the releaser is called directly.
template <class T>
struct LeScriptReleaser
{
    void operator()(T* object) const
    {
        if (object) object->releaseRef();
    }
};
// Wrap an object straight from new: the handle takes over that first reference, and the object is
// let go even when an ASSERT leaves the test early.
template <class T>
using LeScriptHeld = std::unique_ptr<T, LeScriptReleaser<T>>;

// Widens one byte to one UTF-16 unit, which is right for ASCII only. Text with other characters
// must be written as a u"" literal, as the word limit test does.
std::u16string u16(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// The words of a text, one blank apart.
std::string words(const Veltraxon::String& text)
{
    const std::string bytes = leScript::toUtf8(text.text16());
    std::string out;
    bool blank = true;
    for (char c : bytes)
    {
        if (leScript::isSpace(static_cast<char16>(c)))
            blank = true;
        else
        {
            // The separator is written only when a further word begins, so leading and trailing
            // white space leave no trace: " a \n b " becomes "a b". Comparisons therefore don't
            // depend on how the printer breaks or indents its lines.
            if (blank && !out.empty()) out += ' ';
            out += c;
            blank = false;
        }
    }
    return out;
}

// Printed text with its white space evened out, so it can be compared with a script written on one
// line.
std::string conditionsText(const logicalPreset& preset)
{
    Veltraxon::String text;
    preset.printConditions(text, true);
    return words(text);
}

// The token list as codes: the condition's target word, then its comparison.
std::string codes(const logicalPreset& preset)
{
    std::string out;
    CmIterator* each = preset.getConditions().newIterator();
    while (CmObject* token = each->next())
    {
        if (!out.empty()) out += ' ';
        if (token->isA("leConditionTarget"))
        {
            // The class name stands for the target, so "Value1 >= 60" gives "leValue1Target:203".
            // Parameters are left out; a test that cares about them has to check them separately.
            auto* line = static_cast<leConditionTarget*>(token);
            out += std::string(line->className()) + ":" + std::to_string(line->getOperator());
        }
        else
            out += std::to_string(static_cast<leToken*>(token)->getCode());
    }
    // newIterator hands the iterator to its caller, who has to delete it; the tokens it returned
    // stay with the list.
    delete each;
    return out;
}

} // namespace

TEST(LeScriptWords, WordsAreRunsBetweenWhiteSpaceAndTheLongestKeywordWins)
{
    LogicalSettings::buildTables();
    const std::u16string text = u16(" ab\tcd\r\n ef ");
    // Counted in units, "ab" starts at 1, "cd" at 4 and "ef" at 9. The search leaves the word it
    // starts in, crosses the whole run of white space (here \r, \n and a blank) and answers where
    // the next word begins. After "ef" there is only a blank, hence -1.
    EXPECT_EQ(leScript::nextWord(text.c_str(), 1), 4);
    EXPECT_EQ(leScript::nextWord(text.c_str(), 4), 9);
    EXPECT_EQ(leScript::nextWord(text.c_str(), 9), -1);

    struct Case
    {
        const char* word;
        const LogicalKeyword* table;
        int32 count;
        int32 code;
    };
    // A keyword needs to match only the start of the word, and the longest match wins whatever its
    // place in the table: ">=Cursor" also begins with ">=" (203) and ">" (202) but gives 217. By
    // the same rule "Value1x" still gives 4002. Case counts, so "value1" finds nothing and gives
    // -1.
    const Case cases[] = {
        {">=Cursor", LogicalSettings::getComparisons(), LogicalSettings::kComparisonCount, 217},
        {">=", LogicalSettings::getComparisons(), LogicalSettings::kComparisonCount, 203},
        {">", LogicalSettings::getComparisons(), LogicalSettings::kComparisonCount, 202},
        {"insideCycle", LogicalSettings::getComparisons(), LogicalSettings::kComparisonCount, 218},
        {"insideBarrange", LogicalSettings::getComparisons(), LogicalSettings::kComparisonCount, 206},
        {"inside", LogicalSettings::getComparisons(), LogicalSettings::kComparisonCount, 207},
        {"addLength", LogicalSettings::getActions(), LogicalSettings::kActionCount, 325},
        {"addProperty", LogicalSettings::getActions(), LogicalSettings::kActionCount, 305},
        {"add", LogicalSettings::getActions(), LogicalSettings::kActionCount, 304},
        {"Value1x", LogicalSettings::getConditionTargets(), LogicalSettings::kConditionTargetCount, 4002},
        {"value1", LogicalSettings::getConditionTargets(), LogicalSettings::kConditionTargetCount, -1},
        {"bogus", LogicalSettings::getComparisons(), LogicalSettings::kComparisonCount, -1},
        {"ConnectOut", LogicalSettings::getActions(), LogicalSettings::kActionCount, -1},
    };
    for (const Case& each : cases)
    {
        const std::u16string word = u16(each.word);
        EXPECT_EQ(leScript::longestKeyword(each.table, each.count, word.c_str(), 0), each.code) << each.word;
    }
    const std::u16string list = u16("junk ( Value1");
    EXPECT_EQ(leScript::classifyWord(list.c_str(), 0).kind, leScript::WordKind::kNone);
    EXPECT_EQ(leScript::classifyWord(list.c_str(), 5).code, 101);
    EXPECT_EQ(leScript::classifyWord(list.c_str(), 7).kind, leScript::WordKind::kTarget);
    // Offsets 0 and 5 hold plain words, so the search goes on to the parenthesis at 10.
    EXPECT_EQ(leScript::nextKeyword(u"junk more ( x", 0), 10);
}

TEST(LeScriptConditions, ReadsTokensAndPassesOverWordsBetweenThem)
{
    struct Case
    {
        const char* text;
        bool read;
        const char* tokens;
    };
    // Unknown words are passed over only while a token still follows: "( junk Value1 = 3 )" reads,
    // "junk" alone fails, and blank text is a valid empty list. A target without a comparison adds
    // no line, but "Value1 =" has already added its line when the missing parameter makes the read
    // fail. An unknown comparison is kept as -1 and doesn't fail the read.
    const Case cases[] = {
        {"", true, ""},
        {" \t\r\n ", true, ""},
        {"( Value1 >= 60 )", true, "101 leValue1Target:203 102"},
        {"( junk Value1 = 3 )", true, "101 leValue1Target:200 102"},
        {"Value1x = 3", true, "leValue1Target:200"},
        {"Position >=Cursor 0", true, "lePositionTarget:217"},
        {"Position insideCycle 0 AND Value2 < 5", true, "lePositionTarget:218 103 leValue2Target:204"},
        {"NOT ( Channel != 2 OR Value3 <= 9 )", true,
         "105 101 leChannelTarget:201 104 leValue3Target:205 102"},
        {"( Type is 144 )", true, "101 leTypesTarget:200 102"},
        {"Value1 bogus 5", true, "leValue1Target:-1"},
        {"value1 = 3", false, ""},
        {"junk", false, ""},
        {"Value1", false, ""},
        {"Value1 =", false, "leValue1Target:200"},
        {"Generic = 3", false, ""},
    };
    for (const Case& each : cases)
    {
        LeScriptHeld<logicalPreset> preset(new logicalPreset);
        const std::u16string text = u16(each.text);
        CmLinkedList& list = preset->getConditions();
        // Reads straight into the preset's list, not through preset->readConditions, so lines from
        // a read that fails partway stay visible to codes().
        const bool read = leScript::readConditions(text.c_str(), list, [&](int32 target, int32 comparison) {
            return preset->createCondition(target, comparison);
        });
        EXPECT_EQ(read, each.read) << each.text;
        EXPECT_EQ(codes(*preset), each.tokens) << each.text;
    }

    LeScriptHeld<logicalPreset> preset(new logicalPreset);
    ASSERT_TRUE(preset->readConditions(u"( Value1 >= 60 )"));
    // Index 1, because the opening parenthesis is a token of its own at index 0.
    auto* line = static_cast<leConditionTarget*>(preset->getConditions().at(1));
    EXPECT_EQ(line->getParameter1()->getValue(), 60);
    ASSERT_TRUE(preset->readConditions(u"Value1 bogus 5"));
    // A successful read replaces the list, so the line must be fetched again; without parentheses
    // it now sits at index 0.
    line = static_cast<leConditionTarget*>(preset->getConditions().at(0));
    EXPECT_EQ(line->getParameter1()->getValue(), 5) << "the word after the comparison is its parameter";
    EXPECT_FALSE(line->evaluate(leEventRef())) << "an unknown comparison never holds";
    ASSERT_TRUE(preset->readConditions(u"( Channel = 0 )"));
    Veltraxon::String shown;
    static_cast<leConditionTarget*>(preset->getConditions().at(1))->parameterText(0, shown);
    EXPECT_EQ(words(shown), "1") << "the raw channel 0 shows as 1";
}

TEST(LeScriptConditions, AFailedReadLeavesThePresetsLinesAsTheyWere)
{
    LeScriptHeld<logicalPreset> preset(new logicalPreset);
    ASSERT_TRUE(preset->readConditions(u"( Value1 = 3 )"));
    const std::string before = codes(*preset);
    // Words between tokens are passed over; a parameter that is not there fails.
    EXPECT_FALSE(preset->readConditions(u"( Value1 = 4 AND Value2 = )"));
    EXPECT_EQ(codes(*preset), before);
    // codes() doesn't show parameters, so the value is checked here: the failing text had a
    // complete "Value1 = 4" before its error, and the 3 must survive it.
    EXPECT_EQ(static_cast<leConditionTarget*>(preset->getConditions().at(1))->getParameter1()->getValue(), 3);
    EXPECT_TRUE(preset->readConditions(u"   "));
    EXPECT_EQ(preset->getConditions().count(), 0) << "a blank text is an empty list";
}

TEST(LeScriptConditions, WordsLongerThanTheScanLimitFail)
{
    LeScriptHeld<logicalPreset> preset(new logicalPreset);
    // One word exactly at the limit and one a single byte over it, to pin the boundary from both
    // sides.
    const std::string fits(leScript::kWordBytes, 'n');
    const std::string over(leScript::kWordBytes + 1, 'n');
    EXPECT_TRUE(preset->readConditions(u16("Name = " + fits).c_str()));
    auto* line = static_cast<leConditionTarget*>(preset->getConditions().at(0));
    EXPECT_EQ(static_cast<UStringValue*>(line->getParameter1())->getString().length(), leScript::kWordBytes);
    EXPECT_FALSE(preset->readConditions(u16("Name = " + over).c_str()));
    EXPECT_FALSE(preset->readConditions(u16("Type = " + over).c_str()));
    EXPECT_FALSE(preset->readConditions(u16("MediaType = " + over).c_str()));
    // A non-ASCII word counts its UTF-8 bytes.
    std::u16string wide = u"Name = ";
    // 64 characters of two UTF-8 bytes each make 128 bytes. The case tells bytes from characters
    // only while kWordBytes is at least 64 and below 128.
    wide.append(64, u'\u00e9');
    EXPECT_FALSE(preset->readConditions(wide.c_str()));
}

TEST(LeScriptConditions, ThePrintedScriptReadsBackIntoTheSameText)
{
    // These are written just as the printer writes them, since the first print must equal the
    // input. A spelling that reads but prints differently belongs in the second loop, which only
    // asks that printing, reading and printing again changes nothing.
    const char* const texts[] = {
        "( Value2 inside 60 64 AND Channel = 0 )",
        "Position >= 480",
        "Position inside 0 1920",
        "Value1 noteEqual 1",
        "Value1 outside 10 20",
        "Value3 < 9",
        "Channel != 15",
        "Type = 176",
        "Type != 224",
        "Flag flagSet selected",
        "Flag flagNotSet muted",
        "Name contains Bass",
        "NOT ( Value1 > 3 OR Value2 <= 100 )",
    };
    for (const char* each : texts)
    {
        LeScriptHeld<logicalPreset> preset(new logicalPreset);
        ASSERT_TRUE(preset->readConditions(u16(each).c_str())) << each;
        const std::string printed = conditionsText(*preset);
        EXPECT_EQ(printed, each);
        LeScriptHeld<logicalPreset> again(new logicalPreset);
        ASSERT_TRUE(again->readConditions(u16(printed).c_str())) << printed;
        EXPECT_EQ(conditionsText(*again), printed);
    }
    // Kinds that print their names read them back too.
    for (const char* each : {"MediaType = MIDI", "ContainerType = Part", "Length > 480"})
    {
        LeScriptHeld<logicalPreset> preset(new logicalPreset);
        ASSERT_TRUE(preset->readConditions(u16(each).c_str())) << each;
        const std::string printed = conditionsText(*preset);
        LeScriptHeld<logicalPreset> again(new logicalPreset);
        ASSERT_TRUE(again->readConditions(u16(printed).c_str())) << printed;
        EXPECT_EQ(conditionsText(*again), printed) << each;
    }
}

TEST(LeScriptConditions, ALengthReadFromAScriptKeepsFloatsUntilAComparisonIsChosen)
{
    LeScriptHeld<logicalPreset> preset(new logicalPreset);
    ASSERT_TRUE(preset->readConditions(u"Length inside 240.5 960"));
    auto* line = static_cast<leConditionTarget*>(preset->getConditions().at(0));
    EXPECT_TRUE(line->getParameter1()->isA("LeUFloatValue"));
    EXPECT_FLOAT_EQ(line->getParameter1()->getFloatValue(), 240.5f);
    // 207 is the code of "inside", the comparison the line already has, yet setting it still swaps
    // the float parameter for a display-only integer one. Fetch the parameter again after
    // setOperator and don't keep the earlier pointer.
    line->setOperator(0, 207);
    EXPECT_TRUE(line->getParameter1()->isA("LeUIntValue"));
    EXPECT_TRUE(line->getParameter1()->isDisplayOnly());
}

TEST(LeScriptActions, ReadsTargetsAndRefusesListWords)
{
    struct Case
    {
        const char* text;
        bool read;
        int32 count;
    };
    // Actions simply follow one another, so parentheses and AND make the read fail. The count
    // shows how far it got: "Value1 add 12 AND Value2 = 3" leaves its first action in the list.
    // "swap2" is complete without a parameter, while a target with no operation fails.
    const Case cases[] = {
        {"", true, 0},
        {"  \n ", true, 0},
        {"Value1 swap2", true, 1},
        {"Value1 add 12 Value2 = 100", true, 2},
        {"( Value1 add 12", false, 0},
        {"Value1 add 12 AND Value2 = 3", false, 1},
        {"History = 3", false, 0},
        {"Value1", false, 0},
        {"junk", false, 0},
    };
    for (const Case& each : cases)
    {
        LeScriptHeld<logicalPreset> preset(new logicalPreset);
        // A fresh list for each row, apart from the preset's own actions, so the count is what
        // this read alone appended. Being declared after the preset, it is destroyed before it.
        CmLinkedList scratch;
        scratch.ownership = 1;
        const bool read = leScript::readActions(u16(each.text).c_str(), scratch, [&](int32 target, int32 operation) {
            return preset->createAction(target, operation);
        });
        EXPECT_EQ(read, each.read) << each.text;
        EXPECT_EQ(scratch.count(), each.count) << each.text;
    }
    LeScriptHeld<logicalPreset> preset(new logicalPreset);
    ASSERT_TRUE(preset->readActions(u"Value1 swap2"));
    auto* line = static_cast<leActionBase*>(preset->getActions().at(0));
    EXPECT_EQ(line->getTarget(), 4002);
    EXPECT_EQ(line->getOperation(), 316);
    ASSERT_TRUE(preset->readActions(u"Generic Mute 1"));
    EXPECT_EQ(static_cast<leActionBase*>(preset->getActions().at(0))->getOperation(), 332)
        << "a track operation always starts as Record";
    const int32 before = preset->getActions().count();
    // The action before the parenthesis is complete, so the read fails only after one line has
    // been understood.
    EXPECT_FALSE(preset->readActions(u"Value1 add 3 ( "));
    EXPECT_EQ(preset->getActions().count(), before) << "a failed read keeps the actions";
}
