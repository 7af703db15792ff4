#pragma once
// The handlers of the standard attributes with values of their own kind:
// vocabulary columns (category, style, character, post category and their
// entries), rating, root key, marker and channel lists, the waveform, and
// the musical and time values. The vocabulary, musical and time-code
// columns have their class, value type and plain text so far; their own
// editing and the musical recomputation come with their column work.

#include "media/attributes/attributehandler.h"

namespace WzMedia
{

// Texts shown as they are; true when not empty.
class TextColumnHandler : public StdAttributeHandler
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::TextColumnHandler, StdAttributeHandler)
    CmObject* clone() const override { return new TextColumnHandler(*this); }

public:
    TextColumnHandler(const char* id, const char16* displayName) : StdAttributeHandler(id, displayName) {}
    TextColumnHandler(const TextColumnHandler& other) = default;
    bool getValueText(const Variant& value, Veltraxon::String& text) override;
    bool editCell(IAttributes*, const URect&, CmObject*, int32) override { return false; }
    int32 valueType() const override { return kTextValue; }
};

#define QUIVRA_MEDIA_COLUMN_HANDLER(Class, Base)                                                             \
    class Class : public Base                                                                                \
    {                                                                                                        \
        CM_DECLARE_CLASS_IDENTITY(WzMedia::Class, Base)                                                      \
        CmObject* clone() const override { return new Class(*this); }                                        \
                                                                                                             \
    public:                                                                                                  \
        Class(const char* id, const char16* displayName) : Base(id, displayName) {}                          \
        Class(const Class& other) = default;                                                                 \
    };

QUIVRA_MEDIA_COLUMN_HANDLER(CategorieColumnHandler, TextColumnHandler)
QUIVRA_MEDIA_COLUMN_HANDLER(StyleColumnHandler, TextColumnHandler)
QUIVRA_MEDIA_COLUMN_HANDLER(PostCategorieColumnHandler, TextColumnHandler)

// Character names joined by "|", shown joined by "+".
class CharacterColumnHandler : public TextColumnHandler
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::CharacterColumnHandler, TextColumnHandler)
    CmObject* clone() const override { return new CharacterColumnHandler(*this); }

public:
    CharacterColumnHandler(const char* id, const char16* displayName) : TextColumnHandler(id, displayName) {}
    CharacterColumnHandler(const CharacterColumnHandler& other) = default;
    bool getValueText(const Variant& value, Veltraxon::String& text) override;
};

// Entry paths ("category|entry").
class SubColumnHandler : public AttributeHandler
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::SubColumnHandler, AttributeHandler)

public:
    SubColumnHandler(const char* id, const char16* displayName) : AttributeHandler(id, displayName) {}
    SubColumnHandler(const SubColumnHandler& other) = default;
    bool getValueText(const Variant& value, Veltraxon::String& text) override;
    void drawCell(IAttributes* attributes, UDrawPort& port, URect& cell) override;
    bool editCell(IAttributes*, const URect&, CmObject*, int32) override { return false; }
    int32 valueType() const override { return kTextValue; }
};
QUIVRA_MEDIA_COLUMN_HANDLER(SubCategoryColumnHandler, SubColumnHandler)
QUIVRA_MEDIA_COLUMN_HANDLER(SubStyleColumnHandler, SubColumnHandler)

#undef QUIVRA_MEDIA_COLUMN_HANDLER
// Stars: "* * *" for 3, none for 0; dragged across the cell.
class RatingAttributeHandler : public IntAttributeHandler
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::RatingAttributeHandler, IntAttributeHandler)
    CmObject* clone() const override { return new RatingAttributeHandler(*this); }

public:
    static constexpr const char16* kAllStars = u"* * * * *";

    RatingAttributeHandler(const char* id, const char16* displayName, int32 formatKind)
        : IntAttributeHandler(id, displayName, formatKind)
    {
    }
    RatingAttributeHandler(const RatingAttributeHandler& other) = default;

    // Integers clamped to 0..5, anything else none; always true.
    bool getValueText(const Variant& value, Veltraxon::String& text) override;
    // While a button is held the rating follows the pointer across the star
    // text; "editDone" when it ends on another rating than it began.
    bool editCell(IAttributes* attributes, const URect& cell, CmObject* context, int32 row) override;
    // The width of five stars; -1 without a port.
    int32 getCellWidth(IAttributes* attributes, UDrawPort* port) override;

    // The rating at a pointer `offset` pixels right of the cell's left edge
    // over star text `starsWidth` wide; `current` when the width is unknown.
    static int32 ratingAt(int32 offset, int32 starsWidth, int32 current);
};

// The key 0..11 ("C" to "B"), -1 for none; chosen from a menu.
class MusicalRootKeyAttributeHandler : public IntAttributeHandler
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::MusicalRootKeyAttributeHandler, IntAttributeHandler)
    CmObject* clone() const override { return new MusicalRootKeyAttributeHandler(*this); }

public:
    MusicalRootKeyAttributeHandler(const char* id, const char16* displayName, int32 formatKind)
        : IntAttributeHandler(id, displayName, formatKind)
    {
    }
    MusicalRootKeyAttributeHandler(const MusicalRootKeyAttributeHandler& other) = default;

    // "C" for a value that is no integer, empty outside 0..11; always true.
    bool getValueText(const Variant& value, Veltraxon::String& text) override;
    // "None" and the twelve keys; "None" writes -1.
    bool editCell(IAttributes* attributes, const URect& cell, CmObject* context, int32 row) override;
    int32 getCellWidth(IAttributes* attributes, UDrawPort* port) override;

    // "C" ... "B" for 0..11; null outside.
    static const char16* keyName(int64 key);
};

// Total beats, shown and typed as "bars.beats" of the medium's signature
// (".beats" without one).
class MusicalBeatsAttributeHandler : public IntAttributeHandler
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::MusicalBeatsAttributeHandler, IntAttributeHandler)
    CmObject* clone() const override { return new MusicalBeatsAttributeHandler(*this); }

public:
    MusicalBeatsAttributeHandler(const char* id, const char16* displayName, int32 formatKind)
        : IntAttributeHandler(id, displayName, formatKind)
    {
    }
    MusicalBeatsAttributeHandler(const MusicalBeatsAttributeHandler& other) = default;

    // False without beats, or with a signature that is no fraction.
    bool getText(IAttributes* attributes, Veltraxon::String& text) override;
    void drawCell(IAttributes* attributes, UDrawPort& port, URect& cell) override;
    int32 getCellWidth(IAttributes* attributes, UDrawPort* port) override;
    UValue* createEditValue(const Variant& value) override;
    // The typed beats; false (nothing written) when they are the stored ones.
    bool readEditValue(UValue* edited, Variant& value) override;

    // Bars (the leading digits) times the signature's numerator (4 without
    // one) plus the beats after the first other character; 0 for none.
    static int64 parseBeats(const Veltraxon::String& text, IAttributes* attributes);
    // The numerator of the medium's signature; false without a usable one
    // (a numerator or denominator of 0 or below counts as none).
    static bool signatureNumerator(IAttributes* attributes, int64& numerator, bool& foreign);
};

// Lists of items (regions, hit points, slices): "12 Items"; nothing stored.
class MarkerListAttributeHandler : public StdAttributeHandler
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::MarkerListAttributeHandler, StdAttributeHandler)
    CmObject* clone() const override { return new MarkerListAttributeHandler(*this); }

public:
    MarkerListAttributeHandler(const char* id, const char16* displayName) : StdAttributeHandler(id, displayName) {}
    MarkerListAttributeHandler(const MarkerListAttributeHandler& other) = default;
    // "<count> Items" for a list; false for anything else.
    bool getValueText(const Variant& value, Veltraxon::String& text) override;
    bool editCell(IAttributes*, const URect&, CmObject*, int32) override { return false; }
};

// The channels of a file: "[ L | Name:Kick | Track:1 ]  [ R | Track:2 ]".
class ChannelListAttributeHandler : public StdAttributeHandler
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::ChannelListAttributeHandler, StdAttributeHandler)
    CmObject* clone() const override { return new ChannelListAttributeHandler(*this); }

public:
    ChannelListAttributeHandler(const char* id, const char16* displayName)
        : StdAttributeHandler(id, displayName)
    {
    }
    ChannelListAttributeHandler(const ChannelListAttributeHandler& other) = default;
    // False when the value is no list.
    bool getValueText(const Variant& value, Veltraxon::String& text) override;
    bool editCell(IAttributes*, const URect&, CmObject*, int32) override { return false; }
};

// The waveform column: drawn, never stored.
class AudioImageColumnHandler : public AttributeHandler
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::AudioImageColumnHandler, AttributeHandler)
    CmObject* clone() const override { return new AudioImageColumnHandler(*this); }

public:
    AudioImageColumnHandler(const char* id, const char16* displayName) : AttributeHandler(id, displayName) {}
    AudioImageColumnHandler(const AudioImageColumnHandler& other) = default;
    // Nothing for a medium without "MediaFrameCount".
    void drawCell(IAttributes* attributes, UDrawPort& port, URect& cell) override;
    bool editCell(IAttributes*, const URect&, CmObject*, int32) override { return false; }
};

// A fraction object ("4/4").
class MusicalSignatureAttributeHandler : public ObjectAttributeHandler
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::MusicalSignatureAttributeHandler, ObjectAttributeHandler)
    CmObject* clone() const override { return new MusicalSignatureAttributeHandler(*this); }

public:
    MusicalSignatureAttributeHandler(const char* id, const char16* displayName)
        : ObjectAttributeHandler(id, displayName)
    {
    }
    MusicalSignatureAttributeHandler(const MusicalSignatureAttributeHandler& other) = default;

    // "%d/%d" of a fraction; false for anything else.
    bool getValueText(const Variant& value, Veltraxon::String& text) override;
    int32 getCellWidth(IAttributes* attributes, UDrawPort* port) override;
    // Spaces read as "/"; a new fraction object (owned by `value`) as the
    // signature value reads the text; false for an empty text.
    bool parseValue(const char16* text, Variant& value) override;
};

class MusicalTempoAttributeHandler : public FloatAttributeHandler
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::MusicalTempoAttributeHandler, FloatAttributeHandler)
    CmObject* clone() const override { return new MusicalTempoAttributeHandler(*this); }

public:
    MusicalTempoAttributeHandler(const char* id, const char16* displayName, int16 precision)
        : FloatAttributeHandler(id, displayName, precision)
    {
    }
    MusicalTempoAttributeHandler(const MusicalTempoAttributeHandler& other) = default;
};

// Seconds, shown in the time code of the medium's frame rate, or as the
// transport shows time when the medium has none.
class TimeCodeAttributeHandler : public StdAttributeHandler
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::TimeCodeAttributeHandler, StdAttributeHandler)
    CmObject* clone() const override { return new TimeCodeAttributeHandler(*this); }

public:
    TimeCodeAttributeHandler(const char* id, const char16* displayName) : StdAttributeHandler(id, displayName) {}
    TimeCodeAttributeHandler(const TimeCodeAttributeHandler& other) = default;
    // As the transport shows time; always true.
    bool getValueText(const Variant& value, Veltraxon::String& text) override;
    // With the medium's frame rate, drop frames and sample rate.
    bool getText(IAttributes* attributes, Veltraxon::String& text) override;
    void drawCell(IAttributes* attributes, UDrawPort& port, URect& cell) override;
    int32 getCellWidth(IAttributes* attributes, UDrawPort* port) override;
    bool editCell(IAttributes*, const URect&, CmObject*, int32) override { return false; }
    int32 valueType() const override { return kRealValue; }

    // The time domain type of a frame rate (within 0.001), seconds for any
    // other rate; -1 for no rate (the transport's display then).
    static int32 domainForFrameRate(double frameRate, bool dropFrames);
    // The text of the seconds in that display.
    static void formatTime(double seconds, double frameRate, bool dropFrames, Veltraxon::String& text);
};

} // namespace WzMedia
