// RIFF-style chunked files: the form header, then a walk over chunks and
// lists as a reader of such a file does it.
#include "base/archive/friffile.h"
#include "support/fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (int order : {0, 1})
    {
        FMemoryStream stream;
        Fuzzing::fill(stream, data, size);
        stream.setByteOrder(order);
        FRiffFile file(&stream);
        uint32 formType = 0, formSize = 0;
        if (!file.readForm(formType, formSize)) continue;
        for (int steps = 0; steps < 256; ++steps)
        {
            const int64 at = stream.tell();
            uint32 id = 0, chunkSize = 0, type = 0;
            if (!file.readChunk(id, chunkSize)) break;
            if (id == 0x4C495354) // 'LIST': its type, then its content in line
            {
                file.seek(at, 0);
                if (!file.readList(id, type, chunkSize)) break;
                continue;
            }
            if (file.seek(chunkSize, 1) < 0) break;
        }
    }
    return 0;
}
