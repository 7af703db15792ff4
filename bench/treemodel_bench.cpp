// Sorting and walking a tree of 10,000 named entries below one folder (the
// quick sort above 40 siblings, then a depth-first walk reading each title),
// beside std::stable_sort of the same titles and a loop over them. Both start
// from the same shuffled order each time; the first run checks that both give
// the same order.

#include "gui/tree/gtree.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

constexpr int kTreeModelEntries = 10000;

// Distinct titles in a fixed shuffled order.
const std::vector<std::u16string>& treeModelTitles()
{
    static const std::vector<std::u16string> titles = []
    {
        std::vector<std::u16string> made;
        uint32 seed = 12345;
        for (int i = 0; i < kTreeModelEntries; ++i)
        {
            seed = seed * 1103515245u + 12345u;
            const std::string text =
                "Preset " + std::to_string((seed >> 8) % 100000) + " #" + std::to_string(i);
            made.emplace_back(text.begin(), text.end());
        }
        return made;
    }();
    return titles;
}

GTree* treeModelTree()
{
    auto* tree = new GTree(u"Root", nullptr, GTree::kSortEntries);
    GTreeEntry* root = tree->getRootEntry();
    root->setFlags(GTreeEntry::kSorted, false); // appended in the shuffled order
    for (const std::u16string& title : treeModelTitles())
        tree->addEntry(root, title.c_str(), -1);
    root->setFlags(GTreeEntry::kSorted, true);
    return tree;
}

size_t treeModelWalk(GTree* tree, std::vector<std::u16string>* order)
{
    size_t characters = 0;
    GTreeIterator walk(tree, GTreeIterator::kDeep);
    walk.next(); // the root
    while (GTreeEntry* entry = walk.next())
    {
        const char16* text = entry->getNameText();
        characters += std::char_traits<char16_t>::length(text);
        if (order) order->emplace_back(text);
    }
    return characters;
}

void TreeModelSortAndWalk(benchmark::State& state)
{
    {
        // Both sides must agree on the order they measure.
        GTree* tree = treeModelTree();
        tree->getRootEntry()->sortSubEntries(tree);
        std::vector<std::u16string> order;
        treeModelWalk(tree, &order);
        tree->releaseRef();
        std::vector<std::u16string> reference = treeModelTitles();
        std::stable_sort(reference.begin(), reference.end());
        if (order != reference)
        {
            state.SkipWithError("the tree's order differs from std::stable_sort's");
            return;
        }
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        GTree* tree = treeModelTree();
        state.ResumeTiming();
        tree->getRootEntry()->sortSubEntries(tree);
        benchmark::DoNotOptimize(treeModelWalk(tree, nullptr));
        state.PauseTiming();
        tree->releaseRef();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kTreeModelEntries);
}
BENCHMARK(TreeModelSortAndWalk)->Unit(benchmark::kMicrosecond);

void TreeModelStableSortReference(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        std::vector<std::u16string> titles = treeModelTitles();
        state.ResumeTiming();
        std::stable_sort(titles.begin(), titles.end());
        size_t characters = 0;
        for (const std::u16string& title : titles)
            characters += title.size();
        benchmark::DoNotOptimize(characters);
    }
    state.SetItemsProcessed(state.iterations() * kTreeModelEntries);
}
BENCHMARK(TreeModelStableSortReference)->Unit(benchmark::kMicrosecond);

} // namespace
