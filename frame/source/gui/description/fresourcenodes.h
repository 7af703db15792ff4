#pragma once
// The resources a skin names: files ("res"), bitmaps and their special
// forms (film strips, stretchable and theme bitmaps, sections of other
// bitmaps), collections, cursors, animations, bitmap fonts, window shapes
// with their areas, and preset files. A node keeps what its element said and,
// once the description has loaded it on the first request, the object made
// from it. Paths keep "/" between folders whatever the skin wrote; they are
// written back with backslashes, the form skins were written in.

#include "base/strings/vstring.h"
#include "gui/description/ftagnode.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/urect.h"

#include <string>

class CmObject;
class UBitmap;
namespace Veltraxon
{
class IWindowShape;
}
class UBitmapFont;
class UCursor;
class UFont;

class FResourcesNode : public FTagNode
{
    QUIVRA_TAG_NODE_KIND(FResourcesNode, FTagNode, 6)
};

class FResNode : public FTagNode
{
    QUIVRA_TAG_NODE_KIND(FResNode, FTagNode, 7)
public:
    FResNode() = default;
    FResNode(const char* name, const char16* path);
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    bool isValid() const override { return !path.isEmpty(); }
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;

    const Veltraxon::String& getPath() const { return path; }
    void setPath(const Veltraxon::String& text);

protected:
    Veltraxon::String path;
};

class FBitmapNode : public FResNode
{
    QUIVRA_TAG_NODE_KIND(FBitmapNode, FResNode, 8)
public:
    static constexpr uint32 kBitmapMarker = 0x504D4252;

    FBitmapNode() = default;
    FBitmapNode(const char* name, const char16* path) : FResNode(name, path) {}
    ~FBitmapNode() override;
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;

    const UColor* getMaskColor() const { return maskColor; }
    int16 getAlpha() const { return alpha; }
    UBitmap* getBitmap() const { return bitmap; }
    // Takes a reference to the loaded bitmap, releasing the one held.
    void setBitmap(UBitmap* loaded);
    // Lets go of the loaded bitmap without releasing it (its holder took it).
    void forgetBitmap() { bitmap = nullptr; }

    // Words of the data text: a section that refers to its source instead of
    // copying it, and a bitmap needed only while other resources are made.
    bool isReference() const;
    bool isTemporary() const;

    // Set while the element's object is being made, so that a path naming
    // the element itself, or a ring of elements, ends instead of recursing.
    bool isLoading() const { return loading; }
    void setLoading(bool state) { loading = state; }

    // The block that carries decoded pixels in records: width, height, depth,
    // row bytes, then the rows.
    static bool writeBitmapBlock(Veltraxon::FStreamer& stream, UBitmap* bitmap);
    static UBitmap* readBitmapBlock(Veltraxon::FStreamer& stream);

private:
    void dropLoaded();

    UColor* maskColor = nullptr;
    int16 alpha = -1;
    UBitmap* bitmap = nullptr;
    bool loading = false;
};

class FFilmStripNode : public FBitmapNode
{
    QUIVRA_TAG_NODE_KIND(FFilmStripNode, FBitmapNode, 9)
public:
    static constexpr int32 kVertical = 0;
    static constexpr int32 kHorizontal = 1;

    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    bool isValid() const override { return FBitmapNode::isValid() && frameCount > 0; }
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;

    int32 getFrameCount() const { return frameCount; }
    int32 getDefaultFrame() const { return defaultFrame; }
    int32 getFrameAlign() const { return frameAlign; }
    int32 getInterval() const { return interval; }

private:
    int32 frameCount = 0;
    int32 defaultFrame = 0;
    int32 frameAlign = kVertical;
    int32 interval = 0;
};

class FDynamicBitmapNode : public FBitmapNode
{
    QUIVRA_TAG_NODE_KIND(FDynamicBitmapNode, FBitmapNode, 10)
public:
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;

    // The stretch words' bits ("hrepeat", "vrepeat"), as skins and records
    // keep them; UDynamicBitmap numbers its flags the other way round.
    static constexpr int32 kRepeatHorizontally = 0x1;
    static constexpr int32 kRepeatVertically = 0x2;

    int32 getRepeatStyle() const { return repeatStyle; }
    const URect& getCenterRect() const { return centerRect; }

private:
    int32 repeatStyle = 0;
    URect centerRect;
};

class FThemeBitmapNode : public FBitmapNode
{
    QUIVRA_TAG_NODE_KIND(FThemeBitmapNode, FBitmapNode, 11)
public:
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;
    const std::string& getGroup() const { return group; }

private:
    std::string group;
};

class FCollectionNode : public FTagNode
{
    QUIVRA_TAG_NODE_KIND(FCollectionNode, FTagNode, 12)
public:
    ~FCollectionNode() override;
    CmObject* getCollection() const { return collection; }
    void setCollection(CmObject* made);

private:
    CmObject* collection = nullptr;
};

class FSectionNode : public FBitmapNode
{
    QUIVRA_TAG_NODE_KIND(FSectionNode, FBitmapNode, 13)
public:
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    bool isValid() const override { return FBitmapNode::isValid() && !sectionRect.isEmpty(); }
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;
    const URect& getSectionRect() const { return sectionRect; }

private:
    URect sectionRect;
};

class FCursorNode : public FResNode
{
    QUIVRA_TAG_NODE_KIND(FCursorNode, FResNode, 14)
public:
    FCursorNode() = default;
    FCursorNode(const char* name, const char16* path) : FResNode(name, path) {}
    // A cursor code already made (the node takes a reference).
    FCursorNode(const char* name, UCursor* cursor);
    ~FCursorNode() override;
    void setAttributes(const CmArray& attributes) override;

    UCursor* getCursor() const { return cursor; }
    void setCursor(UCursor* loaded);

private:
    UCursor* cursor = nullptr;
};

class FAnimationNode : public FTagNode
{
    QUIVRA_TAG_NODE_KIND(FAnimationNode, FTagNode, 15)
public:
    ~FAnimationNode() override;
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;

    int16 getMode() const { return animMode; }
    const CmArray* getKeptAttributes() const { return attributes; }
    bool getBitmapName(std::string& out) const;
    bool getClassName(std::string& out) const;

private:
    int16 animMode = 0;
    CmArray* attributes = nullptr;
};

class FBitmapFontNode : public FTagNode
{
    QUIVRA_TAG_NODE_KIND(FBitmapFontNode, FTagNode, 17)
public:
    ~FBitmapFontNode() override;
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;

    // Gives the made font the per-character metrics of "charwidth".
    void applyMetrics();
    // The font beside the bitmap, from "fallback"; a default font of size 12
    // when the items name no usable font. Nothing when there are no items.
    void makeFallbackFont();

    const std::string& getBitmapName() const { return bitmapName; }
    const std::string& getChars() const { return chars; }
    const std::string& getCharWidth() const { return charWidth; }
    int16 getColumns() const { return columns; }
    int16 getGivenWidth() const { return givenWidth; }
    const Veltraxon::String& getFallback() const { return fallback; }
    UBitmapFont* getBitmapFont() const { return bitmapFont; }
    void setBitmapFont(UBitmapFont* made);
    const UFont* getFallbackFont() const { return fallbackFont; }

private:
    std::string bitmapName;
    std::string chars;
    std::string charWidth;
    int16 columns = 1;
    int16 givenWidth = 0;
    Veltraxon::String fallback;
    UBitmapFont* bitmapFont = nullptr;
    UFont* fallbackFont = nullptr;
};

class FShapeNode : public FTagNode
{
    QUIVRA_TAG_NODE_KIND(FShapeNode, FTagNode, 18)
public:
    ~FShapeNode() override;
    Veltraxon::IWindowShape* getWindowShape() const { return windowShape; }
    // Takes a reference, releasing the shape held.
    void setWindowShape(Veltraxon::IWindowShape* made);

private:
    Veltraxon::IWindowShape* windowShape = nullptr;
};

class FAreaNode : public FTagNode
{
    QUIVRA_TAG_NODE_KIND(FAreaNode, FTagNode, 19)
public:
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    bool isValid() const override { return !bitmapName.empty(); }
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;

    const std::string& getBitmapName() const { return bitmapName; }
    const UPoint& getOffset() const { return offset; }
    int32 getAttach() const { return attach; }

private:
    std::string bitmapName;
    UPoint offset;
    int32 attach = 0;
};

class FPresetNode : public FResNode
{
    QUIVRA_TAG_NODE_KIND(FPresetNode, FResNode, 20)
public:
    static constexpr int32 kTemporary = 0x1;
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;
    int32 getPresetFlags() const { return presetFlags; }

private:
    int32 presetFlags = 0;
};

// "attach" of views and areas: "all" 0xF00, else the words left, top, right, bottom.
int32 parseAttachWords(const char* text);
void writeAttachWords(std::string& out, int32 attach);
