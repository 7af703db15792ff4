#pragma once
// Variant expressions: a text such as `a + b` or `(price * 2) > 10` parsed into
// a tree of nodes and evaluated to a value.
//
// The language has no precedence: operators apply strictly left to right and
// brackets group, so `1 + 2 * 3` is 9. The tokenizer splits the text into runs
// of one character class (see CmRegularExpression::classifyExpressionChar):
// runs of plain characters are operands or the operators > < == != =~ and .,
// which therefore need spaces around them; runs of + - * / & | are operators
// and need none. Double quotes make one plain token that may hold anything.
//
// The tree and the parser are generic over the value type; CmVariantOperation
// and CmVariantExprParser add the parts that only make sense for CmVariant.
// Nodes own their children.

#include "base/strings/cmregularexpression.h"
#include "base/strings/vstring.h"
#include "base/values/cmvariant.h"

#include <string>

template <class T>
class FOperationNode;
template <class T>
class FDataNode;

// The operator codes; the names are the language's tokens.
enum FExpressionOperator : int32
{
    kExprNone = 0,
    kExprAdd = 1,
    kExprSubtract = 2,
    kExprMultiply = 3,
    kExprDivide = 4,
    kExprGreater = 5,
    kExprLess = 6,
    kExprEqual = 7,
    kExprNotEqual = 8,
    kExprAnd = 9,
    kExprOr = 10,
    kExprMatches = 11,
    kExprConcat = 12,
};

inline constexpr const char8* kExpressionOperatorNames[] = {"",   "+",  "-",  "*",  "/",  ">", "<",
                                                            "==", "!=", "&&", "||", "=~", "."};
inline constexpr int32 kExpressionOperatorCount = 13;

template <class T>
class FExpressionVisitor
{
public:
    virtual void visitOperation(FOperationNode<T>& node) = 0;
    virtual void visitData(FDataNode<T>& node) = 0;

protected:
    ~FExpressionVisitor() = default;
};

template <class T>
class FExpressionNode
{
public:
    FExpressionNode() = default;
    FExpressionNode(const FExpressionNode&) = delete;
    FExpressionNode& operator=(const FExpressionNode&) = delete;

    virtual ~FExpressionNode() = default;
    // `context` is handed down to the children unchanged.
    virtual T evaluate(void* context) const = 0;
    virtual void toString(Veltraxon::String& out) const = 0;
    // A deep copy of the same class.
    virtual FExpressionNode* clone() const = 0;
    virtual void accept(FExpressionVisitor<T>& visitor) = 0;
    virtual FExpressionNode* getLeft() const { return nullptr; }
    virtual FExpressionNode* getRight() const { return nullptr; }
};

template <class T>
class FDataNode : public FExpressionNode<T>
{
public:
    // Holds its own copy of the value.
    explicit FDataNode(const T& value) : value(value) {}

    T evaluate(void* /*context*/) const override { return T(value); }
    void toString(Veltraxon::String& out) const override { value.toString(out); }
    FExpressionNode<T>* clone() const override { return new FDataNode(value); }
    void accept(FExpressionVisitor<T>& visitor) override { visitor.visitData(*this); }

    const T& getValue() const { return value; }

private:
    T value;
};

template <class T>
class FOperationNode : public FExpressionNode<T>
{
public:
    explicit FOperationNode(int32 code) : code(code) {}
    // Two data nodes holding copies of the values.
    FOperationNode(const T& leftValue, int32 code, const T& rightValue)
        : code(code), left(new FDataNode<T>(leftValue)), right(new FDataNode<T>(rightValue))
    {
    }
    ~FOperationNode() override
    {
        delete left;
        delete right;
    }

    // Right child first, then left; the integer 0 for codes outside 1 to 10
    // and for a missing child.
    T evaluate(void* context) const override;
    // Only the operator's name (codes 1 to 10), never the operands.
    void toString(Veltraxon::String& out) const override
    {
        out.assign(code >= kExprAdd && code <= kExprOr ? kExpressionOperatorNames[code] : "");
    }
    FExpressionNode<T>* clone() const override { return cloneInto(new FOperationNode(code)); }
    void accept(FExpressionVisitor<T>& visitor) override { visitor.visitOperation(*this); }
    FExpressionNode<T>* getLeft() const override { return left; }
    FExpressionNode<T>* getRight() const override { return right; }

    int32 getCode() const { return code; }
    // Take over the node, deleting the one held before.
    void setLeft(FExpressionNode<T>* node) { replace(left, node); }
    void setRight(FExpressionNode<T>* node) { replace(right, node); }

protected:
    // Gives `copy` clones of this node's children.
    FExpressionNode<T>* cloneInto(FOperationNode* copy) const
    {
        copy->setLeft(left ? left->clone() : nullptr);
        copy->setRight(right ? right->clone() : nullptr);
        return copy;
    }

    int32 code;
    FExpressionNode<T>* left = nullptr;
    FExpressionNode<T>* right = nullptr;

private:
    static void replace(FExpressionNode<T>*& slot, FExpressionNode<T>* node)
    {
        if (slot == node) return;
        delete slot;
        slot = node;
    }
};

template <class T>
T FOperationNode<T>::evaluate(void* context) const
{
    if (code < kExprAdd || code > kExprOr || !left || !right) return T(int64(0));
    const T r = right->evaluate(context);
    const T l = left->evaluate(context);
    switch (code)
    {
    case kExprAdd:
        return T(l.getFloat() + r.getFloat());
    case kExprSubtract:
        return T(l.getFloat() - r.getFloat());
    case kExprMultiply:
        return T(l.getFloat() * r.getFloat());
    case kExprDivide:
    {
        const double divisor = r.getFloat();
        return T(divisor == 0.0 ? 0.0 : l.getFloat() / divisor);
    }
    case kExprGreater:
        return T(int64(l.compareValue(r) == 1 ? 1 : 0));
    case kExprLess:
        return T(int64(l.compareValue(r) == -1 ? 1 : 0));
    case kExprEqual:
        return T(int64(l.isEqualValue(r) ? 1 : 0));
    case kExprNotEqual:
        return T(int64(l.isEqualValue(r) ? 0 : 1));
    case kExprAnd:
        return T(int64(l.getInt() != 0 && r.getInt() != 0 ? 1 : 0));
    default: // kExprOr
        return T(int64(l.getInt() != 0 || r.getInt() != 0 ? 1 : 0));
    }
}

template <class T>
class FExpressionParser
{
public:
    // Parses from *cursor and leaves it behind what was consumed: after the
    // close bracket that ended the expression, or on the text's terminator.
    // The caller owns the answer; null for a text without an expression.
    virtual FExpressionNode<T>* parse(const char8** cursor)
    {
        return cursor && *cursor ? parseLevel(cursor, 0) : nullptr;
    }
    virtual int32 operatorCode(const char8* name) = 0;
    virtual FExpressionNode<T>* createData(const char8* text) = 0;
    // A new operation without children.
    virtual FOperationNode<T>* createOperation(int32 code) = 0;

    // Brackets nested deeper than this are skipped as if empty, so that hostile
    // text cannot exhaust the stack.
    static constexpr int32 kMaxNesting = 200;

protected:
    ~FExpressionParser() = default;

private:
    FExpressionNode<T>* parseLevel(const char8** cursor, int32 depth);
    static void skipBracket(const char8** cursor);
};

template <class T>
FExpressionNode<T>* FExpressionParser<T>::parseLevel(const char8** cursor, int32 depth)
{
    std::string token;
    FExpressionNode<T>* expression = nullptr;
    FOperationNode<T>* pending = nullptr;
    int32 previousClass = CmRegularExpression::kSpaceChar;
    bool quoting = false;
    char8 previous = 0;

    // A finished token is the first operand, the operator after it, or the
    // right operand that closes the pending operation.
    auto completeToken = [&]()
    {
        if (token.empty()) return;
        if (!expression)
            expression = createData(token.c_str());
        else if (!pending)
        {
            pending = createOperation(operatorCode(token.c_str()));
            // `expression` stays as an alias of the left operand, now owned
            // by the pending operation.
            pending->setLeft(expression);
        }
        else
        {
            pending->setRight(createData(token.c_str()));
            expression = pending;
            pending = nullptr;
        }
        token.clear();
    };

    for (;;)
    {
        const char8 c = **cursor;
        // The cursor never moves past the terminator, so that every level
        // above sees it too.
        if (c != 0) ++*cursor;
        const int32 charClass =
            quoting ? CmRegularExpression::kPlainChar : CmRegularExpression::classifyExpressionChar(c);

        if (charClass == CmRegularExpression::kOpenChar)
        {
            // The bracket ends a token before it, so "1+(2)" reads as "1 + (2)".
            completeToken();
            FExpressionNode<T>* sub = nullptr;
            if (depth < kMaxNesting)
                sub = parseLevel(cursor, depth + 1);
            else
                skipBracket(cursor);
            if (sub)
            {
                if (!expression)
                    expression = sub;
                else if (pending)
                {
                    pending->setRight(sub);
                    expression = pending;
                    pending = nullptr;
                }
                else
                    delete sub;
            }
            if (**cursor == 0) break;
            previousClass = CmRegularExpression::kSpaceChar;
            previous = c;
            continue;
        }

        if (c == 0 || charClass != previousClass)
        {
            completeToken();
            previousClass = charClass;
        }
        if (c == 0 || charClass == CmRegularExpression::kCloseChar) break;

        if (charClass != CmRegularExpression::kSpaceChar)
        {
            if (c == '"' && previous != '\\')
                quoting = !quoting;
            else
                token += c;
        }
        previous = c;
    }

    // A dangling operator becomes the expression, without a right operand.
    if (pending) return pending;
    return expression;
}

template <class T>
void FExpressionParser<T>::skipBracket(const char8** cursor)
{
    int32 open = 1;
    bool quoting = false;
    char8 previous = 0;
    while (open > 0 && **cursor != 0)
    {
        const char8 c = *(*cursor)++;
        if (c == '"' && previous != '\\')
            quoting = !quoting;
        else if (!quoting)
        {
            int32 charClass = CmRegularExpression::classifyExpressionChar(c);
            if (charClass == CmRegularExpression::kOpenChar)
                ++open;
            else if (charClass == CmRegularExpression::kCloseChar)
                --open;
        }
        previous = c;
    }
}

// The variant operation: adds "=~" (wildcard match) and "." (text join), and
// answers the empty variant where the generic node answers 0.
class CmVariantOperation : public FOperationNode<CmVariant>
{
public:
    explicit CmVariantOperation(int32 code) : FOperationNode<CmVariant>(code) {}
    CmVariantOperation(const CmVariant& leftValue, int32 code, const CmVariant& rightValue)
        : FOperationNode<CmVariant>(leftValue, code, rightValue)
    {
    }

    CmVariant evaluate(void* context) const override;
    FExpressionNode<CmVariant>* clone() const override { return cloneInto(new CmVariantOperation(code)); }
};

class CmVariantExprParser : public FExpressionParser<CmVariant>
{
public:
    CmVariantExprParser() = default;
    virtual ~CmVariantExprParser() = default;

    // The code whose name equals `name` exactly; 0 when none does.
    int32 operatorCode(const char8* name) override;
    // A data node holding its own copy of the text as an 8-bit text variant.
    FExpressionNode<CmVariant>* createData(const char8* text) override;
    FOperationNode<CmVariant>* createOperation(int32 code) override;
};
