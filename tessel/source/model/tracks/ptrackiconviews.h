#pragma once
// The views of a track's picture, which the picture controller builds by name
// and talks to only through its values: the picture in the track header (and
// the drop area, the same view without a picture), the picture's title, the
// section editor that magnifies, pans and turns the picture and computes the
// section bitmap, and the thumbnail browser with its cells.

#include "gui/graphics/urect.h"
#include "gui/layout/urowcolumn.h"
#include "gui/views/udragpack.h"
#include "gui/views/uview.h"

#include <string>

class UBitmapFont;
class UBitmapValue;
class UDIBitmap;
class UStringListValue;
class UStringValue;
class UValue;

class PTrackIconView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(PTrackIconView, UView)

    // Either value may be null: without a picture value the view is a drop
    // area; without a drop path value it takes no drops.
    PTrackIconView(const Veltraxon::Rect& frame, UBitmapValue* picture, UStringValue* dropPath);
    PTrackIconView(const PTrackIconView&) = delete;
    PTrackIconView& operator=(const PTrackIconView&) = delete;
    ~PTrackIconView() override;
    CmObject* clone() const override { return nullptr; }

    bool draw(const Veltraxon::Rect& update) override;
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    bool onDragEnter(const Veltraxon::Point& where, UDragPack* drag) override;
    int32 onDrop(const Veltraxon::Point& where, UDragPack* drag) override;

    UBitmapValue* getPictureValue() const { return picture; }
    UStringValue* getDropPathValue() const { return dropPath; }
    // The drag carries at least one picture file.
    static bool carriesPicture(UDragPack* drag);

private:
    UBitmapValue* picture;
    UStringValue* dropPath;
};

class PTrackIconViewDragFeedback : public IDragFeedback
{
public:
    explicit PTrackIconViewDragFeedback(PTrackIconView* view) : view(view) {}
    // A grey copy of the picture with "Drop Image Here"; nothing for a drop
    // area.
    void show(UDragPack* pack, UView* target) override;
    // The picture value signals, so the view draws its picture again.
    void hide(UDragPack* pack, UView* target) override;
    void move(UDragPack*, UView*, const UPoint&) override {}

private:
    PTrackIconView* view;
};

class PIconTitleView : public UView
{
    CM_DECLARE_CLASS_NO_RECORD(PIconTitleView, UView)

    PIconTitleView(const Veltraxon::Rect& frame, const char* fontName, UStringValue* name);
    PIconTitleView(const PIconTitleView& other);
    PIconTitleView& operator=(const PIconTitleView&) = delete;
    ~PIconTitleView() override;

    bool draw(const Veltraxon::Rect& update) override;
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;

    // The name without its extension; a factory name ("AFC001_Bass.png")
    // also without its seven-character prefix.
    static std::u16string makeTitle(const std::u16string& name);
    const std::u16string& getTitle() const { return title; }

private:
    std::string fontName;
    UStringValue* name;
    std::u16string title;
};

class PIconSectionSelectorView : public UView
{
    CM_DECLARE_CLASS_NO_RECORD(PIconSectionSelectorView, UView)

    static constexpr int32 kSize = 186;

    // Renders at once, as for a new path. Any value may be null.
    PIconSectionSelectorView(UStringValue* path, UBitmapValue* result, UValue* magnify, UValue* rotation,
                             UValue* centreX, UValue* centreY, const Veltraxon::Rect& frame);
    PIconSectionSelectorView(const PIconSectionSelectorView& other);
    PIconSectionSelectorView& operator=(const PIconSectionSelectorView&) = delete;
    ~PIconSectionSelectorView() override;

    bool draw(const Veltraxon::Rect& update) override;
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool onMouseEnter(const Veltraxon::Point& where) override;
    bool onMouseLeave(const Veltraxon::Point& where) override;

    // The steps of the section bitmap.
    void loadPicture();
    void computeCentreBounds();
    void readCentre();
    void computeSection();
    void scaleSection(bool smooth);
    void rotateResult();

    // The unmagnified click: the release point (view pixels) places the centre.
    void placeCentreAt(const Veltraxon::Point& release);
    // Panning: the centre for the mouse at `p` after a press at `p0` with the
    // centre at `c0`.
    Veltraxon::Point panCentre(const Veltraxon::Point& p0, const Veltraxon::Point& c0,
                               const Veltraxon::Point& p) const;
    void setPanning(bool state) { panning = state; }

    UDIBitmap* getSource() const { return source; }
    UDIBitmap* getWorking() const { return working; }
    const URect& getSection() const { return section; }
    const URect& getCentreBounds() const { return centreBounds; }
    const UPoint& getCentre() const { return centre; }
    bool isMarkerPending() const { return markerPending; }

private:
    int32 valueOf(UValue* value) const;
    // Source pixels per view pixel of the shown section.
    double sectionScale() const;

    UStringValue* path;
    UBitmapValue* result;
    UValue* magnify;
    UValue* rotation;
    UValue* centreX;
    UValue* centreY;
    UDIBitmap* source = nullptr;
    UDIBitmap* working = nullptr;
    UPoint centre;
    URect centreBounds;
    URect section;
    bool markerPending = false;
    bool panning = false;
    UPoint markerPoint;
};

class PTrackIconPreviewView;

class PTrackIconBrowserView : public URowColumn
{
    CM_DECLARE_CLASS_IDENTITY(PTrackIconBrowserView, URowColumn)

    PTrackIconBrowserView(const Veltraxon::Rect& frame, UStringListValue* thumbnails,
                          UStringListValue* selected);
    PTrackIconBrowserView(const PTrackIconBrowserView&) = delete;
    PTrackIconBrowserView& operator=(const PTrackIconBrowserView&) = delete;
    ~PTrackIconBrowserView() override;
    CmObject* clone() const override { return nullptr; }

    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    bool onSize(const Veltraxon::Rect& oldContent) override;

    // The cell size for the height of the scroll view's parent, and the
    // columns for the scroll view's width (at least one).
    static int32 cellSizeFor(int32 parentHeight);
    static int32 columnsFor(int32 width, int32 cellSize);

    void setCellCount(int32 count);
    int32 countCells() const;
    PTrackIconPreviewView* cellAt(int32 index) const;
    void setSelectionRange(int32 first, int32 last);
    int32 getSelectionFirst() const { return selectionFirst; }
    int32 getSelectionLast() const { return selectionLast; }
    // A click on a cell, with or without Shift and Command.
    void clickCell(int32 index, bool shift, bool command);
    void publishSelection();
    // The thumbnail URL text of an entry; empty past the list's end.
    std::u16string thumbnailText(int32 index) const;
    void setHovered(int32 index);
    int32 getHovered() const { return hovered; }
    UStringListValue* getThumbnails() const { return thumbnails; }
    UStringListValue* getSelected() const { return selected; }

private:
    int32 hovered = -1;
    UStringListValue* thumbnails;
    UStringListValue* selected;
    int32 selectionFirst = -1;
    int32 selectionLast = -1;
};

class PTrackIconPreviewView : public UView
{
    CM_DECLARE_CLASS_IDENTITY(PTrackIconPreviewView, UView)

    explicit PTrackIconPreviewView(int32 index);
    PTrackIconPreviewView(const PTrackIconPreviewView&) = delete;
    PTrackIconPreviewView& operator=(const PTrackIconPreviewView&) = delete;
    ~PTrackIconPreviewView() override;
    CmObject* clone() const override { return nullptr; }

    bool draw(const Veltraxon::Rect& update) override;
    bool onMouseDown(const Veltraxon::Point& where) override;
    bool onMouseMove(const Veltraxon::Point& where) override;
    bool onMouseEnter(const Veltraxon::Point& where) override;
    bool onMouseLeave(const Veltraxon::Point& where) override;

    int32 getIndex() const { return index; }
    bool isSelected() const { return selected; }
    void setSelected(bool state);
    // The thumbnail of the cell's entry, loaded again only when its text
    // changed; null when there is none.
    UDIBitmap* loadThumbnail();

private:
    PTrackIconBrowserView* browser() const;

    std::u16string url;
    int32 index;
    bool selected = false;
    UDIBitmap* bitmap = nullptr;
};
