#pragma once
// Layout nodes: how views are arranged. Frames ("frame", "row", "col") stack
// their children and are plain nodes below the view kinds; "rowcol" and
// "rack" are row/column views with their own spacing; "align" aligns its
// child; "alternative" shows one of its children; and "template", the
// description of a window, dialog or reusable view tree that the view
// builder instantiates by name. Each node only records its element.
//
// The compiled cache's records leave out a frame's attach and title, a
// pending spacing expression, and a template's windowStyleBase,
// backgroundStyle, viewStyle and sizeLimit: a tree read from the cache has
// them at their defaults.

#include "base/strings/vstring.h"
#include "gui/description/fattributesyntax.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/urect.h"

#include <string>

class CmObject;

extern const UWordEntry kLayoutStyleWords[];
extern const UWordEntry kAlignStyleWords[];
extern const UWordEntry kAlternativeStyleWords[];
extern const UWordEntry kWindowStyleBaseWords[];
extern const UWordEntry kWindowStyleWords[];
extern const UWordEntry kTemplateButtonWords[];
extern const UWordEntry kBackgroundStyleWords[];
extern const UWordEntry kViewStyleWords[];

// A frame lays out vertically by being a "frame" or "col", horizontally by
// being a "row": its style keeps neither orientation bit.
class FFrameNode : public FTagNode
{
    QUIVRA_TAG_NODE_KIND(FFrameNode, FTagNode, 34)
public:
    static constexpr int32 kOrientationBits = 0x3;

    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;

    int32 getWidth() const { return width; }
    int32 getHeight() const { return height; }
    int32 getMargin() const { return margin; }
    int32 getSpacing() const { return spacing; }
    int32 getAttach() const { return attach; }
    int32 getStyle() const { return style; }
    const Veltraxon::String& getTitle() const { return title; }

private:
    int32 width = 0;
    int32 height = 0;
    int32 margin = 0;
    int32 spacing = 0;
    int32 attach = 0;
    int32 style = 0;
    Veltraxon::String title;
};

class FFrameRowNode : public FFrameNode
{
    QUIVRA_TAG_NODE_KIND(FFrameRowNode, FFrameNode, 35)
};

class FFrameColNode : public FFrameNode
{
    QUIVRA_TAG_NODE_KIND(FFrameColNode, FFrameNode, 36)
};

class FTemplateNode : public FViewNode
{
    QUIVRA_TAG_NODE_KIND(FTemplateNode, FViewNode, 46)
public:
    static constexpr int8 kOkButton = 0x1;
    static constexpr int8 kCancelButton = 0x2;
    static constexpr int32 kFocusController = 0x1;

    FTemplateNode() = default;
    ~FTemplateNode() override;

    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;
    FTemplateNode* getTemplate() const override { return const_cast<FTemplateNode*>(this); }

    const std::string& getBackground() const { return background; }
    const std::string& getShape() const { return shape; }
    const std::string& getScheme() const { return scheme; }
    int8 getButtons() const { return buttons; }
    int32 getWindowStyle() const { return windowStyle; }
    int32 getWindowStyleBase() const { return windowStyleBase; }
    int32 getBackgroundStyle() const { return backgroundStyle; }
    int32 getViewStyle() const { return viewStyle; }
    const std::string& getHelp() const { return help; }
    const URect& getSizeLimit() const { return sizeLimit; }

    // The window shape the view builder found for `shape`, kept so that it is
    // looked up once per template: the new one is retained, the old released.
    CmObject* getWindowShape() const { return windowShape; }
    void setWindowShape(CmObject* object);

private:
    std::string background;
    std::string shape;
    std::string scheme;
    int8 buttons = 0;
    int32 windowStyle = 0;
    int32 windowStyleBase = 0;
    int32 backgroundStyle = 0;
    int32 viewStyle = 0;
    CmObject* windowShape = nullptr;
    std::string help;
    URect sizeLimit;
};

class FAlignViewNode : public FViewNode
{
    QUIVRA_TAG_NODE_KIND(FAlignViewNode, FViewNode, 48)
public:
    // Centred both ways, also when "style" names no align word.
    static constexpr int32 kCentered = 0x3;

    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;

    int32 getAlignStyle() const { return alignStyle; }
    const std::string& getGroup() const { return group; }

private:
    int32 alignStyle = kCentered;
    std::string group;
};

class FAlternateViewNode : public FViewNode
{
    QUIVRA_TAG_NODE_KIND(FAlternateViewNode, FViewNode, 49)
public:
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;

    int32 getAlternateStyle() const { return alternateStyle; }

private:
    int32 alternateStyle = 0;
};

// "spacing" gives the margins (first two numbers) and the spacings (last
// two); "rowheight" of a vertical, "colwidth" of a horizontal one is the
// cell size.
class FRowColumnNode : public FViewNode
{
    QUIVRA_TAG_NODE_KIND(FRowColumnNode, FViewNode, 71)
public:
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    // A spacing expression first (it is dropped whether it could be
    // evaluated or not), then the size, then the children.
    void resolve() override;
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;

    // Named apart from the code-made style of every view node.
    int32 getLayoutStyle() const { return layoutStyle; }
    UPoint getMargins() const { return margins; }
    UPoint getSpacings() const { return spacings; }
    int32 getCellSize() const { return cellSize; }
    const std::string& getSpacingExpression() const { return spacingExpression; }

private:
    int32 reserved = 0;
    int32 layoutStyle = 0;
    UPoint margins;
    UPoint spacings;
    int32 cellSize = -1;
    std::string spacingExpression;
};

class FRackViewNode : public FRowColumnNode
{
    QUIVRA_TAG_NODE_KIND(FRackViewNode, FRowColumnNode, 72)
};
