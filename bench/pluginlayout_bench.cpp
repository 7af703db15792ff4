// The layout engine against a plain loop that sets the same frames: a flow
// and a balanced grid of 1,000 children and a stretch of 200; and a plug-in's
// description of 200 controls bound to its parameters, built through the
// plug-in controller, against the same controls made by direct calls with
// host values. What counts is the ratio of each pair, not the times.

#include "base/values/uplugtarget.h"
#include "gui/layout/urowcolumn.h"
#include "gui/pluginhost/iplugbinding.h"
#include "gui/pluginhost/uplugincontroller.h"
#include "gui/schemes/uscheme.h"
#include "gui/text/utextdisplay.h"
#include "gui/views/ubaseview.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace Veltraxon;

namespace
{

// Each layout benchmark comes in two forms that share one helper: it arranges a container once,
// records the resulting frames, then times either the engine or a loop writing those frames back.
// The second half pairs a stub plug-in, which hands out an XML description and its parameters
// through COM-style interfaces, with a function that makes the same grid of text displays by hand.
// The counts here drive both members of a pair, so changing one keeps the comparison even.
constexpr int kLayoutChildren = 1000, kStretchChildren = 200, kBoundControls = 200;

// The caller gets the only reference this code holds and must release it; layoutPair does so at
// its end.
URowColumn* layoutContainer(uint32 style, int count, int width, int height)
{
    auto* row = new URowColumn(Rect(0, 0, width, height), 0);
    // Suspended while it is filled, so that children, style and margins are all in place before
    // the row resumes.
    row->setSuspended(true);
    // Widths cycle through 16, 17 and 18, so the engine cannot treat the children as one uniform
    // size.
    for (int i = 0; i < count; ++i)
        row->addView(new UView(Rect(0, 0, 16 + (i % 3), 16)));
    row->setStyle(style);
    row->setMargins(2, 2, 1, 1);
    row->setSuspended(false);
    return row;
}

// Runs the engine, then the loop that sets each child the frame it got.
void layoutPair(benchmark::State& state, uint32 style, int count, int width, int height, bool engine)
{
    URowColumn* row = layoutContainer(style, count, width, height);
    // The frames are read only after this pass, so they are the engine's own result for this style
    // and size.
    row->arrange();
    std::vector<URect> frames;
    for (int i = 0; i < count; ++i)
        frames.push_back(row->getSubView(i)->getFrameRect());
    // Both variants start from children that have been arranged once; building the container and
    // recording frames stay outside the timing.
    for (auto _ : state)
    {
        if (engine)
        {
            row->arrange();
        }
        else
        {
            // The counter pairs each child with its frame, which relies on subViews() running in
            // the same order as getSubView(i) above.
            int i = 0;
            for (UView* child : row->subViews())
                child->setFrameRect(Rect(frames[size_t(i++)]), true);
        }
        // Makes the compiler treat the written frames as observed, so it cannot drop the stores of
        // a pass.
        benchmark::ClobberMemory();
    }
    row->releaseRef();
}

// The children alone add up to 16,999 units of width (334 of 16, 333 of 17, 333 of 18), so a
// container 800 wide has to wrap them into many rows.
void FlowOf1000Children(benchmark::State& state)
{
    layoutPair(state, UViewLayouter::kWordWrap | UViewLayouter::kStretchSpacing, kLayoutChildren, 800, 800,
               true);
}
void FlowOf1000ChildrenAsAPlainLoop(benchmark::State& state)
{
    layoutPair(state, UViewLayouter::kWordWrap | UViewLayouter::kStretchSpacing, kLayoutChildren, 800, 800,
               false);
}
void BalancedGridOf1000Children(benchmark::State& state)
{
    layoutPair(state, UViewLayouter::kWordWrap | UViewLayouter::kWrapKeepsAspect, kLayoutChildren, 800, 800,
               true);
}
void BalancedGridOf1000ChildrenAsAPlainLoop(benchmark::State& state)
{
    layoutPair(state, UViewLayouter::kWordWrap | UViewLayouter::kWrapKeepsAspect, kLayoutChildren, 800, 800,
               false);
}
// A width of 3000 leaves at most 15 units for each of the 200 children, before margins and
// spacing, which is less than the 16 to 18 they were created with.
void StretchOf200Children(benchmark::State& state)
{
    layoutPair(state, UViewLayouter::kHorizontal | UViewLayouter::kEqualCells, kStretchChildren, 3000, 20,
               true);
}
void StretchOf200ChildrenAsAPlainLoop(benchmark::State& state)
{
    layoutPair(state, UViewLayouter::kHorizontal | UViewLayouter::kEqualCells, kStretchChildren, 3000, 20,
               false);
}

// Each engine run is registered right before its plain loop and in the same unit, so the two
// figures of a ratio stand next to each other.
BENCHMARK(FlowOf1000Children)->Unit(benchmark::kMicrosecond);
BENCHMARK(FlowOf1000ChildrenAsAPlainLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BalancedGridOf1000Children)->Unit(benchmark::kMicrosecond);
BENCHMARK(BalancedGridOf1000ChildrenAsAPlainLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(StretchOf200Children)->Unit(benchmark::kMicrosecond);
BENCHMARK(StretchOf200ChildrenAsAPlainLoop)->Unit(benchmark::kMicrosecond);

// ----- a plug-in's description of bound controls

class BenchParameter final : public IParameterOperations
{
public:
    // Only FUnknown is answered; a request for another interface sets the result to null and
    // returns kNoInterface.
    tresult queryInterface(const TUID iid, void** obj) override
    {
        *obj = iidEqual(iid, FUnknown::iid) ? static_cast<IParameterOperations*>(this) : nullptr;
        return *obj ? kResultOk : kNoInterface;
    }
    // The counts are constants and nothing is deleted here: the objects live in the plug-in's
    // vector, whatever the number of addRef and release calls.
    uint32 addRef() override { return 2; }
    uint32 release() override { return 1; }
    tresult getText(char16* text) override
    {
        // The text agrees with getIntValue, which also reports 0.
        text[0] = u'0';
        text[1] = 0;
        return kResultOk;
    }
    tresult fromString(const char16*) override { return kResultOk; }
    int32 getIntValue() override { return 0; }
    // Edits are accepted but not stored, so the value stays 0 and every pass of the benchmark sees
    // the same state.
    tresult editValue(int32) override { return kResultOk; }
    int32 getIntMin() override { return 0; }
    // With getIntMin this gives the range 0 to 127, the same as the UIntValue objects of the
    // direct version.
    int32 getIntMax() override { return 127; }
};

// One object plays both description and controller, so queryInterface and getController cast to
// the base that is wanted before handing out a pointer.
class BenchPlugIn : public IPlugGuiDescription, public IPlugController
{
public:
    BenchPlugIn()
    {
        xml = "<skin><templates><template name='Editor' size='0,0,800,400'>";
        for (int i = 0; i < kBoundControls; ++i)
        {
            // Ten columns of 80 by 20 cells: control 37 lands at x 560, y 60, and the last one,
            // 199, at 720, 380, inside the 800 by 400 template.
            const int x = (i % 10) * 80, y = (i / 10) * 20;
            xml += "<text name='P" + std::to_string(i) + "' size='" + std::to_string(x) + "," +
                   std::to_string(y) + ",78,18'/>";
        }
        xml += "</template></templates></skin>";
        // Sized once and not changed afterwards, because getParameter hands out pointers to the
        // elements.
        parameters.resize(kBoundControls);
    }
    tresult queryInterface(const TUID iid, void** obj) override
    {
        // FUnknown is answered through the description base, so repeated requests for it give the
        // same pointer.
        if (iidEqual(iid, IPlugGuiDescription::iid.toTUID()) || iidEqual(iid, FUnknown::iid))
            *obj = static_cast<IPlugGuiDescription*>(this);
        else if (iidEqual(iid, IPlugController::iid.toTUID()))
            *obj = static_cast<IPlugController*>(this);
        else
            *obj = nullptr;
        return *obj ? kResultOk : kNoInterface;
    }
    // As with the parameters, lifetime is not counted: the benchmark function keeps the object on
    // its stack.
    uint32 addRef() override { return 2; }
    uint32 release() override { return 1; }
    tresult getController(const char8*, FUnknown** controller) override
    {
        *controller = static_cast<IPlugController*>(this);
        return kResultOk;
    }
    tresult getDescription(const char8*, char8* templateName, char8* out, int32* size) override
    {
        // This must match the template name in the XML. The name passed in is ignored, so asking
        // for "editor" still leads to "Editor".
        if (templateName) std::strcpy(templateName, "Editor");
        // Without a buffer the call only reports the length in bytes, not counting a terminating
        // zero.
        if (!out)
        {
            *size = int32(xml.size());
            return kResultOk;
        }
        std::memcpy(out, xml.data(), xml.size());
        return kResultOk;
    }
    tresult getParameter(const char8* name, IParameter** parameter) override
    {
        // Skips the leading letter of the control name: "P37" gives 37 and so the 38th parameter.
        // An index outside 0 to 199 yields null and kResultFalse.
        const int index = std::atoi(name + 1);
        *parameter = index >= 0 && index < kBoundControls ? &parameters[size_t(index)] : nullptr;
        return *parameter ? kResultOk : kResultFalse;
    }
    tresult valueChanged(IValue2*, int32) override { return kResultOk; }

    std::string xml;
    std::vector<BenchParameter> parameters;
};

void PlugInDescriptionOf200BoundControls(benchmark::State& state)
{
    // The scheme is process-wide, so it is created only if there is none yet.
    if (!UScheme::current()) UScheme::createDefaultSchemes();
    // Built outside the loop, so assembling the XML text is not timed.
    BenchPlugIn plugIn;
    for (auto _ : state)
    {
        UView* view =
            UPluginController::createPlugView(static_cast<IPlugGuiDescription*>(&plugIn), "editor", nullptr);
        // SkipWithError marks the run as failed but does not leave the loop body, hence the
        // separate null test before the release.
        if (!view) state.SkipWithError("no view");
        benchmark::DoNotOptimize(view);
        if (view) view->release();
    }
}

void SameControlsByDirectCalls(benchmark::State& state)
{
    if (!UScheme::current()) UScheme::createDefaultSchemes();
    for (auto _ : state)
    {
        auto* root = new UBaseView(Rect(0, 0, 800, 400));
        std::vector<UIntValue*> values;
        for (int i = 0; i < kBoundControls; ++i)
        {
            // Same grid as in the XML, but Rect takes edges where the description gives width and
            // height: 78 and 18 become x + 78 and y + 18.
            const int x = (i % 10) * 80, y = (i / 10) * 20;
            auto* value = new UIntValue(0, 127);
            values.push_back(value);
            root->addView(new UTextDisplay(Rect(x, y, x + 78, y + 18), 0, value, nullptr, -1));
        }
        benchmark::DoNotOptimize(root);
        // The view tree goes first and the values after it, so no display outlives the benchmark's
        // reference to its value. Teardown is timed here as it is in the plug-in version.
        root->release();
        for (UIntValue* value : values)
            value->release();
    }
}

BENCHMARK(PlugInDescriptionOf200BoundControls)->Unit(benchmark::kMillisecond);
BENCHMARK(SameControlsByDirectCalls)->Unit(benchmark::kMillisecond);

} // namespace
