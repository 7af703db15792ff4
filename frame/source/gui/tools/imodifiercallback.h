#pragma once
// What a drag asks while it runs: whether the modifier keys held make it a
// copy and whether they constrain its direction. The selection tool answers
// it from the "Drag & Drop" modifier group (GDragModifierCallback); the
// plug-in slots' and the range tool's drags answer it themselves.

#include "base/object/ftypes.h"

class IModifierCallback
{
public:
    virtual ~IModifierCallback() = default;

    virtual bool isCopy(uint32 modifiers) const = 0;
    virtual bool isConstrained(uint32 modifiers) const = 0;
};
