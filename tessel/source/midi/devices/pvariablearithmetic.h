#pragma once
// The integer formulas of device-definition parameters: a constant, a named
// variable, or +, -, * and | over two formulas. Definitions store them as text;
// the shared parser turns that text into a tree that is evaluated against a
// resolver (a node answering "channel", "x" or its own variables).

#include "base/object/cmobject.h"
#include "base/strings/fstring.h"

class IVariableResolver
{
public:
    // False when the resolver cannot give `name` a value.
    virtual bool resolveVariable(const Veltraxon::ConstString& name, int32& value) = 0;

protected:
    ~IVariableResolver() = default;
};

class PVariableArithmetic : public CmObject
{
    CM_DECLARE_ABSTRACT_CLASS(PVariableArithmetic, CmObject)

public:
    // 32-bit two's-complement result; wraps on overflow.
    virtual bool evaluate(IVariableResolver* resolver, int32& out) const = 0;
    // Replaces `text` with the formula's text form, fully parenthesised so that
    // parsing it again gives an equal tree.
    virtual bool toString(FString& text) const = 0;
    // A new reference to this formula with every part equal to `pattern`
    // replaced by `replacement` (shared, with a reference per use). Operations
    // change in place and answer themselves.
    virtual PVariableArithmetic* substitute(PVariableArithmetic* pattern, PVariableArithmetic* replacement);
};

class PVarConstant : public PVariableArithmetic
{
    CM_DECLARE_CLASS(PVarConstant, PVariableArithmetic)

public:
    explicit PVarConstant(int32 value = 0) : value(value) {}
    int32 getValue() const { return value; }

    bool evaluate(IVariableResolver* resolver, int32& out) const override;
    bool toString(FString& text) const override;
    bool isEqual(const CmObject* other) const override;

private:
    int32 value;
};

class PVarVariable : public PVariableArithmetic
{
    CM_DECLARE_CLASS(PVarVariable, PVariableArithmetic)

public:
    PVarVariable() = default;
    explicit PVarVariable(const Veltraxon::ConstString& name) : name(name) {}
    const FString& getName() const { return name; }

    bool evaluate(IVariableResolver* resolver, int32& out) const override;
    bool toString(FString& text) const override;
    // Same name, case counting.
    bool isEqual(const CmObject* other) const override;

private:
    FString name;
};

class PVarOperation : public PVariableArithmetic
{
    CM_DECLARE_CLASS(PVarOperation, PVariableArithmetic)

public:
    enum Operation : int32
    {
        kAdd = 0,
        kSubtract = 1,
        kMultiply = 2,
        kOr = 3,
    };

    PVarOperation() = default;
    // Takes over the caller's references to both operands.
    PVarOperation(int32 operation, PVariableArithmetic* left, PVariableArithmetic* right);
    // Holds its own reference to each of the other's operands.
    PVarOperation(const PVarOperation& other);
    PVarOperation& operator=(const PVarOperation&) = delete;
    ~PVarOperation() override;

    int32 getOperation() const { return operation; }
    PVariableArithmetic* getLeft() const { return left; }
    PVariableArithmetic* getRight() const { return right; }

    bool evaluate(IVariableResolver* resolver, int32& out) const override;
    bool toString(FString& text) const override;
    bool isEqual(const CmObject* other) const override;
    PVariableArithmetic* substitute(PVariableArithmetic* pattern, PVariableArithmetic* replacement) override;

private:
    int32 operation = kAdd;
    PVariableArithmetic* left = nullptr;
    PVariableArithmetic* right = nullptr;
};

// A named node variable; nodes keep their values in their variable states.
class PIntVariable : public CmObject
{
    CM_DECLARE_CLASS(PIntVariable, CmObject)

public:
    PIntVariable() = default;
    explicit PIntVariable(const Veltraxon::ConstString& name, int32 value = 0) : name(name), value(value) {}

    const FString& getName() const { return name; }
    void setName(const Veltraxon::ConstString& newName) { name = newName; }
    int32 getValue() const { return value; }
    void setValue(int32 newValue) { value = newValue; }

private:
    FString name;
    int32 value = 0;
};

class PArithmeticParser : public CmObject
{
    CM_DECLARE_CLASS(PArithmeticParser, CmObject)

public:
    // The shared parser made at start-up; code that parses formulas does
    // nothing without it.
    static PArithmeticParser* instance();

    // A new reference to the formula of `text`, or null when it is none. Texts
    // nested deeper than kMaxDepth fail like any other bad text.
    PVariableArithmetic* parse(const Veltraxon::ConstString& text) const;

    static constexpr int32 kMaxDepth = 256;
};
