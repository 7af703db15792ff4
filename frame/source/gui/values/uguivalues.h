#pragma once
// UGuiValues, the process-wide registry of the values a skin names by descriptor
// instead of by a controller's value name.
//
// A descriptor is "scope:type[:a[:b[:c]]]": scope "ctrl" gives every owner (the
// controller the views are built for) a value of its own, "glob" one value
// for the whole program; type "bool" (a: "true" starts it on) or "int" (a the
// minimum, b the maximum, c the value). The view builder asks here first and
// falls back to the controller's `findValue` on null. "glob:" values live
// until the program ends; a "ctrl:" value lives as long as its users hold it,
// and its entry goes when it dies or when its owner (a controller) does, so a
// new controller at a reused address never inherits a dead one's values.

#include "base/object/cmobject.h"

#include <string>
#include <vector>

class UValue;

struct GuiValueEntry
{
    // Keeps the descriptor and the owner and makes the value from the descriptor.
    GuiValueEntry(const char8* descriptor, const void* owner);

    std::string descriptor;
    const void* owner;
    // Null when the descriptor names no known type.
    UValue* value;
};

class UGuiValues : public CmObject
{
public:
    CmObject* clone() const override { return nullptr; }

    // The value of a descriptor for an owner; null for descriptors without "ctrl:" or
    // "glob:" or without a known type. A "ctrl:" value comes without a
    // reference for the caller; a "glob:" value with one.
    static UValue* getValue(const char8* descriptor, const void* owner);
    // Drops the "ctrl:" entries of an owner that is being destroyed.
    static void ownerDestroyed(const void* owner);

    // A new value (reference count 1) from a descriptor; null without a known scope
    // or type.
    static UValue* createValue(const char8* descriptor);

    UValue* lookup(const char8* descriptor, const void* owner);
    static GuiValueEntry* findEntry(const char8* descriptor, const void* owner,
                                    const std::vector<GuiValueEntry*>& list);

    // A "ctrl:" value being destroyed (code 2) loses its entry.
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;

    // The count of "ctrl:" and "glob:" entries; for tests.
    int32 countControllerEntries() const { return static_cast<int32>(controllerValues.size()); }
    int32 countGlobalEntries() const { return static_cast<int32>(globalValues.size()); }
    static UGuiValues& instance();

    UGuiValues() = default;
    UGuiValues(const UGuiValues&) = delete;
    UGuiValues& operator=(const UGuiValues&) = delete;
    // Releases the "glob:" values; "ctrl:" values still listed are left
    // alone (their users hold them) but no longer watched.
    ~UGuiValues() override;

private:
    void forgetOwner(const void* owner);

    std::vector<GuiValueEntry*> controllerValues;
    std::vector<GuiValueEntry*> globalValues;
};
