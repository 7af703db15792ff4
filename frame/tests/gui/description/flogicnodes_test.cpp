/*
 * Checks the nodes that steer how a description is built: loops, build flags, variants,
 * definitions and their relatives. Nodes are parsed from attribute lists, then asked for their
 * results, written back as attributes, or saved to a record and loaded again. A loop's plan is
 * reduced to its values or vertical offsets before comparing. The build-flag test passes one flag
 * set through nested begin and end calls, whose order decides the result.
 */
#include "gui/description/flogicnodes.h"

#include "descriptiontesting.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace DescriptionTesting;

namespace
{

std::vector<int32> valuesOf(const std::vector<FForLoopNode::Iteration>& plan)
{
    std::vector<int32> values;
    for (const auto& iteration : plan)
        values.push_back(iteration.value);
    return values;
}

// Keeps just the y part, which is enough because the loops checked with it have an x offset of 0.
std::vector<int32> offsetsOf(const std::vector<FForLoopNode::Iteration>& plan)
{
    std::vector<int32> offsets;
    for (const auto& iteration : plan)
        offsets.push_back(iteration.offset.y);
    return offsets;
}

} // namespace

TEST(ForLoop, RangesCountInEitherDirectionByTheirStep)
{
    struct Case
    {
        const char* range;
        const char* step;
        std::vector<int32> values;
    };
    // The number of copies fits (distance + 1) / step, rounded down: 0 to 10 by 5 gives 11 / 5 = 2
    // values, 0 and 5, so the far end is not reached.
    const Case cases[] = {
        {"1,3", "1", {1, 2, 3}},     {"3,1", "1", {3, 2, 1}},    {"0,10", "5", {0, 5}},
        {"4,4", "1", {4}},           {"0,3", "0", {0, 1, 2, 3}}, // a step below 1 counts as 1
        {"0,3", "-2", {0, 1, 2, 3}},                             //
        {"0,3", "#2", {0, 2}},
    };
    for (const Case& c : cases)
    {
        auto loop = parsed<FForLoopNode>("for", {{"variable", "i"}, {"range", c.range}, {"step", c.step}});
        EXPECT_EQ(valuesOf(loop->plan(nullptr)), c.values) << c.range << " step " << c.step;
    }
    // Without a range or step the loop still runs once, with the value 0.
    auto plain = parsed<FForLoopNode>("for", {{"variable", "i"}});
    EXPECT_EQ(plain->getStep(), 1);
    EXPECT_EQ(valuesOf(plain->plan(nullptr)), std::vector<int32>{0});
}

TEST(ForLoop, ASkinCannotAskForBillionsOfCopies)
{
    // The range holds 2^32 values, so a count taken in 32 bits would wrap before the limit could
    // apply.
    auto huge = parsed<FForLoopNode>("for", {{"range", "-2147483648,2147483647"}});
    EXPECT_EQ(huge->countIterations(), FForLoopNode::kMaxIterations);
    const auto plan = huge->plan(nullptr);
    ASSERT_EQ(plan.size(), size_t(FForLoopNode::kMaxIterations));
    // The literal 2147483648 does not fit an int, so the sum is done in a wider type and cannot
    // overflow.
    EXPECT_EQ(plan.back().value, -2147483648 + FForLoopNode::kMaxIterations - 1);
}

TEST(ForLoop, OffsetsAdvancePerIterationAndFailedConditionsFollowTheStyle)
{
    struct Case
    {
        const char* style;
        std::vector<int32> values;
        std::vector<int32> offsets;
    };
    // The value 1 fails. With failspace its 20 units still count, so 2 lands at 40; with failskip
    // they do not, so 2 lands at 20. Given both words, failskip wins.
    const Case cases[] = {
        {"", {0}, {0}},                 // the loop ends at the first failure
        {"failspace", {0, 2}, {0, 40}}, // the gap stays
        {"failskip", {0, 2}, {0, 20}},  // the gap closes
        {"failskip|failspace", {0, 2}, {0, 20}},
    };
    for (const Case& c : cases)
    {
        auto loop = parsed<FForLoopNode>(
            "for", {{"range", "0,2"}, {"offset", "0,20"}, {"condition", "i != 1"}, {"style", c.style}});
        const auto plan = loop->plan([](int32 value) { return value != 1; });
        EXPECT_EQ(valuesOf(plan), c.values) << c.style;
        EXPECT_EQ(offsetsOf(plan), c.offsets) << c.style;
    }
    auto unconditional = parsed<FForLoopNode>("for", {{"range", "0,2"}, {"offset", "0,20"}});
    EXPECT_EQ(offsetsOf(unconditional->plan(nullptr)), (std::vector<int32>{0, 20, 40}));
}

TEST(ForLoop, WritingBackLeavesOutTheStyleAndTheRecordOnlyTheBase)
{
    auto loop = parsed<FForLoopNode>(
        "for",
        {{"variable", "i"}, {"range", "1,5"}, {"step", "2"}, {"style", "failskip"}, {"condition", "x"}});
    EXPECT_EQ(loop->getStyle(), FForLoopNode::kFailSkip);
    EXPECT_EQ(written(*loop, "style"), "<absent>");
    EXPECT_EQ(written(*loop, "range"), "1,5");
    EXPECT_EQ(written(*loop, "variable"), "i");
    EXPECT_EQ(saved(*loop)->getSize(), 4 + 2 + 4);
}

TEST(BuildFlags, ASetRemovesItsWordsAtItsEndEvenWhenAnEnclosingSetAddedThem)
{
    auto outer = parsed<FConditionNode>("set", {{"condition", "wide|MAC|dark"}});
    auto inner = parsed<FConditionNode>("set", {{"condition", " wide | extra "}});
    UBuildFlags flags;
    outer->begin(flags);
    // MAC is not added to the set, although the condition names it.
    EXPECT_EQ(flags, (UBuildFlags{"wide", "dark"}));
    inner->begin(flags);
    EXPECT_EQ(flags, (UBuildFlags{"wide", "dark", "extra"}));
    // The set does not count how often a word was added: inner takes out "wide" although it was
    // there before inner began.
    inner->end(flags);
    EXPECT_EQ(flags, (UBuildFlags{"dark"})); // the rest of the outer content runs without "wide"
    outer->end(flags);
    EXPECT_TRUE(flags.empty());
}

TEST(LogicNodes, VariantsDefinesPropertiesMutablesAndComments)
{
    OptionScope options;
    EXPECT_TRUE(parsed<FVariantNode>("variant", {})->holds());
    // The test refuses everything, yet a variant without a condition still holds, so its answer
    // does not matter there.
    FTagNode::setConditionTest([](const char*) { return false; });
    EXPECT_TRUE(parsed<FVariantNode>("variant", {})->holds());
    EXPECT_FALSE(parsed<FVariantNode>("variant", {{"condition", "x"}})->holds());

    EXPECT_EQ(parsed<FDefinitionNode>("define", {{"value", "#10"}})->getValue(), 16);
    EXPECT_EQ(parsed<FDefinitionNode>("define", {{"name", "d"}})->getValue(), 0);
    auto define = parsed<FDefinitionNode>("define", {{"name", "d"}, {"value", "-42"}});
    EXPECT_EQ(roundTrip(*define)->getValue(), -42);
    EXPECT_EQ(written(*define, "value"), "-42");

    auto property = parsed("property", {{"name", "tip"}, {"value", "Hello"}, {"data", "ignored"}});
    EXPECT_EQ(property->getData(), "Hello");
    EXPECT_EQ(written(*property, "value"), "Hello");

    // Variables and settings pair by position: a gets 1, b gets 2 with its space trimmed, and c is
    // dropped because it has no setting.
    auto mutableNode =
        parsed<FMutableNode>("mutable", {{"variable", "a|b|c"}, {"setting", "1| 2"}, {"impose", "x"}});
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(mutableNode->variables(), (Pairs{{"a", "1"}, {"b", "2"}}));

    auto comment = parsed<FCommentNode>("comment", {{"comment", "first "}});
    comment->appendText("second");
    // The space at the end of the first text survives, and appending adds no separator of its own.
    EXPECT_EQ(written(*comment, "comment"), "first second");
}
