/*
 * Holds what the registry knows of one component and makes its objects through a plain create
 * function. The registry sorts by compare, so components of one category stand together in its
 * list. File name and path come from the application hooks and are kept in shared statics,
 * refilled on each call.
 */
#include "base/components/fcomponentdescription.h"

#include "base/components/fapplicationhooks.h"
#include "base/files/fnpath.h"

using namespace Veltraxon;

namespace
{

// Handed out by getUniqueNumber; only the GUI thread asks.
int32 gLastUniqueNumber = 0;

} // namespace

FComponentDescription::FComponentDescription(const char* category, const char* name,
                                             ComponentCreateFunction create, int32 cardinality,
                                             const char* classId)
    : create(create), cardinality(cardinality), name(name ? name : ""), category(category ? category : "")
{
    if (classId) this->classId = FUID(classId);
}

int32 FComponentDescription::compare(const CmObject* other) const
{
    if (!other || !other->isA("FComponentDescription")) return CmObject::compare(other);
    const auto* description = static_cast<const FComponentDescription*>(other);
    // The name breaks ties between equal categories; the last line reduces a nonzero difference to
    // -1 or 1.
    int32 result = category.compareAt(0, description->category);
    if (result == 0)
    {
        result = name.compareAt(0, description->name);
        if (result == 0) return 0;
    }
    return result < 0 ? -1 : 1;
}

const char16* FComponentDescription::getName() const
{
    return name.text16();
}

void FComponentDescription::setName(const char* newName)
{
    name = String(newName ? newName : "");
}

const char* FComponentDescription::getCategory() const
{
    return category.text8();
}

const char16* FComponentDescription::getVendor() const
{
    return kDefaultVendor;
}

const char16* FComponentDescription::getUrl() const
{
    return kDefaultUrl;
}

const char16* FComponentDescription::getEmail() const
{
    return kDefaultEmail;
}

const char16* FComponentDescription::getFileName() const
{
    // One static text serves all callers, so a pointer from an earlier call must not be kept.
    static String fileName;
    FApplicationHooks::getFileName(fileName);
    return fileName.text16();
}

const FNPath& FComponentDescription::getPath() const
{
    static FNPath path;
    path = FNPath(getFileName(), FNPath::kAppContentsFolder, FPath::kFile, nullptr, false);
    return path;
}

CmObject* FComponentDescription::createInstance(FUnknown* context)
{
    if (!create) return nullptr;
    CmObject* object = create(context, this);
    // A failed creation leaves the flag as it was.
    if (object) available = true;
    return object;
}

FUnknown* FComponentDescription::instantiate(bool /*wrap*/)
{
    return createInstance(nullptr);
}

int32 FComponentDescription::getLastUniqueNumber()
{
    return gLastUniqueNumber;
}

int32 FComponentDescription::getUniqueNumber()
{
    // -1 marks a number not yet given; a copy made after the first request carries the same
    // number.
    if (uniqueNumber == -1) uniqueNumber = ++gLastUniqueNumber;
    return uniqueNumber;
}
