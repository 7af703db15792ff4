/*
 * Paints a media list of five columns once on a headless display and compares the window's back
 * buffer with a stored reference image. The test fills attribute objects row by row, and the
 * matrix definition passes each cell to the handler that the registry finds for its column. The
 * current display, the shared icon width and the file name handler's extension setting are global
 * state, so they are set before the window exists and the display is cleared at the end.
 */
#include "attributetesting.h"

#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/umatrixview.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "testsupport/referenceimage.h"

#include <vector>

namespace
{

// The row count has to match the media built in the test: three filled rows and one empty one. The
// picture is 5 * 110 = 550 pixels wide and 4 * 18 = 72 high.
constexpr int32 kDrawingRows = 4, kDrawingColumnWidth = 110, kDrawingRowHeight = 18;
const char* const kDrawingColumns[] = {"FileName", "MediaRating", "MusicalRootKey", "FileSize", "TempoSync"};
constexpr int32 kDrawingColumnCount = int32(std::size(kDrawingColumns));
constexpr int32 kDrawingWidth = kDrawingColumnCount * kDrawingColumnWidth;
constexpr int32 kDrawingHeight = kDrawingRows * kDrawingRowHeight;

// A media list whose cells its columns' handlers draw.
class HandlerColumnsDef : public UMatrixDef
{
public:
    // Keeps a reference to the caller's vector, so that vector has to outlive the matrix view
    // drawing from it.
    explicit HandlerColumnsDef(std::vector<WzMedia::PAttributes*>& media) : media(media) {}
    CmObject* clone() const override { return nullptr; }
    // The row indexes the media without a range check, which relies on the view's row count being
    // equal to the vector's size.
    bool drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row) override
    {
        URect drawn(cell);
        WzMedia::AttributeRegistry::instance().findHandler(kDrawingColumns[column], false)->drawCell(
            media[size_t(row)], port, drawn);
        return true;
    }
    std::vector<WzMedia::PAttributes*>& media;
};

using HandlerDrawingTest = AttributeTesting::StandardRegistry;

TEST_F(HandlerDrawingTest, TheColumnsOfAMediaList)
{
    Platform::HeadlessDisplay display({{24, 32, {0, 0, kDrawingWidth, kDrawingHeight}}});
    UPlatformDisplay::set(&display);
    UScheme::createDefaultSchemes();
    WzMedia::FileNameAttributeHandler::releaseShowExtensions();
    WzMedia::FileNameAttributeHandler::createShowExtensions();
    // Starting from 0 makes the width checked at the end, 18 - 1 = 17, a result of this drawing.
    WzMedia::StdAttributeHandler::setIconWidth(0);
    const struct
    {
        const char* name;
        int64 rating;
        int64 key;
        int64 size;
        // The rows mix plain values with negative ones, zeros and a name that is nothing but an
        // extension.
        int64 sync;
    } rows[] = {{"Loop 01.wav", 3, 1, 2048, 1}, {"Kick.aif", 7, -1, 1000, 0}, {".wav", -2, 11, 0, 5}};
    std::vector<WzMedia::PAttributes*> media;
    for (const auto& each : rows)
    {
        auto* medium = new WzMedia::PAttributes;
        medium->setAttribute("FileName", Variant(each.name), 0);
        medium->setAttribute("MediaRating", Variant(each.rating), 0);
        medium->setAttribute("MusicalRootKey", Variant(each.key), 0);
        medium->setAttribute("FileSize", Variant(each.size), 0);
        medium->setAttribute("TempoSync", Variant(each.sync), 0);
        media.push_back(medium);
    }
    // A medium without attributes draws nothing.
    media.push_back(new WzMedia::PAttributes);

    auto* columns = new UColumnList(0);
    for (int32 column = 0; column < kDrawingColumnCount; ++column) columns->addColumn(kDrawingColumnWidth, nullptr, -1, 0);
    auto* window = new UWindow(URect(0, 0, kDrawingWidth, kDrawingHeight), u"media");
    auto* view = new UMatrixView(URect(0, 0, kDrawingWidth, kDrawingHeight), UMatrixView::kHorizontalGrid,
                                 new HandlerColumnsDef(media), columns, -1, 0);
    view->setRowHeight(kDrawingRowHeight);
    window->addView(view);
    view->setRowCount(kDrawingRows);
    window->show();
    window->setUpdateLocked(false);
    // The matrix is marked dirty and painted at once, so the back buffer is filled without an
    // event loop.
    view->getMatrixClient()->invalidate();
    window->updateNow(false);
    Platform::Surface* surface = window->getBackBuffer();
    ASSERT_NE(surface, nullptr);
    surface->flush();
    Platform::Image image;
    ASSERT_TRUE(surface->toImage(image));
    EXPECT_EQ(QuivraTesting::compareWithReference(image, QUIVRA_ORLIN_TEST_DATA, "handler-columns"), "");
    // The names follow their media's icons, a square of the cell's height
    // (the grid line takes a pixel of each row), which the media keep; the
    // first icon drawn sets the shared width.
    EXPECT_EQ(WzMedia::StdAttributeHandler::getIconWidth(), kDrawingRowHeight - 1);
    for (WzMedia::PAttributes* medium : media) EXPECT_TRUE(medium->hasAttribute("MediaIcon"));

    window->hide();
    // The window goes before the media its cells are drawn from, and the global display pointer is
    // cleared before the local display goes out of scope.
    window->releaseRef();
    for (WzMedia::PAttributes* medium : media) medium->releaseRef();
    WzMedia::FileNameAttributeHandler::releaseShowExtensions();
    UPlatformDisplay::set(nullptr);
}

} // namespace
