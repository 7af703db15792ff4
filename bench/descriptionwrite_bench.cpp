// Writing a generated description of 5000 views back, as XML text and as the
// node records the compiled cache keeps, and reading the records back into a
// tree. Beside them the floor of the text road: expat alone reading the same
// XML, which builds nothing. The record road is expected to be the cheaper
// way back to a tree; the figures show by how much.
#include "base/streams/fmemorystream.h"
#include "gui/description/fdescriptionwriter.h"
#include "gui/description/felementtable.h"
#include "gui/description/ftagnode.h"
#include "gui/description/uidescription.h"
#include "gui/description/uiparser.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdio>
#include <memory>
#include <string>

namespace
{

// 50 templates of 100 views make the 5000 views.
constexpr int kTemplates = 50;
constexpr int kViewsPerTemplate = 100;
// Written before every node and compared first when reading, so a reader that has slipped out of
// step stops at the next node.
constexpr int32 kMagic = 0x4E4F4445;

// Views of the families a skin is made of, sized by numbers and expressions.
std::string generatedSkin()
{
    // Every format takes exactly three ints, because one snprintf call below serves them all. A
    // new entry has to keep to that, whatever it uses the numbers for.
    static const char* const kViews[] = {
        "<view name='v%d' size='%d,0,20,20' attach='left right' title='View %d' tip='Tip'/>",
        "<rowcol name='r%d' size='0,%d,100,20' style='vertical equalsize' spacing='1,2,3,4' rowheight='%d'/>",
        "<decor name='d%d' size='%d,10,30,30' style='groupframe' bgcolor='#102030' title='Group %d'/>",
        "<align name='a%d' size='%d,2,40,10' style='right bottom' group='g%d'/>",
        "<scrollview name='s%d' size='%d,5,200,100' style='vscroll border' child='T%d'/>",
        "<multipane name='m%d' size='%d,0,300,200' style='hideFrame' tabwidth='%d'/>",
        "<expandable name='e%d' size='%d,0,10,10' style='title' expandtemplate='T%d' id='x'/>",
        "<view name='w%d' size='v0.right+%d,top,width,20' cursor='hand' title='%d'/>",
    };
    std::string text = "<skin><templates>";
    // Has to hold the longest formatted view; snprintf would cut a longer one and leave broken
    // XML.
    char line[256];
    for (int t = 0; t < kTemplates; ++t)
    {
        std::snprintf(line, sizeof line,
                      "<template name='T%d' size='0,0,640,480' style='dialogstyle sizable'>", t);
        text += line;
        for (int v = 0; v < kViewsPerTemplate; ++v)
        {
            // View 9 takes entry 1 and becomes 'r9', with 9 in the other two places as well. View
            // 0 of each template is 'v0', the name that the last entry's size expression refers
            // to.
            std::snprintf(line, sizeof line, kViews[v % 8], v, v, v);
            text += line;
        }
        text += "</template>";
    }
    text += "</templates></skin>";
    return text;
}

// The description is reference counted, so the smart pointer must end with release() and not with
// delete.
struct DescriptionDeleter
{
    void operator()(UIDescription* description) const { description->release(); }
};
using Description = std::unique_ptr<UIDescription, DescriptionDeleter>;

struct StreamDeleter
{
    void operator()(FMemoryStream* stream) const { stream->release(); }
};
using Stream = std::unique_ptr<FMemoryStream, StreamDeleter>;

// Holds the parsed skin that the benchmarks share. The description stays null when parsing fails,
// so each benchmark tests it before use.
struct Fixture
{
    Fixture() : text(generatedSkin())
    {
        UIParser parser(text.c_str(), static_cast<int32>(text.size()));
        if (parser.parse(nullptr)) description.reset(parser.takeDescription(false));
        // Done once here, so that no benchmark times it.
        if (description) description->resolveTemplates();
        setXmlWriteLevel(2);
    }
    // Declared before the description, so it is built first and destroyed last.
    std::string text;
    Description description;
};

// Built on the first call. Each benchmark calls it ahead of its timed loop, so the parsing does
// not enter the figures of whichever runs first.
Fixture& fixture()
{
    static Fixture shared;
    return shared;
}

// Each node as the compiled cache keeps it: a magic, the kind, the record and
// the number of children, then the children.
bool storeTree(const FTagNode& node, FMemoryStream& stream)
{
    // The order of the fields is the format: loadTree reads them back in exactly this order, and a
    // change here needs the same change there. The first failed write ends the whole store.
    if (!stream.writeInt32(kMagic) || !stream.writeInt32(node.getKind()) || !node.save(stream) ||
        !stream.writeInt32(node.countChildren()))
        return false;
    for (int32 i = 0; i < node.countChildren(); ++i)
        if (!storeTree(*node.getChild(i), stream)) return false;
    return true;
}

// Returns a tree the caller owns, or null when the magic, the kind, the record or a child does not
// read back. Children are read by recursion, so the depth of the tree is the depth of the stack.
FTagNode* loadTree(FMemoryStream& stream)
{
    int32 magic = 0, kind = 0, count = 0;
    if (!stream.readInt32(magic) || magic != kMagic || !stream.readInt32(kind)) return nullptr;
    // Owns the node until the end, so each early return also frees the children added so far.
    std::unique_ptr<FTagNode> node(createNode(kind));
    if (!node || !node->load(stream) || !stream.readInt32(count)) return nullptr;
    for (int32 i = 0; i < count; ++i)
    {
        FTagNode* child = loadTree(stream);
        if (!child || !node->addChild(child))
        {
            // A child that was refused still belongs to this function; when the child is null the
            // delete does nothing.
            delete child;
            return nullptr;
        }
    }
    return node.release();
}

void BM_WriteXml(benchmark::State& state)
{
    Fixture& shared = fixture();
    if (!shared.description) return state.SkipWithError("the generated skin did not parse");
    int64 bytes = 0;
    for (auto _ : state)
    {
        // A new stream for each pass, so the growth of its memory is part of the time.
        Stream stream(new FMemoryStream);
        shared.description->writeXml(*stream);
        // Keeps the size of the last pass. Every pass writes the same tree, so one size times the
        // iterations gives the total.
        bytes = stream->getSize();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_WriteXml)->Unit(benchmark::kMillisecond);

void BM_WriteRecords(benchmark::State& state)
{
    Fixture& shared = fixture();
    if (!shared.description) return state.SkipWithError("the generated skin did not parse");
    int64 bytes = 0;
    for (auto _ : state)
    {
        Stream stream(new FMemoryStream);
        if (!storeTree(*shared.description->getRoot(), *stream))
            return state.SkipWithError("a record failed");
        bytes = stream->getSize();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_WriteRecords)->Unit(benchmark::kMillisecond);

void BM_ReadRecords(benchmark::State& state)
{
    Fixture& shared = fixture();
    if (!shared.description) return state.SkipWithError("the generated skin did not parse");
    Stream stream(new FMemoryStream);
    storeTree(*shared.description->getRoot(), *stream);
    for (auto _ : state)
    {
        // Every pass reads from the first record again; without this the second would start at the
        // end and fail.
        stream->rewind();
        // The tree is also destroyed inside the loop, so the figure covers building and freeing
        // it.
        std::unique_ptr<FTagNode> tree(loadTree(*stream));
        if (!tree) return state.SkipWithError("the records did not read back");
        benchmark::DoNotOptimize(tree.get());
    }
    state.SetBytesProcessed(state.iterations() * stream->getSize());
}
BENCHMARK(BM_ReadRecords)->Unit(benchmark::kMillisecond);

void XMLCALL countElement(void* data, const XML_Char*, const XML_Char**)
{
    ++*static_cast<int64*>(data);
}

// Does nothing, but being set makes expat call back for end tags too.
void XMLCALL endElement(void*, const XML_Char*) {}

// The floor of reading the text back: expat over the written XML, building nothing.
void BM_ExpatFloor(benchmark::State& state)
{
    Fixture& shared = fixture();
    if (!shared.description) return state.SkipWithError("the generated skin did not parse");
    Stream written(new FMemoryStream);
    shared.description->writeXml(*written);
    // Points into the stream's own memory, so the stream must stay alive and unchanged during the
    // loop.
    const char* data = static_cast<const char*>(written->getData());
    const int size = static_cast<int>(written->getSize());
    for (auto _ : state)
    {
        int64 elements = 0;
        // An expat parser takes one document, so each pass makes its own.
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetUserData(parser, &elements);
        XML_SetElementHandler(parser, countElement, endElement);
        // The last argument says that this is the final piece of text. There is no return on
        // failure, so the parser below is still freed.
        if (XML_Parse(parser, data, size, 1) != XML_STATUS_OK) state.SkipWithError("expat refused the text");
        XML_ParserFree(parser);
        benchmark::DoNotOptimize(elements);
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_ExpatFloor)->Unit(benchmark::kMillisecond);

// The description's own road back from the text, for scale.
void BM_ParseWrittenXml(benchmark::State& state)
{
    Fixture& shared = fixture();
    if (!shared.description) return state.SkipWithError("the generated skin did not parse");
    Stream written(new FMemoryStream);
    shared.description->writeXml(*written);
    // The copy is made before the loop and gives the parser a text that ends in a null.
    const std::string text(static_cast<const char*>(written->getData()), size_t(written->getSize()));
    for (auto _ : state)
    {
        UIParser parser(text.c_str(), static_cast<int32>(text.size()));
        if (!parser.parse(nullptr)) return state.SkipWithError("the written text did not parse");
        Description parsed(parser.takeDescription(false));
        benchmark::DoNotOptimize(parsed.get());
    }
    state.SetBytesProcessed(state.iterations() * int64(text.size()));
}
BENCHMARK(BM_ParseWrittenXml)->Unit(benchmark::kMillisecond);

} // namespace
