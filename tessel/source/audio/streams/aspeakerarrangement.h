#pragma once
// Speaker arrangements: which loudspeaker each channel of a stream, bus or
// channel feeds.
//
// A speaker is a type code: 0 mono, 1 to 19 the named speakers (left, right,
// centre, LFE, surrounds, tops, LFE 2), 0x7FFFFFFF undefined, and negative
// codes -n for unnamed speaker n. Wherever speakers are compared or looked up
// the magnitude counts and 0 counts as 1, so "Mono" is the same speaker as
// "Left". An arrangement is the ordered list of its channels' speakers; 31
// standard arrangement types (mono to 12.2) have names and can be made and
// recognised. Arrangements convert to and from the channel mask of extensible
// WAV files and store themselves in binary archives and attribute lists.

#include "base/containers/cmarray.h"

namespace Veltraxon
{
class String;
}

class ASpeakerProperty : public CmObject
{
    CM_DECLARE_CLASS(ASpeakerProperty, CmObject)

    static constexpr int32 kUndefined = 0x7FFFFFFF;
    // The mask value of a code that no channel-mask entry lists.
    static constexpr uint32 kUnknownMaskBit = 0x7FFC0000;

    explicit ASpeakerProperty(int32 type = 0) : type(type) {}
    ASpeakerProperty(const ASpeakerProperty& other) = default;
    ~ASpeakerProperty() override = default;

    int32 getType() const { return type; }

    // The magnitudes are equal, 0 counting as 1.
    bool isSameSpeaker(const ASpeakerProperty& other) const;
    bool isSameSpeaker(int32 code) const;
    bool isEqual(const CmObject* other) const override;
    // "Undefined" first, the others by magnitude; 0 against anything that is
    // no speaker.
    int32 compare(const CmObject* other) const override;

    uint32 getChannelMaskBit() const;
    // The translated long name; null for codes outside the speaker table.
    const char16* getName() const;
    // Long and short names; codes outside the table give "U<n>" for negative
    // codes and "XXX" for the others.
    void getLongName(Veltraxon::String& out) const;
    void getShortName(Veltraxon::String& out) const;

    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;

    // The magnitude by which speakers compare (0 counts as 1).
    static int64 magnitude(int32 code);
    static uint32 channelMaskBit(int32 code);

private:
    int32 type;
};

class ASpeakerArrangement : public CmObject
{
    CM_DECLARE_CLASS(ASpeakerArrangement, CmObject)

    enum Type : int32
    {
        kEmpty = -1,
        kMono = 0,
        kStereo = 1,
        k51 = 15,
        k71Cine = 22,
        kCube = 31,
        kTypeCount = 32,
    };

    // Filled as setType does; the default makes an empty arrangement.
    explicit ASpeakerArrangement(int32 type = kEmpty);
    // Own properties with the same codes in the same order.
    ASpeakerArrangement(const ASpeakerArrangement& other);
    ASpeakerArrangement& operator=(const ASpeakerArrangement& other) = delete;
    ~ASpeakerArrangement() override = default;

    int32 getSpeakerCount() const { return speakers.count(); }
    // Null outside 0 .. count - 1.
    ASpeakerProperty* getSpeaker(int32 index) const;
    // The index of the first speaker that is the same speaker; -1 when none.
    int32 findSpeaker(int32 code) const;

    // Changes; each tells the dependents (message 1) unless said otherwise.
    void addSpeaker(int32 code);
    // Adds in sorted position when absent; tells the dependents either way.
    void addSpeakerIfAbsent(int32 code);
    void removeSpeakerAt(int32 index);
    void removeAll();
    // Tells nobody; -1 when there is no such speaker, else its old index.
    int32 removeSpeaker(int32 code);
    // Only a found speaker and a valid, different index change anything.
    void moveSpeaker(int32 code, int32 index);
    void sortSpeakers();
    // The speakers of an arrangement type; any code outside 0 .. 28 leaves the
    // arrangement empty (and tells nobody).
    void setType(int32 code);
    // n unnamed speakers -1 .. -n.
    void setChannelCount(int32 count);
    void setChannelMask(uint32 mask);
    void assign(const ASpeakerArrangement& other);
    void unite(const ASpeakerArrangement& a, const ASpeakerArrangement& b);
    void subtract(const ASpeakerArrangement& a, const ASpeakerArrangement& b);
    void intersect(const ASpeakerArrangement& a, const ASpeakerArrangement& b);

    // Same count and every speaker found in the other.
    bool isSameAs(const ASpeakerArrangement& other) const;
    bool differsFrom(const ASpeakerArrangement& other) const { return !isSameAs(other); }
    // The arrangement type the speakers form, or -1.
    int32 getType() const;
    const char16* getName() const { return getTypeName(getType(), false); }
    // The translated name of a type, or its speaker list; null for codes
    // outside 0 .. 31 and for 29.
    static const char16* getTypeName(int32 code, bool speakerList);
    uint32 getChannelMask() const;
    // The code after the greatest speaker.
    int32 nextSpeakerType() const;

    // Reading back replaces more than two speakers by stereo.
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    // The codes stored by storeAttributes, as they are; false when there are
    // none.
    static bool readStoredTypes(FAttributes& attributes, ASpeakerArrangement& out);

    // The key of the stored speaker codes.
    static constexpr const char* kTypeKey = "Type";

private:
    // Appends without telling anybody.
    void append(int32 code);
    void takeStereoForWideRestores();

    CmArray speakers{0, 10};
};
