#pragma once
// The elements that show a value or a text and let the user enter one. The
// text display ("text") and its six variants share one set of fields and one
// record; the bits of the style from 0x8000 up mean something else in each
// variant ("immediate" of an edit is "no-updown" of a value box). The other
// elements ("updownbox", "label", "textview", "texteditor", "pathselector")
// are views of their own.

#include "gui/description/fviewnode.h"
#include "gui/graphics/urect.h"

#include <string>

struct UWordEntry;
class UBrush;
class UColor;

class FTextDisplayNode : public FViewNode
{
    QUIVRA_TAG_NODE_KIND(FTextDisplayNode, FViewNode, 59)
public:
    static constexpr int32 kOptionMenuKind = 64;

    FTextDisplayNode() = default;
    ~FTextDisplayNode() override;

    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;
    // The alignment taken when "just" is absent, and left out when writing.
    virtual int32 defaultJustification() const { return 0; }

    int32 getTextStyle() const { return textStyle; }
    int32 getJustification() const { return justification; }
    // The background brush; none without "bgcolor".
    UBrush* getBackgroundBrush() const { return backgroundBrush; }
    // -1: the view's own width.
    int32 getDisplayWidth() const { return displayWidth; }
    const std::string& getUnits() const { return units; }
    bool isMenu() const { return isKind(kOptionMenuKind); }

protected:
    void setBackground(const UColor* color);

    int32 textStyle = 0;
    int32 justification = 0;
    UBrush* backgroundBrush = nullptr;
    int32 displayWidth = -1;
    std::string units;
};

class FEditNode : public FTextDisplayNode
{
    QUIVRA_TAG_NODE_KIND(FEditNode, FTextDisplayNode, 60)
public:
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
};

class FValueBoxNode : public FTextDisplayNode
{
    QUIVRA_TAG_NODE_KIND(FValueBoxNode, FTextDisplayNode, 61)
public:
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
};

class FRationalBoxNode : public FTextDisplayNode
{
    QUIVRA_TAG_NODE_KIND(FRationalBoxNode, FTextDisplayNode, 62)
};

// Left-aligned unless told otherwise, and popping down unless its style
// says "nopopdown".
class FOptionMenuNode : public FTextDisplayNode
{
    QUIVRA_TAG_NODE_KIND(FOptionMenuNode, FTextDisplayNode, 64)
public:
    static constexpr int32 kPopDown = 0x10000;

    FOptionMenuNode() { justification = 1; }
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    int32 defaultJustification() const override { return 1; }

    // Not in the record: a cached menu has an empty one.
    const URect& getPopupRect() const { return popupRect; }

private:
    URect popupRect;
};

class FOptionToggleNode : public FTextDisplayNode
{
    QUIVRA_TAG_NODE_KIND(FOptionToggleNode, FTextDisplayNode, 65)
};

class FBitmapTextDisplayNode : public FTextDisplayNode
{
    QUIVRA_TAG_NODE_KIND(FBitmapTextDisplayNode, FTextDisplayNode, 66)
public:
    // Any of them makes the text drawn rotated.
    static constexpr int32 kRotationBits = 0x78000;

    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;

    const std::string& getBitmapFontName() const { return bitmapFontName; }

private:
    std::string bitmapFontName;
};

class FUpDownBoxNode : public FViewNode
{
    QUIVRA_TAG_NODE_KIND(FUpDownBoxNode, FViewNode, 63)
public:
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;

    int32 getBoxStyle() const { return boxStyle; }

private:
    int32 boxStyle = 0;
};

// Labels and text views are left-aligned unless told otherwise.
class FLabelNode : public FViewNode
{
    QUIVRA_TAG_NODE_KIND(FLabelNode, FViewNode, 68)
public:
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;

    int32 getJustification() const { return justification; }
    int32 getLabelStyle() const { return labelStyle; }

private:
    int32 justification = 1;
    int32 labelStyle = 0;
};

class FTextViewNode : public FViewNode
{
    QUIVRA_TAG_NODE_KIND(FTextViewNode, FViewNode, 69)
public:
    void setAttributes(const CmArray& attributes) override;
    void writeAttributes(CmArray& attributes) const override;
    bool load(Veltraxon::FStreamer& stream) override;
    bool save(Veltraxon::FStreamer& stream) const override;

    int32 getJustification() const { return justification; }

private:
    int32 justification = 1;
};

// The text editor and the path selector differ only in their style words.
class FEditorViewFields
{
public:
    FEditorViewFields() = default;
    FEditorViewFields(const FEditorViewFields&) = delete;
    FEditorViewFields& operator=(const FEditorViewFields&) = delete;
    ~FEditorViewFields();

    void read(const CmArray& attributes, const UWordEntry* words);
    void write(CmArray& attributes, const UWordEntry* words) const;
    bool load(Veltraxon::FStreamer& stream);
    bool save(Veltraxon::FStreamer& stream) const;

    int32 style = 0;
    // None without "bgcolor".
    UColor* backgroundColor = nullptr;
};

#define QUIVRA_EDITOR_VIEW_NODE(Class, kind)                                                                 \
    class Class : public FViewNode                                                                           \
    {                                                                                                        \
        QUIVRA_TAG_NODE_KIND(Class, FViewNode, kind)                                                         \
    public:                                                                                                  \
        void setAttributes(const CmArray& attributes) override;                                              \
        void writeAttributes(CmArray& attributes) const override;                                            \
        bool load(Veltraxon::FStreamer& stream) override;                                                    \
        bool save(Veltraxon::FStreamer& stream) const override;                                              \
                                                                                                             \
        int32 getEditorStyle() const { return fields.style; }                                                \
        const UColor* getBackgroundColor() const { return fields.backgroundColor; }                          \
                                                                                                             \
    private:                                                                                                 \
        FEditorViewFields fields;                                                                            \
    };

QUIVRA_EDITOR_VIEW_NODE(FTextEditorNode, 84)
QUIVRA_EDITOR_VIEW_NODE(FPathSelectorNode, 85)

#undef QUIVRA_EDITOR_VIEW_NODE
