// Compiled GUI cache files: the first byte's bit 0 asks for the header only,
// the rest is the file. Whatever reads back must be a whole description; the
// read reaches every node class's `load` through the node trees (the records
// one by one are fuzz/descriptionnodes'), and the bitmap records.
#include "base/streams/fmemorystream.h"
#include "base/strings/utranslator.h"
#include "gui/description/uicompiledfile.h"
#include "gui/description/uidescription.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 22)) return 0;
    // The seeds are written under this language.
    static const bool languageSet = (UTranslator::global()->setCurrentCode("us"), true);
    (void)languageSet;
    auto* stream = new FMemoryStream(const_cast<uint8_t*>(data + 1), static_cast<int32>(size - 1));
    UICompiledFile file(*stream);
    UIDescription* description = file.readDescription((data[0] & 1) != 0);
    if (description)
    {
        if (!description->getRoot()) std::abort();
        // What was read is written again whole.
        FMemoryStream again;
        UICompiledFile writer(again);
        if (!writer.writeDescription(description)) std::abort();
        description->release();
    }
    stream->release();
    return 0;
}
