/*
 * Builds a column of option menus for the target format and translates between the entry chosen in
 * each menu and the property value it stands for. The constructor fills the value lists, hands
 * them to the menus and then preselects entries. After that the menus' values are the state: the
 * getters read them back on each call. Index 0 is "Keep" in each menu, and a missing menu also
 * reads as 0, so both give the same answer.
 */
#include "audio/media/paudioformatselector.h"

#include "base/files/ffiletype.h"
#include "base/strings/utranslator.h"
#include "base/values/ustringlistvalue.h"
#include "gui/controls/uoptionmenu.h"
#include "gui/layout/uformlayouter.h"

using Veltraxon::Rect;

namespace
{

constexpr int32 kWidth = 300;
constexpr int32 kHeight = 120;
constexpr int32 kRowWidth = 230;
constexpr int32 kTitleWidth = 130;

// Without a global translator the key itself is the label, so the menus can still be read.
const char16* formatTranslated(const char16* key)
{
    return UTranslator::global() ? UTranslator::global()->translate(key) : key;
}

// The result carries the creator's reference, which the `row` lambda in the constructor gives up,
// and starts on entry 0.
UStringListValue* choices(std::initializer_list<const char16*> texts, bool translate)
{
    auto* value = new UStringListValue;
    for (const char16* text : texts)
        value->appendString(translate ? formatTranslated(text) : text);
    value->setValue(0);
    return value;
}

} // namespace

PAudioFormatSelector::PAudioFormatSelector(int32 x, int32 y, int32 channels, int32 sampleWidth,
                                           float sampleRate, const CmContainer* offered, int32 fileTypeIndex)
    : UView(Rect(x, y, x + kWidth, y + kHeight))
{
    fileTypes.ownership = 2;
    // Null elements are skipped, so the file-type indices used in this class count positions in
    // `fileTypes`.
    if (offered)
        for (int32 i = 0; i < offered->count(); ++i)
            if (CmObject* type = offered->at(i)) fileTypes.add(type);

    // The entries must stay in the order of `kSampleRates`, and their number equal to
    // `kOfferedRates`: entry 6, "44.100 kHz", is read back as `kSampleRates[6]`, 44100.
    UStringListValue* rates = choices({u"Keep"}, true);
    for (const char16* text :
         {u"8.000 kHz", u"11.025 kHz", u"16.000 kHz", u"22.050 kHz", u"32.000 kHz", u"44.100 kHz"})
        rates->appendString(text);
    UStringListValue* widths = choices({u"Keep", u"16 Bit", u"24 Bit", u"32 Bit Float"}, true);
    UStringListValue* layouts = choices({u"Keep", u"Mono", u"Stereo Interleaved"}, true);
    UStringListValue* formats = nullptr;
    if (!fileTypes.isEmpty())
    {
        formats = choices({u"Keep"}, true);
        for (int32 i = 0; i < fileTypes.count(); ++i)
            formats->appendString(
                formatTranslated(static_cast<FFileType*>(fileTypes.at(i))->getName().text16()));
    }

    // One below the other, each row attached to the top and right edges.
    UFormLayouter form(this);
    const uint16 attachment = UView::kAttachTop | UView::kAttachRight;
    auto row = [&](UStringListValue* value, const char16* title)
    {
        const URect rect = form.placeItem(kRowWidth);
        auto* menu = new UOptionMenu(
            rect, value, UTextDisplay::kTitleLeft | UOptionMenu::kFramed | UOptionMenu::kNoSizeToFit,
            formatTranslated(title), kRowWidth - kTitleWidth);
        // The menu holds the value from here on, so the creator's reference is dropped, and not
        // before the menu has been built with it.
        value->releaseRef();
        menu->setAttachment(attachment);
        addView(menu);
        form.newLine();
        return menu;
    };
    sampleRateMenu = row(rates, u"Sample Rate");
    sampleWidthMenu = row(widths, u"Sample Width");
    channelsMenu = row(layouts, u"Channels");
    if (formats) fileFormatMenu = row(formats, u"File Format");

    setSampleRate(sampleRate);
    // A width that is not offered, 8 for example, falls back to "Keep".
    select(sampleWidthMenu, sampleWidth == 16 ? 1 : sampleWidth == 24 ? 2 : sampleWidth == 32 ? 3 : 0);
    // The entry index equals the channel count, 1 for mono and 2 for stereo; 6 channels select
    // "Keep".
    select(channelsMenu, channels > 0 && channels <= 2 ? channels : 0);
    // "Keep" takes entry 0, so type 0 is entry 1. With -1 or an index past the list the menu stays
    // on the "Keep" that `choices` selected.
    if (fileFormatMenu && fileTypeIndex >= 0 && fileTypeIndex < fileTypes.count())
        select(fileFormatMenu, fileTypeIndex + 1);
}

PAudioFormatSelector::~PAudioFormatSelector() = default;

int32 PAudioFormatSelector::indexOf(const UOptionMenu* menu)
{
    UValue* value = menu ? menu->getValue() : nullptr;
    return value ? value->getValue() : 0;
}

void PAudioFormatSelector::select(UOptionMenu* menu, int32 index)
{
    if (UValue* value = menu ? menu->getValue() : nullptr) value->setValue(index);
}

void PAudioFormatSelector::setSampleRate(float rate)
{
    // A rate without an entry ends on the last one offered: 48000 selects 44.100 kHz. Exactly -1
    // selects "Keep". The others are compared as whole hertz, so 11025.4 still finds 11025.
    int32 index = kOfferedRates - 1;
    if (rate == -1.0f)
        index = 0;
    else
        for (int32 i = 1; i < kOfferedRates; ++i)
            if (static_cast<int32>(rate) == static_cast<int32>(kSampleRates[i])) index = i;
    select(sampleRateMenu, index);
}

float PAudioFormatSelector::getSampleRate() const
{
    const int32 index = indexOf(sampleRateMenu);
    return index >= 0 && index < kOfferedRates ? kSampleRates[index] : -1.0f;
}

int32 PAudioFormatSelector::getSampleWidth() const
{
    switch (indexOf(sampleWidthMenu))
    {
    case 1:
        return 16;
    case 2:
        return 24;
    case 3:
        return 32;
    default:
        return -1;
    }
}

int32 PAudioFormatSelector::getSampleFormat() const
{
    // "Keep" answers 1 as well, so ask `hasSampleWidth` before taking this as the user's choice.
    return indexOf(sampleWidthMenu) == 3 ? 2 : 1;
}

int32 PAudioFormatSelector::getChannels() const
{
    const int32 index = indexOf(channelsMenu);
    return index == 1 || index == 2 ? index : -1;
}

FFileType* PAudioFormatSelector::getFileType() const
{
    const int32 index = getFileTypeIndex();
    return index >= 0 ? static_cast<FFileType*>(fileTypes.at(index)) : nullptr;
}

int32 PAudioFormatSelector::getFileTypeIndex() const
{
    if (!fileFormatMenu) return -1;
    // Undoes the shift by one made in the constructor: entry 3 is type 2, and "Keep" becomes -1.
    const int32 index = indexOf(fileFormatMenu) - 1;
    return index >= 0 && index < fileTypes.count() ? index : -1;
}

bool PAudioFormatSelector::hasChanges() const
{
    return hasChannels() || hasSampleWidth() || hasSampleRate() || getFileType() != nullptr;
}

bool PAudioFormatSelector::setEnabled(bool enabled)
{
    for (UOptionMenu* menu : {sampleWidthMenu, sampleRateMenu, channelsMenu})
        if (menu) menu->setEnabled(enabled);
    return true;
}
