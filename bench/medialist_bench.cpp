// A media list of 10,000 media by 8 columns as the browser shows it: the
// result taken in by the list controller's idle work, sorted by name, and
// every page of 50 rows drawn by the columns' attribute handlers into a
// headless window's offscreen; beside sorting the same texts by name and
// drawing them with plain pango and cairo into an image surface.

#include "media/attributes/attributehandler.h"
#include "media/attributes/attributeregistry.h"
#include "media/attributes/mediadefaults.h"
#include "media/browser/medialistcontroller.h"
#include "media/lists/medialist.h"

#include "audio/media/pattributes.h"
#include "audio/media/pmedium.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/strings/variant.h"
#include "base/values/uvalue.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/umatrixview.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"

#include "plainpango.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace
{

// 10,000 rows make 200 pages of 50. The plain loop reads full pages only, so the media count must
// remain a multiple of the page size.
constexpr int kListMedia = 10000, kListColumns = 8, kListRowHeight = 16, kListPage = 50,
              kListColumnWidth = 100;
// 50 rows of 16 take 800, and 40 more are left in height; the plain canvas has the same size.
constexpr int kListWidth = kListColumns * kListColumnWidth, kListHeight = kListPage * kListRowHeight + 40;
// FileName has to stay first, because the plain benchmark sorts its rows by the text at index 0.
const char* const kListIds[kListColumns] = {"FileName",     "MediaRating",  "MusicalTempo", "MusicalBeats",
                                            "MediaComment", "MusicalStyle", "FileSize",     "MediaType"};

// The media, named in a shuffled order, and their texts row by row.
struct MediaListTable
{
    MediaListTable()
    {
        WzMedia::AttributeRegistry::destroy();
        WzMedia::registerStandardAttributes();
        WzMedia::createMediaResultLimit();
        // The type name here, the MediaType value of each medium and the type given to the
        // controller are the same string and must change together.
        WzMedia::MediaSpecificDefaults* entry =
            WzMedia::MediaDefaults::instance().findSpecific("BenchLoop", true);
        for (const char* id : kListIds)
            entry->addToMediaList(id, 0);
        std::vector<int> order(kListMedia);
        std::iota(order.begin(), order.end(), 0);
        // The fixed seed gives the same order each time a table is built, so both benchmarks start
        // from equally unsorted names. As the numbers are a permutation of 0 to 9999, no name
        // occurs twice.
        std::shuffle(order.begin(), order.end(), std::mt19937(7));
        for (int number : order)
        {
            char name[32];
            // The zero padding makes text order equal to number order: "Loop 00042.wav" comes
            // before "Loop 00100.wav", where unpadded numbers would not sort that way. The name
            // has 14 characters and fits the buffer.
            std::snprintf(name, sizeof name, "Loop %05d.wav", number);
            // Widening character by character is correct only because the name is plain ASCII.
            const std::u16string name16(name, name + std::strlen(name));
            auto* attributes = new WzMedia::PAttributes;
            attributes->setAttribute("FilePath",
                                     Variant(static_cast<Veltraxon::FUnknown*>(new FNPath(
                                         FNPath::fromNative(std::string("/bench/") + name, FPath::kFile)))),
                                     0);
            attributes->setAttribute("FileName", Variant(name16.c_str()), 0);
            attributes->setAttribute("MediaType", Variant("BenchLoop"), 0);
            attributes->setAttribute("MediaRating", Variant(int64(number % 6)), 0);
            // Gives whole tempos from 80 to 159; number 170 becomes 80 + 10 = 90.
            attributes->setAttribute("MusicalTempo", Variant(80.0 + number % 80), 0);
            attributes->setAttribute("MusicalBeats", Variant(int64(4 + number % 12)), 0);
            attributes->setAttribute("MediaComment", Variant(u"a loop of the benchmark"), 0);
            attributes->setAttribute("MusicalStyle", Variant(u"Rock"), 0);
            attributes->setAttribute("FileSize", Variant(int64(100000 + number)), 0);
            media.push_back(new WzMedia::PMedium(static_cast<WzMedia::IAttributes*>(attributes)));
            // Gives up the reference from new. The texts below are still read through this
            // pointer, which relies on the medium just stored keeping the attributes alive.
            attributes->release();
            std::vector<std::string> row;
            for (const char* id : kListIds)
            {
                Veltraxon::String text;
                // The handler is used without a check, so each id in kListIds must be a registered
                // standard attribute.
                WzMedia::AttributeRegistry::instance().findHandler(id, false)->getText(attributes, text);
                text.toMultiByte(65001);
                row.emplace_back(text.text8() ? text.text8() : "");
            }
            texts.push_back(std::move(row));
        }
    }
    ~MediaListTable()
    {
        // The teardown runs against the order of the constructor: media first, then the defaults,
        // the result limit and finally the registry.
        for (WzMedia::PMedium* medium : media)
            medium->releaseRef();
        WzMedia::MediaDefaults::destroy();
        WzMedia::releaseMediaResultLimit();
        WzMedia::AttributeRegistry::destroy();
    }
    std::vector<WzMedia::PMedium*> media;
    std::vector<std::vector<std::string>> texts;
};

void MediaListThroughTheController(benchmark::State& state)
{
    Platform::HeadlessDisplay display({{24, 32, {0, 0, kListWidth, kListHeight}}});
    UPlatformDisplay::set(&display);
    UScheme::createDefaultSchemes();
    // Built before the controller and the window and destroyed after both are released, since the
    // lists shown hold its media.
    MediaListTable table;
    auto* controller = new WzMedia::MediaListController;
    controller->setFixedMediaType("BenchLoop");
    FViewNode node(0, "MediaList", "", URect(0, 0, kListWidth, kListHeight));
    // The cast is unchecked: it depends on the controller answering this view name with a
    // UMatrixView.
    auto* view = static_cast<UMatrixView*>(controller->createView("MediaList", &node));
    view->setRowHeight(kListRowHeight);
    auto* window = new UWindow(URect(0, 0, kListWidth, kListHeight), u"media list");
    window->addView(view);
    window->show();
    window->setUpdateLocked(false);
    UValue* scroll = view->getScrollValue(true);
    scroll->setImmediateNotify(true);
    // No event loop runs here, so the idle message is handed to the controller directly, again and
    // again, in the loop below.
    FMessage idle("Idle");
    for (auto _ : state)
    {
        // Each pass makes a new list, so taking in and sorting the 10,000 media is measured every
        // time and not only in the first pass.
        auto* list = new WzMedia::MediaList;
        // The key is set before anything is queued, so the list already has its order when the
        // batch arrives.
        list->setSortKey("FileName", false);
        auto* batch = new CmLinkedList;
        for (WzMedia::PMedium* medium : table.media)
            batch->append(medium);
        list->enqueueBatch(batch, false);
        batch->releaseRef();
        controller->setMediaList(list);
        // The rows come in over as many idle messages as the list needs.
        do
        {
            // Deferred notifications are flushed ahead of each idle message, so the controller
            // works on the current state of the list. The loop body runs at least once and ends
            // when the pending flag is cleared.
            FDependencies::instance()->flushDeferred();
            controller->notify(idle);
        } while (controller->getFlags() & WzMedia::MediaListController::kListPending);
        // A list with rows missing would look faster than it is, so any other count is reported as
        // an error.
        if (view->getRowCount() != kListMedia) state.SkipWithError("the rows did not all come in");
        for (int top = 0; top < kListMedia; top += kListPage)
        {
            scroll->setValue(top * kListRowHeight);
            view->getMatrixClient()->invalidate();
            window->updateNow(false);
        }
        // The controller lets go of the list before the reference held here is released; the next
        // pass then starts without a list.
        controller->setMediaList(nullptr);
        list->releaseRef();
    }
    state.SetItemsProcessed(state.iterations() * kListMedia * kListColumns);
    // The window, and the view in it, goes before the controller that made the view, and the
    // display is unset after both.
    window->hide();
    window->release();
    controller->releaseRef();
    UPlatformDisplay::set(nullptr);
}
BENCHMARK(MediaListThroughTheController)->Unit(benchmark::kMillisecond);

void MediaListTextsInPlainPango(benchmark::State& state)
{
    MediaListTable table;
    BenchPango::Canvas canvas(kListWidth, kListHeight, 11);
    for (auto _ : state)
    {
        // Pointers are sorted, not the rows themselves, and table.texts keeps its shuffled order.
        // Each pass therefore has the same sorting work to do.
        std::vector<const std::vector<std::string>*> rows;
        for (const auto& row : table.texts)
            rows.push_back(&row);
        // Compares the bytes of the names, which for these padded ASCII names is also the order of
        // their numbers.
        std::stable_sort(rows.begin(), rows.end(), [](auto* a, auto* b) { return (*a)[0] < (*b)[0]; });
        for (int top = 0; top < kListMedia; top += kListPage)
        {
            cairo_set_source_rgb(canvas.cr, 1, 1, 1);
            cairo_paint(canvas.cr);
            for (int row = top; row < top + kListPage; ++row)
            {
                const int y = (row - top) * kListRowHeight;
                cairo_set_source_rgb(canvas.cr, 0, 0, 0);
                for (int column = 0; column < kListColumns; ++column)
                {
                    // Save and restore confine the clip to one cell; otherwise the clips would
                    // intersect and the following cells would stay blank.
                    cairo_save(canvas.cr);
                    cairo_rectangle(canvas.cr, column * kListColumnWidth, y, kListColumnWidth,
                                    kListRowHeight);
                    cairo_clip(canvas.cr);
                    cairo_move_to(canvas.cr, column * kListColumnWidth + 2, y + 1);
                    // The row index goes through the sorted pointers, so row 0 shows "Loop
                    // 00000.wav" wherever it stood in the shuffle. The single layout is reused,
                    // with its text replaced for each cell.
                    pango_layout_set_text(canvas.layout, (*rows[size_t(row)])[size_t(column)].c_str(), -1);
                    pango_cairo_show_layout(canvas.cr, canvas.layout);
                    cairo_restore(canvas.cr);
                }
            }
            cairo_surface_flush(canvas.surface);
        }
    }
    // Counts cells, 80,000 in a pass, as the controller benchmark does.
    state.SetItemsProcessed(state.iterations() * kListMedia * kListColumns);
}
BENCHMARK(MediaListTextsInPlainPango)->Unit(benchmark::kMillisecond);

} // namespace
