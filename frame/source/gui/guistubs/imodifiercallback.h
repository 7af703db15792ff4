#pragma once
// What a drag asks while it runs: whether the modifier keys held make it a
// copy and whether they constrain its direction. The editing layer's drag
// handlers take it over; until then the slots' drags answer it themselves.

#include "base/object/ftypes.h"

class IModifierCallback
{
public:
    virtual ~IModifierCallback() = default;

    virtual bool isCopy(uint32 modifiers) const = 0;
    virtual bool isConstrained(uint32 modifiers) const = 0;
};
