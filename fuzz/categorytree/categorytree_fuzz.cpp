// A vocabulary document of the bundle (the instrument categories' form, the
// richest) read as start-up reads it, then every service the program asks of
// it: the leaf mapping of its two-level menu, colours, transposition locks,
// and a store and reload that must keep its shape.
#include "audio/media/fcategorytree.h"
#include "base/archive/fattributes.h"
#include "base/streams/fmemorystream.h"
#include "support/startup.h"

#include <cstdlib>
#include <string>

namespace
{
int32 categoryTreeFuzzLeaves(const UNode* root)
{
    int32 leaves = 0;
    for (int32 i = 0; i < root->countChildren(); ++i)
        leaves += root->childAt(i)->countChildren() > 0 ? root->childAt(i)->countChildren() : 1;
    return leaves;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzzing::startUp();
    if (size > 0x7FFFFFFF) return 0;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    auto* tree = new FCategoryTree;
    auto* stream = new FMemoryStream(bytes.data(), static_cast<int32>(bytes.size()));
    tree->load(stream);
    stream->releaseRef();

    UNode* root = tree->getRoot();
    const int32 leaves = categoryTreeFuzzLeaves(root);
    for (int32 i = 0; i <= leaves; ++i)
    {
        UNode* entry = nullptr;
        UNode* category = nullptr;
        const bool found = tree->entryAtLeaf(i, entry, category);
        if (found != (i < leaves)) std::abort();
        if (found && (!category || (entry && entry->getParent() != category))) std::abort();
    }
    for (int32 i = 0; i < root->countChildren(); ++i)
    {
        Veltraxon::String name(root->childAt(i)->getName());
        name.toMultiByte(65001);
        const std::string text = name.text8() ? name.text8() : "";
        tree->getColorIndex(text);
        tree->testInstrument(text, text + "|" + text);
    }

    auto* list = new FAttributes;
    root->storeAttributes(*list);
    auto* copy = new UNode("root", nullptr);
    copy->restoreAttributes(*list);
    if (copy->countChildren() != root->countChildren()) std::abort();
    copy->releaseRef();
    list->releaseRef();
    tree->releaseRef();
    return 0;
}
