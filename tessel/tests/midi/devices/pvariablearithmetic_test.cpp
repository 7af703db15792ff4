/*
 * Checks the small formula language for MIDI variables: which texts parse, how operators bind, and
 * how formulas evaluate, compare, substitute and copy. Texts go through the shared parser, and the
 * trees that come back are evaluated against a resolver with fixed values that also counts its
 * lookups. Formulas are reference counted, so the tests release what parsing, cloning and
 * substituting hand out. Parts built by hand cover states that the tests do not reach through the
 * parser, such as a missing operand.
 */
#include "midi/devices/pvariablearithmetic.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{

// Answers the variables it was given, by their 8-bit names.
class MapResolver : public IVariableResolver
{
public:
    explicit MapResolver(std::map<std::string, int32> values) : values(std::move(values)) {}
    // Counts each question, answered or not, and leaves `value` alone when the name is unknown.
    // Names are compared with their case.
    bool resolveVariable(const Veltraxon::ConstString& name, int32& value) override
    {
        ++asked;
        const auto found = values.find(name.text8() ? std::string(name.text8()) : std::string());
        if (found == values.end())
            return false;
        value = found->second;
        return true;
    }
    std::map<std::string, int32> values;
    int asked = 0;
};

// Null when the text does not parse; otherwise the caller releases the formula.
PVariableArithmetic* parseText(const char* text)
{
    return PArithmeticParser::instance()->parse(FString(text));
}

std::string textOf(const PVariableArithmetic* formula)
{
    FString text;
    if (!formula || !formula->toString(text))
        return "<none>";
    return text.text8() ? text.text8() : "";
}

} // namespace

TEST(PVariableArithmetic, ParsesAndEvaluatesWithItsBindingOrder)
{
    // For a text that must not parse, value and form are not looked at.
    struct Case
    {
        const char* text;
        bool parses;
        int32 value;
        const char* form;
    };
    // The bar binds tighter than the star, and the star tighter than plus and minus: 1|2*3 is 3*3
    // = 9, while 1|(2*3) is 1|6 = 7. Equal operators group from the right, so 10-3-2 is 10-(3-2) =
    // 9. There is no sign in front of a number, and names are letters only. Results wrap at 32
    // bits: 4294967297 is 2^32+1 and gives 1, and 65536*65536 gives 0.
    const Case cases[] = {
        {"", false, 0, ""},
        {"   ", false, 0, ""},
        {"-5", false, 0, ""},
        {"0-5", true, -5, "(0 - 5)"},
        {"10-3-2", true, 9, "(10 - (3 - 2))"},
        {"2*3+4", true, 10, "((2 * 3) + 4)"},
        {"2+3*4", true, 14, "(2 + (3 * 4))"},
        {"1|2*3", true, 9, "((1 | 2) * 3)"},
        {"(1|2)*3", true, 9, "((1 | 2) * 3)"},
        {"1|(2*3)", true, 7, "(1 | (2 * 3))"},
        {"((x))", true, 7, "x"},
        {"(x", false, 0, ""},
        {"x)", false, 0, ""},
        {"(a)+(b)", true, 3, "(a + b)"},
        {"x1", false, 0, ""},
        {"a_b", false, 0, ""},
        {"4294967297", true, 1, "1"},
        {"99999999999999999999", true, 0, "0"},
        {"2147483647+1", true, INT32_MIN, "(2147483647 + 1)"},
        {"65536*65536", true, 0, "(65536 * 65536)"},
        {"x+", false, 0, ""},
        {"+x", false, 0, ""},
        {"x - y", true, 4, "(x - y)"},
    };
    MapResolver resolver({{"x", 7}, {"y", 3}, {"a", 1}, {"b", 2}});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        PVariableArithmetic* formula = parseText(c.text);
        ASSERT_EQ(formula != nullptr, c.parses);
        if (!formula)
            continue;
        // A start value that no case expects, so an evaluate that answers true without writing a
        // result is noticed.
        int32 value = -12345;
        EXPECT_TRUE(formula->evaluate(&resolver, value));
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(textOf(formula), c.form);
        // The text form parses back to an equal tree.
        FString text;
        // The text form puts parentheses around each operation, so reading it back does not lean
        // on the binding order.
        ASSERT_TRUE(formula->toString(text));
        PVariableArithmetic* again = PArithmeticParser::instance()->parse(text);
        ASSERT_NE(again, nullptr);
        EXPECT_TRUE(again->isEqual(formula));
        EXPECT_TRUE(formula->isEqual(again));
        again->release();
        formula->release();
    }
}

TEST(PVariableArithmetic, SpacesAndParenthesesGiveTheSameTree)
{
    PVariableArithmetic* plain = parseText("x+1");
    PVariableArithmetic* spaced = parseText(" ( x + 1 ) ");
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(spaced, nullptr);
    EXPECT_TRUE(plain->isEqual(spaced));
    EXPECT_EQ(textOf(spaced), "(x + 1)");
    // Checked before the cast below, which itself checks nothing.
    ASSERT_TRUE(plain->isA("PVarOperation"));
    auto* operation = static_cast<PVarOperation*>(plain);
    EXPECT_EQ(operation->getOperation(), PVarOperation::kAdd);
    EXPECT_TRUE(operation->getLeft()->isA("PVarVariable"));
    EXPECT_TRUE(operation->getRight()->isA("PVarConstant"));
    // isA also answers to the name of the base class.
    EXPECT_TRUE(operation->isA("PVariableArithmetic"));
    plain->release();
    spaced->release();
}

TEST(PVariableArithmetic, EqualityIsStructuralAndNamesCountCase)
{
    struct Case
    {
        const char* first;
        const char* second;
        bool equal;
    };
    // Equality compares trees, not results: x+1 and 1+x always have the same value and still
    // differ, because the operands are not swapped.
    const Case cases[] = {
        {"x", "x", true},   {"x", "X", false},       {"5", "5", true},         {"5", "6", false},
        {"x+1", "x-1", false}, {"x+1", "1+x", false}, {"x*(y|1)", "x*(y|1)", true}, {"5", "x", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.first) + " vs " + c.second);
        PVariableArithmetic* a = parseText(c.first);
        PVariableArithmetic* b = parseText(c.second);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        // Asked from both sides, since the two formulas may be of different classes, as with 5 and
        // x, and each class has to recognise the other.
        EXPECT_EQ(a->isEqual(b), c.equal);
        EXPECT_EQ(b->isEqual(a), c.equal);
        a->release();
        b->release();
    }
}

TEST(PVariableArithmetic, EvaluationFailsWhereAVariableHasNoValue)
{
    MapResolver resolver({{"x", 2}});
    int32 value = 0;
    PVarVariable unnamed;
    // A variable without a name fails before the resolver is asked, so the count stays at 0.
    EXPECT_FALSE(unnamed.evaluate(&resolver, value));
    EXPECT_EQ(resolver.asked, 0);

    PVariableArithmetic* formula = parseText("y*x");
    ASSERT_NE(formula, nullptr);
    EXPECT_FALSE(formula->evaluate(&resolver, value));
    // Both operands are asked, also after the left one failed.
    EXPECT_EQ(resolver.asked, 2);
    // Without a resolver a variable fails, while the constant below needs none.
    EXPECT_FALSE(formula->evaluate(nullptr, value));
    formula->release();

    PVarConstant constant(42);
    EXPECT_TRUE(constant.evaluate(nullptr, value));
    EXPECT_EQ(value, 42);

    // The operation takes over the operands made with `new`, so they are not released here. With
    // one operand missing, both evaluating and writing as text must fail.
    PVarOperation incomplete(PVarOperation::kAdd, new PVarConstant(1), nullptr);
    EXPECT_FALSE(incomplete.evaluate(&resolver, value));
    FString text;
    EXPECT_FALSE(incomplete.toString(text));
    // An operator code the class does not know fails although both operands have values.
    PVarOperation unknown(7, new PVarConstant(1), new PVarConstant(2));
    EXPECT_FALSE(unknown.evaluate(&resolver, value));
    EXPECT_FALSE(unknown.toString(text));
}

TEST(PVariableArithmetic, SubstituteReplacesEveryEqualPartInPlace)
{
    PVariableArithmetic* square = parseText("x*x");
    ASSERT_NE(square, nullptr);
    PVarVariable x(FString("x"));
    auto* five = new PVarConstant(5);
    // The formula is changed in place and answered with an extra reference, so `result` and
    // `square` are the same object and both have to be released.
    PVariableArithmetic* result = square->substitute(&x, five);
    EXPECT_EQ(result, square);
    // The count is 3: one reference from `new` and one for each operand. Once the formula is gone,
    // only the first is left.
    EXPECT_EQ(textOf(result), "(5 * 5)");
    // Both operands share the replacement, each with its own reference.
    EXPECT_EQ(five->getRefCount(), 3);
    result->release();
    square->release();
    EXPECT_EQ(five->getRefCount(), 1);

    // A whole formula equal to the pattern answers the replacement.
    PVariableArithmetic* sum = parseText("x+1");
    PVariableArithmetic* pattern = parseText("(x + 1)");
    // The pattern was parsed separately, so it matches by structure and not by address. The answer
    // is the replacement itself, with a reference for the caller.
    PVariableArithmetic* replaced = sum->substitute(pattern, five);
    EXPECT_EQ(replaced, five);
    replaced->release();
    // Nothing to substitute with: itself.
    PVariableArithmetic* same = sum->substitute(nullptr, five);
    EXPECT_EQ(same, sum);
    same->release();
    sum->release();
    pattern->release();
    five->release();
}

TEST(PVariableArithmetic, CopiesAreEqualAndIndependent)
{
    PVariableArithmetic* formula = parseText("(x|3)+y");
    ASSERT_NE(formula, nullptr);
    auto* copy = static_cast<PVariableArithmetic*>(formula->clone());
    EXPECT_STREQ(copy->className(), "PVarOperation");
    EXPECT_TRUE(copy->isEqual(formula));
    // Released before the copy is used, so a copy that still leaned on the original would show.
    // With x = 4 and y = 10 it gives (4|3)+10 = 7+10 = 17.
    formula->release();
    MapResolver resolver({{"x", 4}, {"y", 10}});
    int32 value = 0;
    EXPECT_TRUE(copy->evaluate(&resolver, value));
    EXPECT_EQ(value, 17);
    copy->release();

    // The clone must carry both name and value; a variable made without arguments starts at 0.
    PIntVariable variable(FString("channel"), 3);
    auto* variableCopy = static_cast<PIntVariable*>(variable.clone());
    EXPECT_EQ(variableCopy->getValue(), 3);
    EXPECT_STREQ(variableCopy->getName().text8(), "channel");
    variableCopy->release();
    EXPECT_EQ(PIntVariable().getValue(), 0);
}

TEST(PVariableArithmetic, DeepNestingFailsInsteadOfExhaustingTheStack)
{
    std::string deep(100000, '(');
    deep += "x";
    deep += std::string(100000, ')');
    EXPECT_EQ(parseText(deep.c_str()), nullptr);

    // No parentheses here, but plus groups from the right, so every further operand sits one level
    // deeper and a long chain meets the depth limit as well.
    std::string chain = "1";
    for (int i = 0; i < 1000; ++i)
        chain += "+1";
    EXPECT_EQ(parseText(chain.c_str()), nullptr);

    // One pair fewer than the limit still parses. The parentheses leave no trace in the tree, so
    // the text is just x.
    std::string nested(PArithmeticParser::kMaxDepth - 1, '(');
    nested += "x";
    nested += std::string(PArithmeticParser::kMaxDepth - 1, ')');
    PVariableArithmetic* shallow = parseText(nested.c_str());
    ASSERT_NE(shallow, nullptr);
    EXPECT_EQ(textOf(shallow), "x");
    shallow->release();
}

TEST(PVariableArithmetic, TheSharedParserExistsFromStartUp)
{
    ASSERT_NE(PArithmeticParser::instance(), nullptr);
    // Repeated calls answer the same object, which is why no test releases it.
    EXPECT_EQ(PArithmeticParser::instance(), PArithmeticParser::instance());
}
