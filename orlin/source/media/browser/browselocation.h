#pragma once
// WzMedia::BrowseLocation: one place the media browser offers, its display
// name and its path, as the project window fills the browser's location list.

#include "base/object/cmobject.h"
#include "base/strings/fstring.h"

#include <cstring>

namespace WzMedia
{

class BrowseLocation : public CmObject
{
public:
    BrowseLocation(const FString& name, const FString& path) : name(name), path(path) {}
    BrowseLocation(const BrowseLocation& other) = default;

    const char* className() const override { return "WzMedia::BrowseLocation"; }
    bool isTypeOf(const char* other) const override
    {
        return other && std::strcmp(other, "WzMedia::BrowseLocation") == 0;
    }
    bool isA(const char* other) const override { return isTypeOf(other) || CmObject::isA(other); }
    CmObject* clone() const override { return new BrowseLocation(*this); }

    const FString& getName() const { return name; }
    const FString& getPath() const { return path; }

private:
    FString name;
    FString path;
};

} // namespace WzMedia
