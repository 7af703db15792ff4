#pragma once
// What the matrix tests share: a definition that records the calls the view
// makes, a fixture that puts a matrix into the shown headless window, and
// reading the pixels the client draws (into an offscreen the client takes as
// its device, so that single-row drawing lands there too).

#include "gui/graphics/udibitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uscreen.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/umatrixview.h"

#include "scrolltesting.h"

#include <set>
#include <string>
#include <vector>

namespace MatrixTesting
{

class RecordingDef : public UMatrixDef
{
public:
    RecordingDef() = default;
    CmObject* clone() const override { return nullptr; }

    bool drawCell(UDrawPort& port, const URect& cell, int32 column, int32 row) override
    {
        cells.push_back({column, row});
        if (fillCells)
        {
            port.setBrush(UBrush(cellColor));
            port.fillRect(cell);
        }
        return true;
    }
    bool drawFocusCell(UDrawPort&, const URect&, int32, int32) override { return ownFocus; }
    bool cellClicked(const URect&, int32 column, int32 row, bool byKeyboard) override
    {
        clicks.push_back({column, row, byKeyboard});
        return clickHandled || (column >= 0 && column == editableColumn);
    }
    bool canFocusCell(int32 column, int32 row) override
    {
        return refusedColumn < 0 || column != refusedColumn || row < 0;
    }
    bool rowSelected(int32 row) override
    {
        selected.push_back(row);
        if (holdsSelection) held.insert(row);
        return true;
    }
    bool rowDeselected(int32 row) override
    {
        held.erase(row);
        return true;
    }
    bool isRowSelected(int32 row) override { return held.count(row) != 0; }
    bool getRowText(int32 row, Veltraxon::String& text) override
    {
        if (row < 0 || row >= int32(texts.size())) return false;
        text.assign(texts[size_t(row)].c_str());
        return true;
    }
    void beginDraw() override { passes.push_back("begin"); }
    void nextDrawRow() override { passes.push_back("next"); }
    void endDraw() override { passes.push_back("end"); }
    void setView(UMatrixView* newView) override
    {
        views.push_back(newView);
        UMatrixDef::setView(newView);
    }

    struct Cell
    {
        int32 column, row;
    };
    struct Click
    {
        int32 column, row;
        bool byKeyboard;
    };
    std::vector<Cell> cells;
    std::vector<Click> clicks;
    std::vector<int32> selected;
    std::vector<std::string> passes;
    std::vector<UMatrixView*> views;
    std::vector<std::u16string> texts;
    std::set<int32> held;
    bool holdsSelection = false;
    bool clickHandled = false;
    bool ownFocus = false;
    bool fillCells = false;
    int32 refusedColumn = -1;
    int32 editableColumn = -1;
    UColor cellColor{UColor::kBlue};
};

inline std::vector<int32> selectedRows(const UMatrixView* view)
{
    std::vector<int32> rows;
    for (int32 row = 0; row < view->getRowCount(); ++row)
        if (view->isRowSelected(row)) rows.push_back(row);
    return rows;
}

// The client's pixels while it draws into an offscreen of its own size. The
// offscreen hands its pixels to the bitmap when it goes, so reading ends the
// drawing and `resume` starts it again over the pixels there.
class ClientPixels
{
public:
    explicit ClientPixels(UMatrixClient* client) : client(client)
    {
        bitmap = new UDIBitmap(UPoint(client->getWidth(), client->getHeight()), 32);
        resume();
    }
    ~ClientPixels()
    {
        finish();
        bitmap->releaseRef();
    }
    ClientPixels(const ClientPixels&) = delete;
    ClientPixels& operator=(const ClientPixels&) = delete;

    void resume()
    {
        if (drawing) return;
        auto* offscreen = new ViewCreateOffscreen(bitmap);
        client->setDrawDevice(offscreen);
        offscreen->releaseRef();
        drawing = true;
    }
    void drawAll()
    {
        resume();
        client->draw(Veltraxon::Rect(0, 0, client->getWidth(), client->getHeight()));
    }
    // 0xRRGGBB of a pixel.
    uint32 at(int32 x, int32 y)
    {
        finish();
        const uint8* p = bitmap->getPixel(x, y);
        return (uint32(p[1]) << 16) | (uint32(p[2]) << 8) | uint32(p[3]);
    }
    void fill(const UColor& color)
    {
        finish();
        const uint32 rgb = color.getRGB();
        for (int32 y = 0; y < bitmap->getHeight(); ++y)
            for (int32 x = 0; x < bitmap->getWidth(); ++x)
            {
                uint8* p = bitmap->getPixel(x, y);
                p[0] = 0xFF;
                p[1] = uint8(rgb >> 16);
                p[2] = uint8(rgb >> 8);
                p[3] = uint8(rgb);
            }
        bitmap->markDirty();
    }

private:
    void finish()
    {
        if (!drawing) return;
        client->setDrawDevice(nullptr);
        drawing = false;
    }

    UMatrixClient* client;
    UDIBitmap* bitmap = nullptr;
    bool drawing = false;
};

class MatrixFixture : public ScrollTesting::ScrollFixture
{
protected:
    // A matrix of `rows` rows of 16 pixels in the window, 200 x 160 at (0, 0),
    // without scroll bars.
    UMatrixView* make(uint64 style, uint32 flags = 0, int32 rows = 5, UColumnList* columns = nullptr,
                      int32 height = 160)
    {
        definition = new RecordingDef;
        auto* view = new UMatrixView(Veltraxon::Rect(0, 0, 200, height), style, definition, columns, -1, flags);
        view->setRowHeight(16);
        window->addView(view);
        view->setRowCount(rows);
        return view;
    }
    // A click in the client at (x, y) of its own coordinates, with the modifiers.
    bool click(UMatrixView* view, int32 x, int32 y, int32 modifiers = 0)
    {
        UController& controller = UController::instance();
        controller.setModifiers(modifiers);
        controller.setMouseButtons(0);
        const bool handled = view->getMatrixClient()->onMouseDown(Veltraxon::Point(x, y));
        controller.setModifiers(0);
        return handled;
    }
    RecordingDef* definition = nullptr;
};

} // namespace MatrixTesting
