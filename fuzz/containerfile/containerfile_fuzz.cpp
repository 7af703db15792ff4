// Chunked root containers: the ROOT chunks, then every root's object.
#include "base/archive/fcontainerfile.h"
#include "base/object/cmobject.h"
#include "support/fuzzing.h"

#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) return 0;
    // The form type comes first, so that any form can be tried.
    const int32 formType = static_cast<int32>(data[0] | data[1] << 8 | data[2] << 16 | uint32(data[3]) << 24);
    FMemoryStream stream;
    Fuzzing::fill(stream, data + 4, size - 4);
    FContainerFile file(&stream);
    file.read(formType);
    // The objects are the caller's, each asked for once.
    std::set<std::string> names;
    for (int32 i = 0; i < file.countRoots() && i < 32; ++i)
        if (const auto* entry = file.getRootElt(i)) names.insert(entry->name.text8() ? entry->name.text8() : "");
    for (const std::string& name : names)
        if (CmObject* object = file.getRoot(name.c_str())) object->releaseRef();
    file.clearRoots();
    return 0;
}
