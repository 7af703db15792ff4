#pragma once
// The handlers of the standard attributes with values of their own kind:
// vocabulary columns (category, style, character, post category and their
// entries), rating, root key, marker and channel lists, the waveform, and
// the musical and time values.
//
// The musical values hang together: beats, tempo and the file's length in
// frames give each other. An edit of one of them through a selection of
// several media recounts the others in each selected medium (a single
// medium's edit changes only its own value).

#include "media/attributes/attributehandler.h"

#include "audio/media/fcategorytree.h"

class TTimeValue;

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

// A category of a vocabulary, chosen from the flat menu of its categories.
// A new category drops the entry of the old one (the instrument went with
// the instrument category).
class VocabularyColumnHandler : public TextColumnHandler
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::VocabularyColumnHandler, TextColumnHandler)

public:
    VocabularyColumnHandler(const char* id, const char16* displayName) : TextColumnHandler(id, displayName) {}
    VocabularyColumnHandler(const VocabularyColumnHandler& other) = default;

    // True also when the menu is dismissed; false without a list.
    bool editCell(IAttributes* attributes, const URect& cell, CmObject* context, int32 row) override;

    virtual FXmlTree* getTree() const = 0;
    // The attribute naming an entry of the category; null when none.
    virtual const char* getEntryAttribute() const { return nullptr; }
};

#define QUIVRA_MEDIA_VOCABULARY_HANDLER(Class, Tree, Entry)                                                  \
    class Class : public VocabularyColumnHandler                                                             \
    {                                                                                                        \
        CM_DECLARE_CLASS_IDENTITY(WzMedia::Class, VocabularyColumnHandler)                                   \
        CmObject* clone() const override { return new Class(*this); }                                        \
                                                                                                             \
    public:                                                                                                  \
        Class(const char* id, const char16* displayName) : VocabularyColumnHandler(id, displayName) {}       \
        Class(const Class& other) = default;                                                                 \
        FXmlTree* getTree() const override { return &Tree::instance(); }                                     \
        const char* getEntryAttribute() const override { return Entry; }                                     \
    };

QUIVRA_MEDIA_VOCABULARY_HANDLER(CategorieColumnHandler, FCategoryTree, "MusicalInstrument")
QUIVRA_MEDIA_VOCABULARY_HANDLER(StyleColumnHandler, FStyleTree, "MusicalSubStyle")
QUIVRA_MEDIA_VOCABULARY_HANDLER(PostCategorieColumnHandler, FPostCategoryTree, nullptr)
#undef QUIVRA_MEDIA_VOCABULARY_HANDLER

// Character names joined by "|", shown joined by "+".
class CharacterColumnHandler : public TextColumnHandler
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::CharacterColumnHandler, TextColumnHandler)
    CmObject* clone() const override { return new CharacterColumnHandler(*this); }

public:
    CharacterColumnHandler(const char* id, const char16* displayName) : TextColumnHandler(id, displayName) {}
    CharacterColumnHandler(const CharacterColumnHandler& other) = default;
    bool getValueText(const Variant& value, Veltraxon::String& text) override;
    // The character dialog; "editDone" whether it was confirmed or not.
    // False only without a list.
    bool editCell(IAttributes* attributes, const URect& cell, CmObject* context, int32 row) override;
    // Lists each character of a value on its own.
    ValueListHandler* createValueListHandler() override;
};

// Entry paths ("category|entry"), shown as "(category) entry" and chosen
// from the two-level menu of the vocabulary, which sets the category too.
class SubColumnHandler : public AttributeHandler
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::SubColumnHandler, AttributeHandler)

public:
    SubColumnHandler(const char* id, const char16* displayName) : AttributeHandler(id, displayName) {}
    SubColumnHandler(const SubColumnHandler& other) = default;
    bool getValueText(const Variant& value, Veltraxon::String& text) override;
    void drawCell(IAttributes* attributes, UDrawPort& port, URect& cell) override;
    int32 getCellWidth(IAttributes* attributes, UDrawPort* port) override;
    // False when the menu is dismissed or there is no list.
    bool editCell(IAttributes* attributes, const URect& cell, CmObject* context, int32 row) override;
    int32 valueType() const override { return kTextValue; }

    virtual FXmlTree* getTree() const { return nullptr; }
    // The attribute that holds the entry's category; null when none.
    virtual const char* getCategoryAttribute() const { return nullptr; }

protected:
    // The list of the entries of the tree's categories.
    ValueListHandler* createEntryValueList();
};

#define QUIVRA_MEDIA_ENTRY_HANDLER(Class, Tree, Category)                                                    \
    class Class : public SubColumnHandler                                                                    \
    {                                                                                                        \
        CM_DECLARE_CLASS_IDENTITY(WzMedia::Class, SubColumnHandler)                                          \
        CmObject* clone() const override { return new Class(*this); }                                        \
                                                                                                             \
    public:                                                                                                  \
        Class(const char* id, const char16* displayName) : SubColumnHandler(id, displayName) {}              \
        Class(const Class& other) = default;                                                                 \
        FXmlTree* getTree() const override { return &Tree::instance(); }                                     \
        const char* getCategoryAttribute() const override { return Category; }                               \
        ValueListHandler* createValueListHandler() override { return createEntryValueList(); }               \
    };

QUIVRA_MEDIA_ENTRY_HANDLER(SubCategoryColumnHandler, FCategoryTree, "MusicalCategory")
QUIVRA_MEDIA_ENTRY_HANDLER(SubStyleColumnHandler, FStyleTree, "MusicalStyle")
#undef QUIVRA_MEDIA_ENTRY_HANDLER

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
    // Each selected medium with a sample rate and frames gets the tempo of
    // that many beats (and 4/4 when it has no signature).
    void recomputeSelection(IAttributes* edited, const Variant& value) override;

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

// The waveform column: the medium's whole file in its cell. The clip whose
// image it draws is kept in the medium's set under the column's id; its
// image is computed on the image worker, and the cell stays empty inside
// its outline until it is ready.
class AudioImageColumnHandler : public AttributeHandler
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::AudioImageColumnHandler, AttributeHandler)
    CmObject* clone() const override { return new AudioImageColumnHandler(*this); }

public:
    AudioImageColumnHandler(const char* id, const char16* displayName) : AttributeHandler(id, displayName) {}
    AudioImageColumnHandler(const AudioImageColumnHandler& other) = default;
    // Nothing for a medium without "MediaFrameCount" or without a readable
    // audio file.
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
    // The typed signature as a fraction, none for an empty text; false when
    // it is the stored one.
    bool readEditValue(UValue* edited, Variant& value) override;
    // A selected medium without a tempo keeps its length in notes of the new
    // denominator (16 beats of 4/4 are 32 of 6/8); one with a tempo counts
    // its beats from it again.
    void recomputeSelection(IAttributes* edited, const Variant& value) override;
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

    // The typed tempo; none below 0.1 bpm; false when it is the stored one.
    bool readEditValue(UValue* edited, Variant& value) override;
    // Each selected medium with a sample rate and frames gets the beats its
    // length holds at the new tempo (and 4/4 when it has no signature).
    void recomputeSelection(IAttributes* edited, const Variant& value) override;

    // The beats of `frames` at `rate` and `tempo`, rounded; false when that
    // is no 32-bit count.
    static bool beatsAtTempo(double frames, double rate, double tempo, int64& beats);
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
    int32 valueType() const override { return kRealValue; }
    // A time value in the display getText uses, edited in a time control.
    UValue* createEditValue(const Variant& value) override;
    UView* createEditField(const URect& frame, UValue* edited, UMatrixView& view) override;
    // The edited seconds (an origin time back at the file's rate); false
    // when they are the stored ones.
    bool readEditValue(UValue* edited, Variant& value) override;

    // The time domain type of a frame rate (within 0.001), seconds for any
    // other rate; -1 for no rate (the transport's display then).
    static int32 domainForFrameRate(double frameRate, bool dropFrames);
    // The text of the seconds in that display. Without a frame rate the
    // transport's display is taken, samples counted at the file's own rate
    // when one is given.
    static void formatTime(double seconds, double frameRate, bool dropFrames, Veltraxon::String& text,
                           double sampleRate = 0.0);
    // A time value of the seconds in that display (one reference for the
    // caller).
    static TTimeValue* makeTime(double seconds, double frameRate, bool dropFrames, double sampleRate = 0.0);

private:
    // The medium's seconds as the project counts them, and its display.
    bool shownTime(IAttributes* attributes, double& seconds, double& frameRate, bool& dropFrames,
                   double& sampleRate) const;
};

} // namespace WzMedia
