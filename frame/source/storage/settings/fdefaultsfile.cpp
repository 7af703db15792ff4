#include "storage/settings/fdefaultsfile.h"

#include "base/settings/fdefaultpool.h"
#include "storage/xml/fxmlarchive.h"

namespace
{

bool savePool(const char16* fileName, const char8* rootElement, CmObject* object)
{
    return FDefaultsFile::save(fileName, rootElement, object, false);
}

[[maybe_unused]] const bool gDefaultsFileInstalled = []
{
    FDefaultPool::setFileFunctions(&FDefaultsFile::load, &savePool);
    return true;
}();

} // namespace

bool FDefaultsFile::load(const char16* fileName, const char8* rootElement, CmObject* object)
{
    return FXmlArchive::loadFile(fileName, rootElement, object);
}

bool FDefaultsFile::save(const char16* fileName, const char8* rootElement, CmObject* object, bool ask)
{
    return FXmlArchive::writeObject(fileName, rootElement, object, ask);
}
