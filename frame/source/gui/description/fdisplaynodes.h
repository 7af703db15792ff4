#pragma once
// The remaining display and special views: images, bitmap displays,
// graphics, custom views, links, separated views, extensibles, hover pads,
// list boxes and matrices, and the two column elements of a matrix, which are
// plain tag nodes. Several records keep less than the element said (a custom
// view's spacing, every column field but name and data): the compiled cache
// is a stored format, so the node read back has those fields' defaults.

#include "base/strings/vstring.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/urect.h"

#include <string>

class FImageNode : public FViewNode
{
    QUIVRA_TAG_NODE_KIND(FImageNode, FViewNode, 67)
public:
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    bool isValid() const override { return !bitmapName.empty(); }
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;

    const std::string& getBitmapName() const { return bitmapName; }
    int32 getImageStyle() const { return imageStyle; }
    const URect& getMargins() const { return margins; }

private:
    std::string bitmapName;
    int32 imageStyle = 0;
    URect margins;
};

class FBitmapDisplayNode : public FViewNode
{
    QUIVRA_TAG_NODE_KIND(FBitmapDisplayNode, FViewNode, 74)
public:
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    bool isValid() const override { return !bitmapName.empty(); }
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;

    const std::string& getBitmapName() const { return bitmapName; }
    int32 getDisplayStyle() const { return displayStyle; }

private:
    std::string bitmapName;
    int32 displayStyle = 0;
};

class FGraphicsViewNode : public FViewNode
{
    QUIVRA_TAG_NODE_KIND(FGraphicsViewNode, FViewNode, 80)
public:
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    bool isValid() const override { return !script.empty(); }
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;

    // The name of the description's script that draws the view.
    const std::string& getScript() const { return script; }

private:
    std::string script;
};

// A "spacing" given as an expression is evaluated once, at resolve; the
// view's own size expression is left alone.
class FCustomViewNode : public FViewNode
{
    QUIVRA_TAG_NODE_KIND(FCustomViewNode, FViewNode, 82)
public:
    void setAttributes(const CmArray& attributes) override;
    void resolve() override;

    const UPoint& getSpacingPosition() const { return spacingPosition; }
    int32 getSpacingWidth() const { return spacingWidth; }
    int32 getSpacingHeight() const { return spacingHeight; }
    const std::string& getSpacingExpression() const { return spacingExpression; }

private:
    UPoint spacingPosition;
    int32 spacingWidth = 0;
    int32 spacingHeight = 0;
    std::string spacingExpression;
};

class FLinkViewNode : public FViewNode
{
    QUIVRA_TAG_NODE_KIND(FLinkViewNode, FViewNode, 81)
public:
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    // A link needs a target or a value that gives one.
    bool isValid() const override;
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;

    const Veltraxon::String& getHref() const { return href; }

private:
    Veltraxon::String href;
};

class FSeparatorViewNode : public FViewNode
{
    QUIVRA_TAG_NODE_KIND(FSeparatorViewNode, FViewNode, 40)
public:
    static constexpr int32 kDefaultMinimum = 35;

    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;

    int32 getSeparatorStyle() const { return separatorStyle; }
    int32 getMinTopLeft() const { return minTopLeft; }
    int32 getMinBottomRight() const { return minBottomRight; }
    const std::string& getBitmapName() const { return bitmapName; }

private:
    int32 separatorStyle = 0;
    int32 minTopLeft = kDefaultMinimum;
    int32 minBottomRight = kDefaultMinimum;
    std::string bitmapName;
};

// The style holds one direction (0x08, 0x10, 0x20 or 0x40) and flags.
class FExtensibleViewNode : public FViewNode
{
    QUIVRA_TAG_NODE_KIND(FExtensibleViewNode, FViewNode, 90)
public:
    static constexpr int32 kDirectionBits = 0x78;

    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    // Both templates and a style are needed.
    bool isValid() const override;
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;

    int32 getExtensibleStyle() const { return extensibleStyle; }
    const std::string& getBaseName() const { return baseName; }
    const std::string& getExtensionName() const { return extensionName; }

private:
    int32 extensibleStyle = 0;
    std::string baseName;
    std::string extensionName;
};

class FHoverPadNode : public FViewNode
{
    QUIVRA_TAG_NODE_KIND(FHoverPadNode, FViewNode, 92)
public:
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;

    int32 getPadStyle() const { return padStyle; }

private:
    int32 padStyle = 0;
};

// The scroll view's words and the list's. "extLastCol" lies beyond the
// 32-bit style (bit 34) and sets nothing here.
class FListBoxNode : public FViewNode
{
    QUIVRA_TAG_NODE_KIND(FListBoxNode, FViewNode, 77)
public:
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;

    int32 getListStyle() const { return listStyle; }

private:
    int32 listStyle = 0;
};

// Its columns are its child nodes.
class FMatrixViewNode : public FListBoxNode
{
    QUIVRA_TAG_NODE_KIND(FMatrixViewNode, FListBoxNode, 87)
};

// "columns" and "column" are plain tag nodes despite their kinds above 44.
class FColumnListNode : public FTagNode
{
    QUIVRA_TAG_NODE_KIND(FColumnListNode, FTagNode, 88)
public:
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;

    int32 getColumnListStyle() const { return columnListStyle; }
    // The settings name under which the column setup is stored.
    const std::string& getAutosave() const { return autosave; }

private:
    int32 columnListStyle = 0;
    std::string autosave;
};

class FColumnNode : public FTagNode
{
    QUIVRA_TAG_NODE_KIND(FColumnNode, FTagNode, 89)
public:
    static constexpr int32 kBitmapColumn = 16;
    static constexpr int32 kKindBits = 0xFFFF;

    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;

    const Veltraxon::String& getTitle() const { return title; }
    int32 getWidth() const { return width; }
    int32 getMinWidth() const { return minWidth; }
    const Veltraxon::String& getTip() const { return tip; }
    int32 getColumnStyle() const { return columnStyle; }
    int32 getJustification() const { return justification; }
    // The column operations (move, size ...) disabled for this column.
    int32 getDisabled() const { return disabled; }

private:
    Veltraxon::String title;
    int32 width = 0;
    int32 minWidth = 0;
    Veltraxon::String tip;
    int32 columnStyle = 0;
    int32 justification = 0;
    int32 disabled = 0;
};
