#pragma once
// Container view nodes: views that hold or frame other views. A scrolling
// area ("scrollview"), panes shown one at a time ("multipane", a tab view
// with "hideFrame"), an area that expands to show a template ("expandable"),
// a decorated frame or painted area ("decor") and a window's resize grip
// ("sizehandle"). Each keeps what its element said beside the view node's
// common fields.
//
// In the compiled cache a scroll view always carries a colour: one without
// "bgcolor" is stored with standard colour 1 and reads back with it. A
// decor's colour name and mode are not in its record.

#include "gui/description/fattributesyntax.h"
#include "gui/description/fviewnode.h"

#include <string>

class UBrush;
class UColor;

extern const UWordEntry kExpandStyleWords[];
extern const UWordEntry kDecorTypeWords[];
extern const UWordEntry kDecorModeWords[];
extern const UWordEntry kPaneStyleWords[];
extern const UWordEntry kScrollStyleWords[];

class FExpandViewNode : public FViewNode
{
    QUIVRA_TAG_NODE_KIND(FExpandViewNode, FViewNode, 70)
public:
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;

    int32 getExpandStyle() const { return expandStyle; }
    const std::string& getExpandTemplate() const { return expandTemplate; }
    const std::string& getExpandId() const { return expandId; }

private:
    int32 expandStyle = 0;
    std::string expandTemplate;
    std::string expandId;
};

class FFrameDecorNode : public FViewNode
{
    QUIVRA_TAG_NODE_KIND(FFrameDecorNode, FViewNode, 75)
public:
    // The colour is looked up in the scheme again at every build.
    static constexpr int32 kRefreshColor = 0x1;

    FFrameDecorNode() = default;
    ~FFrameDecorNode() override;

    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;

    // With kRefreshColor, a brush of the current scheme's colour named by
    // "bgcolor" (true also when the scheme has no such colour, the brush then
    // unchanged); otherwise a copy of the kept brush, false when there is none.
    bool getBrush(UBrush& out) const;

    int32 getDecorType() const { return decorType; }
    const std::string& getBackgroundColorName() const { return bgcolorName; }
    const UBrush* getKeptBrush() const { return brush; }
    int32 getDecorMode() const { return decorMode; }

private:
    void setKeptBrush(UBrush* newBrush);

    int32 decorType = 0;
    std::string bgcolorName;
    UBrush* brush = nullptr;
    int32 decorMode = 0;
};

class FMultiPaneNode : public FViewNode
{
    QUIVRA_TAG_NODE_KIND(FMultiPaneNode, FViewNode, 76)
public:
    static constexpr int32 kTabsBottom = 0x2;
    // Built as a tab view instead of a plain multi-pane.
    static constexpr int32 kHideFrame = 0x8;

    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;

    int32 getPaneStyle() const { return paneStyle; }
    bool isTabView() const { return (paneStyle & kHideFrame) != 0; }
    // Used when above 0.
    int32 getTabWidth() const { return tabWidth; }

private:
    int32 paneStyle = kTabsBottom;
    int32 tabWidth = -1;
};

class FScrollViewNode : public FViewNode
{
    QUIVRA_TAG_NODE_KIND(FScrollViewNode, FViewNode, 86)
public:
    FScrollViewNode() = default;
    ~FScrollViewNode() override;

    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;

    int32 getScrollStyle() const { return scrollStyle; }
    const std::string& getHorizontalValue() const { return horizontalValue; }
    const std::string& getVerticalValue() const { return verticalValue; }
    const std::string& getChildTemplate() const { return childTemplate; }
    // None unless "bgcolor" gave a colour or the node came from the cache.
    const UColor* getBackgroundColor() const { return backgroundColor; }

    // What the builder scrolls: the views of the template named by "child"
    // when one is named (none when no such template exists, which leaves the
    // content empty), else the node's own children. Without either the
    // builder makes no scroll view at all.
    bool makesView() const { return !childTemplate.empty() || countChildren() > 0; }
    const FTagNode* findContent() const;

private:
    void setBackgroundColor(UColor* color);

    int32 scrollStyle = 0;
    std::string horizontalValue;
    std::string verticalValue;
    std::string childTemplate;
    UColor* backgroundColor = nullptr;
};

class FSizeHandleNode : public FViewNode
{
    QUIVRA_TAG_NODE_KIND(FSizeHandleNode, FViewNode, 91)
};
