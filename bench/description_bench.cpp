// Size expressions of a mixer-sized description: one template of 5000 views,
// each placed to the right of the view before it and sized from the scheme's
// margin ("prev.right+scheme.margin,top,width,20"), resolved as a skin is
// after loading. Beside it the floor: the same number of views whose sizes
// are the plain "10,20,30,40" rectangles that need no references. The ratio
// is what the name lookups and the chained resolution cost.

#include "gui/description/fattributesyntax.h"
#include "gui/description/flayoutnodes.h"
#include "gui/description/fviewnode.h"
#include "gui/schemes/uscheme.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

constexpr int kViews = 5000;

// Chains restart every eight views, as rows of a mixer strip do, so that no
// reference is deeper than the resolver allows.
FTemplateNode* makeTemplate(bool withReferences)
{
    auto* owner = new FTemplateNode;
    for (int i = 0; i < kViews; ++i)
    {
        auto* node = new FViewNode;
        node->setName("v" + std::to_string(i));
        if (withReferences && i % 8 != 0)
            node->setSizeExpression("v" + std::to_string(i - 1) + ".right+scheme.margin,top,width,20");
        else
            node->setSizeExpression("10,20,30,40");
        owner->addChild(node);
    }
    return owner;
}

void resolveAll(benchmark::State& state, bool withReferences)
{
    UScheme::getDefault();
    FTemplateNode* owner = makeTemplate(withReferences);
    for (auto _ : state)
    {
        owner->resolve();
        benchmark::DoNotOptimize(static_cast<FViewNode*>(owner->getChild(kViews - 1))->getX());
    }
    state.SetItemsProcessed(state.iterations() * kViews);
    delete owner;
}

void BM_ExpressionsWithReferences(benchmark::State& state)
{
    resolveAll(state, true);
}

void BM_PlainRectangles(benchmark::State& state)
{
    resolveAll(state, false);
}

} // namespace

BENCHMARK(BM_ExpressionsWithReferences)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRectangles)->Unit(benchmark::kMillisecond);
