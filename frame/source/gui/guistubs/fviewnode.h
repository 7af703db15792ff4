#pragma once
// A view description element, standing in until the GUI description exists:
// the kind of element (45 "view", 47 "control"), its name, the class of view
// it asks for, its rectangle, its style flags and the optional text attributes
// the control it describes reads. Controllers look at it when the
// description asks them for a special view.

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"
#include "gui/graphics/urect.h"

#include <string>
#include <vector>

class FViewNode : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(FViewNode, CmObject)

    static constexpr int32 kView = 45;
    static constexpr int32 kControl = 47;

    FViewNode(int32 kind, const char8* name, const char8* className, const URect& rect, int32 style = 0);
    FViewNode(const FViewNode& other) = default;

    int32 getKind() const { return kind; }
    const std::string& getName() const { return name; }
    const std::string& getClassName() const { return viewClass; }
    const URect& getRect() const { return rect; }
    int32 getStyle() const { return style; }

    // Replaces an attribute of the same key.
    void setAttribute(const char8* key, const char8* text);
    // Null when the element does not carry the attribute.
    const char8* getAttribute(const char8* key) const;

private:
    int32 kind;
    std::string name;
    std::string viewClass;
    URect rect;
    int32 style;
    std::vector<std::pair<std::string, std::string>> attributes;
};
