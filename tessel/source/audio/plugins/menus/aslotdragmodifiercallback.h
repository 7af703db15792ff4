#pragma once
// How a slot drag reads the modifier keys: the keys of the edit modifiers
// "Copy" and "Constraint Direction" of a modifier set, taken when the drag
// begins. A copy needs exactly its keys (option + shift is no option-copy);
// a constraint is met by its keys with any others held as well.

#include "gui/tools/imodifiercallback.h"

class GEditModifiers;

class ASlotDragModifierCallback : public IModifierCallback
{
public:
    // The group of the modifier pool the slot drags read.
    static constexpr const char* kGroup = "Drag & Drop";
    static constexpr const char* kCopy = "Copy";
    static constexpr const char* kConstrain = "Constraint Direction";

    // Null: the pool's "Drag & Drop" group (no keys when there is none).
    explicit ASlotDragModifierCallback(const GEditModifiers* modifiers = nullptr);
    ~ASlotDragModifierCallback() override = default;

    bool isCopy(uint32 modifiers) const override;
    bool isConstrained(uint32 modifiers) const override;

    uint32 getCopyMask() const { return copyMask; }
    uint32 getConstrainMask() const { return constrainMask; }

private:
    uint32 copyMask = 0;
    uint32 constrainMask = 0;
};
