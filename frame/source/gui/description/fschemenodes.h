#pragma once
// The look a skin defines by name: colours, sizes and fonts, grouped in the
// scheme section or placed around the views that use them. A size named
// after a scheme metric and given no value takes the metric of the scheme
// current while the skin is read.

#include "gui/description/fattributesyntax.h"
#include "gui/description/ftagnode.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/ufont.h"

class FSchemeNode : public FTagNode
{
    QUIVRA_TAG_NODE_KIND(FSchemeNode, FTagNode, 21)
public:
    explicit FSchemeNode(const char* name = nullptr) : FTagNode(name) {}
};

// The colour defined under the node's name (standard colour 0 when made).
class FColorNode : public FTagNode
{
    QUIVRA_TAG_NODE_KIND(FColorNode, FTagNode, 22)
public:
    explicit FColorNode(const char* name = nullptr) : FTagNode(name) {}
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;

    UColor& getColor() { return color; }
    const UColor& getColor() const { return color; }

private:
    UColor color;
};

class FSizeNode : public FTagNode
{
    QUIVRA_TAG_NODE_KIND(FSizeNode, FTagNode, 23)
public:
    explicit FSizeNode(const char* name = nullptr) : FTagNode(name) {}
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;

    int32 getValue() const { return value; }
    void setValue(int32 newValue) { value = newValue; }

private:
    int32 value = 0;
};

// A face list tried in turn, size, style, mode and colour; also the font of
// the views inside it.
class FFontNode : public FTagNode
{
    QUIVRA_TAG_NODE_KIND(FFontNode, FTagNode, 37)
public:
    static constexpr int32 kTransparent = 0;
    static constexpr int32 kOpaque = 1;

    explicit FFontNode(const char* name = nullptr) : FTagNode(name) {}
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    bool isValid() const override { return !face.empty() || !name.empty(); }
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;

    // The first lookup that succeeds: registered bitmap font, system face,
    // scheme font of the node's name.
    bool getFont(UFont& out) const;
    bool getRegisteredFont(UFont& out) const;
    bool getSystemFont(UFont& out) const;
    bool getSchemeFont(UFont& out) const;
    // A scheme storing itself: face, size, style, mode and colour of the
    // font, which is also kept exactly for createFont.
    void setFont(const UFont& font);

    // The older callers' names: the font set by setFont, exactly; and the
    // font of another font node this one refers to by name (a sibling, else
    // one of the current description's scheme fonts), one step only, so
    // that two nodes cannot loop.
    bool createFont(UFont& out) const;
    void setReference(const char* fontName) { reference = fontName ? fontName : ""; }
    bool createFontFromReference(UFont& out) const;

    const std::string& getFace() const { return face; }
    int32 getSize() const { return size; }
    int16 getStyle() const { return style; }
    int32 getMode() const { return mode; }
    const UColor& getColor() const { return color; }

private:
    void applyOwn(UFont& font, bool withScale) const;

    std::string face;
    int32 size = 12;
    int16 style = 0;
    int32 mode = kTransparent;
    UColor color;
    UFont exact;
    bool hasExact = false;
    std::string reference;
};

extern const UWordEntry kFontStyleWords[];
