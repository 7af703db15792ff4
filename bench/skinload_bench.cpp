// Loading a large skin: a generated "skin.xml" of about 2 MB with 5000
// templates and 5000 resources that includes two further files, read through
// UIWizard::loadSkin (the parse into nodes, sorted sections, the includes
// merged, the templates prepared). Beside it the floor: expat reading the same
// bytes of all three files with handlers that only count the elements; and
// the fair reference: expat building a tree of the same elements, each with
// its name and attributes copied, and the sections' children sorted by name.

#include "base/files/fnpath.h"
#include "base/strings/vstring.h"
#include "gui/skin/uiwizard.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// A temporary folder holding three generated skin files is built once and shared by the three
// timed functions, which differ in what they do with it. The wizard is given the folder, while the
// two expat runs parse the copies of the same texts kept in memory. Each of them divides its time
// by the same byte total, so their rates compare directly. The tree run relies on its two handlers
// working as a pair on one stack of open elements, and it sorts a tree only after its parser has
// finished.
constexpr int kTemplates = 5000;
constexpr int kResources = 5000;

// Each template holds seven elements, counting itself. One pass over the three files therefore
// meets 35000 + 5000 + 7 in the main file and 2 * 702 in the includes, 41411 start tags in total.
std::string templateText(const std::string& name)
{
    return "<template name=\"" + name +
           "\" size=\"0,0,320,200\">\n"
           "  <view name=\"content\" size=\"0,0,320,200\">\n"
           "    <text name=\"title\" size=\"8,8,width-16,18\"/>\n"
           "    <knob name=\"gain\" size=\"8,30,40,40\" class=\"Knob\"/>\n"
           "    <slider name=\"pan\" size=\"56,30,120,16\" class=\"Pan\"/>\n"
           "    <label name=\"hint\" size=\"8,76,width-16,16\" title=\"Hint\"/>\n"
           "    <button name=\"ok\" size=\"right-72,bottom-28,64,20\" title=\"OK\"/>\n"
           "  </view>\n"
           "</template>\n";
}

// The folder part of each include path must match the names under which the Skin constructor
// writes the two further files.
std::string skinText()
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<skin>\n<header>\n"
                       "  <info name=\"Skin-Name\" value=\"Bench\"/>\n"
                       "  <include file=\"parts/first.xml\"/>\n  <include file=\"parts/second.xml\"/>\n"
                       "</header>\n<resources>\n";
    // Resources arrive out of name order, as skins list them by topic.
    for (int i = 0; i < kResources; ++i)
        text += "  <bitmap name=\"bm" + std::to_string((i * 7919) % kResources) + "\" path=\"images/b" +
                std::to_string(i) + ".png\"/>\n";
    text += "</resources>\n<templates>\n";
    // 4099 shares no factor with 5000, so the products modulo 5000 hit each number once: T0,
    // T4099, T3198 and so on, out of order but without duplicates. The same holds for 7919 and the
    // bitmaps above. A new count that shares a factor with its multiplier would produce repeated
    // names.
    for (int i = 0; i < kTemplates; ++i)
        text += templateText("T" + std::to_string((i * 4099) % kTemplates));
    return text + "</templates>\n</skin>\n";
}

// The prefix keeps the included names (A0 to A99, B0 to B99) apart from the T names of the main
// file, so merging meets no duplicates.
std::string includeText(const char* prefix)
{
    std::string text = "<skin><templates>\n";
    for (int i = 0; i < 100; ++i)
        text += templateText(prefix + std::to_string(i));
    return text + "</templates></skin>\n";
}

// Owns the folder on disk and a copy of each text in memory. The destructor deletes the folder
// with everything in it.
struct Skin
{
    std::filesystem::path folder;
    std::vector<std::string> files;

    Skin()
    {
        // An unset and an empty TMPDIR both fall back to /tmp.
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/quivra-skinbench-XXXXXX";
        // mkdtemp replaces the X characters in place, so it needs a writable buffer that ends in a
        // null character.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        folder = mkdtemp(buffer.data());
        // An ofstream does not create missing directories, so this must come before the two writes
        // into parts.
        std::filesystem::create_directories(folder / "parts");
        write("skin.xml", skinText());
        write("parts/first.xml", includeText("A"));
        write("parts/second.xml", includeText("B"));
    }
    ~Skin() { std::filesystem::remove_all(folder); }
    void write(const std::string& name, const std::string& text)
    {
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete on disk before the next step.
        std::ofstream(folder / name, std::ios::binary) << text;
        files.push_back(text);
    }
    int64_t bytes() const
    {
        int64_t total = 0;
        for (const std::string& file : files)
            total += static_cast<int64_t>(file.size());
        return total;
    }
};

// The static is built on the first call and destroyed at program exit, so the folder outlives each
// benchmark that uses it.
Skin& skin()
{
    static Skin made;
    return made;
}

void BM_LoadSkin(benchmark::State& state)
{
    // Calling skin() here, ahead of the loop, keeps the generation of the files out of this
    // benchmark's timing.
    Veltraxon::String text(skin().folder.c_str());
    text.toWideString(65001);
    FNPath* path = new FNPath(text.text16(), FPath::kFolder);
    // One wizard serves the whole run, so from the second iteration on a load starts on a wizard
    // that has loaded the skin before.
    UIWizard wizard;
    for (auto _ : state)
        if (!wizard.loadSkin(path)) state.SkipWithError("the generated skin did not load");
    // The loop hands the same path to each load, so the reference is given up only after the last
    // one.
    path->release();
    state.SetBytesProcessed(state.iterations() * skin().bytes());
}
BENCHMARK(BM_LoadSkin)->Unit(benchmark::kMillisecond);

// The data pointer is whatever XML_SetUserData received, here the int64_t counter of the floor
// benchmark. A different type there would make this cast wrong without a compiler error.
void XMLCALL countElement(void* data, const XML_Char*, const XML_Char**)
{
    ++*static_cast<int64_t*>(data);
}
// Does nothing, but being registered it makes expat report end tags too, so the floor includes the
// cost of both callbacks.
void XMLCALL endElement(void*, const XML_Char*) {}

void BM_ExpatFloor(benchmark::State& state)
{
    // The count runs on across files and iterations. It is read only by DoNotOptimize, which keeps
    // the counting from being discarded.
    int64_t elements = 0;
    for (auto _ : state)
        for (const std::string& file : skin().files)
        {
            // An expat parser handles one document, so each file gets its own. The null encoding
            // leaves the choice to the document itself.
            XML_Parser parser = XML_ParserCreate(nullptr);
            XML_SetUserData(parser, &elements);
            XML_SetElementHandler(parser, countElement, endElement);
            // The final 1 marks the buffer as the last piece, so expat also reports a document
            // that ends too early.
            if (XML_Parse(parser, file.data(), static_cast<int>(file.size()), 1) != XML_STATUS_OK)
                state.SkipWithError("expat refused the generated skin");
            XML_ParserFree(parser);
        }
    benchmark::DoNotOptimize(elements);
    state.SetBytesProcessed(state.iterations() * skin().bytes());
}
BENCHMARK(BM_ExpatFloor)->Unit(benchmark::kMillisecond);

// Children are held by pointer, so a node keeps its address while its parent's vector grows or is
// sorted. The stack of open elements depends on that.
struct PlainNode
{
    std::string name;
    size_t position = 0; // among its parent's children
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<std::unique_ptr<PlainNode>> children;
    // Looks up the attribute called name, not the element's tag, which is the field of that name.
    // The result points into this node's attributes and is null when there is none.
    const std::string* nameAttribute() const
    {
        for (const auto& [key, value] : attributes)
            if (key == "name") return &value;
        return nullptr;
    }
};

// The root owns the tree; the stack only borrows its nodes. The back of the stack is the innermost
// open element, and an empty stack means that the next element becomes the root.
struct TreeBuilder
{
    std::unique_ptr<PlainNode> root;
    std::vector<PlainNode*> open;
};

void XMLCALL openNode(void* data, const XML_Char* name, const XML_Char** attributes)
{
    auto* builder = static_cast<TreeBuilder*>(data);
    auto node = std::make_unique<PlainNode>();
    node->name = name;
    // Expat passes names and values alternately and ends the array with a null pointer. An element
    // with name and value attributes thus takes two rounds of this loop.
    for (const XML_Char** a = attributes; *a; a += 2)
        node->attributes.emplace_back(a[0], a[1]);
    // The address is taken before the move, which leaves node empty.
    PlainNode* made = node.get();
    if (builder->open.empty())
        builder->root = std::move(node);
    else
    {
        // The size before the push is the new child's index: 0 for the first, 1 for the second.
        node->position = builder->open.back()->children.size();
        builder->open.back()->children.push_back(std::move(node));
    }
    builder->open.push_back(made);
}
// Expat pairs each end tag with its start tag, so the stack holds at least the closing element
// here.
void XMLCALL closeNode(void* data, const XML_Char*)
{
    static_cast<TreeBuilder*>(data)->open.pop_back();
}

// Looks only at the root's direct children, so the views inside a template keep their document
// order.
void sortSections(PlainNode& node)
{
    for (auto& child : node.children)
        if (child->name == "resources" || child->name == "templates")
            // By name, equal names in their order (the positions break ties).
            std::sort(child->children.begin(), child->children.end(),
                      [](const std::unique_ptr<PlainNode>& a, const std::unique_ptr<PlainNode>& b)
                      {
                          static const std::string none;
                          const std::string* x = a->nameAttribute();
                          const std::string* y = b->nameAttribute();
                          // A missing name compares as the empty string and sorts first. The
                          // comparison goes by characters, not by number, so bm10 comes before
                          // bm2.
                          const int order = (x ? *x : none).compare(y ? *y : none);
                          // std::sort is not stable, hence the second key. Sorting moves the
                          // pointers but leaves the stored positions alone, so they still give the
                          // document order.
                          return order < 0 || (order == 0 && a->position < b->position);
                      });
}

void BM_ExpatBuildsTheSameTree(benchmark::State& state)
{
    int64_t nodes = 0;
    for (auto _ : state)
        for (const std::string& file : skin().files)
        {
            // The builder lives for one file, so the timing also covers freeing its tree. The
            // included files stay separate trees and are not merged into the main one.
            TreeBuilder builder;
            XML_Parser parser = XML_ParserCreate(nullptr);
            XML_SetUserData(parser, &builder);
            XML_SetElementHandler(parser, openNode, closeNode);
            if (XML_Parse(parser, file.data(), static_cast<int>(file.size()), 1) != XML_STATUS_OK)
                state.SkipWithError("expat refused the generated skin");
            XML_ParserFree(parser);
            if (builder.root)
            {
                sortSections(*builder.root);
                // Counts sections rather than nodes: three in the main file and one in each
                // include, so five per iteration.
                nodes += int64_t(builder.root->children.size());
            }
        }
    benchmark::DoNotOptimize(nodes);
    state.SetBytesProcessed(state.iterations() * skin().bytes());
}
BENCHMARK(BM_ExpatBuildsTheSameTree)->Unit(benchmark::kMillisecond);

} // namespace
