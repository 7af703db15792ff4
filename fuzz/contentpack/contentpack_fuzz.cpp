// A content archive as libraries bring it: the resource file with its
// description read, then every folder listed as a browser lists it (hidden
// members left out, which a listing must never yield) and every member read.
#include "media/content/contentpack.h"

#include "base/files/fpath.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/utf8text.h"
#include "support/fuzzing.h"
#include "support/startup.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
void contentPackFuzzWalk(WzMedia::ContentPack& pack, FPath* folder, int depth)
{
    if (depth > 40) return;
    FFileIterator* iterator = pack.newIterator(folder, true);
    if (!iterator) return;
    std::vector<FPath*> folders;
    while (FPath* item = iterator->next())
    {
        const std::string name = utf8Of(item->getName());
        if (!name.empty() && name[0] == '.') std::abort();
        if (item->isFolder())
            folders.push_back(static_cast<FPath*>(item->clone()));
        else if (FStream* stream = pack.openFile(item, FFileSystem::kReadMode, nullptr))
        {
            char block[4096];
            while (stream->readRaw(block, sizeof block) > 0)
            {
            }
            pack.closeFile(stream);
        }
    }
    iterator->releaseRef();
    for (FPath* sub : folders)
    {
        contentPackFuzzWalk(pack, sub, depth + 1);
        sub->releaseRef();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    auto* stream = new FMemoryStream;
    Fuzzing::fill(*stream, data, size);
    auto* pack = new WzMedia::ContentPack(stream);
    if (pack->open())
    {
        pack->getInfo().isValid();
        FPath root(u"/", FPath::kFolder);
        contentPackFuzzWalk(*pack, &root, 0);
        pack->close();
    }
    pack->releaseRef();
    stream->releaseRef();
    return 0;
}
