// The progress dialog's cost to the operation it shows: a million
// setProgress calls on a shown headless dialog beside the floor of as many
// plain UIntValue::setValue calls (the pump's 30/250 ms pacing keeps the
// dialog near it); and the multi-step dialog drawn into an offscreen beside
// plain cairo and pango for the same rectangles and texts.

#include "base/values/uvalue.h"
#include "gui/dialogs/uprogressdialog.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "platform/display/display.h"
#include "platform/fonts/fontlibrary.h"

#include "plainpango.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

using Veltraxon::Rect;

namespace
{

// Two pairs are measured: a dialog fed with progress values against a bare value object, and a
// dialog redrawn against hand-written cairo calls. The dialog runs install a headless display and
// the default schemes, show the dialog, and undo all of this in reverse order, because both are
// global state. This constant is the loop length, the dialog's maximum and the value's upper
// limit, so both loops of the first pair pass the same numbers, 0 to 999,999.
constexpr int32 kProgressCalls = 1'000'000;

void SetProgressOnAShownDialog(benchmark::State& state)
{
    Platform::HeadlessDisplay display({{24, 32, {0, 0, 1280, 1024}}});
    // Registered by address although it is a local object, so it must be unset before the function
    // returns.
    UPlatformDisplay::set(&display);
    UScheme::createDefaultSchemes();
    auto* dialog = new UProgressDialog(u"Copying Files", nullptr, UProgressDialog::kTimeLine);
    dialog->setMaximum(kProgressCalls);
    dialog->show();
    // The last call passes 999,999, one below the maximum, so the dialog is never given its final
    // value; each further iteration starts again at 0.
    for (auto _ : state)
        for (int32 i = 0; i < kProgressCalls; ++i)
            dialog->setProgress(i);
    state.SetItemsProcessed(state.iterations() * kProgressCalls);
    // The dialog is closed while scheme and display are still set; the pointer is not used
    // afterwards.
    dialog->close();
    UScheme::setCurrent(nullptr);
    UPlatformDisplay::set(nullptr);
}
BENCHMARK(SetProgressOnAShownDialog)->Unit(benchmark::kMillisecond);

void PlainIntValueSetValue(benchmark::State& state)
{
    auto* value = new UIntValue(0, kProgressCalls);
    for (auto _ : state)
        for (int32 i = 0; i < kProgressCalls; ++i)
            value->setValue(i);
    state.SetItemsProcessed(state.iterations() * kProgressCalls);
    value->release();
}
BENCHMARK(PlainIntValueSetValue)->Unit(benchmark::kMillisecond);

void MultiStepDialogIntoAnOffscreen(benchmark::State& state)
{
    Platform::HeadlessDisplay display({{24, 32, {0, 0, 1280, 1024}}});
    UPlatformDisplay::set(&display);
    UScheme::createDefaultSchemes();
    // The dialog receives the address of this flag, so the flag is declared before it and outlives
    // the close() below.
    bool cancel = false;
    auto* dialog = new UMultiStepProgressDialog(u"Copying Files", &cancel, UProgressDialog::kTimeLine);
    dialog->setText(u"Take 3.wav");
    dialog->setStepText(u"Step 2 of 4");
    dialog->setStepMaximum(4);
    // Together with a maximum of 4 this is a quarter of the step bar, the second step when counted
    // from zero, as the text says.
    dialog->setStep(1);
    dialog->setProgress(50);
    dialog->show();
    for (auto _ : state)
    {
        // Marks the dialog for redrawing first, so that each updateNow has something to draw.
        dialog->invalidate();
        dialog->updateNow(false);
    }
    dialog->close();
    UScheme::setCurrent(nullptr);
    UPlatformDisplay::set(nullptr);
}
BENCHMARK(MultiStepDialogIntoAnOffscreen)->Unit(benchmark::kMicrosecond);

void SameDialogInPlainCairo(benchmark::State& state)
{
    // Surface, context and layout belong to the canvas, which has to live as long as the loop;
    // nothing is destroyed by hand.
    BenchPango::Canvas canvas(400, 210, 12);
    cairo_surface_t* surface = canvas.surface;
    cairo_t* cr = canvas.cr;
    PangoLayout* layout = canvas.layout;
    const char* texts[] = {"Take 3.wav", "Estimated Time Remaining: 30sec", "Step 2 of 4", "Abort"};
    // Paired with the texts by index; the gaps at 55 and 135 are where the two bars go.
    const int tops[] = {30, 85, 110, 175};
    for (auto _ : state)
    {
        cairo_set_source_rgb(cr, 0.91, 0.91, 0.91);
        cairo_paint(cr);
        for (int bar = 0; bar < 2; ++bar)
        {
            const int top = bar ? 135 : 55;
            cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
            cairo_rectangle(cr, 10, top, 380, 14);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0.22, 0.46, 0.84);
            // Of the 380 wide track, 190 is half, for the progress of 50, and 95 is a quarter, for
            // step 1 of 4.
            cairo_rectangle(cr, 10, top, bar ? 95 : 190, 14);
            cairo_fill(cr);
        }
        cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
        // Cairo centres a stroke on its path, so coordinates ending in .5 let a one-pixel line
        // fill whole pixels.
        cairo_rectangle(cr, 290.5, 170.5, 99, 24);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        for (int i = 0; i < 4; ++i)
        {
            pango_layout_set_text(layout, texts[i], -1);
            // The fourth text is the button's label and is placed inside the frame drawn above;
            // the others start at the left margin.
            cairo_move_to(cr, i == 3 ? 320 : 10, tops[i]);
            pango_cairo_show_layout(cr, layout);
        }
        cairo_surface_flush(surface);
    }
}
BENCHMARK(SameDialogInPlainCairo)->Unit(benchmark::kMicrosecond);

} // namespace
