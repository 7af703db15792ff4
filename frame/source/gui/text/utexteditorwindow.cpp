/*
 * Puts a text editor view into two kinds of window, one based on UDocWindow and one on UPanel.
 * Both constructors use the same helper to fill the window with a single view. No pointer to that
 * view is kept: font changes and messages look it up again as the window's first subview.
 */
#include "gui/text/utexteditorwindow.h"

#include "base/messages/fmessage.h"
#include "gui/graphics/upen.h"
#include "gui/text/utexteditorview.h"

namespace
{

void textEditorWindowFill(UWindow& window, UTextEditorBuffer* buffer, int32 viewStyle, const UFont* font)
{
    auto* view =
        new UTextEditorView(Veltraxon::Rect(0, 0, window.getWidth(), window.getHeight()), buffer, viewStyle);
    // Without a font the view keeps the one it chose for itself.
    if (font) view->setFont(*font);
    view->setAttachment(static_cast<uint16>(UView::kAttachAll));
    window.addView(view);
}

UTextEditorView* textEditorWindowView(UWindow& window)
{
    // Depends on the editor staying the first subview. Otherwise the result is null, which the
    // callers test for.
    return dynamic_cast<UTextEditorView*>(window.getFirstSubView());
}

// True when the window's view shows the buffer "Model" names.
bool textEditorWindowShows(UWindow& window, FMessage& message)
{
    UTextEditorView* view = textEditorWindowView(window);
    CmObject* model = message.getObject("Model");
    // The test of `model` keeps a message without one from matching a view that has no buffer.
    return view && model && view->getBuffer() == model;
}

} // namespace

UTextEditorWindow::UTextEditorWindow(const URect& rect, const char16* title, UTextEditorBuffer* buffer,
                                     int32 viewStyle, const UFont* font)
    : UDocWindow(rect, kWindowStyle, title)
{
    textEditorWindowFill(*this, buffer, viewStyle, font);
}

void UTextEditorWindow::setFont(const UFont& font)
{
    if (UTextEditorView* view = textEditorWindowView(*this)) view->setFont(font);
}

bool UTextEditorWindow::notify(FMessage& message)
{
    if (message.isMessage("ModelCompare")) return textEditorWindowShows(*this, message);
    return UDocWindow::notify(message);
}

UTextEditorPanel::UTextEditorPanel(const URect& rect, const char16* title, UTextEditorBuffer* buffer,
                                   int32 viewStyle, const UFont* font)
    : UPanel(rect, UTextEditorWindow::kWindowStyle, title)
{
    setBackgroundBrush(UBrush(1));
    textEditorWindowFill(*this, buffer, viewStyle, font);
}

void UTextEditorPanel::setFont(const UFont& font)
{
    if (UTextEditorView* view = textEditorWindowView(*this)) view->setFont(font);
}

bool UTextEditorPanel::notify(FMessage& message)
{
    if (message.isMessage("ModelCompare")) return textEditorWindowShows(*this, message);
    if (message.isMessage("MLTEFocusBugWorkaround"))
    {
        // Runs the view's focus-out handling directly, including the write-back if its style asks
        // for that.
        if (UTextEditorView* view = textEditorWindowView(*this)) view->onFocusOut();
        return true;
    }
    return UPanel::notify(message);
}
