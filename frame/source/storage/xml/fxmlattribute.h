#pragma once
// One attribute of a start tag as the framework's XML parser hands it to its
// hooks: the name and the decoded value (8-bit, or 16-bit when the parser was
// asked to widen values with non-ASCII references).

#include "base/object/cmobject.h"
#include "base/strings/fstring.h"

class FXmlAttribute : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(FXmlAttribute, CmObject)

    FXmlAttribute() = default;
    FXmlAttribute(const Veltraxon::ConstString& name, const Veltraxon::ConstString& value)
        : name(name), value(value)
    {
    }
    FXmlAttribute(const FXmlAttribute& other) = default;
    ~FXmlAttribute() override = default;

    const FString& getName() const { return name; }
    const FString& getValue() const { return value; }
    FString& getName() { return name; }
    FString& getValue() { return value; }

private:
    FString name;
    FString value;
};
