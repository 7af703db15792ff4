#include "audio/files/formats/abroadcastattrcontroller.h"

#include "audio/files/formats/abroadcastchunk.h"
#include "audio/files/formats/mediainfo.h"
#include "base/files/ffiletype.h"
#include "base/object/cmref.h"
#include "base/object/fclass.h"
#include "base/object/finitializer.h"
#include "base/strings/utf8text.h"
#include "base/time/cmdate.h"
#include "base/time/cmtime.h"
#include "base/values/uvalue.h"
#include "gui/controls/ulabel.h"
#include "gui/controls/uvaluebox.h"
#include "gui/text/utextedit.h"
#include "gui/views/uview.h"
#include "transport/values/ttimevalue.h"
#include "transport/values/ttransportdisplayhost.h"

#include <gtest/gtest.h>

#include <cstdlib>

using Veltraxon::String;
using WzMedia::IAttributes;
using WzMedia::PAttributes;

namespace
{

std::string utf8(const Veltraxon::ConstString& text)
{
    return utf8Of(text);
}

std::string textOf(IAttributes* list, const char* key)
{
    std::string value;
    MediaInfo::getText(list, key, value);
    return value;
}

int64 stampOf(IAttributes* list)
{
    int64 stamp = 0;
    MediaInfo::getInt(list, "AudioRecordDate", stamp);
    return stamp;
}

// A transport whose display starts `offset` seconds after its reference.
class OffsetDisplayHost : public TTransportDisplayHost
{
public:
    explicit OffsetDisplayHost(double offset) : offset(offset) { install(this); }
    ~OffsetDisplayHost() { install(nullptr); }
    TTime getDisplayTimeOffset() override { return TTime(TTimeDomain::secondsDomain, offset); }
    int32 getDisplayBarOffset() override { return 0; }
    CmObject* getDisplayFormatObject() override { return nullptr; }
    bool getRunningDisplayTime(TTime&) override { return false; }

private:
    double offset;
};

// The row's control: its value, by the row's tag.
UValue* valueOf(UView* panel, int32 tag)
{
    for (int32 i = 0; i < panel->countSubViews(); ++i)
    {
        UView* view = panel->getSubView(i);
        UValue* value = nullptr;
        if (view->isA("UTextEdit")) value = static_cast<UTextEdit*>(view)->getValue();
        if (view->isA("UValueBox")) value = static_cast<UValueBox*>(view)->getValue();
        if (value && value->getTag() == tag) return value;
    }
    return nullptr;
}

} // namespace

TEST(ABroadcastAttrControllerTest, AControllerMadeByNameHasTheDefaults)
{
    FInitializer::runAll();
    CmObject* made = FClassRegistry::instance()->createInstance("ABroadcastAttrController");
    ASSERT_NE(made, nullptr);
    CmRef<ABroadcastAttrController> controller(static_cast<ABroadcastAttrController*>(made));
    IAttributes* list = controller->getAttributes();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(textOf(list, "AudioBWFDescription"), "Description");
    EXPECT_EQ(textOf(list, "MediaAuthor"), "Author");
    EXPECT_EQ(textOf(list, "AudioBWFOrigRef"), "CCOOONNNNNNNNNNNNHHMMSSRRRRRRRRR");
    EXPECT_EQ(MediaInfo::flagsOf(list, "AudioBWFOrigRef"), 2u);
    EXPECT_EQ(MediaInfo::flagsOf(list, "AudioBWFDescription"), 0u);
    CmTime now;
    now.setNow();
    EXPECT_NEAR(static_cast<double>(stampOf(list)), static_cast<double>(now.getSeconds()), 120.0);
    EXPECT_EQ(MediaInfo::flagsOf(list, "AudioRecordDate"), 2u);
    EXPECT_EQ(utf8(ABroadcastChunkHandler::getFileType().getName()), "Broadcast Wave File");
}

TEST(ABroadcastAttrControllerTest, ThePanelShowsTheRecordInLabelledRows)
{
    CmRef<PAttributes> list(new PAttributes);
    MediaInfo::setNarrowText(list.get(), "MediaAuthor", "Field Recorder", 0);
    MediaInfo::setWideText(list.get(), "AudioBWFDescription", "Scène 4", 0);
    MediaInfo::setNarrowText(list.get(), "AudioBWFOrigRef", "REF1", 2);
    const CmTime recorded(CmDate(17, 5, 2008), 10, 20, 30);
    MediaInfo::setInt(list.get(), "AudioRecordDate", recorded.getSeconds(), 2);
    CmRef<ABroadcastAttrController> controller(new ABroadcastAttrController(list.get()));
    EXPECT_EQ(controller->getAttributes(), list.get());

    CmRef<UView> panel(controller->createView());
    ASSERT_TRUE(panel);
    EXPECT_EQ(utf8(panel->getTitle()), "BroadCast Wave Options");
    std::vector<std::string> labels;
    for (int32 i = 0; i < panel->countSubViews(); ++i)
        if (panel->getSubView(i)->isA("ULabel"))
            labels.push_back(utf8(static_cast<ULabel*>(panel->getSubView(i))->getText()));
    EXPECT_EQ(labels, (std::vector<std::string>{"BroadCast Wave Options", "Originator:", "Description:",
                                                "Reference:", "Date:", "Time:", "Timecode:"}));
    struct Row
    {
        int32 tag;
        const char* text;
    } rows[] = {
        {ABroadcastAttrController::kOriginator, "Field Recorder"},
        {ABroadcastAttrController::kDescription, "Scène 4"},
        {ABroadcastAttrController::kReference, "REF1"},
    };
    for (const Row& row : rows)
    {
        UValue* value = valueOf(panel.get(), row.tag);
        ASSERT_NE(value, nullptr) << row.tag;
        EXPECT_EQ(value->getOwner(), controller.get());
        String shown;
        value->toString(shown);
        EXPECT_EQ(utf8(shown), row.text);
    }
    String dateText, timeText, expectedDate, expectedTime;
    CmDate(17, 5, 2008).format(expectedDate, 0);
    recorded.format(expectedTime, true);
    ASSERT_NE(valueOf(panel.get(), ABroadcastAttrController::kDate), nullptr);
    valueOf(panel.get(), ABroadcastAttrController::kDate)->toString(dateText);
    valueOf(panel.get(), ABroadcastAttrController::kTime)->toString(timeText);
    EXPECT_EQ(utf8(dateText), utf8(expectedDate));
    EXPECT_EQ(utf8(timeText), utf8(expectedTime));
    UValue* timecode = valueOf(panel.get(), ABroadcastAttrController::kTimecode);
    ASSERT_NE(timecode, nullptr);
    EXPECT_TRUE(timecode->isA("TTimeValue"));
    EXPECT_EQ(timecode->getOwner(), controller.get());
    EXPECT_GT(panel->getWidth(), 0);
    EXPECT_GT(panel->getHeight(), 0);
}

TEST(ABroadcastAttrControllerTest, EditsReachTheAttributeList)
{
    CmRef<PAttributes> list(new PAttributes);
    const CmTime recorded(CmDate(17, 5, 2008), 10, 20, 30);
    MediaInfo::setInt(list.get(), "AudioRecordDate", recorded.getSeconds(), 2);
    CmRef<ABroadcastAttrController> controller(new ABroadcastAttrController(list.get()));
    CmRef<UView> panel(controller->createView());

    auto edit = [&](int32 tag, const char16* text)
    { static_cast<UStringValue*>(valueOf(panel.get(), tag))->setString(text); };
    edit(ABroadcastAttrController::kOriginator, u"Zoë");
    edit(ABroadcastAttrController::kDescription, u"A take");
    edit(ABroadcastAttrController::kReference, u"REF2");
    EXPECT_EQ(textOf(list.get(), "MediaAuthor"), "Zoë");
    EXPECT_EQ(textOf(list.get(), "AudioBWFDescription"), "A take");
    EXPECT_EQ(textOf(list.get(), "AudioBWFOrigRef"), "REF2");
    EXPECT_EQ(MediaInfo::flagsOf(list.get(), "AudioBWFOrigRef"), 2u);

    // A new date keeps the time of day; a new time keeps the date.
    String date;
    CmDate(3, 11, 2011).format(date, 0);
    edit(ABroadcastAttrController::kDate, date.text16());
    CmTime stamp(static_cast<uint32>(stampOf(list.get())));
    EXPECT_EQ(CmDate(stamp).getDayNumber(), CmDate(3, 11, 2011).getDayNumber());
    EXPECT_EQ(stamp.hour(), 10);
    EXPECT_EQ(stamp.second(), 30);
    String clock;
    CmTime(CmDate(1, 1, 2000), 7, 8, 9).format(clock, true);
    edit(ABroadcastAttrController::kTime, clock.text16());
    stamp = CmTime(static_cast<uint32>(stampOf(list.get())));
    EXPECT_EQ(CmDate(stamp).getDayNumber(), CmDate(3, 11, 2011).getDayNumber());
    EXPECT_EQ(stamp.hour(), 7);
    EXPECT_EQ(stamp.minute(), 8);
    EXPECT_EQ(stamp.second(), 9);

    // Text that is no date changes nothing, nor does anything but a value.
    const int64 before = stampOf(list.get());
    edit(ABroadcastAttrController::kDate, u"no date");
    EXPECT_EQ(stampOf(list.get()), before);
    CmRef<UStringValue> stray(new UStringValue(u"x"));
    stray->setFormatter(controller.get(), ABroadcastAttrController::kTimecode, false);
    stray->setString(u"y");
    controller->update(list.get(), UValue::kChanged);
    EXPECT_EQ(stampOf(list.get()), before);
    EXPECT_EQ(textOf(list.get(), "MediaAuthor"), "Zoë");
}

// The origin is shown as time code less the transport's display offset, and an
// edit adds the offset back before it becomes the origin again.
TEST(ABroadcastAttrControllerTest, TheTimecodeRowShowsAndSetsTheOrigin)
{
    struct Case
    {
        bool withRate;
        double offset;
    } cases[] = {{true, 0.0}, {true, 10.0}, {false, 0.0}, {false, -3.5}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "rate " << c.withRate << ", offset " << c.offset);
        const double rate = c.withRate ? 48000.0 : 44100.0;
        CmRef<PAttributes> list(new PAttributes);
        if (c.withRate) MediaInfo::setFloat(list.get(), "AudioSampleRate", 48000.0, 0);
        MediaInfo::setFloat(list.get(), "AudioOriginTime", 3725.5, 0);
        OffsetDisplayHost host(c.offset);
        CmRef<ABroadcastAttrController> controller(new ABroadcastAttrController(list.get()));
        CmRef<UView> panel(controller->createView());
        auto* value = static_cast<TTimeValue*>(valueOf(panel.get(), ABroadcastAttrController::kTimecode));
        ASSERT_NE(value, nullptr);
        EXPECT_NEAR(value->getTime().seconds(), BroadcastOrigin::timecodeFromOrigin(rate, 3725.5) - c.offset,
                    1e-9);

        value->setTime(TTime(TTimeDomain::secondsDomain, 100.0), true);
        double origin = 0.0;
        ASSERT_TRUE(MediaInfo::getFloat(list.get(), "AudioOriginTime", origin));
        EXPECT_NEAR(origin, BroadcastOrigin::originFromTimecode(rate, 100.0 + c.offset), 1e-9);
        EXPECT_EQ(MediaInfo::flagsOf(list.get(), "AudioOriginTime"), 0u);
    }
}
