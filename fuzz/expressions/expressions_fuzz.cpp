// The expression parser, its evaluation, and the wildcard patterns that its
// match operator uses.
#include "base/strings/cmregularexpression.h"
#include "base/values/fexpression.h"
#include "support/text.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = Fuzzing::text8(data, size);
    CmVariantExprParser parser;
    const char8* cursor = text.c_str();
    std::unique_ptr<FExpressionNode<CmVariant>> tree(parser.parse(&cursor));
    if (tree) tree->evaluate(nullptr);

    // Half pattern, half text, split at the first zero byte.
    const size_t split = text.find('\0');
    const std::u16string wide = Fuzzing::text16(data, size);
    CmRegularExpression pattern(text.substr(0, split).c_str(), size % 2 == 0);
    pattern.matches(wide.c_str());
    return 0;
}
