#include "audio/files/formats/abroadcastattrcontroller.h"

#include "audio/files/formats/abroadcastchunk.h"
#include "audio/files/formats/mediainfo.h"
#include "base/files/ffiletype.h"
#include "base/object/finitializer.h"
#include "base/strings/utf8text.h"
#include "base/strings/utranslator.h"
#include "base/strings/vstring.h"
#include "base/time/cmdate.h"
#include "base/time/cmtime.h"
#include "base/values/uvalue.h"
#include "gui/controls/ulabel.h"
#include "gui/controls/uvaluebox.h"
#include "gui/text/utextedit.h"
#include "gui/views/uview.h"
#include "transport/values/ttimevalue.h"
#include "transport/values/ttransportdisplayhost.h"

using namespace Veltraxon;

FClass ABroadcastAttrController::classRecord(
    "ABroadcastAttrController", &CmObject::classRecord,
    []() -> CmObject* { return new ABroadcastAttrController; }, sizeof(ABroadcastAttrController), 0);

namespace
{

UTranslatedString gPanelTitle(u"BroadCast Wave Options");
UTranslatedString gDescriptionLabel(u"Description:");
UTranslatedString gOriginatorLabel(u"Originator:");
UTranslatedString gReferenceLabel(u"Reference:");
UTranslatedString gDateLabel(u"Date:");
UTranslatedString gTimeLabel(u"Time:");
UTranslatedString gTimecodeLabel(u"Timecode:");
UTranslatedString gBroadcastName(u"Broadcast Wave File");

// The rate the origin is counted in: the file's, 44100 when it has none.
double fileRate(WzMedia::IAttributes* attributes)
{
    double rate = 44100.0;
    if (!MediaInfo::getFloat(attributes, "AudioSampleRate", rate) || !(rate > 0.0)) rate = 44100.0;
    return rate;
}

// The transport's display offset, none without a transport device.
TTime displayOffset()
{
    TTransportDisplayHost* host = TTransportDisplayHost::get();
    return host ? host->getDisplayTimeOffset() : TTime(TTimeDomain::secondsDomain, 0.0);
}

// The texts of a fresh list, in the EBU layout of a reference: country,
// organisation, serial number, time and random number.
const char* const kDefaultDescription = "Description";
const char* const kDefaultOriginator = "Author";
const char* const kDefaultReference = "CCOOONNNNNNNNNNNNHHMMSSRRRRRRRRR";

// The panel's layout.
constexpr int32 kMargin = 8;
constexpr int32 kLabelWidth = 100;
constexpr int32 kFieldWidth = 300;
constexpr int32 kRowHeight = 20;
constexpr int32 kRowSpacing = 4;

void startUp()
{
    ABroadcastChunkHandler::getFileType().setName(ConstString(gBroadcastName.getText()));
}

FInitializer gStartup(&startUp, "ABroadcastAttrController");

URect rowRect(int32 row, int32 left, int32 width)
{
    const int32 top = kMargin + row * (kRowHeight + kRowSpacing);
    return URect{left, top, left + width, top + kRowHeight};
}

std::string utf8OfValue(UStringValue& value)
{
    return utf8Of(value.getString());
}

} // namespace

ABroadcastAttrController::ABroadcastAttrController() : ABroadcastAttrController(nullptr) {}

ABroadcastAttrController::ABroadcastAttrController(WzMedia::IAttributes* list)
{
    if (list)
    {
        list->addRef();
        attributes = list;
        return;
    }
    attributes = MediaInfo::newAttributeSet();
    setDefaults(attributes);
}

ABroadcastAttrController::~ABroadcastAttrController()
{
    if (attributes) attributes->release();
}

void ABroadcastAttrController::setDefaults(WzMedia::IAttributes* list)
{
    MediaInfo::setWideText(list, "AudioBWFDescription", kDefaultDescription, 0);
    MediaInfo::setWideText(list, "MediaAuthor", kDefaultOriginator, 0);
    MediaInfo::setWideText(list, "AudioBWFOrigRef", kDefaultReference, 2);
    CmTime now;
    now.setNow();
    MediaInfo::setInt(list, "AudioRecordDate", now.getSeconds(), 2);
}

UView* ABroadcastAttrController::createView()
{
    auto* panel = new UView(URect{0, 0, 0, 0});
    panel->setTitle(gPanelTitle.getText());
    panel->addView(new ULabel(rowRect(0, kMargin, kLabelWidth + kFieldWidth), gPanelTitle.getText()));

    const int32 fieldLeft = kMargin + kLabelWidth;
    auto addText = [&](int32 row, const char16* label, const char* key, int32 tag)
    {
        panel->addView(new ULabel(rowRect(row, kMargin, kLabelWidth), label, ULabel::kAlignRight));
        std::string text;
        MediaInfo::getText(attributes, key, text);
        String initial;
        initial.fromUtf8(text.c_str());
        auto* value = new UStringValue(initial.text16());
        // Every change is written through to the list at once, so the list
        // is right whenever the dialog closes.
        value->setFormatter(this, tag, false);
        value->setImmediateNotify(true);
        panel->addView(new UTextEdit(rowRect(row, fieldLeft, kFieldWidth), 0, value, nullptr, 0));
        value->releaseRef();
    };
    addText(1, gOriginatorLabel.getText(), "MediaAuthor", kOriginator);
    addText(2, gDescriptionLabel.getText(), "AudioBWFDescription", kDescription);
    addText(3, gReferenceLabel.getText(), "AudioBWFOrigRef", kReference);

    int64 stamp = 0;
    MediaInfo::getInt(attributes, "AudioRecordDate", stamp);
    const CmTime recorded(static_cast<uint32>(stamp));
    String dateText, timeText;
    CmDate(recorded).format(dateText, 0);
    recorded.format(timeText, true);
    auto addBox = [&](int32 row, const char16* label, const String& text, int32 tag)
    {
        panel->addView(new ULabel(rowRect(row, kMargin, kLabelWidth), label, ULabel::kAlignRight));
        auto* value = new UStringValue(text.text16());
        value->setFormatter(this, tag, false);
        value->setImmediateNotify(true);
        panel->addView(new UValueBox(rowRect(row, fieldLeft, kFieldWidth), value));
        value->releaseRef();
    };
    addBox(4, gDateLabel.getText(), dateText, kDate);
    addBox(5, gTimeLabel.getText(), timeText, kTime);

    // The origin as time code, shown in the transport's display format; the
    // value follows the transport, which adds its display offset back.
    double origin = 0.0;
    MediaInfo::getNumber(attributes, "AudioOriginTime", origin);
    const TTime timecode(TTimeDomain::secondsDomain,
                         BroadcastOrigin::timecodeFromOrigin(fileRate(attributes), origin));
    auto* timecodeValue = new TTimeValue(TTime(TTimeDomain::secondsDomain, timecode - displayOffset()));
    timecodeValue->setFormatter(this, kTimecode, false);
    timecodeValue->setImmediateNotify(true);
    panel->addView(
        new ULabel(rowRect(6, kMargin, kLabelWidth), gTimecodeLabel.getText(), ULabel::kAlignRight));
    panel->addView(new UValueBox(rowRect(6, fieldLeft, kFieldWidth), timecodeValue));
    timecodeValue->releaseRef();
    panel->sizeToFit(kMargin, kMargin);
    return panel;
}

void ABroadcastAttrController::update(CmObject* sender, int32 message)
{
    if (!sender || !sender->isA("UValue") || message != UValue::kChanged) return;
    auto* value = static_cast<UValue*>(sender);
    if (value->getTag() == kTimecode && sender->isA("TTimeValue"))
    {
        const TTime shown = static_cast<TTimeValue*>(value)->getTime();
        const TTime timecode(TTimeDomain::secondsDomain, shown + displayOffset());
        MediaInfo::setFloat(attributes, "AudioOriginTime",
                            BroadcastOrigin::originFromTimecode(fileRate(attributes), timecode.seconds()), 0);
        return;
    }
    if (!sender->isA("UStringValue")) return;
    UStringValue& text = *static_cast<UStringValue*>(value);
    int64 stamp = 0;
    MediaInfo::getInt(attributes, "AudioRecordDate", stamp);
    const CmTime current(static_cast<uint32>(stamp));
    switch (value->getTag())
    {
    case kDescription:
        MediaInfo::setWideText(attributes, "AudioBWFDescription", utf8OfValue(text), 0);
        break;
    case kOriginator:
        MediaInfo::setWideText(attributes, "MediaAuthor", utf8OfValue(text), 0);
        break;
    case kReference:
        MediaInfo::setWideText(attributes, "AudioBWFOrigRef", utf8OfValue(text), 2);
        break;
    case kDate:
    {
        CmDate date;
        if (!date.parse(text.getString()) || !date.isValid()) break;
        const CmTime combined(date, current.hour(), current.minute(), current.second());
        MediaInfo::setInt(attributes, "AudioRecordDate", combined.getSeconds(), 2);
        break;
    }
    case kTime:
    {
        CmTime clock;
        if (!clock.parse(text.getString())) break;
        const CmTime combined(CmDate(current), clock.hour(), clock.minute(), clock.second());
        MediaInfo::setInt(attributes, "AudioRecordDate", combined.getSeconds(), 2);
        break;
    }
    default:
        break;
    }
}
