/*
 * Translates between an iXML document and a set of attributes, in both directions. For reading,
 * parser events build a tree of named entries, and the rows of one table then carry values from
 * the tree to the target. For writing, the existing document is parsed into such a tree first, the
 * same rows change their elements in it, a private section takes attributes that have no row, and
 * the tree is printed to a memory stream. Elements that no row names therefore survive a rewrite.
 * The tree owns its nodes by reference count, and the handler holds a reference to its target for
 * as long as it is set.
 */
#include "audio/files/formats/aixmlhandler.h"

#include "audio/files/formats/cformattext.h"
#include "audio/files/formats/mediainfo.h"
#include "base/notify/fhostclasses.h"
#include "base/notify/uhostlist.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/utf8text.h"
#include "base/time/cmdate.h"
#include "base/time/cmtime.h"
#include "base/utilities/cmrational.h"
#include "platform/text/cformat.h"
#include "storage/streams/fstreamproxy.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

using namespace Veltraxon;

QUIVRA_DEFINE_IID(WzMedia::IXmlHandler, "3C8E51A7D2F94B06A1E7C5B3908D6F24");

namespace
{

// The lambda runs during static initialisation, and its result exists so that there is a constant
// whose initialiser does the registering. The class is created later, when the registrar's inner
// function is called.
const bool gAixmlHandlerRegistered = []
{
    FHostClasses::addRegistrar(
        []()
        {
            FHostClasses::registerClass(WzMedia::IXmlHandler::iid,
                                        []() -> FUnknown*
                                        { return static_cast<WzMedia::IXmlHandler*>(new AIXmlHandler); });
        });
    return true;
}();

// Private attributes nest lists in lists; deeper ones are not applied.
constexpr int32 kMaxPrivateDepth = 8;

// ---------------------------------------------------------------------------
// Channel functions (the TRACK element's FUNCTION)

struct ChannelFunction
{
    // Compared exactly, including case, with the text of a FUNCTION element.
    const char* name;
    int32 speaker;
};

// The largest int32, so it cannot collide with the small positive and negative numbers in the
// table. It also stands for a function name that the table lacks.
constexpr int32 kNoSpeaker = 2147483647;

// Several names share a speaker, so the order of rows decides what is written back: the first row
// with the number wins. Speaker 1 is written as "L-MIX", also when it was read from "LEFT" or
// "L-5.1", and speaker 5 as "Ls-5.1". A new name for a known speaker belongs below the present one
// unless the written text is meant to change.
constexpr ChannelFunction kChannelFunctions[] = {
    {"M-MID_SIDE", -1},
    {"S-MID_SIDE", -2},
    {"X-X_Y", -1},
    {"Y-X_Y", -2},
    {"L-MIX", 1},
    {"R-MIX", 2},
    {"MIX", 0},
    {"LEFT", 1},
    {"RIGHT", 2},
    {"L-LCRS", 1},
    {"C-LCRS", 3},
    {"R-LCRS", 2},
    {"S-LCRS", 9},
    {"L-5.1", 1},
    {"C-5.1", 3},
    {"R-5.1", 2},
    {"Ls-5.1", 5},
    {"Rs-5.1", 6},
    {"LFE-5.1", 4},
    {"L-7.1", 1},
    {"Lc-7.1", 7},
    {"C-7.1", 3},
    {"Rc-7.1", 8},
    {"R-7.1", 2},
    {"Ls-7.1", 5},
    {"Rs-7.1", 6},
    {"LFE-7.1", 4},
    {"L-GENERIC", 1},
    {"R-GENERIC", 2},
    {"C-GENERIC", 3},
    {"LFE-GENERIC", 4},
    {"Ls-GENERIC", 5},
    {"Rs-GENERIC", 6},
    {"Lc-GENERIC", 7},
    {"Rc-GENERIC", 8},
    {"Cs-GENERIC", 9},
    {"Sl-GENERIC", 10},
    {"Sr-GENERIC", 11},
    {"Tm-GENERIC", 12},
    {"Tfl-GENERIC", 13},
    {"Tfc-GENERIC", 14},
    {"Tfr-GENERIC", 15},
    {"Trl-GENERIC", 16},
    {"Trc-GENERIC", 17},
    {"Trr-GENERIC", 18},
    {"LFE2-GENERIC", 19},
    {"W-SOUNDFIELD", kNoSpeaker},
    {"X-SOUNDFIELD", kNoSpeaker},
    {"Y-SOUNDFIELD", kNoSpeaker},
    {"Z-SOUNDFIELD", kNoSpeaker},
};

int32 speakerOfFunction(const std::string& name)
{
    for (const ChannelFunction& row : kChannelFunctions)
        if (name == row.name) return row.speaker;
    return kNoSpeaker;
}

// Gives null for a number without a row, such as the -3 that defaultSpeaker gives the third of
// three channels. writeTrackList then leaves FUNCTION out, and the next read arrives at -3 again
// by position.
const char* functionOfSpeaker(int64 speaker)
{
    for (const ChannelFunction& row : kChannelFunctions)
        if (row.speaker == speaker) return row.name;
    return nullptr;
}

// The speakers a file of this many channels has without a channel list.
int32 defaultSpeaker(int64 channels, int64 index)
{
    // The index must lie between 0 and channels - 1, because the tables are read without a check.
    // readTrackList keeps to this by passing the size of the list it is walking.
    static constexpr int32 k51[] = {1, 2, 3, 4, 5, 6};
    static constexpr int32 k71[] = {1, 2, 3, 4, 5, 6, 7, 8};
    switch (channels)
    {
    case 1:
        return 0;
    case 2:
        return index == 0 ? 1 : 2;
    case 6:
        return k51[index];
    case 8:
        return k71[index];
    // Layouts without a fixed meaning get distinct negative numbers: four channels become -1, -2,
    // -3 and -4.
    default:
        return static_cast<int32>(-(index + 1));
    }
}

// ---------------------------------------------------------------------------
// Attribute helpers

bool valuePresent(WzMedia::IAttributes* target, const char* key)
{
    return MediaInfo::has(target, key);
}

// Null strings and kinds without a text form, such as objects, give an empty string, so the result
// can go straight into an element.
std::string textOfValue(const Variant& value)
{
    switch (value.getKind())
    {
    case Variant::kString8:
        return value.string8 ? value.string8 : "";
    case Variant::kString16:
    {
        std::string text;
        if (value.string16) toUtf8(ConstString(value.string16), text);
        return text;
    }
    case Variant::kInteger:
        return cformatText("%lld", static_cast<long long>(value.intValue));
    case Variant::kFloat:
        return cformatText("%lf", value.floatValue);
    default:
        return std::string();
    }
}

// A text without a number gives 0, so callers cannot tell it from a written zero. Where that
// matters they test the result further, as the date and time readers do.
int64 firstInteger(const std::string& text)
{
    long long value = 0;
    return firstInt64(text, value) ? value : 0;
}

// Empty pieces are kept, so n separators give n + 1 pieces: "2024-05-17" gives three, "a--b" gives
// "a", "" and "b", and an empty text gives one empty piece. The date and time readers rely on this
// when they demand exactly three.
std::vector<std::string> splitAt(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;)
    {
        const size_t found = text.find(separator, start);
        pieces.push_back(text.substr(start, found == std::string::npos ? std::string::npos : found - start));
        if (found == std::string::npos) return pieces;
        start = found + 1;
    }
}

// ---------------------------------------------------------------------------
// The translation table

using Entry = AIXmlAttributes::Entry;
using RowReader = void (*)(WzMedia::IAttributes* target, const Entry& value, uint32 flags);
// Sets the row's element itself; false asks for it to be removed.
using RowWriter = bool (*)(WzMedia::IAttributes* target, AIXmlAttributes& root, const char* path);

// Selects the conversion in applyRow and writeRow. kLow32 and kHigh32 are the two halves of one
// 64-bit attribute, and kCustom leaves reading to the row's own function.
enum RowKind
{
    kInteger = 1,
    kLow32 = 2,
    kHigh32 = 3,
    kFrameRate = 4,
    kText = 6,
    kCustom = 7,
};

// Declared ahead because the table below stores pointers to these functions, while their bodies
// use helpers defined after it.
void readTrackList(WzMedia::IAttributes* target, const Entry& value, uint32 flags);
void ixmlReadDate(WzMedia::IAttributes* target, const Entry& value, uint32 flags);
void readTime(WzMedia::IAttributes* target, const Entry& value, uint32 flags);
void readPrivateSection(WzMedia::IAttributes* target, const Entry& value, uint32 flags);
bool writeTrackList(WzMedia::IAttributes* target, AIXmlAttributes& root, const char* path);
bool writeTrackCount(WzMedia::IAttributes* target, AIXmlAttributes& root, const char* path);
bool writeDate(WzMedia::IAttributes* target, AIXmlAttributes& root, const char* path);
bool writeTime(WzMedia::IAttributes* target, AIXmlAttributes& root, const char* path);

// One link between an element and an attribute. An attribute may have several rows, as the record
// date does with its date and time elements.
struct Row
{
    // Steps below the document's root element, separated by slashes. The root's own name is not
    // part of it.
    const char* path;
    // 1 makes applyRow store the attribute with flag 2; 0 stores it without flags.
    int32 flag;
    // Null for the private section, which fills many attributes. Such a row is not blocked by a
    // present value in readTree and is passed over by updateTree.
    const char* key;
    RowKind kind;
    RowReader reader;
    // Takes precedence over the kind when writing; null means that writeRow converts the value by
    // kind.
    RowWriter writer;
};

// Rows are applied from top to bottom. TRACK comes before TRACK_COUNT, so the track list is
// checked against a channel count the target already had and not against one from the document.
// The private section comes last, after the public elements have set their attributes.
const Row kRows[] = {
    {"NOTE", 0, "AudioNotes", kText, nullptr, nullptr},
    {"SCENE", 0, "AudioScene", kText, nullptr, nullptr},
    {"TAKE", 0, "AudioTake", kText, nullptr, nullptr},
    {"TAPE", 0, "AudioReel", kText, nullptr, nullptr},
    {"NOTE", 0, "AudioNotes", kText, nullptr, nullptr},
    {"USER", 0, "AudioIXMLUser", kText, nullptr, nullptr},
    {"TRACK_LIST/TRACK", 1, "AudioChannelList", kCustom, &readTrackList, &writeTrackList},
    {"PROJECT", 0, "MediaProjectName", kText, nullptr, nullptr},
    {"SPEED/MASTER_SPEED", 0, "MediaFrameRate", kFrameRate, nullptr, nullptr},
    {"TRACK_LIST/TRACK_COUNT", 1, "AudioChannels", kInteger, nullptr, &writeTrackCount},
    {"BEXT/BWF_DESCRIPTION", 0, "AudioBWFDescription", kText, nullptr, nullptr},
    {"BEXT/BWF_ORIGINATOR", 0, "MediaAuthor", kText, nullptr, nullptr},
    {"BEXT/BWF_ORIGINATOR_REFERENCE", 1, "AudioBWFOrigRef", kText, nullptr, nullptr},
    {"BEXT/BWF_ORIGINATION_DATE", 1, "AudioRecordDate", kCustom, &ixmlReadDate, &writeDate},
    {"BEXT/BWF_ORIGINATION_TIME", 1, "AudioRecordDate", kCustom, &readTime, &writeTime},
    {"BEXT/BWF_TIME_REFERENCE_LOW", 0, "TempAttrOriginTimeSamples", kLow32, nullptr, nullptr},
    {"BEXT/BWF_TIME_REFERENCE_HIGH", 0, "TempAttrOriginTimeSamples", kHigh32, nullptr, nullptr},
    {"BEXT/BWF_UMID", 1, "AudioMUID", kText, nullptr, nullptr},
    {"BEXT/BWF_CODING_HISTORY", 1, "AudioBWFCodingHistory", kText, nullptr, nullptr},
    {"VELTRAXON/ATTR_LIST/ATTR", 0, nullptr, kCustom, &readPrivateSection, nullptr},
};

// The file's own technical data, never kept in the private section.
const char* const kExcludedKeys[] = {
    "AudioSampleSize", "AudioSampleRate", "AudioBitRate", "AudioCompressionFactor",
    "AudioOriginTime", "MediaType",       "FileSize",     "FileName",
    "FileDCreated",    "FileDModified",   "FilePath",     "FileType"};

// Used when writing: these keys stay out of the private section, since they describe one
// particular file and would be stale in another.
bool isExcluded(const char* key)
{
    for (const char* excluded : kExcludedKeys)
        if (std::strcmp(excluded, key) == 0) return true;
    return false;
}

// Used when reading private entries, and separate from the excluded keys above, which limit
// writing.
bool describesCoding(const char* key)
{
    for (const char* coding :
         {"AudioSampleSize", "AudioSampleRate", "AudioSampleFormat", "AudioFrameSize", "AudioFrameFormat",
          "AudioByteOrder", "AudioChannels", "AudioChannelList", "MediaFrameCount", "MediaDuration"})
        if (std::strcmp(coding, key) == 0) return true;
    return false;
}

// --- Row readers

void readTrackList(WzMedia::IAttributes* target, const Entry& value, uint32 flags)
{
    // An empty list or an element of another kind leaves the target's channel list as it was.
    if (value.kind != Entry::kList || value.items.empty()) return;
    const int64 tracks = static_cast<int64>(value.items.size());
    // A list of another length than the file's channels would make the file
    // report speakers it does not have.
    int64 channels = 0;
    // If the target has no channel count, a list of whatever length is accepted.
    if (MediaInfo::getInt(target, "AudioChannels", channels) && channels != tracks) return;
    // The new list and the sets created below start with a reference held here. It is given up
    // after the list or the target has received the object.
    IList* list = MediaInfo::newObjectList();
    int64 index = 0;
    // Document order: an INTERLEAVE_INDEX only ever confirms it.
    for (AIXmlAttributes* track : value.items)
    {
        WzMedia::IAttributes* channel = MediaInfo::newAttributeSet();
        const Entry* number = track->get("CHANNEL_INDEX");
        // A missing or nested CHANNEL_INDEX is stored as track number 0.
        MediaInfo::setInt(channel, "ChannelTrackNumber",
                          number && number->kind == Entry::kText ? firstInteger(number->text) : 0, 0);
        if (const Entry* name = track->get("NAME"); name && name->kind == Entry::kText)
            MediaInfo::setWideText(channel, "ChannelTrackName", name->text, 0);
        // The position decides the speaker just when the element is missing, nested or empty: two
        // such tracks become 1 and 2. A text that the table does not know becomes kNoSpeaker
        // instead, so it is not mistaken for a position.
        const Entry* function = track->get("FUNCTION");
        if (function && function->kind == Entry::kText && !function->text.empty())
            MediaInfo::setInt(channel, "ChannelType", speakerOfFunction(function->text), 0);
        else
            // A channel without a type would end the file's speaker list there.
            MediaInfo::setInt(channel, "ChannelType", defaultSpeaker(tracks, index), 0);
        list->add(channel);
        channel->release();
        ++index;
    }
    MediaInfo::setObject(target, "AudioChannelList", list, flags);
    list->release();
}

// The record date and time of day share one attribute, so this replaces the date part and carries
// the old time over. readTime does the reverse, which makes the pair independent of the order of
// their rows.
void ixmlReadDate(WzMedia::IAttributes* target, const Entry& value, uint32 flags)
{
    if (value.kind != Entry::kText) return;
    const std::vector<std::string> pieces = splitAt(value.text, '-');
    // A leading minus sign adds a fourth piece, so a negative year is refused here.
    if (pieces.size() != 3) return;
    // The constructor takes day, month and year, the reverse of the text: "2024-05-17" is passed
    // as 17, 5, 2024.
    const CmDate date(static_cast<int32>(firstInteger(pieces[2])),
                      static_cast<int32>(firstInteger(pieces[1])),
                      static_cast<int32>(firstInteger(pieces[0])));
    if (!date.isValid()) return;
    // Stays 0 if there is no earlier stamp, so the time of day is then the one CmTime gives for
    // second 0.
    int64 stamp = 0;
    MediaInfo::getInt(target, "AudioRecordDate", stamp);
    const CmTime old(static_cast<uint32>(stamp));
    MediaInfo::setInt(target, "AudioRecordDate",
                      CmTime(date, old.hour(), old.minute(), old.second()).getSeconds(), flags);
}

void readTime(WzMedia::IAttributes* target, const Entry& value, uint32 flags)
{
    if (value.kind != Entry::kText) return;
    const std::vector<std::string> pieces = splitAt(value.text, ':');
    if (pieces.size() != 3) return;
    const auto hour = static_cast<int32>(firstInteger(pieces[0]));
    const auto minute = static_cast<int32>(firstInteger(pieces[1]));
    const auto second = static_cast<int32>(firstInteger(pieces[2]));
    // Second 60 is let through, as a leap second can carry it. Values out of range leave the
    // attribute untouched.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60) return;
    int64 stamp = 0;
    MediaInfo::getInt(target, "AudioRecordDate", stamp);
    const CmDate date(CmTime(static_cast<uint32>(stamp)));
    MediaInfo::setInt(target, "AudioRecordDate", CmTime(date, hour, minute, second).getSeconds(), flags);
}

// Null for a missing entry as well as for a node or list, so callers treat a wrongly shaped
// element as absent. The pointer leads into the node and must not outlive it.
const std::string* textEntry(const AIXmlAttributes& node, const char* name)
{
    const Entry* entry = node.get(name);
    return entry && entry->kind == Entry::kText ? &entry->text : nullptr;
}

// Applies one private entry to the target and calls itself for lists. TYPE chooses the setter,
// NAME is the attribute's key and FLAGS is stored with it. An entry with an unknown TYPE is
// ignored.
void applyPrivate(const AIXmlAttributes& node, WzMedia::IAttributes* target, int32 depth)
{
    // Entries at depth 0 to 8 are applied; the check bounds the recursion for a deeply nested
    // document.
    if (depth > kMaxPrivateDepth) return;
    const std::string* type = textEntry(node, "TYPE");
    const std::string* name = textEntry(node, "NAME");
    if (!type || !name || name->empty()) return;
    const char* key = name->c_str();
    // The header alone says how the samples are coded and how many there
    // are: a private entry that said otherwise would make reads fail.
    if (describesCoding(key)) return;
    const std::string* flagText = textEntry(node, "FLAGS");
    // Missing FLAGS count as 0.
    const auto flags = static_cast<uint32>(flagText ? firstInteger(*flagText) : 0);
    const std::string* value = textEntry(node, "VALUE");
    if (*type == "int")
        MediaInfo::setInt(target, key, value ? firstInteger(*value) : 0, flags);
    else if (*type == "float")
    {
        // Unlike an int or a string, which fall back to 0 and to empty text, a float without a
        // readable number is not stored at all.
        double number = 0.0;
        if (value && firstDouble(*value, number)) MediaInfo::setFloat(target, key, number, flags);
    }
    else if (*type == "string")
        MediaInfo::setWideText(target, key, value ? *value : std::string(), flags);
    else if (*type == "list")
    {
        // A list holding ATTR_LIST is a mere wrapper: its attributes go straight into the current
        // target, and its own name is not used as a key. This is how an ITEM of the branch below
        // fills its set, so the name "item0" never becomes an attribute.
        if (const Entry* attributes = node.get("ATTR_LIST/ATTR");
            attributes && attributes->kind == Entry::kList)
        {
            for (AIXmlAttributes* item : attributes->items)
                applyPrivate(*item, target, depth + 1);
        }
        else if (const Entry* items = node.get("ITEM_LIST/ITEM"); items && items->kind == Entry::kList)
        {
            // A list of items becomes an object list under the key, with a fresh attribute set for
            // each ITEM. Passing that set as the target of the recursive call keeps equal keys in
            // different items apart.
            IList* list = MediaInfo::newObjectList();
            for (AIXmlAttributes* item : items->items)
            {
                WzMedia::IAttributes* element = MediaInfo::newAttributeSet();
                applyPrivate(*item, element, depth + 1);
                list->add(element);
                element->release();
            }
            MediaInfo::setObject(target, key, list, flags);
            list->release();
        }
    }
    else if (*type == "rational")
    {
        const std::string* numerator = textEntry(node, "NUMERATOR");
        const std::string* denominator = textEntry(node, "DENOMINATOR");
        long long top = 0, bottom = 0;
        // Both parts must be present and numeric, and the denominator must not be 0; otherwise
        // nothing is stored.
        if (numerator && denominator && firstInt64(*numerator, top) && firstInt64(*denominator, bottom) &&
            bottom != 0)
        {
            auto* ratio = new CmRational(top, bottom);
            MediaInfo::setObject(target, key, ratio, flags);
            ratio->releaseRef();
        }
    }
}

// The flags of the row are ignored because each entry brings its own.
void readPrivateSection(WzMedia::IAttributes* target, const Entry& value, uint32)
{
    if (value.kind != Entry::kList) return;
    for (AIXmlAttributes* item : value.items)
        applyPrivate(*item, target, 0);
}

// --- Row writers

bool writeTrackList(WzMedia::IAttributes* target, AIXmlAttributes& root, const char* path)
{
    int64 channels = 0;
    IList* list = MediaInfo::queryObject<IList>(target, "AudioChannelList");
    if (!list) return false;
    // The list is written when its length equals the channel count. If not, false makes writeRow
    // remove the TRACK elements of the existing document, so no list of the wrong length stays
    // behind.
    const bool fits = MediaInfo::getInt(target, "AudioChannels", channels) && channels == list->getCount();
    if (!fits)
    {
        list->release();
        return false;
    }
    std::vector<AIXmlAttributes*> tracks;
    // k counts from 1 because it is also the number written to the document; the list itself is
    // read at k - 1.
    for (int32 k = 1; k <= list->getCount(); ++k)
    {
        auto* track = new AIXmlAttributes;
        void* answer = nullptr;
        // The element is used without being released here, whereas the interface that
        // queryInterface hands out carries its own reference and is released at the end of the
        // round.
        FUnknown* element = list->getAt(k - 1);
        WzMedia::IAttributes* channel =
            element && element->queryInterface(WzMedia::IAttributes::iid, &answer) == kResultOk
                ? static_cast<WzMedia::IAttributes*>(answer)
                : nullptr;
        int64 type = 0;
        // A speaker without a name in the table leaves FUNCTION out instead of writing an empty
        // one.
        if (channel && MediaInfo::getInt(channel, "ChannelType", type))
            if (const char* function = functionOfSpeaker(type)) track->putText("FUNCTION", function);
        // A single track needs no position. Its CHANNEL_INDEX is likewise written just when the
        // channel has a track number, while in a longer list the position k stands in for a
        // missing number.
        if (channels > 1) track->putText("INTERLEAVE_INDEX", cformatText("%d", k));
        int64 number = 0;
        if (channel && MediaInfo::getInt(channel, "ChannelTrackNumber", number))
            track->putText("CHANNEL_INDEX", cformatText("%lld", static_cast<long long>(number)));
        else if (channels > 1)
            track->putText("CHANNEL_INDEX", cformatText("%d", k));
        std::string name;
        if (channel && MediaInfo::getText(channel, "ChannelTrackName", name)) track->putText("NAME", name);
        if (channel) channel->release();
        tracks.push_back(track);
    }
    list->release();
    // The tree takes over the new tracks and releases the old ones, so child elements the former
    // TRACK entries had beyond those set here are gone.
    root.setList(path, std::move(tracks));
    return true;
}

bool writeTrackCount(WzMedia::IAttributes* target, AIXmlAttributes& root, const char* path)
{
    int64 channels = 0;
    IList* list = MediaInfo::queryObject<IList>(target, "AudioChannelList");
    // The same condition as in writeTrackList, so no count is written for a list that was refused
    // there.
    const bool fits =
        list && MediaInfo::getInt(target, "AudioChannels", channels) && channels == list->getCount();
    if (list) list->release();
    if (!fits) return false;
    root.setText(path, cformatText("%lld", static_cast<long long>(channels)));
    return true;
}

bool writeDate(WzMedia::IAttributes* target, AIXmlAttributes& root, const char* path)
{
    int64 stamp = 0;
    if (!MediaInfo::getInt(target, "AudioRecordDate", stamp)) return false;
    const CmDate date(CmTime(static_cast<uint32>(stamp)));
    // Month and day are padded to two digits, giving for instance "2024-05-07", which ixmlReadDate
    // splits back into its three numbers.
    root.setText(path, cformatText("%d-%02d-%02d", date.year(), date.month(), date.dayOfMonth()));
    return true;
}

bool writeTime(WzMedia::IAttributes* target, AIXmlAttributes& root, const char* path)
{
    int64 stamp = 0;
    if (!MediaInfo::getInt(target, "AudioRecordDate", stamp)) return false;
    const CmTime time(static_cast<uint32>(stamp));
    root.setText(path, cformatText("%02d:%02d:%02d", time.hour(), time.minute(), time.second()));
    return true;
}

// Gives a fraction, since rates such as 29.97 stand for 30000/1001. An empty result means that the
// rate cannot be written, and writeRow then removes the element.
std::string frameRateText(double value)
{
    const auto rate = static_cast<float>(value);
    static constexpr struct
    {
        float rate;
        const char* text;
    } kRates[] = {{30.0f, "30/1"},         {29.97f, "30000/1001"},  {24.0f, "24/1"},        {25.0f, "25/1"},
                  {23.976f, "24000/1001"}, {24.976f, "25000/1001"}, {59.94f, "60000/1001"}, {60.0f, "60/1"}};
    // The tolerance absorbs rounding: 30000/1001 is read as about 29.97003, which is within 0.001
    // of 29.97 and is written as the same fraction again.
    for (const auto& known : kRates)
        if (std::fabs(rate - known.rate) < 0.001f) return known.text;
    // Other rates are rounded to four decimals: 12.5 becomes 125000 and is written as
    // "125000/10000".
    const double scaled = std::trunc(static_cast<double>(rate) * 10000.0 + 0.5);
    // Catches infinities and NaN, and values whose scaled form does not fit the int32 cast below,
    // which would be undefined.
    if (!std::isfinite(scaled) || std::fabs(scaled) > 2147483647.0) return std::string();
    return cformatText("%d/10000", static_cast<int32>(scaled));
}

// --- Private section

AIXmlAttributes* privateNode(const char* key, const Variant& value, uint32 flags, int32 depth);

// Writes a list of attribute sets as ITEM elements, each a "list" entry with its own ATTR_LIST,
// the shape applyPrivate reads back. It and privateNode call each other, with the depth growing at
// each nested list.
AIXmlAttributes* privateListNode(const char* key, IList* list, uint32 flags, int32 depth)
{
    // A null result makes the caller leave the attribute out; an empty list is therefore not
    // written.
    if (depth > kMaxPrivateDepth || list->getCount() < 1) return nullptr;
    std::vector<AIXmlAttributes*> items;
    for (int32 i = 0; i < list->getCount(); ++i)
    {
        void* answer = nullptr;
        FUnknown* element = list->getAt(i);
        // Elements that are not attribute sets are skipped but still counted, so the item names
        // can have gaps. Reading needs the name just to be non-empty.
        if (!element || element->queryInterface(WzMedia::IAttributes::iid, &answer) != kResultOk) continue;
        auto* set = static_cast<WzMedia::IAttributes*>(answer);
        auto* item = new AIXmlAttributes;
        item->putText("TYPE", "list");
        item->putText("NAME", cformatText("item%d", i));
        std::vector<AIXmlAttributes*> attributes;
        for (int32 j = 0; j < set->countAttributes(); ++j)
        {
            const char* id = set->getAttributeID(j);
            Variant entry;
            uint32 entryFlags = 0;
            if (!id || set->getAttribute(id, entry) != kResultOk ||
                set->getAttributeFlags(id, entryFlags) != kResultOk)
                continue;
            if (AIXmlAttributes* node = privateNode(id, entry, entryFlags, depth + 1))
                attributes.push_back(node);
        }
        // Set even if no attribute could be written, so that a set without content keeps its place
        // among the items.
        item->setList("ATTR_LIST/ATTR", std::move(attributes));
        items.push_back(item);
        set->release();
    }
    if (items.empty()) return nullptr;
    auto* node = new AIXmlAttributes;
    node->putText("FLAGS", cformatText("%u", flags));
    node->putText("NAME", key);
    node->putText("TYPE", "list");
    node->setList("ITEM_LIST/ITEM", std::move(items));
    return node;
}

// Makes the private entry for one attribute, or null if its kind cannot be written. The caller
// owns the node until it hands it to a list.
AIXmlAttributes* privateNode(const char* key, const Variant& value, uint32 flags, int32 depth)
{
    // The three fields shared by the types built here; the caller adds the value.
    auto node = [&](const char* type) -> AIXmlAttributes*
    {
        auto* made = new AIXmlAttributes;
        made->putText("FLAGS", cformatText("%u", flags));
        made->putText("NAME", key);
        made->putText("TYPE", type);
        return made;
    };
    switch (value.getKind())
    {
    case Variant::kInteger:
    {
        AIXmlAttributes* made = node("int");
        made->putText("VALUE", cformatText("%lld", static_cast<long long>(value.intValue)));
        return made;
    }
    case Variant::kFloat:
    {
        AIXmlAttributes* made = node("float");
        made->putText("VALUE", cformatText("%lf", value.floatValue));
        return made;
    }
    case Variant::kString8:
    case Variant::kString16:
    {
        AIXmlAttributes* made = node("string");
        made->putText("VALUE", textOfValue(value));
        return made;
    }
    case Variant::kObject:
    {
        if (!value.object) return nullptr;
        void* answer = nullptr;
        // The list interface is tried first. On success the query has added a reference, which is
        // released once the node is built.
        if (value.object->queryInterface(IList::iid, &answer) == kResultOk)
        {
            auto* list = static_cast<IList*>(answer);
            AIXmlAttributes* made = privateListNode(key, list, flags, depth);
            list->release();
            return made;
        }
        // A ratio is kept as two integers, so that a value like 1/3 comes back exactly. Objects of
        // other classes give null and are left out.
        if (auto* ratio = static_cast<CmRational*>(CmObject::castFromUnknown(value.object, "CmRational")))
        {
            AIXmlAttributes* made = node("rational");
            made->putText("NUMERATOR", cformatText("%lld", static_cast<long long>(ratio->getNumerator())));
            made->putText("DENOMINATOR",
                          cformatText("%lld", static_cast<long long>(ratio->getDenominator())));
            return made;
        }
        return nullptr;
    }
    default:
        return nullptr;
    }
}

// --- Writing one row from the attribute's value

void writeRow(const Row& row, WzMedia::IAttributes* target, const Variant& value, AIXmlAttributes& root)
{
    if (row.writer)
    {
        // A writer that returns false has nothing valid to say, so a leftover element from the
        // existing document must go.
        if (!row.writer(target, root, row.path)) root.remove(row.path);
        return;
    }
    std::string text;
    switch (row.kind)
    {
    case kInteger:
        text = value.getKind() == Variant::kFloat
                   ? cformatText("%lld", static_cast<long long>(value.floatValue))
                   : cformatText("%lld", static_cast<long long>(
                                             value.getKind() == Variant::kInteger ? value.intValue : 0));
        break;
    case kLow32:
        // The position is split into two 32-bit halves: 5000000000 gives low 705032704 and high 1.
        // The low half is printed unsigned.
        text = cformatText("%u", static_cast<uint32>(static_cast<uint64>(value.intValue)));
        break;
    case kHigh32:
        // Printed signed, so position -1 is written as high -1 and low 4294967295, which applyRow
        // joins to -1 again.
        text = cformatText("%d", static_cast<int32>(static_cast<uint64>(value.intValue) >> 32));
        break;
    case kFrameRate:
    {
        double rate = value.getKind() == Variant::kFloat     ? value.floatValue
                      : value.getKind() == Variant::kInteger ? static_cast<double>(value.intValue)
                                                             : 0.0;
        text = frameRateText(rate);
        if (text.empty())
        {
            // Without this the element of the existing document would keep its old rate.
            root.remove(row.path);
            return;
        }
        break;
    }
    default:
        text = textOfValue(value);
        break;
    }
    root.setText(row.path, text);
}

// --- Reading one row into the target

void applyRow(const Row& row, const Entry& value, WzMedia::IAttributes* target)
{
    // Flag 1 of a row is not the attribute's flag; it is translated to 2 here.
    const uint32 flags = row.flag == 1 ? 2 : 0;
    switch (row.kind)
    {
    case kText:
        if (value.kind == Entry::kText) MediaInfo::setNarrowText(target, row.key, value.text, flags);
        break;
    case kInteger:
        if (value.kind == Entry::kText) MediaInfo::setInt(target, row.key, firstInteger(value.text), flags);
        break;
    case kLow32:
    case kHigh32:
    {
        if (value.kind != Entry::kText) break;
        int64 current = 0;
        // The current value supplies the half that this row does not set, or 0 if there is none
        // yet.
        const bool existed = MediaInfo::getInt(target, row.key, current);
        const auto n = static_cast<uint64>(firstInteger(value.text));
        const auto old = static_cast<uint64>(current);
        uint64 combined;
        // Low 705032704 followed by high 1 gives 5000000000. A low text wider than 32 bits adds
        // its upper part to the high half, so "5000000000" in the low element alone gives the full
        // position too. The high row replaces the upper half and keeps the lower.
        if (row.kind == kLow32)
            combined = (((old >> 32) + (n >> 32)) << 32) | (n & 0xFFFFFFFFu);
        else
            combined = ((n & 0xFFFFFFFFu) << 32) | (old & 0xFFFFFFFFu);
        // Flag 8 lets the other half of the pair still be applied.
        MediaInfo::setInt(target, row.key, static_cast<int64>(combined), existed ? flags : 8);
        break;
    }
    case kFrameRate:
    {
        if (value.kind != Entry::kText) break;
        const size_t slash = value.text.find('/');
        // A rate must be a fraction: "30000/1001" is stored as about 29.97003, while a plain "25"
        // is ignored, and so is a zero denominator.
        if (slash == std::string::npos) break;
        std::int64_t top = 0, bottom = 0;
        if (!Platform::scanInt64(value.text.substr(0, slash).c_str(), top) ||
            !Platform::scanInt64(value.text.substr(slash + 1).c_str(), bottom) || bottom == 0)
            break;
        MediaInfo::setFloat(target, row.key, static_cast<double>(top) / static_cast<double>(bottom), flags);
        break;
    }
    case kCustom:
        if (row.reader) row.reader(target, value, flags);
        break;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// AIXmlAttributes

AIXmlAttributes::AIXmlAttributes(const AIXmlAttributes& other) : CmObject(other)
{
    // A deep copy: child nodes and list items are cloned recursively, so the two trees share
    // nothing and each can be changed or released alone.
    for (const auto& [name, entry] : other.entries)
    {
        Entry copy;
        copy.kind = entry.kind;
        copy.text = entry.text;
        if (entry.node) copy.node = new AIXmlAttributes(*entry.node);
        for (AIXmlAttributes* item : entry.items)
            copy.items.push_back(new AIXmlAttributes(*item));
        entries.emplace(name, std::move(copy));
    }
}

AIXmlAttributes::~AIXmlAttributes()
{
    for (auto& [name, entry] : entries)
        clearEntry(entry);
}

// Releases what the entry owns but leaves its kind as it was. Code that reuses the entry has to
// set the kind afterwards, as the setters below do.
void AIXmlAttributes::clearEntry(Entry& entry)
{
    if (entry.node) entry.node->releaseRef();
    entry.node = nullptr;
    for (AIXmlAttributes* item : entry.items)
        item->releaseRef();
    entry.items.clear();
    entry.text.clear();
}

// Follows the path one step per level: "SPEED/MASTER_SPEED" finds SPEED here and asks its node for
// the rest. A list can be the last step but cannot be passed through, and a missing step gives
// null. The tree keeps ownership of the entry.
const AIXmlAttributes::Entry* AIXmlAttributes::get(const std::string& path) const
{
    const size_t slash = path.find('/');
    const auto found = entries.find(path.substr(0, slash));
    if (found == entries.end()) return nullptr;
    if (slash == std::string::npos) return &found->second;
    if (found->second.kind != Entry::kNode || !found->second.node) return nullptr;
    return found->second.node->get(path.substr(slash + 1));
}

// Finds or creates the entry at the end of a path and empties it, ready for the caller to set kind
// and content. Unlike get, it creates missing levels on the way.
AIXmlAttributes::Entry& AIXmlAttributes::slot(const std::string& path)
{
    const size_t slash = path.find('/');
    Entry& entry = entries[path.substr(0, slash)];
    if (slash == std::string::npos)
    {
        clearEntry(entry);
        return entry;
    }
    // A text or list in the middle of the path is discarded and replaced by a node, since the next
    // step needs one to descend into.
    if (entry.kind != Entry::kNode || !entry.node)
    {
        clearEntry(entry);
        entry.kind = Entry::kNode;
        entry.node = new AIXmlAttributes;
    }
    return entry.node->slot(path.substr(slash + 1));
}

void AIXmlAttributes::setText(const std::string& path, const std::string& text)
{
    Entry& entry = slot(path);
    entry.kind = Entry::kText;
    entry.text = text;
}

// The entry takes over the caller's reference, which is released when the entry is cleared. The
// same holds for the items of setList and the nodes of appendItem and putNode.
void AIXmlAttributes::setNode(const std::string& path, AIXmlAttributes* node)
{
    Entry& entry = slot(path);
    entry.kind = Entry::kNode;
    entry.node = node;
}

void AIXmlAttributes::setList(const std::string& path, std::vector<AIXmlAttributes*> items)
{
    Entry& entry = slot(path);
    entry.kind = Entry::kList;
    entry.items = std::move(items);
}

// Removes the entry and then the parents this leaves empty. If BWF_DESCRIPTION was the sole child
// of BEXT, BEXT goes as well; with other children left, it stays.
void AIXmlAttributes::remove(const std::string& path)
{
    const size_t slash = path.find('/');
    const auto found = entries.find(path.substr(0, slash));
    if (found == entries.end()) return;
    if (slash != std::string::npos)
    {
        if (found->second.kind != Entry::kNode || !found->second.node) return;
        found->second.node->remove(path.substr(slash + 1));
        if (!found->second.node->isEmpty()) return;
    }
    clearEntry(found->second);
    entries.erase(found);
}

// Adds to the entry instead of replacing it, so repeated elements collect in document order. An
// entry of another kind is cleared and turned into a list first.
void AIXmlAttributes::appendItem(const std::string& name, AIXmlAttributes* node)
{
    Entry& entry = entries[name];
    if (entry.kind != Entry::kList)
    {
        clearEntry(entry);
        entry.kind = Entry::kList;
    }
    entry.items.push_back(node);
}

// The name is one key and is not split at slashes, unlike the paths of the set functions. An
// earlier entry of that name is released, so among repeated elements the last one stays.
void AIXmlAttributes::putNode(const std::string& name, AIXmlAttributes* node)
{
    Entry& entry = entries[name];
    clearEntry(entry);
    entry.kind = Entry::kNode;
    entry.node = node;
}

void AIXmlAttributes::putText(const std::string& name, const std::string& text)
{
    Entry& entry = entries[name];
    clearEntry(entry);
    entry.kind = Entry::kText;
    entry.text = text;
}

// ---------------------------------------------------------------------------
// AIXmlReader2

namespace
{

// These elements become lists even when there is just one of them, so readers of the table find
// the same kind for one track as for many. The parent must match too: a TRACK elsewhere is an
// ordinary node.
bool isListItem(const std::string& parent, const std::string& name)
{
    return (name == "TRACK" && parent == "TRACK_LIST") ||
           (name == "SYNC_POINT" && parent == "SYNC_POINT_LIST") ||
           (name == "ATTR" && parent == "ATTR_LIST") || (name == "ITEM" && parent == "ITEM_LIST");
}

bool isBlank(const char8* text, int32 length)
{
    for (int32 i = 0; i < length; ++i)
        if (text[i] != ' ' && text[i] != '\t' && text[i] != '\n' && text[i] != '\r') return false;
    return true;
}

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

} // namespace

// Nodes still on the stack belong to elements that were not closed, as when parsing stopped early.
// A root that takeRoot did not hand over is released too.
AIXmlReader2::~AIXmlReader2()
{
    for (AIXmlAttributes* node : nodes)
        node->releaseRef();
    if (root) root->releaseRef();
}

// The state records the last event: 1 and 4 an opened element without text so far, 3 text that is
// not blank, 2 a closed leaf and 5 a closed node. An element gets a node when its first child
// opens, so leaves cost none.
void AIXmlReader2::onStartElement(INewXmlParser* parser, const char8* name, const char8**)
{
    // Bounds the nesting. The root is set when its element closes, so a document stopped here
    // inside it yields no tree.
    if (names.size() >= kMaxDepth)
    {
        if (parser) parser->stop();
        return;
    }
    names.emplace_back(name ? name : "");
    text.clear();
    if (state == 1 || state == 4)
    {
        // The enclosing element has children: it becomes a node.
        nodes.push_back(new AIXmlAttributes);
        // The position in names of the element that owns the node: the new name is last, its
        // parent one before it. With the root open and SPEED just added, names has two entries and
        // the depth is 0.
        depths.push_back(names.size() - 2);
        state = 4;
    }
    else
        state = 1;
}

// A parser may deliver one text in several pieces, so they are appended and trimmed when the
// element closes.
void AIXmlReader2::onCharacterData(INewXmlParser*, const char8* piece, int32 length)
{
    if (!piece || length <= 0) return;
    // Runs of blanks inside a text stay; a text of blanks alone is layout.
    text.append(piece, static_cast<size_t>(length));
    if (!isBlank(piece, length)) state = 3;
}

// For SPEED with MASTER_SPEED inside, the inner end stores a text in the node of SPEED and sets
// state 2. The end of SPEED then takes its node off the stack and attaches it to the root's node.
// An element without text or children leaves no entry.
void AIXmlReader2::onEndElement(INewXmlParser*, const char8*)
{
    if (names.empty()) return;
    const size_t depth = names.size() - 1;
    const std::string name = names.back();
    // Compares depths because the stack holds nodes just for elements with children; its top may
    // belong to an element further out.
    const auto ownNode = [&]() { return !nodes.empty() && depths.back() == depth; };
    const auto parentNode = [&]() -> AIXmlAttributes*
    { return !nodes.empty() && depth > 0 && depths.back() == depth - 1 ? nodes.back() : nullptr; };
    if (state == 3)
    {
        if (AIXmlAttributes* parent = parentNode()) parent->putText(name, trimmed(text));
        state = 2;
    }
    else if ((state == 2 || state == 5) && ownNode())
    {
        AIXmlAttributes* node = nodes.back();
        nodes.pop_back();
        depths.pop_back();
        // The root is kept apart instead of being attached, and its name is dropped, so paths
        // start with its children. The first such element to close is taken.
        if (name == "BWFXML" && !root)
            root = node;
        else if (AIXmlAttributes* parent = parentNode())
        {
            // names still holds the closing element, so its parent is at depth - 1. The name must
            // not be popped before this.
            if (isListItem(names[depth - 1], name))
                parent->appendItem(name, node);
            else
                parent->putNode(name, node);
        }
        else
            node->releaseRef();
        state = 5;
    }
    else
        state = 2;
    names.pop_back();
    text.clear();
}

// Passes the reference to the caller and clears the member, so the destructor does not release the
// tree as well.
AIXmlAttributes* AIXmlReader2::takeRoot()
{
    AIXmlAttributes* answer = root;
    root = nullptr;
    return answer;
}

// ---------------------------------------------------------------------------
// AIXmlWriter

std::string AIXmlWriter::escape(const std::string& text)
{
    std::string out;
    // Works on one character at a time, so the ampersands it inserts are not escaped again:
    // "a<b&c" becomes "a&lt;b&amp;c". Quotes can stay, since the text goes between tags and not
    // into XML attributes.
    for (char c : text)
    {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out.push_back(c);
    }
    return out;
}

// Element names are written without escaping. Attribute keys of the private section do not pass
// through here as names; they are stored as the text of NAME and escaped with it.
bool AIXmlWriter::writeNode(const std::string& name, const AIXmlAttributes& node, int32 depth)
{
    return writeLine(("<" + name + ">").c_str(), depth) && writeEntries(node, depth + 1) &&
           writeLine(("</" + name + ">").c_str(), depth);
}

bool AIXmlWriter::writeEntries(const AIXmlAttributes& node, int32 depth)
{
    for (const auto& [name, entry] : node.getEntries())
    {
        switch (entry.kind)
        {
        case AIXmlAttributes::Entry::kText:
        {
            // Text is kept free of zero bytes so the line is written whole.
            std::string text = escape(entry.text);
            text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
            if (!writeLine(("<" + name + ">" + text + "</" + name + ">").c_str(), depth)) return false;
            break;
        }
        case AIXmlAttributes::Entry::kNode:
            if (entry.node && !writeNode(name, *entry.node, depth)) return false;
            break;
        // The items repeat the list's name as siblings. An empty list writes nothing, so the
        // private section can end up as an ATTR_LIST without children.
        case AIXmlAttributes::Entry::kList:
            for (AIXmlAttributes* item : entry.items)
                if (!writeNode(name, *item, depth)) return false;
            break;
        }
    }
    return true;
}

bool AIXmlWriter::writeDocument(const AIXmlAttributes& root)
{
    return writeLine("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0) && writeNode("BWFXML", root, 0);
}

// ---------------------------------------------------------------------------
// AIXmlHandler

AIXmlHandler::AIXmlHandler(WzMedia::IAttributes* newTarget)
{
    setTarget(newTarget);
}

AIXmlHandler::~AIXmlHandler()
{
    setTarget(nullptr);
}

void AIXmlHandler::setTarget(WzMedia::IAttributes* newTarget)
{
    // The new target gains its reference before the old one is released, so setting the same
    // object again cannot destroy it in between.
    if (newTarget) newTarget->addRef();
    if (target) target->release();
    target = newTarget;
}

tresult AIXmlHandler::queryInterface(const TUID iid, void** obj)
{
    if (iidEqual(iid, WzMedia::IXmlHandler::iid))
    {
        addRef();
        *obj = static_cast<WzMedia::IXmlHandler*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

// Returns a tree the caller must release, or null if there is nothing to read or no root element
// was closed.
AIXmlAttributes* AIXmlHandler::parseTree(FStream* stream, int64 length)
{
    if (!stream || length == 0) return nullptr;
    const int64 start = stream->tell();
    if (start < 0) return nullptr;
    // Exactly the chunk's bytes: a document without its end stops there.
    auto* window = new FStreamProxy(stream, start, length > 0 ? length : 0);
    auto* reader = new AIXmlReader2;
    auto* parser = new FXmlParser2(reader);
    parser->parse(static_cast<IBStream*>(window));
    // Must come before the reader is released, because its destructor drops a root that is still
    // there.
    AIXmlAttributes* root = reader->takeRoot();
    parser->releaseRef();
    reader->releaseRef();
    window->releaseRef();
    return root;
}

bool AIXmlHandler::readTree(const AIXmlAttributes& root, WzMedia::IAttributes* target)
{
    if (!target) return false;
    // A value present before reading wins unless it may be overwritten (8);
    // values this read sets do not block later rows of the same key.
    bool blocked[std::size(kRows)] = {};
    // A separate pass, done before a row is applied. If the test were made in the loop below, the
    // date row would create the record date and thereby block the time row.
    for (size_t i = 0; i < std::size(kRows); ++i)
        blocked[i] = kRows[i].key && valuePresent(target, kRows[i].key) &&
                     !(MediaInfo::flagsOf(target, kRows[i].key) & 8);
    for (size_t i = 0; i < std::size(kRows); ++i)
    {
        if (blocked[i]) continue;
        if (const Entry* value = root.get(kRows[i].path)) applyRow(kRows[i], *value, target);
    }
    int64 samples = 0;
    double rate = 0.0;
    // Turns the position in samples into seconds: 96000 samples at 48000 per second become an
    // origin time of 2.0. Without a positive rate the temporary attribute stays and no origin time
    // is set.
    if (MediaInfo::getInt(target, "TempAttrOriginTimeSamples", samples) &&
        MediaInfo::getFloat(target, "AudioSampleRate", rate) && rate > 0.0)
    {
        MediaInfo::remove(target, "TempAttrOriginTimeSamples");
        MediaInfo::setFloat(target, "AudioOriginTime", static_cast<double>(samples) / rate, 0);
    }
    return true;
}

// Brings the tree in line with the target. It visits the target's attributes, so an element whose
// attribute is not there at all stays as the existing document had it; removal needs an attribute
// that is marked unset or cannot be read.
void AIXmlHandler::updateTree(AIXmlAttributes& root, WzMedia::IAttributes* target)
{
    // A fresh section replaces the old one, so private entries of attributes that are gone do not
    // linger. The root owns it from here on, yet the pointer stays valid through the loop because
    // rows without a key are skipped.
    auto* section = new AIXmlAttributes;
    section->setList("ATTR_LIST/ATTR", {});
    root.putNode("VELTRAXON", section);
    std::vector<AIXmlAttributes*> privateItems;

    for (int32 i = 0; i < target->countAttributes(); ++i)
    {
        const char* id = target->getAttributeID(i);
        if (!id) continue;
        uint32 flags = 0;
        target->getAttributeFlags(id, flags);
        // Attributes with flag 1 or 8 are not written, neither to their elements nor to the
        // private section. For this reason build sets the temporary origin with flags 0.
        if (flags & (1 | 8)) continue;
        const std::string key(id);
        Variant value;
        const bool present = target->getAttribute(id, value) == kResultOk;
        bool anyRow = false;
        for (const Row& row : kRows)
        {
            if (!row.key || key != row.key) continue;
            anyRow = true;
            if ((flags & WzMedia::kUnset) || !present)
                root.remove(row.path);
            else
                writeRow(row, target, value, root);
            // For these kinds the first row with the key is enough. The two halves of the sample
            // position and the custom rows go on, so that the record date fills both its date and
            // its time element.
            if (row.kind == kInteger || row.kind == kFrameRate || row.kind == kText) break;
        }
        // An attribute with a row is not written a second time as a private entry, even if its
        // element was removed.
        if (anyRow || !present || isExcluded(id) || (flags & WzMedia::kUnset)) continue;
        if (AIXmlAttributes* node = privateNode(id, value, flags, 0)) privateItems.push_back(node);
    }
    section->setList("ATTR_LIST/ATTR", std::move(privateItems));
}

bool AIXmlHandler::read(FStream* stream, int64 length)
{
    if (!target) return false;
    AIXmlAttributes* root = parseTree(stream, length);
    if (!root) return false;
    const bool read = readTree(*root, target);
    root->releaseRef();
    return read;
}

// Returns a rewound stream that the caller must release. A missing or unreadable existing document
// means starting from an empty tree.
FMemoryStream* AIXmlHandler::build(FStream* existing, int64 length)
{
    if (!target) return nullptr;
    AIXmlAttributes* root = existing ? parseTree(existing, length) : nullptr;
    if (!root) root = new AIXmlAttributes;

    double origin = 0.0, rate = 0.0;
    const bool withOrigin = MediaInfo::getNumber(target, "AudioOriginTime", origin) &&
                            MediaInfo::getFloat(target, "AudioSampleRate", rate);
    if (withOrigin)
    {
        // Rounded, so that a time read from samples gives the same samples.
        const double samples = std::trunc(origin * rate + 0.5);
        // The limit lies just below the largest int64, about 9.22e18, so the cast stays defined. A
        // value beyond it sets no position.
        if (std::isfinite(samples) && std::fabs(samples) < 9.2e18)
            MediaInfo::setInt(target, "TempAttrOriginTimeSamples", static_cast<int64>(samples), 0);
    }
    updateTree(*root, target);
    // The position was a loan to the table's rows; without this it would remain visible among the
    // target's attributes.
    if (withOrigin) MediaInfo::remove(target, "TempAttrOriginTimeSamples");

    auto* out = new FMemoryStream;
    AIXmlWriter writer(out);
    writer.writeDocument(*root);
    root->releaseRef();
    // Chunks are aligned to two bytes. XML permits a blank after the closing tag, so a document of
    // 301 bytes grows to 302 and stays well-formed.
    if (out->getSize() % 2 != 0)
    {
        out->seek(0, 2);
        out->writeRaw(" ", 1);
    }
    out->rewind();
    return out;
}

tresult AIXmlHandler::parse(const void* block, int64 length, WzMedia::IAttributes* newTarget)
{
    // The memory stream takes a 32-bit size, so longer blocks are refused before the cast.
    if (!block || length <= 0 || length > 0x7FFFFFFF) return kResultFalse;
    setTarget(newTarget);
    FMemoryStream memory(const_cast<void*>(block), static_cast<int32>(length));
    const bool done = read(&memory, length);
    // The target is held for the length of the call. This also drops one that was set earlier, for
    // instance by the constructor.
    setTarget(nullptr);
    return done ? kResultOk : kResultFalse;
}

// Block and length serve both ways: they may bring an existing document and receive the new one.
// The result is allocated with malloc and belongs to the caller. The incoming block is not freed
// here, and both values stay unchanged on failure.
tresult AIXmlHandler::compose(void** block, int64* length, WzMedia::IAttributes* newTarget)
{
    if (!block || !length) return kInvalidArgument;
    setTarget(newTarget);
    FMemoryStream* built = nullptr;
    // A null block, or a length that is not positive or exceeds 32 bits, starts a new document
    // instead of failing.
    if (*block && *length > 0 && *length <= 0x7FFFFFFF)
    {
        FMemoryStream base(*block, static_cast<int32>(*length));
        built = build(&base, *length);
    }
    else
        built = build(nullptr, 0);
    setTarget(nullptr);
    if (!built) return kResultFalse;
    const int64 size = built->getSize();
    // At least one byte is requested, because malloc may return null for size 0, which would look
    // like a lack of memory.
    void* copy = std::malloc(static_cast<size_t>(size > 0 ? size : 1));
    if (!copy)
    {
        built->releaseRef();
        return 6; // no memory
    }
    std::memcpy(copy, built->getData(), static_cast<size_t>(size));
    built->releaseRef();
    *block = copy;
    *length = size;
    return kResultOk;
}
