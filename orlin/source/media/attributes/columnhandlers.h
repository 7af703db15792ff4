#pragma once
// The handlers of the standard attributes with values of their own kind:
// vocabulary columns (category, style, character, post category and their
// entries), rating, root key, marker and channel lists, the waveform, and
// the musical and time values. So far each has its class, its value type and
// the plain text form of its value; their own drawing, editing and the
// musical recomputation come with their column work.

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
#define QUIVRA_MEDIA_INT_HANDLER(Class)                                                                      \
    class Class : public IntAttributeHandler                                                                 \
    {                                                                                                        \
        CM_DECLARE_CLASS_IDENTITY(WzMedia::Class, IntAttributeHandler)                                       \
        CmObject* clone() const override { return new Class(*this); }                                        \
                                                                                                             \
    public:                                                                                                  \
        Class(const char* id, const char16* displayName, int32 formatKind)                                   \
            : IntAttributeHandler(id, displayName, formatKind)                                               \
        {                                                                                                    \
        }                                                                                                    \
        Class(const Class& other) = default;                                                                 \
    };
QUIVRA_MEDIA_INT_HANDLER(RatingAttributeHandler)
QUIVRA_MEDIA_INT_HANDLER(MusicalRootKeyAttributeHandler)
QUIVRA_MEDIA_INT_HANDLER(MusicalBeatsAttributeHandler)
#undef QUIVRA_MEDIA_INT_HANDLER

// Lists of items (channels, regions, hit points, slices): nothing stored.
class MarkerListAttributeHandler : public StdAttributeHandler
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::MarkerListAttributeHandler, StdAttributeHandler)
    CmObject* clone() const override { return new MarkerListAttributeHandler(*this); }

public:
    MarkerListAttributeHandler(const char* id, const char16* displayName) : StdAttributeHandler(id, displayName) {}
    MarkerListAttributeHandler(const MarkerListAttributeHandler& other) = default;
    bool editCell(IAttributes*, const URect&, CmObject*, int32) override { return false; }
};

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
    void drawCell(IAttributes*, UDrawPort&, URect&) override {}
    bool editCell(IAttributes*, const URect&, CmObject*, int32) override { return false; }
};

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

// Seconds.
class TimeCodeAttributeHandler : public StdAttributeHandler
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::TimeCodeAttributeHandler, StdAttributeHandler)
    CmObject* clone() const override { return new TimeCodeAttributeHandler(*this); }

public:
    TimeCodeAttributeHandler(const char* id, const char16* displayName) : StdAttributeHandler(id, displayName) {}
    TimeCodeAttributeHandler(const TimeCodeAttributeHandler& other) = default;
    bool editCell(IAttributes*, const URect&, CmObject*, int32) override { return false; }
    int32 valueType() const override { return kRealValue; }
};

} // namespace WzMedia
