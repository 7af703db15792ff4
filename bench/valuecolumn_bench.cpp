// A value column of 5,000 values with their counts paged through a headless
// window, 50 rows a page, drawn by the plain cell definition (the view's
// font) and by the bitmap one (four bitmap fonts, the focus bitmap on the
// selected rows); beside plain pango and cairo drawing the same texts and
// counts in the same cells into an image surface.

#include "media/attributes/attributeregistry.h"
#include "media/attributes/mediadefaults.h"
#include "media/attributes/valuelisthandler.h"
#include "media/filters/valuelistfiltercontroller.h"

#include "base/notify/fdependencies.h"
#include "base/object/fclass.h"
#include "base/strings/variant.h"
#include "base/values/cmvariant.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/text/ubitmapfont.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/umatrixview.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "audio/media/filterdefaults.h"
#include "media/statistics/iattributestatistics.h"

#include "plainpango.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{

// ValueColumnSetup builds a filter column with its statistics, values and matrix view, and
// pageThrough scrolls that view from top to bottom, repainting each page; two benchmarks time this
// with different cell definitions. BenchHook supplies the counts without any media behind them,
// and makeSheet supplies synthetic glyphs for the bitmap fonts. The third benchmark draws matching
// rows straight onto a canvas. One iteration covers 5000 / 50 = 100 pages in each of them, and the
// rates are per value.
constexpr int kValues = 5000, kRowHeight = 16, kPage = 50, kWidth = 180, kHeight = kPage * kRowHeight;
constexpr int kCell = 10, kSheetColumns = 16, kSheetRows = 6;

// Starting at 10000 keeps each number five digits long, so each text has 11 characters, from Style
// 10000 to Style 14999.
std::string valueText(int i)
{
    return "Style " + std::to_string(10000 + i);
}

// Every value counted, a tenth of them not: those draw weaker.
class BenchHook : public CmObject, public WzMedia::IAttributeStatisticsHook
{
public:
    // The hook interface is a second base beside CmObject, so the pointer handed out must be cast
    // to that base rather than passed as this. The caller receives a reference of its own; other
    // ids go to CmObject.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, IAttributeStatisticsHook::iid))
        {
            addRef();
            *obj = static_cast<IAttributeStatisticsHook*>(this);
            return Veltraxon::kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    // Both bases declare reference counting. These overrides lead both to the one count in
    // CmObject, whichever base pointer is used.
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    int32 getValueState(const char*, const Variant&) override { return kValueCounted; }
    // The count is derived from the text alone: its length, or 0 if it ends in the digit 0 or
    // there is no 16-bit string. Style 10003 gives 11 and Style 10010 gives 0, so one value in ten
    // has no count.
    int32 countOf(const char*, const Variant& value) override
    {
        const size_t length = value.string16 ? std::char_traits<char16>::length(value.string16) : 0;
        return length && value.string16[length - 1] != u'0' ? int32(length) : 0;
    }
    // The counts depend on nothing that changes during a run, so there is no change to report and
    // observers need not be remembered.
    void addObserver(const char*, WzMedia::IAttributeStatisticsObserver*) override {}
    void removeObserver(WzMedia::IAttributeStatisticsObserver*) override {}
};

UBitmap* makeSheet()
{
    auto* bitmap = new UBitmap(UPoint(kSheetColumns * kCell, kSheetRows * kCell));
    bitmap->allocBits();
    // The loop writes four bytes per pixel in one unbroken run, which relies on 32-bit pixels and
    // on rows that follow each other without padding.
    auto* bytes = static_cast<uint8*>(bitmap->getBits());
    for (int y = 0; y < kSheetRows * kCell; ++y)
        for (int x = 0; x < kSheetColumns * kCell; ++x)
        {
            // Leaves the first two columns and rows of each 10-pixel cell empty as spacing and
            // drops every third diagonal, so a glyph is broken up rather than a solid block: (2,2)
            // has ink as 4 % 3 is 1, (2,4) has none as 6 % 3 is 0.
            const bool ink = (x % kCell) > 1 && (y % kCell) > 1 && ((x + y) % 3) != 0;
            // The same byte goes into all four channels, so the channel order makes no difference.
            for (int channel = 0; channel < 4; ++channel)
                *bytes++ = ink ? 0xFF : 0x00;
        }
    bitmap->markDirty();
    return bitmap;
}

// The column with its values and counts, in a window of one page.
struct ValueColumnSetup
{
    // The order matters: display and schemes before any view, attributes before the column that
    // names one, statistics before the values, and the values before the view asks for its row
    // count.
    explicit ValueColumnSetup(bool bitmapFonts)
        : display({{24, 32, {0, 0, kWidth, kHeight}}})
    {
        UPlatformDisplay::set(&display);
        UScheme::createDefaultSchemes();
        // The benchmark library may run a function several times in one process, so each setup
        // begins with a newly filled registry and the destructor takes it down again.
        WzMedia::AttributeRegistry::destroy();
        WzMedia::registerStandardAttributes();
        WzMedia::MediaDefaults::instance().addFilterAttribute("MusicalStyle");
        FDependencies::instance()->flushDeferred();
        hook = new BenchHook;
        defaults = new WzMedia::FilterDefaults;
        defaults->setStatistics(hook);
        // The cast is unchecked, so the class name in the string and the type must stay in step.
        column = static_cast<WzMedia::ValueListFilterController*>(
            FClassRegistry::instance()->createInstance("WzMedia::ValueListFilterController"));
        column->setDefaults(defaults);
        column->getAttributeList()->fromString(u"Style");
        // Delivers the notices queued so far, so that reactions to the attribute list are over
        // before the values arrive.
        FDependencies::instance()->flushDeferred();
        for (int i = 0; i < kValues; ++i)
        {
            const std::string text = valueText(i);
            const std::u16string wide(text.begin(), text.end());
            column->getValueHandler()->addValuesOf(Variant(wide.c_str()));
        }
        FDependencies::instance()->flushDeferred();
        window = new UWindow(URect(0, 0, kWidth, kHeight), u"values");
        auto* columns = new UColumnList(0);
        columns->addColumn(kWidth, nullptr, 10);
        WzMedia::ValueListFilterMatrixDef* definition = nullptr;
        if (bitmapFonts)
        {
            sheet = makeSheet();
            auto* bitmapDef = new WzMedia::ValueListFilterBitmapMatrixDef(column);
            for (UBitmapFont** slot :
                 {&bitmapDef->fontNormal, &bitmapDef->fontUnsure, &bitmapDef->fontSelected, &bitmapDef->fontCount})
            {
                *slot = UBitmapFont::createFont(sheet, "standard", kSheetColumns, 0);
                // The setup keeps these pointers for the destructor, which releases the fonts
                // after the window and the column, and the sheet after the fonts.
                fonts.push_back(*slot);
            }
            definition = bitmapDef;
        }
        else
            definition = new WzMedia::ValueListFilterMatrixDef(column);
        view = new UMatrixView(URect(0, 0, kWidth, kHeight), WzMedia::ValueListFilterController::kListStyle,
                               definition, columns, -1, UMatrixView::kToggleMode);
        view->setRowHeight(kRowHeight);
        window->addView(view);
        view->setRowCount(column->countValues());
        // Rows 0, 7, 14 up to 4998 are selected, 715 in all, so each page of 50 shows seven or
        // eight selected rows among the normal ones.
        for (int row = 0; row < kValues; row += 7)
            view->selectRow(row);
        window->show();
        window->setUpdateLocked(false);
        scroll = view->getScrollValue(true);
        // Scroll changes must reach the view at once: pageThrough repaints right after setting the
        // value and runs no deferred pass in between.
        scroll->setImmediateNotify(true);
    }
    // Users go before what they use: the window with its view, then the column, the defaults and
    // the hook. The last flush delivers notices still queued while the registry and the display
    // exist.
    ~ValueColumnSetup()
    {
        window->hide();
        window->release();
        column->releaseRef();
        defaults->releaseRef();
        hook->releaseRef();
        for (UBitmapFont* font : fonts)
            font->releaseRef();
        if (sheet) sheet->releaseRef();
        FDependencies::instance()->flushDeferred();
        WzMedia::AttributeRegistry::destroy();
        UPlatformDisplay::set(nullptr);
    }
    void pageThrough()
    {
        for (int top = 0; top < kValues; top += kPage)
        {
            scroll->setValue(top);
            // Invalidating the whole matrix makes all 50 rows redraw, even where scrolling could
            // reuse pixels or, as with the first page of the first run, the scroll value does not
            // change.
            view->getMatrixClient()->invalidate();
            window->updateNow(false);
        }
    }

    Platform::HeadlessDisplay display;
    BenchHook* hook = nullptr;
    WzMedia::FilterDefaults* defaults = nullptr;
    WzMedia::ValueListFilterController* column = nullptr;
    UWindow* window = nullptr;
    UMatrixView* view = nullptr;
    UValue* scroll = nullptr;
    UBitmap* sheet = nullptr;
    std::vector<UBitmapFont*> fonts;
};

void ValueColumnPlainCells(benchmark::State& state)
{
    ValueColumnSetup setup(false);
    for (auto _ : state)
        setup.pageThrough();
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(ValueColumnPlainCells)->Unit(benchmark::kMillisecond);

void ValueColumnBitmapFontCells(benchmark::State& state)
{
    ValueColumnSetup setup(true);
    for (auto _ : state)
        setup.pageThrough();
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(ValueColumnBitmapFontCells)->Unit(benchmark::kMillisecond);

void ValueColumnInPlainPango(benchmark::State& state)
{
    std::vector<std::string> texts, counts;
    for (int i = 0; i < kValues; ++i)
    {
        texts.push_back(valueText(i));
        counts.push_back(std::to_string(texts.back().size()));
    }
    // The canvas is exactly one page in size and is painted over for each page, like the window of
    // the setup.
    BenchPango::Canvas canvas(kWidth, kHeight, 11);
    for (auto _ : state)
    {
        for (int top = 0; top < kValues; top += kPage)
        {
            cairo_set_source_rgb(canvas.cr, 1, 1, 1);
            cairo_paint(canvas.cr);
            // There is no check against the end of texts, so kValues must remain a multiple of
            // kPage. Row 53 lies on the page starting at 50 and is drawn at y = 3 * 16 = 48.
            for (int row = top; row < top + kPage; ++row)
            {
                const int y = (row - top) * kRowHeight;
                // A cairo clip can only shrink, so it is set within save and restore; otherwise
                // the second row would be clipped to its overlap with the first, which is empty.
                cairo_save(canvas.cr);
                cairo_rectangle(canvas.cr, 0, y, kWidth, kRowHeight);
                cairo_clip(canvas.cr);
                cairo_set_source_rgb(canvas.cr, 0, 0, 0);
                cairo_move_to(canvas.cr, 45 + 2, y + 1);
                pango_layout_set_text(canvas.layout, texts[size_t(row)].c_str(), -1);
                pango_cairo_show_layout(canvas.cr, canvas.layout);
                cairo_set_source_rgb(canvas.cr, 0.63, 0.63, 0.63);
                cairo_move_to(canvas.cr, 30, y + 1);
                pango_layout_set_text(canvas.layout, counts[size_t(row)].c_str(), -1);
                pango_cairo_show_layout(canvas.cr, canvas.layout);
                cairo_restore(canvas.cr);
            }
            cairo_surface_flush(canvas.surface);
        }
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(ValueColumnInPlainPango)->Unit(benchmark::kMillisecond);

} // namespace
