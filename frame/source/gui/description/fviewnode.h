#pragma once
// View nodes: the elements of kind 45 and above (and "separated") that the
// view builder turns into views. The base keeps the view's name, class,
// position and size, its style and the attributes a control reads; a size
// written as an expression ("right+4,top,width,20") is kept and evaluated
// when the tree is resolved, against the other views of the same template,
// the scheme's metrics and the skin's definitions.
//
// Expressions are evaluated in 64 bits and saturated to the 32-bit range at
// the end of each piece, so that skin text can neither overflow nor trap.

#include "gui/description/ftagnode.h"
#include "gui/graphics/urect.h"

#include <string>

class CmArray;
class FTemplateNode;
class UFont;

class FViewNode : public FTagNode
{
public:
    static constexpr int32 kView = 45;
    static constexpr int32 kControl = 47;

    FViewNode();
    // A view element made by code: kind 45, or 47 for a control that the
    // controllers recognise by kind.
    FViewNode(int32 kind, const char* name, const char* className, const URect& rect, int32 style = 0);
    ~FViewNode() override;

    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    void resolve() override;
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;
    FTagNode* newInstance() const override { return new FViewNode; }
    int32 getKind() const override { return standInKind; }
    bool isKind(int32 k) const override { return k == kView || k == standInKind || FTagNode::isKind(k); }

    const std::string& getClassName() const { return viewClass; }
    void setClassName(const std::string& text) { viewClass = text; }
    int32 getStyle() const { return style; }
    void setStyle(int32 value) { style = value; }
    int32 getX() const { return x; }
    int32 getY() const { return y; }
    int32 getWidth() const { return width; }
    int32 getHeight() const { return height; }
    void setSize(int32 newX, int32 newY, int32 newWidth, int32 newHeight);
    URect getRect() const;
    const std::string& getSizeExpression() const { return sizeExpression; }
    void setSizeExpression(const std::string& text) { sizeExpression = text; }

    // The own rectangle, or when that is empty the union of the child views'.
    URect getBounds() const;
    // The font of the nearest enclosing font element; false when there is none.
    bool getFont(UFont& out) const;
    // The template the view belongs to; none outside templates.
    FTemplateNode* getTemplate() const;
    // Evaluates a kept size expression into position and size; true when there
    // is none. On failure the position and size stay as they were.
    bool resolveSize(int32 depth = 0);

    // Attributes kept for the control a view describes: the element's own
    // first, then property children of that name.
    void setAttribute(const char* key, const char* text);
    const char* getAttribute(const char* key, int32 index = 0) const;
    const CmArray* getKeptAttributes() const { return kept; }

    // Code that made a node outside a tree hands it back (older callers).
    void releaseRef() { delete this; }

protected:
    void keepAttributes(const CmArray& attributes);

    std::string viewClass;
    int32 style = 0;
    int32 x = 0;
    int32 y = 0;
    int32 width = 0;
    int32 height = 0;
    std::string sizeExpression;
    CmArray* kept = nullptr;

private:
    int32 standInKind = kView;
};

// Size expressions.
bool evaluateSize(FViewNode* node, const std::string& expression, URect& rect, int32 depth);
int32 getComponent(const FViewNode* node, const std::string& word);

// The view classes of the element table; their own fields come with the
// view, layout and control nodes.
#define QUIVRA_VIEW_NODE(Class, Base, kind)                                                                  \
    class Class : public Base                                                                                \
    {                                                                                                        \
        QUIVRA_TAG_NODE_KIND(Class, Base, kind)                                                              \
    };

QUIVRA_VIEW_NODE(FTemplateNode, FViewNode, 46)
QUIVRA_VIEW_NODE(FAlignViewNode, FViewNode, 48)
QUIVRA_VIEW_NODE(FAlternateViewNode, FViewNode, 49)
QUIVRA_VIEW_NODE(FExpandViewNode, FViewNode, 70)
QUIVRA_VIEW_NODE(FRowColumnNode, FViewNode, 71)
QUIVRA_VIEW_NODE(FRackViewNode, FRowColumnNode, 72)
QUIVRA_VIEW_NODE(FFrameDecorNode, FViewNode, 75)
QUIVRA_VIEW_NODE(FMultiPaneNode, FViewNode, 76)
QUIVRA_VIEW_NODE(FScrollViewNode, FViewNode, 86)
QUIVRA_VIEW_NODE(FSizeHandleNode, FViewNode, 91)

// Frames lay out rows and columns of views; they are plain nodes below kind 45.
QUIVRA_VIEW_NODE(FFrameNode, FTagNode, 34)
QUIVRA_VIEW_NODE(FFrameRowNode, FFrameNode, 35)
QUIVRA_VIEW_NODE(FFrameColNode, FFrameNode, 36)

