#pragma once
// View nodes: the elements that the view builder turns into views ("view",
// kind 45, and every kind above it but "columns" and "column", and
// "separated"). The base keeps what all views share: the name the view is
// bound through, position and size in the parent, how it follows the
// parent's size, title, tool tip, cursor and whether it takes the focus.
// A size written as an expression ("right+4,top,width,20") is kept and
// evaluated when the tree is resolved, against the other views of the same
// template, the scheme's metrics and the skin's definitions.
//
// Expressions are evaluated in 64 bits and saturated to the 32-bit range at
// the end of each piece, so that skin text can neither overflow nor trap.
//
// The record of the compiled cache carries neither noFocus nor a size
// expression still pending: a node read from the cache has neither.

#include "base/strings/vstring.h"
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

    // Attachment bits, as the views take them.
    static constexpr int32 kAttachLeft = 0x100;
    static constexpr int32 kAttachTop = 0x200;
    static constexpr int32 kAttachRight = 0x400;
    static constexpr int32 kAttachBottom = 0x800;
    static constexpr int32 kAttachAll = 0xF00;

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
    // The template this view belongs to; none outside templates. A template
    // answers itself.
    virtual FTemplateNode* getTemplate() const;
    // Evaluates a kept size expression into position and size; true when
    // there is none or it was evaluated. On failure (a reference chain deeper
    // than ten views, a circle, depth above ten) false, and the expression,
    // position and size stay, to be tried again at the next resolve.
    virtual bool resolveSize(int32 depth = 0);

    int32 getX() const { return x; }
    int32 getY() const { return y; }
    UPoint getPosition() const { return UPoint(x, y); }
    int32 getWidth() const { return width; }
    int32 getHeight() const { return height; }
    void setSize(int32 newX, int32 newY, int32 newWidth, int32 newHeight);
    // left = x, top = y, right = x + width, bottom = y + height (saturated,
    // since "*" stands for the largest width).
    URect getRect() const;
    const std::string& getSizeExpression() const { return sizeExpression; }
    void setSizeExpression(const std::string& text) { sizeExpression = text; }
    int32 getAttach() const { return attach; }
    void setAttach(int32 flags) { attach = flags; }
    const Veltraxon::String& getTitle() const { return title; }
    // Assigned as it is, without translation.
    void setTitle(const Veltraxon::String& text);
    const Veltraxon::String& getTooltip() const { return tooltip; }
    const std::string& getCursorName() const { return cursorName; }
    bool getNoFocus() const { return noFocus; }

    // The own rectangle, or when that is empty the union of the child views'.
    URect getBounds() const;
    // The font of the nearest enclosing font element; false when there is none.
    bool getFont(UFont& out) const;

    // "attach" as every view element and frame reads and writes it: exactly
    // "all", or the words left, top, right and bottom.
    static int32 parseAttach(const char* text);
    static void writeAttach(std::string& out, int32 flags);
    // A 16-bit text of a record, made wide whatever width it was stored in.
    static bool readText16(Veltraxon::FStreamer& stream, Veltraxon::String& text);

    // What code-made nodes carry beside the element's fields: the class of
    // the view to make and its style, and key/value attributes (a control
    // element keeps its whole attribute list here). The class is the one
    // given by code, else a kept "class" attribute.
    std::string getClassName() const;
    void setClassName(const std::string& text) { viewClass = text; }
    int32 getStyle() const { return style; }
    void setStyle(int32 value) { style = value; }
    // The kept attribute of that key first, then property children of that name.
    void setAttribute(const char* key, const char* text);
    const char* getAttribute(const char* key, int32 index = 0) const;
    const CmArray* getKeptAttributes() const { return kept; }
    // An attribute of a plain view element as the description wrote it (the
    // options its controller reads), else getAttribute's answer.
    const char* getOption(const char* key) const;

    // Code that made a node outside a tree hands it back (older callers).
    void releaseRef() { delete this; }

protected:
    void keepAttributes(const CmArray& attributes);

    int32 x = 0;
    int32 y = 0;
    int32 width = 0;
    int32 height = 0;
    std::string sizeExpression;
    int32 attach = 0;
    Veltraxon::String title;
    Veltraxon::String tooltip;
    std::string cursorName;
    bool noFocus = false;

    std::string viewClass;
    int32 style = 0;
    CmArray* kept = nullptr;
    CmArray* options = nullptr;

private:
    int32 standInKind = kView;
};

// Size expressions.
bool evaluateSize(FViewNode* node, const std::string& expression, URect& rect, int32 depth);
int32 getComponent(const FViewNode* node, const std::string& word);

// Element classes whose own fields are still to come; each answers its kind.
#define QUIVRA_VIEW_NODE(Class, Base, kind)                                                                  \
    class Class : public Base                                                                                \
    {                                                                                                        \
        QUIVRA_TAG_NODE_KIND(Class, Base, kind)                                                              \
    };

// Layout and container nodes are in flayoutnodes.h and fcontainernodes.h, the
// control, text, display and list nodes in fcontrolnodes.h, frangenodes.h,
// ftextnodes.h and fdisplaynodes.h.
