/*
 * Checks a small expression language from text to result. The parser turns text into a tree of
 * operation and data nodes, and evaluate() walks that tree, passing an untyped context down to the
 * leaves. Most tests parse a text and evaluate its root; others build nodes by hand to reach
 * operator codes, operand orders and missing operands that are hard to isolate in text. The
 * generic operation node and the variant one derived from it are compared where their rules
 * differ.
 */
#include "base/values/fexpression.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

using Veltraxon::String;

namespace
{

using Node = FExpressionNode<CmVariant>;

// The tree outlives both the local parser and the cursor, so its nodes may not refer back to
// either. The caller owns the root, which is null when the text holds no expression.
std::unique_ptr<Node> parse(const char8* text)
{
    CmVariantExprParser parser;
    const char8* cursor = text;
    return std::unique_ptr<Node>(parser.parse(&cursor));
}

std::u16string expressionTextOf(const CmVariant& value)
{
    String out;
    if (!value.toString(out)) return u"<none>";
    // The text may be 8-bit at this point, and text16() needs the wide form.
    out.toWideString();
    return std::u16string(out.text16());
}

// Kind and text are both expected because the text alone cannot tell an integer 1 from a literal
// "1".
struct EvaluateCase
{
    const char8* text;
    uint16 kind; // of the result
    const char16* result;
};

class CmVariantExpressions : public testing::TestWithParam<EvaluateCase>
{
};

TEST_P(CmVariantExpressions, Evaluate)
{
    const EvaluateCase& c = GetParam();
    auto root = parse(c.text);
    // Stops here on null, since the next line dereferences the root.
    ASSERT_NE(root, nullptr);
    CmVariant value = root->evaluate(nullptr);
    EXPECT_EQ(value.getKind(), c.kind);
    EXPECT_EQ(expressionTextOf(value), c.result);
}

// Operators apply in reading order: "1 + 2 * 3" is (1 + 2) * 3 = 9, and "10 - 4 / 2" is (10 - 4) /
// 2 = 3. Arithmetic gives floats, with 0 for a division by zero or a word used as a number. A lone
// literal stays text, so "10 > 9" compares '1' with '9' and is false; adding 0 first makes the
// left side a number and the comparison numeric. Spaces matter for some operators: "a>b" is one
// literal while "1&&0" is split.
INSTANTIATE_TEST_SUITE_P(
    Texts, CmVariantExpressions,
    testing::Values(
        // No precedence: left to right, brackets group.
        EvaluateCase{"1 + 2 * 3", CmVariant::kFloat, u"9.00"},
        EvaluateCase{"1 + (2 * 3)", CmVariant::kFloat, u"7.00"},
        EvaluateCase{"1+2*3", CmVariant::kFloat, u"9.00"},
        EvaluateCase{"1+(2*3)", CmVariant::kFloat, u"7.00"},
        EvaluateCase{"10 - 4 / 2", CmVariant::kFloat, u"3.00"},
        EvaluateCase{"4 / 0", CmVariant::kFloat, u"0.00"}, EvaluateCase{"x * 2", CmVariant::kFloat, u"0.00"},
        EvaluateCase{"[1 + 2} * 2", CmVariant::kFloat, u"6.00"},
        EvaluateCase{"((1 + 1)) * (3)", CmVariant::kFloat, u"6.00"},
        // Comparisons: parsed literals are 8-bit texts and compare as texts.
        EvaluateCase{"10 > 9", CmVariant::kInteger, u"0"},
        EvaluateCase{"(10 + 0) > 9", CmVariant::kInteger, u"1"},
        EvaluateCase{"3 < 10", CmVariant::kInteger, u"0"},
        EvaluateCase{"(3 + 0) < 10", CmVariant::kInteger, u"1"},
        EvaluateCase{"2 == 2.0", CmVariant::kInteger, u"0"},
        EvaluateCase{"(2 + 0) == 2.0", CmVariant::kInteger, u"1"},
        EvaluateCase{"a != b", CmVariant::kInteger, u"1"}, EvaluateCase{"a != a", CmVariant::kInteger, u"0"},
        EvaluateCase{"1&&0", CmVariant::kInteger, u"0"}, EvaluateCase{"1 && 2", CmVariant::kInteger, u"1"},
        EvaluateCase{"0||0", CmVariant::kInteger, u"0"}, EvaluateCase{"0 || 5", CmVariant::kInteger, u"1"},
        // Only 16-bit text takes part in a match, so parsed operands are both empty.
        EvaluateCase{"abc =~ xyz", CmVariant::kInteger, u"1"},
        // Tokens
        EvaluateCase{"a>b", CmVariant::kString8, u"a>b"},
        EvaluateCase{"\"x + y\"", CmVariant::kString8, u"x + y"},
        EvaluateCase{"\"(a)\" . b", CmVariant::kString16, u"(a)b"},
        EvaluateCase{"\\\"a", CmVariant::kString8, u"\\\"a"},
        EvaluateCase{"  7  ", CmVariant::kString8, u"7"}, EvaluateCase{"+", CmVariant::kString8, u"+"},
        EvaluateCase{"\"ab\" . \"cd\"", CmVariant::kString16, u"abcd"},
        EvaluateCase{"(1 + 1) . x", CmVariant::kString16, u"2.00x"},
        // Unknown operators, missing operands and dangling operators
        EvaluateCase{"1 + 2 3", CmVariant::kEmpty, u"<none>"},
        EvaluateCase{"1 foo 2", CmVariant::kEmpty, u"<none>"},
        EvaluateCase{"1 +", CmVariant::kEmpty, u"<none>"}, EvaluateCase{"-5", CmVariant::kEmpty, u"<none>"},
        // A close bracket ends the expression; an open one may stay unclosed.
        EvaluateCase{"1 + 2) * 10", CmVariant::kFloat, u"3.00"},
        EvaluateCase{"(1 + 2", CmVariant::kFloat, u"3.00"},
        EvaluateCase{"2 * (1 + 2", CmVariant::kFloat, u"6.00"}));

TEST(FExpressionParser, TextsWithoutExpression)
{
    // Null means that no operand was found before the end or before a close bracket, which ends
    // parsing even at the very start.
    for (const char8* text : {"", "   ", ")", "()", "( )", "] 1 + 2"})
        EXPECT_EQ(parse(text), nullptr) << '"' << text << '"';
    CmVariantExprParser parser;
    // Both levels of the cursor may be null: the pointer to it and the text it points to.
    EXPECT_EQ(parser.parse(nullptr), nullptr);
    const char8* none = nullptr;
    EXPECT_EQ(parser.parse(&none), nullptr);
}

TEST(FExpressionParser, CursorStopsBehindWhatWasConsumed)
{
    CmVariantExprParser parser;
    const char8* text = "1 + 2) rest";
    const char8* cursor = text;
    std::unique_ptr<Node> root(parser.parse(&cursor));
    ASSERT_NE(root, nullptr);
    // The close bracket that ended the expression is consumed, but the blank behind it is not.
    EXPECT_STREQ(cursor, " rest");

    // Unclosed brackets leave every level on the terminator, never past it.
    const char8* open = "((1 + 2";
    cursor = open;
    root.reset(parser.parse(&cursor));
    ASSERT_NE(root, nullptr);
    // Each unclosed level reaches the same terminator; if one of them stepped over it, the cursor
    // would end beyond the text.
    EXPECT_EQ(cursor, open + std::strlen(open));
    EXPECT_EQ(expressionTextOf(root->evaluate(nullptr)), u"3.00");
}

TEST(FExpressionParser, DeepNestingCannotExhaustTheStack)
{
    // 150 open brackets are still within the nesting limit and evaluate normally.
    std::string deep(150, '(');
    deep += "4 + 1";
    auto root = parse(deep.c_str());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(expressionTextOf(root->evaluate(nullptr)), u"5.00");

    // A million levels would overflow the stack if each one recursed; the limit turns them into no
    // expression at all.
    std::string hostile(1000000, '(');
    hostile += "1";
    EXPECT_EQ(parse(hostile.c_str()), nullptr);
    // Brackets beyond the limit count as empty: the operation lacks its operand.
    std::string skipped = "2 * " + std::string(300, '(') + "1" + std::string(300, ')');
    root = parse(skipped.c_str());
    ASSERT_NE(root, nullptr);
    // The multiplication itself is kept with a null right side, so callers that walk a tree have
    // to expect missing operands.
    EXPECT_EQ(root->getRight(), nullptr);
    EXPECT_TRUE(root->evaluate(nullptr).isEmpty());
}

TEST(FExpressionParser, OperatorCodes)
{
    CmVariantExprParser parser;
    // The order matters: the name at index i must have code i + 1, so "+" is 1 and "." is 12.
    const char8* names[] = {"+", "-", "*", "/", ">", "<", "==", "!=", "&&", "||", "=~", "."};
    for (int32 code = 1; code <= 12; ++code)
        EXPECT_EQ(parser.operatorCode(names[code - 1]), code);
    // The whole name has to match; a prefix such as "=" or a longer form such as "===" gives 0,
    // the code for no operator.
    for (const char8* name : {"", "===", "+-", "&", "and", "=", "~"})
        EXPECT_EQ(parser.operatorCode(name), 0) << name;
}

TEST(FExpressionParser, CreateDataHoldsItsOwnCopy)
{
    CmVariantExprParser parser;
    char8 text[] = "literal";
    std::unique_ptr<Node> node(parser.createData(text));
    // Overwriting the source after the node exists shows that the node does not point into the
    // caller's buffer.
    text[0] = 'X';
    CmVariant value = node->evaluate(nullptr);
    EXPECT_EQ(value.getKind(), CmVariant::kString8);
    EXPECT_STREQ(value.getString8(), "literal");
    auto* data = static_cast<FDataNode<CmVariant>*>(node.get());
    EXPECT_TRUE(data->getValue().isOwned());
}

TEST(FExpressionNode, ToStringWritesOnlyTheOperator)
{
    auto root = parse("1 + 2");
    String out;
    root->toString(out);
    EXPECT_TRUE(out == "+");
    // Reuses `out`, which still holds "+"; the result "1" shows that toString replaces the text
    // instead of appending to it.
    root->getLeft()->toString(out);
    EXPECT_TRUE(out == "1");

    // Codes 11 and 12 give an empty name here, just like the unknown 42, although the parser has
    // names for them.
    struct
    {
        int32 code;
        const char8* name;
    } cases[] = {{0, ""}, {5, ">"}, {9, "&&"}, {10, "||"}, {11, ""}, {12, ""}, {42, ""}};
    for (const auto& c : cases)
    {
        CmVariantOperation operation(c.code);
        // Starts with old text so that a code without a name must actively empty the output.
        String text("stale");
        operation.toString(text);
        EXPECT_TRUE(text == c.name) << c.code;
    }
}

// A leaf that writes its name into the context when evaluated.
class TraceNode : public FExpressionNode<CmVariant>
{
public:
    TraceNode(char8 name, CmVariant value) : name(name), value(value) {}
    CmVariant evaluate(void* context) const override
    {
        // The context is cast without a check, so this node may be evaluated only with a pointer
        // to a std::string.
        static_cast<std::string*>(context)->push_back(name);
        return value;
    }
    void toString(String& out) const override { out.assign(&name, 1); }
    Node* clone() const override { return new TraceNode(name, value); }
    void accept(FExpressionVisitor<CmVariant>&) override {}

private:
    char8 name;
    CmVariant value;
};

// Takes an rvalue so that callers can pass a temporary of either operation class; evaluate() still
// dispatches to the actual one.
std::string evaluationOrder(FOperationNode<CmVariant>&& operation)
{
    operation.setLeft(new TraceNode('L', CmVariant(u"left")));
    // "l*" is a valid pattern that matches "left", so the same operands also serve the match
    // operator.
    operation.setRight(new TraceNode('R', CmVariant(u"l*")));
    std::string order;
    operation.evaluate(&order);
    return order;
}

TEST(FExpressionNode, OperandsAreEvaluatedInTheirOrderWithTheContext)
{
    // The right operand is evaluated first, which matters as soon as leaves have side effects on
    // the context.
    EXPECT_EQ(evaluationOrder(FOperationNode<CmVariant>(kExprAdd)), "RL");
    EXPECT_EQ(evaluationOrder(FOperationNode<CmVariant>(kExprAnd)), "RL"); // both, always
    EXPECT_EQ(evaluationOrder(CmVariantOperation(kExprMatches)), "RL");
    // Concatenation is the exception and evaluates its left operand first.
    EXPECT_EQ(evaluationOrder(CmVariantOperation(kExprConcat)), "LR");
    EXPECT_EQ(evaluationOrder(CmVariantOperation(kExprOr)), "RL");
    // Without an operator, neither operand is evaluated.
    EXPECT_EQ(evaluationOrder(CmVariantOperation(kExprNone)), "");
}

TEST(FExpressionNode, GenericOperationAnswersZeroWhereItHasNoRule)
{
    // 11 and 12, match and concatenation, are known to the variant operation alone; the generic
    // one treats them like invalid codes.
    for (int32 code : {0, 11, 12, 13, -1})
    {
        FOperationNode<CmVariant> operation(CmVariant(u"a"), code, CmVariant(u"a"));
        CmVariant value = operation.evaluate(nullptr);
        EXPECT_EQ(value.getKind(), CmVariant::kInteger) << code;
        EXPECT_EQ(value.getInt(), 0) << code;
    }
    FOperationNode<CmVariant> lonely(kExprAdd);
    lonely.setLeft(new FDataNode<CmVariant>(CmVariant(int64(1))));
    // A missing operand gives an integer here, while the variant operation below answers with an
    // empty value. Code that tests for failure has to know which class it holds.
    EXPECT_EQ(lonely.evaluate(nullptr).getKind(), CmVariant::kInteger);

    CmVariantOperation variantLonely(kExprAdd);
    variantLonely.setRight(new FDataNode<CmVariant>(CmVariant(int64(1))));
    EXPECT_TRUE(variantLonely.evaluate(nullptr).isEmpty());
}

TEST(CmVariantOperation, MatchesSixteenBitTextIgnoringCase)
{
    // `*` stands for a run of characters and `?` for at most one, as "ac" matches "a?c". Whatever
    // is not 16-bit text is treated as empty, so the 8-bit "a.wav" fails "*.wav" but passes "*",
    // and the number 5 matches an empty pattern.
    struct
    {
        CmVariant text;
        CmVariant pattern;
        int64 expected;
    } cases[] = {
        {CmVariant(u"Take 1.WAV"), CmVariant(u"*.wav"), 1},
        {CmVariant(u"Take 1.aif"), CmVariant(u"*.wav"), 0},
        {CmVariant(u"ac"), CmVariant(u"a?c"), 1},
        {CmVariant("a.wav"), CmVariant(u"*.wav"), 0}, // 8-bit text counts as empty
        {CmVariant("a.wav"), CmVariant(u"*"), 1},
        {CmVariant(u"a.wav"), CmVariant("*.wav"), 0}, // so does an 8-bit pattern
        {CmVariant(int64(5)), CmVariant(u""), 1},
    };
    for (const auto& c : cases)
    {
        CmVariantOperation operation(c.text, kExprMatches, c.pattern);
        CmVariant value = operation.evaluate(nullptr);
        EXPECT_EQ(value.getKind(), CmVariant::kInteger);
        EXPECT_EQ(value.getInt(), c.expected) << expressionTextOf(c.text).size() << " / " << expressionTextOf(c.pattern).size();
    }
}

TEST(CmVariantOperation, ConcatenatesTextForms)
{
    // Operands are joined by their text forms, not added: 1 gives "1" and 2.0 gives "2.00", hence
    // "12.00".
    CmVariantOperation numbers(CmVariant(int64(1)), kExprConcat, CmVariant(2.0));
    CmVariant value = numbers.evaluate(nullptr);
    // The joined text exists nowhere else, so the result has to own it.
    EXPECT_EQ(value.getType(), CmVariant::kString16 | CmVariant::kOwned);
    EXPECT_EQ(expressionTextOf(value), u"12.00");

    // An empty operand does not make the result empty, and the result is 16-bit although the sole
    // text is 8-bit.
    CmVariantOperation withEmpty(CmVariant(), kExprConcat, CmVariant("caf\xC3\xA9"));
    value = withEmpty.evaluate(nullptr);
    EXPECT_EQ(value.getKind(), CmVariant::kString16);

    CmVariantOperation mixed(CmVariant(u"\u00E9"), kExprConcat, CmVariant("x"));
    EXPECT_EQ(expressionTextOf(mixed.evaluate(nullptr)), u"\u00E9x");
}

class CountingVisitor : public FExpressionVisitor<CmVariant>
{
public:
    // Nodes do not descend by themselves; the visitor chooses to go on, here with the node's own
    // code first, then left, then right. Either side may be null.
    void visitOperation(FOperationNode<CmVariant>& node) override
    {
        ++operations;
        codes += std::to_string(node.getCode()) + " ";
        if (node.getLeft()) node.getLeft()->accept(*this);
        if (node.getRight()) node.getRight()->accept(*this);
    }
    void visitData(FDataNode<CmVariant>&) override { ++data; }
    int operations = 0;
    int data = 0;
    std::string codes;
};

TEST(FExpressionNode, AcceptCallsTheVisitorByNodeKind)
{
    auto root = parse("(a . b) == c");
    CountingVisitor visitor;
    root->accept(visitor);
    EXPECT_EQ(visitor.operations, 2);
    EXPECT_EQ(visitor.data, 3);
    // The root "==" has code 7 and is recorded before its left child "." with code 12; the three
    // leaves are a, b and c.
    EXPECT_EQ(visitor.codes, "7 12 ");
    // Data nodes answer null for their children, so a walk over getLeft() ends at a leaf.
    EXPECT_EQ(root->getLeft()->getLeft()->getLeft(), nullptr);
}

TEST(FExpressionNode, CloneIsADeepCopyOfTheSameClasses)
{
    auto root = parse("(\"ab\" . \"cd\") != x");
    std::unique_ptr<Node> copy(root->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.get(), root.get());
    EXPECT_NE(copy->getLeft(), root->getLeft());
    EXPECT_NE(copy->getLeft()->getLeft(), root->getLeft()->getLeft());
    // The copy has to keep the derived class: a generic node would evaluate the concatenation to
    // integer 0.
    EXPECT_NE(dynamic_cast<CmVariantOperation*>(copy.get()), nullptr);
    EXPECT_NE(dynamic_cast<CmVariantOperation*>(copy->getLeft()), nullptr);
    EXPECT_NE(dynamic_cast<FDataNode<CmVariant>*>(copy->getRight()), nullptr);
    // Destroys the original before the copy is evaluated, so a shared node or borrowed text would
    // show up here.
    root.reset();
    // The copy stands on its own: its texts are its own.
    EXPECT_EQ(expressionTextOf(copy->getLeft()->evaluate(nullptr)), u"abcd");
    // "abcd" differs from "x", so the copied root gives 1.
    EXPECT_EQ(copy->evaluate(nullptr).getInt(), 1);

    FOperationNode<CmVariant> generic(CmVariant(int64(1)), kExprAdd, CmVariant(int64(2)));
    std::unique_ptr<Node> genericCopy(generic.clone());
    // Cloning works the other way round too: a generic operation stays generic and is not turned
    // into the variant class.
    EXPECT_EQ(dynamic_cast<CmVariantOperation*>(genericCopy.get()), nullptr);
    EXPECT_EQ(expressionTextOf(genericCopy->evaluate(nullptr)), u"3.00");
}

} // namespace
