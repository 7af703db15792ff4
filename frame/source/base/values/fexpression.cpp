/*
 * Supplies the variant-specific parts of expressions: matching, joining and the factory methods
 * the generic parser calls for each token. Other operators are passed on to the generic node.
 */
#include "base/values/fexpression.h"

#include <cstring>

using Veltraxon::String;

CmVariant CmVariantOperation::evaluate(void* context) const
{
    // Caught here because the generic node would answer the integer 0 instead of an empty variant.
    if (code == kExprNone || !left || !right) return CmVariant();

    if (code == kExprMatches)
    {
        // Only 16-bit text takes part; anything else is the empty text.
        const CmVariant pattern = right->evaluate(context);
        const CmVariant text = left->evaluate(context);
        const char16* patternText = pattern.getString16();
        const char16* subject = text.getString16();
        // Flag 0: letter case is ignored.
        CmRegularExpression expression(patternText ? patternText : u"", false);
        return CmVariant(int64(expression.matches(subject ? subject : u"") ? 1 : 0));
    }

    if (code == kExprConcat)
    {
        String joined;
        String rightText;
        // The left side is evaluated first, unlike in the other operators; `a . b` gives "ab".
        left->evaluate(context).toString(joined);
        right->evaluate(context).toString(rightText);
        joined.append(rightText);
        // Widened after joining, so that text16() below serves 8-bit operands too.
        joined.toWideString();
        CmVariant result;
        result.setString16(joined.text16(), true);
        return result;
    }

    return FOperationNode<CmVariant>::evaluate(context);
}

int32 CmVariantExprParser::operatorCode(const char8* name)
{
    if (!name || !*name) return kExprNone;
    // Starts at 1 because entry 0 is the empty name of kExprNone.
    for (int32 code = 1; code < kExpressionOperatorCount; ++code)
        if (std::strcmp(name, kExpressionOperatorNames[code]) == 0) return code;
    return kExprNone;
}

FExpressionNode<CmVariant>* CmVariantExprParser::createData(const char8* text)
{
    CmVariant value;
    value.setString8(text, true);
    return new FDataNode<CmVariant>(value);
}

FOperationNode<CmVariant>* CmVariantExprParser::createOperation(int32 code)
{
    return new CmVariantOperation(code);
}
