// The arranger editor's chain list of 500 items (ranges of 1 to 4 s, one to
// twenty repeats, so that some counters end in the overflow arrow) with its
// Counter, Duration and Song Time columns drawn into a headless window's
// offscreen, beside plain cairo and pango drawing the same boxes, arrows and
// texts into an image surface. The plain side gets its texts formatted once
// before it measures: it stands for the drawing alone. A last benchmark draws
// the end of chains of 500 and 4,000 items as the window does, in one pass.

#include "base/notify/fhostclasses.h"
#include "base/notify/fdependencies.h"
#include "base/object/finitializer.h"
#include "editors/playorder/mplayorderlist.h"
#include "editors/playorder/mplayrangetrackevent.h"
#include "editors/playorder/playrangelisthost.h"
#include "editors/playorder/playrangelistview.h"
#include "gui/application/gdocument.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uwindow.h"
#include "model/access/maccessor.h"
#include "model/commands/mcommand.h"
#include "model/commands/minsertcommand.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "platform/display/display.h"
#include "transport/values/ttimevalue.h"

#include "plainpango.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{

constexpr int32 kChainBenchItems = 500, kChainBenchRanges = 16;
constexpr int32 kChainBenchColumns[] = {PlayRangeListMatrixDef::kCounterColumn,
                                        PlayRangeListMatrixDef::kDurationColumn,
                                        PlayRangeListMatrixDef::kSongTimeColumn};

class ChainBenchHost final : public IPlayRangeListHost
{
public:
    explicit ChainBenchHost(MPlayRangeTrackEvent* track) : track(track) {}
    MPlayRangeTrackEvent* getPlayRangeTrack() const override { return track; }
    void switchPlayOrderOn() override {}

    MPlayRangeTrackEvent* track;
};

// A project of one arranger track whose active chain holds the 500 items.
struct ChainBenchProject
{
    ChainBenchProject()
    {
        FHostClasses::runRegistrars();
        FInitializer::runAll();
        root = new MRoot(&document);
        MProject::instance()->addRoot(root);
        MProject::instance()->activateRoot(root);
        track = new MPlayRangeTrackEvent(root, MPlayRangeTrackEvent::trackName());
        track->setDomain(TTimeDomain::secondsDomain);
        track->addRef();
        auto* insert = new MInsertCommand(track, root->getChildNode());
        MCommand::execute(insert, u"Add Track", root);
        insert->releaseRef();
        std::vector<MPlayRangeEvent*> ranges;
        for (int32 i = 0; i < kChainBenchRanges; ++i)
        {
            auto* range = new MPlayRangeEvent;
            const std::string name = "Range " + std::to_string(i + 1);
            const std::u16string wide(name.begin(), name.end());
            range->setName(wide.c_str());
            range->setStart(10.0 * i);
            range->setLength(1.0 + i % 4);
            MAccessor* accessor = track->getChildNode()->createAccessor(MAccessor::kWrite);
            accessor->insert(range);
            accessor->release();
            ranges.push_back(range);
        }
        MPlayOrderList* chain = track->getActiveChain();
        chain->removeAll();
        for (int32 i = 0; i < kChainBenchItems; ++i)
            chain->append(new MPlayRangeListItem(ranges[i % kChainBenchRanges], 1 + i % 20));
        FDependencies::instance()->flushDeferred(nullptr);
    }
    ~ChainBenchProject()
    {
        MProject::instance()->removeRoot(root);
        root->clearUpdateQueue();
        root->releaseRef();
        track->releaseRef();
    }
    ChainBenchProject(const ChainBenchProject&) = delete;
    ChainBenchProject& operator=(const ChainBenchProject&) = delete;

    GDocument document;
    MRoot* root = nullptr;
    MPlayRangeTrackEvent* track = nullptr;
};

void ChainListColumnsDrawn(benchmark::State& state)
{
    Platform::HeadlessDisplay display({{24, 32, {0, 0, 800, 8200}}});
    UPlatformDisplay::set(&display);
    UScheme::createDefaultSchemes();
    {
        ChainBenchProject project;
        ChainBenchHost host(project.track);
        auto* view = new PlayRangeListView(URect(0, 0, 800, 8200), &host, PlayRangeListView::kLabeled);
        auto* window = new UWindow(URect(0, 0, 800, 8200), u"chain");
        window->addView(view);
        window->show();
        FDependencies::instance()->flushDeferred(nullptr);
        PlayRangeListMatrixDef* definition = view->getListDefinition();
        const int32 rows = view->getRowCount();
        for (auto _ : state)
        {
            UDrawPort port(view);
            for (int32 row = 0; row < rows; ++row)
                for (int32 column : kChainBenchColumns)
                    definition->drawCell(port, view->getCellRect(column, row), column, row);
            window->getBackBuffer()->flush();
        }
        state.SetItemsProcessed(state.iterations() * rows);
        state.counters["rows"] = rows;
        window->hide();
        window->release();
    }
    UPlatformDisplay::set(nullptr);
}
BENCHMARK(ChainListColumnsDrawn)->Unit(benchmark::kMillisecond);

// The whole list drawn as the window draws it, one pass over the rows, with
// the list scrolled to its end so that the rows in sight are the chain's
// last: chains of 500 and 4,000 items. The cells read the chain once a
// pass, and both take about the same time (0.38 and 0.42 ms here); asked
// row by row, each cell walked the links from the chain's start, and the
// longer chain took 2.1 ms against 0.6 ms.
void ChainListEndDrawnInAPass(benchmark::State& state)
{
    Platform::HeadlessDisplay display({{24, 32, {0, 0, 800, 400}}});
    UPlatformDisplay::set(&display);
    UScheme::createDefaultSchemes();
    {
        ChainBenchProject project;
        MPlayOrderList* chain = project.track->getActiveChain();
        const int32 items = int32(state.range(0));
        for (int32 i = chain->count(); i < items; ++i)
        {
            auto* copy = new MPlayRangeListItem(*chain->itemAt(i % kChainBenchItems));
            chain->append(copy);
        }
        while (chain->count() > items)
            chain->removeAt(chain->count() - 1);
        chain->changed(1);
        FDependencies::instance()->flushDeferred(nullptr);
        ChainBenchHost host(project.track);
        auto* view = new PlayRangeListView(URect(0, 0, 800, 400), &host, PlayRangeListView::kLabeled);
        auto* window = new UWindow(URect(0, 0, 800, 400), u"chain");
        window->show();
        window->setUpdateLocked(false);
        window->addView(view);
        FDependencies::instance()->flushDeferred(nullptr);
        view->scrollCellIntoView(0, view->getRowCount() - 1);
        window->drawNow(true);
        for (auto _ : state)
        {
            view->getClient()->invalidate();
            window->drawNow(true);
        }
        state.SetItemsProcessed(state.iterations() * 400 / 16);
        state.counters["items"] = view->getRowCount();
        window->hide();
        window->release();
    }
    UPlatformDisplay::set(nullptr);
}
BENCHMARK(ChainListEndDrawnInAPass)->Arg(500)->Arg(4000)->Unit(benchmark::kMillisecond);

std::string plainChainText(Veltraxon::String text)
{
    if (text.isWide()) text.toMultiByte(65001);
    return text.text8() ? std::string(text.text8()) : std::string();
}

struct PlainChainRow
{
    int32 repeats;
    std::string duration, songTime;
};

// The same rows as the list's: the cells' geometry as the labeled list lays
// them out (16 pixel rows; counter, duration and song time columns of 100,
// 90 and 90 pixels from x 210).
void SameColumnsInPlainCairo(benchmark::State& state)
{
    ChainBenchProject project;
    MPlayOrderList* chain = project.track->getActiveChain();
    const MDataNode* node = project.track->getChildNode();
    std::vector<PlainChainRow> rows;
    TTimeValue value(TTimeDomain::secondsDomain);
    for (int32 row = 0; row < chain->count(); ++row)
    {
        PlainChainRow plain{chain->itemAt(row)->getRepeats(), {}, {}};
        Veltraxon::String text;
        value.setTime(TTime(TTimeDomain::secondsDomain, chain->getItemDuration(node, row)));
        value.toString(text);
        plain.duration = plainChainText(text);
        value.setTime(TTime(TTimeDomain::secondsDomain, chain->getElapsedTime(node, row)));
        value.toString(text);
        plain.songTime = plainChainText(text);
        rows.push_back(std::move(plain));
    }
    constexpr int rowHeight = 16, counterLeft = 210, counterWidth = 100, timeWidth = 90;
    constexpr int boxStep = PlayRangeListMatrixDef::kBoxStep, boxWidth = PlayRangeListMatrixDef::kBoxWidth;
    BenchPango::Canvas canvas(800, 8200, 11);
    cairo_t* cr = canvas.cr;
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    for (auto _ : state)
    {
        for (size_t r = 0; r < rows.size(); ++r)
        {
            const int top = static_cast<int>(r) * rowHeight;
            const int left = counterLeft + PlayRangeListMatrixDef::kCounterInsetH;
            const int limit = counterLeft + counterWidth - PlayRangeListMatrixDef::kCounterInsetH;
            const int boxTop = top + PlayRangeListMatrixDef::kCounterInsetV;
            const int boxHeight = rowHeight - 2 * PlayRangeListMatrixDef::kCounterInsetV;
            int boxes = 0;
            while (boxes < rows[r].repeats && left + boxes * boxStep + boxWidth <= limit)
                ++boxes;
            const bool overflow = boxes < rows[r].repeats && boxes > 0;
            cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
            for (int i = 0; i < boxes; ++i)
            {
                const int x = left + i * boxStep;
                if (overflow && i == boxes - 1)
                {
                    cairo_set_source_rgb(cr, 0.7, 0.7, 0.7);
                    cairo_rectangle(cr, x, boxTop, boxWidth, boxHeight);
                    cairo_fill(cr);
                    const int half = boxHeight / 2;
                    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
                    cairo_move_to(cr, x, boxTop);
                    cairo_line_to(cr, x + 1, boxTop);
                    cairo_line_to(cr, x + 1 + half, boxTop + half);
                    cairo_line_to(cr, x, boxTop + boxHeight);
                    cairo_close_path(cr);
                    cairo_fill(cr);
                    break;
                }
                cairo_rectangle(cr, x, boxTop, boxWidth, boxHeight);
            }
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
            const std::string* texts[] = {&rows[r].duration, &rows[r].songTime};
            for (int t = 0; t < 2; ++t)
            {
                pango_layout_set_text(canvas.layout, texts[t]->c_str(), -1);
                int width = 0, height = 0;
                pango_layout_get_pixel_size(canvas.layout, &width, &height);
                const int right = counterLeft + counterWidth + (t + 1) * timeWidth - 2;
                cairo_move_to(cr, right - width, top + (rowHeight - height) / 2);
                pango_cairo_show_layout(cr, canvas.layout);
            }
        }
        cairo_surface_flush(canvas.surface);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rows.size()));
}
BENCHMARK(SameColumnsInPlainCairo)->Unit(benchmark::kMillisecond);

} // namespace
