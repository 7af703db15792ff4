/*
 * Turns the text of an integer formula into a tree of constants, variables and operations, and
 * evaluates, prints, compares or rewrites that tree. The shared parser copies the text into a
 * local recursive-descent helper, which splits at the loosest operator outside parentheses and
 * calls itself on both sides. Evaluation runs bottom-up and asks the caller's resolver for
 * variable values. Trees are reference counted: parse and substitute hand the caller a reference
 * to release, and an operation owns one reference to each operand.
 */
#include "midi/devices/pvariablearithmetic.h"

#include <cstdio>
#include <limits>
#include <string>

CM_IMPLEMENT_ABSTRACT_CLASS(PVariableArithmetic, CmObject, 0);
CM_IMPLEMENT_CLASS(PVarConstant, PVariableArithmetic, 0);
CM_IMPLEMENT_CLASS(PVarVariable, PVariableArithmetic, 0);
CM_IMPLEMENT_CLASS(PVarOperation, PVariableArithmetic, 0);
CM_IMPLEMENT_CLASS(PIntVariable, CmObject, 0);
CM_IMPLEMENT_CLASS(PArithmeticParser, CmObject, 0);

namespace
{
// Both tables are indexed by PVarOperation::Operation, so their order must follow kAdd, kSubtract,
// kMultiply, kOr. The parser stores the index it finds here as the node's operation, and toString
// uses that operation as an index again.
const char16 kArithmeticOperatorChars[4] = {u'+', u'-', u'*', u'|'};
const char8* const kArithmeticOperatorTexts[4] = {" + ", " - ", " * ", " | "};

// Made by a static initialiser, so it exists before any definition is read.
PArithmeticParser* const arithmeticSharedParser = new PArithmeticParser;

bool arithmeticIsSpace(char16 c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
}

bool arithmeticIsDigit(char16 c) { return c >= u'0' && c <= u'9'; }

// ASCII letters only. A name with a digit or underscore, such as "x1", is neither a constant nor a
// variable and fails to parse.
bool arithmeticIsLetter(char16 c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// The recursive descent over [begin, end) of one text; no copies are made.
class ArithmeticTextParser
{
public:
    // One copy of the characters, so the scans read plain memory.
    explicit ArithmeticTextParser(const Veltraxon::ConstString& source)
    {
        text.resize(static_cast<size_t>(source.length()));
        for (int32 i = 0; i < source.length(); ++i)
            text[static_cast<size_t>(i)] = source.getChar16(i);
    }

    int32 length() const { return static_cast<int32>(text.size()); }

    // Returns a new reference, or null for text that is no formula. Parentheses and operator
    // splits both use up a level of depth: in a plain sum the right side is parsed one level
    // deeper at each "+", so 257 terms still fit, with the last one at depth 256, and 258 fail.
    PVariableArithmetic* parse(int32 begin, int32 end, int32 depth) const
    {
        if (depth > PArithmeticParser::kMaxDepth)
            return nullptr;
        while (begin < end && arithmeticIsSpace(at(begin)))
            ++begin;
        while (end > begin && arithmeticIsSpace(at(end - 1)))
            --end;
        // An operand that is missing ends up here as an empty range, so "a+" fails through its
        // right side.
        if (begin >= end)
            return nullptr;

        // An enclosing pair has to go before the operator scan, which looks only outside
        // parentheses and would find nothing in "(a+b)".
        if (end - begin > 1 && at(begin) == u'(')
        {
            // If the first ")" is also the last character, nothing earlier can close the opening
            // one. "((a)+(b))" needs the slower check below, which also keeps "(a)+(b)" from being
            // stripped to "a)+(b".
            if (firstClosing(begin, end) == end - 1)
                return parse(begin + 1, end - 1, depth + 1);
            if (at(end - 1) == u')' && innerStaysOpen(begin, end))
                return parse(begin + 1, end - 1, depth + 1);
        }

        // Both flags may start true because the range holds at least one character here.
        bool digits = true;
        bool letters = true;
        for (int32 i = begin; i < end; ++i)
        {
            digits = digits && arithmeticIsDigit(at(i));
            letters = letters && arithmeticIsLetter(at(i));
        }
        if (digits)
            return new PVarConstant(readConstant(begin, end));
        if (letters)
        {
            Veltraxon::String name;
            for (int32 i = begin; i < end; ++i)
                name.append(static_cast<char8>(at(i)));
            return new PVarVariable(name);
        }

        int32 chosen = -1;
        int32 position = -1;
        int32 level = 0;
        for (int32 i = begin; i < end; ++i)
        {
            const char16 c = at(i);
            if (c == u'(')
                ++level;
            else if (c == u')')
                --level;
            // The level is updated before this test, so an opening parenthesis at the start still
            // counts. An operator in first position has no left operand and is passed over; "+a"
            // therefore finds no split and fails.
            if (level != 0 || i == begin)
                continue;
            int32 kind = -1;
            for (int32 k = 0; k < 4; ++k)
                if (c == kArithmeticOperatorChars[k])
                    kind = k;
            if (kind < 0 || !overrides(kind, chosen))
                continue;
            chosen = kind;
            position = i;
        }
        if (chosen < 0)
            return nullptr;

        // The right side is parsed only once the left one has succeeded, so on failure at most the
        // left reference has to be given back. On success the operation takes over both
        // references.
        PVariableArithmetic* left = parse(begin, position, depth + 1);
        PVariableArithmetic* right = left ? parse(position + 1, end, depth + 1) : nullptr;
        if (!left || !right)
        {
            if (left)
                left->release();
            return nullptr;
        }
        return new PVarOperation(chosen, left, right);
    }

private:
    char16 at(int32 index) const { return text[static_cast<size_t>(index)]; }

    int32 firstClosing(int32 begin, int32 end) const
    {
        for (int32 i = begin; i < end; ++i)
            if (at(i) == u')')
                return i;
        return -1;
    }

    // True when the characters between the outer pair never close it.
    bool innerStaysOpen(int32 begin, int32 end) const
    {
        int32 level = 1;
        for (int32 i = begin + 1; i < end - 1; ++i)
        {
            if (at(i) == u'(')
                ++level;
            else if (at(i) == u')')
                --level;
            if (level == 0)
                return false;
        }
        return true;
    }

    // "+" binds loosest, then "-", "*" and "|"; the first of the loosest kind wins.
    static bool overrides(int32 kind, int32 chosen)
    {
        // Answers whether an operator of this kind replaces the split chosen so far. In "2|3*4"
        // the "*" replaces the "|", giving (2|3)*4 = 12.
        switch (kind)
        {
        case PVarOperation::kAdd:
            return chosen != PVarOperation::kAdd;
        case PVarOperation::kSubtract:
            return chosen < 0 || chosen == PVarOperation::kMultiply || chosen == PVarOperation::kOr;
        case PVarOperation::kMultiply:
            return chosen < 0 || chosen == PVarOperation::kOr;
        default:
            return chosen < 0;
        }
    }

    // Read as a 64-bit number of which the low 32 bits count; 0 when it does not fit.
    int32 readConstant(int32 begin, int32 end) const
    {
        uint64 value = 0;
        constexpr uint64 limit = static_cast<uint64>(std::numeric_limits<int64>::max());
        for (int32 i = begin; i < end; ++i)
        {
            const uint64 digit = static_cast<uint64>(at(i) - u'0');
            // Tests before multiplying, so the sum cannot pass the signed 64-bit maximum. Numbers
            // that pass the test keep their low 32 bits: 4294967297 reads as 1.
            if (value > (limit - digit) / 10)
                return 0;
            value = value * 10 + digit;
        }
        return static_cast<int32>(static_cast<uint32>(value));
    }

    std::u16string text;
};
} // namespace

// The result carries a reference of its own in both cases, so a caller can release the old formula
// without checking whether it got the same object back.
PVariableArithmetic* PVariableArithmetic::substitute(PVariableArithmetic* pattern, PVariableArithmetic* replacement)
{
    if (pattern && replacement && isEqual(pattern))
    {
        replacement->addRef();
        return replacement;
    }
    addRef();
    return this;
}

bool PVarConstant::evaluate(IVariableResolver*, int32& out) const
{
    out = value;
    return true;
}

bool PVarConstant::toString(FString& text) const
{
    // The longest text, "-2147483648", takes 12 bytes with its terminator.
    char number[16];
    std::snprintf(number, sizeof number, "%d", static_cast<int>(value));
    text.assign(number);
    return true;
}

bool PVarConstant::isEqual(const CmObject* other) const
{
    if (other == this)
        return true;
    return other && other->isA("PVarConstant") && static_cast<const PVarConstant*>(other)->value == value;
}

bool PVarVariable::evaluate(IVariableResolver* resolver, int32& out) const
{
    if (!resolver || name.isEmpty())
        return false;
    return resolver->resolveVariable(name, out);
}

bool PVarVariable::toString(FString& text) const
{
    text.assign(name);
    return true;
}

bool PVarVariable::isEqual(const CmObject* other) const
{
    if (other == this)
        return true;
    if (!other || !other->isA("PVarVariable"))
        return false;
    const FString& otherName = static_cast<const PVarVariable*>(other)->name;
    // Equal lengths are required first, so one loop bound serves both names.
    if (otherName.length() != name.length())
        return false;
    for (int32 i = 0; i < name.length(); ++i)
        if (otherName.getChar16(i) != name.getChar16(i))
            return false;
    return true;
}

PVarOperation::PVarOperation(int32 operation, PVariableArithmetic* left, PVariableArithmetic* right)
    : operation(operation), left(left), right(right)
{
}

// The operands are shared, not cloned. A substitution inside a nested operation changes that
// operation in place and so shows in both copies.
PVarOperation::PVarOperation(const PVarOperation& other)
    : PVariableArithmetic(other), operation(other.operation), left(other.left), right(other.right)
{
    if (left)
        left->addRef();
    if (right)
        right->addRef();
}

PVarOperation::~PVarOperation()
{
    if (left)
        left->release();
    if (right)
        right->release();
}

// Needs a resolver even when both operands are constants. The operands are evaluated into locals,
// so out keeps its old value on failure.
bool PVarOperation::evaluate(IVariableResolver* resolver, int32& out) const
{
    if (!resolver || !left || !right)
        return false;
    int32 a = 0;
    int32 b = 0;
    const bool leftDone = left->evaluate(resolver, a);
    const bool rightDone = right->evaluate(resolver, b);
    if (!leftDone || !rightDone)
        return false;
    // Unsigned arithmetic: wraps as the stored formulas expect, never overflows.
    const uint32 x = static_cast<uint32>(a);
    const uint32 y = static_cast<uint32>(b);
    uint32 result = 0;
    switch (operation)
    {
    case kAdd:
        result = x + y;
        break;
    case kSubtract:
        result = x - y;
        break;
    case kMultiply:
        result = x * y;
        break;
    case kOr:
        result = x | y;
        break;
    default:
        return false;
    }
    out = static_cast<int32>(result);
    return true;
}

// Builds both operand texts before touching text, which stays unchanged on failure. The range
// check guards the table lookup below. "x+2*3" comes back as "(x + (2 * 3))".
bool PVarOperation::toString(FString& text) const
{
    if (!left || !right)
        return false;
    FString leftText;
    FString rightText;
    const bool leftDone = left->toString(leftText);
    const bool rightDone = right->toString(rightText);
    if (!leftDone || !rightDone || leftText.isEmpty() || rightText.isEmpty() || operation < kAdd ||
        operation > kOr)
        return false;
    text.assign("(");
    text.append(leftText);
    text.append(kArithmeticOperatorTexts[operation]);
    text.append(rightText);
    text.append(")");
    return true;
}

// Compares structure, not meaning: a+b and b+a differ. An operation without both operands equals
// only itself.
bool PVarOperation::isEqual(const CmObject* other) const
{
    if (other == this)
        return true;
    if (!other || !other->isA("PVarOperation"))
        return false;
    const auto* that = static_cast<const PVarOperation*>(other);
    if (that->operation != operation || !left || !right || !that->left || !that->right)
        return false;
    return left->isEqual(that->left) && right->isEqual(that->right);
}

PVariableArithmetic* PVarOperation::substitute(PVariableArithmetic* pattern, PVariableArithmetic* replacement)
{
    if (!pattern || !replacement || !left || !right)
    {
        addRef();
        return this;
    }
    // The whole is compared before its parts, and a replacement is not searched again. Replacing x
    // by x+1 in x*x thus ends with both operands pointing to the same x+1 object, with a reference
    // for each.
    if (isEqual(pattern))
    {
        replacement->addRef();
        return replacement;
    }
    // The old operand is released after its substitute call, because the call runs on that object.
    // An unchanged operand comes back with an extra reference, which the release balances.
    PVariableArithmetic* newLeft = left->substitute(pattern, replacement);
    left->release();
    left = newLeft;
    PVariableArithmetic* newRight = right->substitute(pattern, replacement);
    right->release();
    right = newRight;
    addRef();
    return this;
}

PArithmeticParser* PArithmeticParser::instance() { return arithmeticSharedParser; }

PVariableArithmetic* PArithmeticParser::parse(const Veltraxon::ConstString& text) const
{
    // The working state lives in this local object, so calls on the shared parser leave nothing
    // behind in it.
    const ArithmeticTextParser parser(text);
    return parser.parse(0, parser.length(), 0);
}
