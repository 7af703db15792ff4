// Formula texts as device definitions store them: the parser must answer a
// tree or nothing, never recurse without bound, and every tree it answers
// must evaluate and print; a printed tree that parses again is equal to it.
#include "midi/devices/pvariablearithmetic.h"

#include <cstdlib>

namespace
{

void formulasCheck(bool holds)
{
    if (!holds)
        std::abort();
}

class FormulasResolver : public IVariableResolver
{
public:
    bool resolveVariable(const Veltraxon::ConstString& name, int32& value) override
    {
        value = name.length() * 7;
        return name.length() % 3 != 0;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 1 << 16)
        return 0;
    // The first byte picks the width the text is read in.
    FString text;
    if (data[0] & 1)
    {
        const size_t units = (size - 1) / 2;
        char16* wide = static_cast<char16*>(std::malloc((units + 1) * sizeof(char16)));
        for (size_t i = 0; i < units; ++i)
            wide[i] = static_cast<char16>(data[1 + 2 * i] | (data[2 + 2 * i] << 8));
        wide[units] = 0;
        text.assign(wide, static_cast<int32>(units), false);
        std::free(wide);
    }
    else
    {
        text.assign(reinterpret_cast<const char8*>(data + 1), static_cast<int32>(size - 1), false);
    }

    PVariableArithmetic* formula = PArithmeticParser::instance()->parse(text);
    if (!formula)
        return 0;
    FormulasResolver resolver;
    int32 value = 0;
    formula->evaluate(&resolver, value);
    FString printed;
    formulasCheck(formula->toString(printed));
    formulasCheck(!printed.isEmpty());
    if (PVariableArithmetic* again = PArithmeticParser::instance()->parse(printed))
    {
        formulasCheck(again->isEqual(formula));
        again->release();
    }
    PVarVariable pattern(FString("x"));
    auto* replacement = new PVarConstant(3);
    PVariableArithmetic* substituted = formula->substitute(&pattern, replacement);
    formulasCheck(substituted != nullptr);
    substituted->release();
    replacement->release();
    formula->release();
    return 0;
}
