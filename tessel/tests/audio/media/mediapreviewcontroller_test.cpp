// The media browser's preview pane: its shared switches, the controllers it
// makes from the registered factories, the choice by media type, and what the
// controller in use hears.

#include "audio/files/audiofile.h"
#include "audio/media/pattributes.h"
#include "audio/media/ppreviewcontrollerbase.h"
#include "audio/plugins/presets/wzmediastandins.h"
#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/strings/variant.h"
#include "base/values/uvalue.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/urect.h"
#include "gui/values/uvaluecontainer.h"
#include "gui/views/uview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace WzMedia;

namespace
{

// A medium of one media type.
class FakeMedium : public CmObject, public WzMedia::IMedium
{
public:
    explicit FakeMedium(const char* type) : attributes(new PAttributes)
    {
        if (type) attributes->setAttribute("MediaType", Variant(type), 0);
    }
    ~FakeMedium() override { attributes->releaseRef(); }
    FakeMedium(const FakeMedium&) = delete;
    CmObject* clone() const override { return nullptr; }
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, IMedium::iid))
        {
            addRef();
            *obj = static_cast<IMedium*>(this);
            return Veltraxon::kResultOk;
        }
        return CmObject::queryInterface(iid, obj);
    }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    WzMedia::IAttributes* getInfo() override { return attributes; }
    bool saveInfo() override { return false; }
    bool setChunkEnabled(const char*, bool) override { return false; }
    bool canWrite() override { return false; }
    bool isAvailable() override { return true; }

private:
    PAttributes* attributes;
};

// A preview that writes down what it hears, under the type it was made for.
std::vector<std::string> gHeard;

class RecordingPreview : public PPreviewControllerBase
{
public:
    explicit RecordingPreview(const char* type) : type(type) {}
    const char8* mediaType() override { return type; }
    void setMedia(const std::vector<CmObject*>& media, bool force) override
    {
        gHeard.push_back(std::string(type) + " media " + std::to_string(media.size()) +
                         (force ? " auto" : ""));
    }
    void valueChanged(UValue* value) override
    {
        const char* name = getContainer() ? getContainer()->getValues()->getNameOf(value) : nullptr;
        gHeard.push_back(std::string(type) + " value " + (name ? name : "?"));
    }
    void stop() override { gHeard.push_back(std::string(type) + " stop"); }
    UView* createView(const Veltraxon::Rect& rect, int32 flags) override
    {
        gHeard.push_back(std::string(type) + " view " + std::to_string(flags));
        return new UView(rect);
    }

private:
    const char* type;
};

IPreviewController* makeAudioPreview()
{
    return new RecordingPreview("Audio");
}
IPreviewController* makeMidiPreview()
{
    return new RecordingPreview("TrackPreset|Midi");
}

class PreviewPaneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kept = PreviewControllerFactories::list();
        for (auto factory : kept)
            PreviewControllerFactories::remove(factory);
        PreviewControllerFactories::add(&makeAudioPreview);
        PreviewControllerFactories::add(&makeMidiPreview);
        pane = new MediaPreviewController;
        gHeard.clear();
    }
    void TearDown() override
    {
        pane->releaseRef();
        for (CmObject* medium : media)
            medium->releaseRef();
        PreviewControllerFactories::remove(&makeAudioPreview);
        PreviewControllerFactories::remove(&makeMidiPreview);
        for (auto factory : kept)
            PreviewControllerFactories::add(factory);
    }
    CmObject* medium(const char* type)
    {
        media.push_back(new FakeMedium(type));
        return media.back();
    }
    const char8* currentType() const
    {
        return pane->getCurrentController() ? pane->getCurrentController()->mediaType() : "<none>";
    }
    UValue* value(const char* name) { return pane->getValues()->findValue(name); }

    static int32 countViews(UView* view)
    {
        int32 count = 0;
        for (UView* child : view->subViews())
        {
            (void)child;
            ++count;
        }
        return count;
    }

    MediaPreviewController* pane = nullptr;
    std::vector<CmObject*> media;
    std::vector<PreviewControllerFactories::Factory> kept;
};

TEST_F(PreviewPaneTest, TheSharedSwitchesHaveTheirTagsAndFirstStates)
{
    const struct
    {
        const char* name;
        int32 tag;
        int32 initial;
    } switches[] = {{"start", 20, 0},    {"stop", 21, 0},          {"pause", 22, 0},
                    {"cycle", 23, 0},    {"activate", 24, 1},      {"contextMode", 25, 1},
                    {"autoplay", 26, 1}, {"transportSync", 27, 0}, {"previewActive", 28, 1}};
    for (const auto& s : switches)
    {
        SCOPED_TRACE(s.name);
        UValue* found = value(s.name);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->getTag(), s.tag);
        EXPECT_EQ(found->getValue(), s.initial);
    }
    UValue* volume = value("commonpreviewvolume");
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->getTag(), 29);
    EXPECT_FLOAT_EQ(volume->getFloatValue(), 0.75f);
    EXPECT_FLOAT_EQ(volume->getFloatMin(), 0.0f);
    EXPECT_FLOAT_EQ(volume->getFloatMax(), 1.0f);
    EXPECT_TRUE(isPreviewActive(pane));
    EXPECT_TRUE(isAutoplay(pane));
    // The pane's own lookup answers the same values, the skin's controls bind there.
    EXPECT_EQ(pane->findValue("activate"), value("activate"));
}

TEST_F(PreviewPaneTest, EveryFactoryGivesOneControllerThatSeesThePaneAndTheMediaTypeChoosesAmongThem)
{
    ASSERT_EQ(pane->countControllers(), 2);
    EXPECT_STREQ(pane->getControllerAt(0)->mediaType(), "Audio");
    EXPECT_STREQ(pane->getControllerAt(1)->mediaType(), "TrackPreset|Midi");
    auto* base = static_cast<PPreviewControllerBase*>(pane->getControllerAt(1));
    EXPECT_EQ(base->getContainer(), pane);
    // The controllers hold the pane's container face, the one its query answers.
    void* face = nullptr;
    ASSERT_EQ(pane->queryInterface(IPreviewContainer::iid, &face), Veltraxon::kResultOk);
    EXPECT_EQ(face, static_cast<void*>(base->getContainer()));
    EXPECT_EQ(pane->getRefCount(), 2);
    static_cast<IPreviewContainer*>(face)->release();
    EXPECT_EQ(pane->getRefCount(), 1) << "the face counts on the pane's one count";
    EXPECT_EQ(base->getContainer()->getValues(), pane->getValues());
    EXPECT_EQ(base->getObject("cycle"), value("cycle")) << "the pane's values through the base";
    EXPECT_EQ(base->getObject("nothing"), nullptr);

    const struct
    {
        const char* what;
        std::vector<const char*> types; // null: an object that is no medium
        const char* current;
        std::vector<std::string> heard;
    } steps[] = {
        {"a MIDI preset", {"TrackPreset|Midi"}, "TrackPreset|Midi", {"TrackPreset|Midi media 1 auto"}},
        {"the same type keeps it",
         {"TrackPreset|Midi", "Audio"},
         "TrackPreset|Midi",
         {"TrackPreset|Midi media 2 auto"}},
        {"another type stops it", {"Audio"}, "Audio", {"TrackPreset|Midi stop", "Audio media 1 auto"}},
        {"no medium keeps the one in use", {nullptr}, "Audio", {"Audio media 1 auto"}},
        {"a type nobody previews", {"Folder"}, "<none>", {"Audio stop"}},
        {"back to audio", {"Audio"}, "Audio", {"Audio media 1 auto"}},
        {"nothing selected", {}, "<none>", {"Audio stop"}},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        gHeard.clear();
        std::vector<CmObject*> list;
        for (const char* type : step.types)
        {
            if (type)
                list.push_back(medium(type));
            else
            {
                media.push_back(new UValue);
                list.push_back(media.back());
            }
        }
        pane->setMedia(list, true);
        EXPECT_STREQ(currentType(), step.current);
        EXPECT_EQ(gHeard, step.heard);
    }
}

TEST_F(PreviewPaneTest, EditsOfTheSwitchesReachTheControllerInUseExceptThoseThePaneAnswers)
{
    pane->setMedia({medium("Audio")}, false);
    const struct
    {
        const char* what;
        const char* name;
        int32 to;
        std::vector<std::string> heard;
        std::vector<std::pair<const char*, int32>> after;
    } edits[] = {
        {"start goes on", "start", 1, {"Audio value start"}, {}},
        {"activate goes on", "activate", 0, {"Audio value activate"}, {{"activate", 0}}},
        {"previewActive drives activate and autoplay",
         "previewActive",
         0,
         {"Audio value activate", "Audio stop"},
         {{"activate", 0}, {"autoplay", 0}}},
        {"autoplay back on plays nothing by itself", "autoplay", 1, {}, {{"autoplay", 1}}},
        {"context mode off takes the sync with it", "contextMode", 0, {}, {{"transportSync", 0}}},
        {"sync on brings the context mode", "transportSync", 1, {}, {{"contextMode", 1}}},
        {"sync off leaves the context mode", "transportSync", 0, {}, {{"contextMode", 1}}},
        {"context mode on takes the sync with it", "contextMode", 1, {}, {{"transportSync", 1}}},
    };
    for (const auto& edit : edits)
    {
        SCOPED_TRACE(edit.what);
        gHeard.clear();
        value(edit.name)->editValue(edit.to);
        EXPECT_EQ(gHeard, edit.heard);
        for (auto [name, state] : edit.after)
            EXPECT_EQ(value(name)->getValue(), state) << name;
    }
    gHeard.clear();
    value("commonpreviewvolume")->setFloatValue(0.25f, false);
    value("commonpreviewvolume")->signalEdit();
    EXPECT_EQ(gHeard, (std::vector<std::string>{"Audio value commonpreviewvolume"}));
    gHeard.clear();
    pane->stop();
    EXPECT_EQ(gHeard, (std::vector<std::string>{"Audio stop"}));
    // Without a controller in use nobody hears anything.
    pane->setMedia({}, false);
    gHeard.clear();
    value("start")->editValue(1);
    pane->stop();
    EXPECT_TRUE(gHeard.empty());
}

TEST_F(PreviewPaneTest, ThePreviewerPaneHoldsTheViewOfTheControllerInUse)
{
    EXPECT_EQ(pane->createView("other", nullptr), nullptr);
    FViewNode node(0, "previewer", "view", URect(10, 20, 310, 120));
    UView* previewer = pane->createView("previewer", &node);
    ASSERT_NE(previewer, nullptr);
    EXPECT_EQ(countViews(previewer), 0) << "no controller yet";
    pane->setMedia({medium("TrackPreset|Midi")}, false);
    ASSERT_EQ(countViews(previewer), 1);
    UView* shown = previewer->getFirstSubView();
    EXPECT_EQ(shown->getFrameRect(), URect(0, 0, 300, 100)) << "the pane's size at the origin";
    pane->setMedia({medium("Audio")}, false);
    EXPECT_EQ(countViews(previewer), 1) << "the old view went";
    EXPECT_EQ(gHeard.back(), "Audio media 1");
    pane->setMedia({}, false);
    EXPECT_EQ(countViews(previewer), 0);
    previewer->releaseRef();
}

TEST_F(PreviewPaneTest, ASwitchHeldLongerThanThePaneEditsNobody)
{
    pane->setMedia({medium("Audio")}, false);
    UValue* activate = value("activate");
    activate->addRef();
    pane->releaseRef();
    pane = new MediaPreviewController;
    gHeard.clear();
    activate->editValue(0);
    EXPECT_TRUE(gHeard.empty());
    activate->releaseRef();
}

} // namespace

namespace
{

// The answer the pane leaves on a command request, 0 when it left none.
int32 mediaAnswer(CmObject& pane, const char8* message, const char8* category, const char8* name)
{
    FMessage request(message);
    request.setObject("Action", new GAction(category, name), 1);
    pane.notify(request);
    return int32(request.getInt("Answer"));
}

} // namespace

TEST_F(PreviewPaneTest, MediaActionsPressOrToggleTheirSwitchAndAskingChangesNothing)
{
    std::vector<CmObject*> chosen{medium("Audio")};
    pane->setMedia(chosen, false);
    ASSERT_STREQ(currentType(), "Audio");
    const struct
    {
        const char8* action;
        const char8* value;
        bool press; // set to 1, else toggled
    } cases[] = {
        {"Preview Start", "start", true},
        {"Preview Stop", "stop", true},
        {"Preview Active On/Off", "activate", false},
        {"Preview AutoPlay On/Off", "autoplay", false},
        {"Preview Cycle On/Off", "cycle", false},
        {"Preview in Context On/Off", "contextMode", false},
        {"Preview Sync On/Off", "transportSync", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.action);
        std::vector<int32> before;
        for (int32 i = 0; i < pane->getValues()->countValues(); ++i)
            before.push_back(pane->getValues()->getValueAt(i)->getValue());
        const int32 was = value(c.value)->getValue();
        gHeard.clear();
        EXPECT_EQ(mediaAnswer(*pane, "CanInterpret", "Media", c.action), 1);
        for (int32 i = 0; i < pane->getValues()->countValues(); ++i)
            EXPECT_EQ(pane->getValues()->getValueAt(i)->getValue(), before[size_t(i)]) << "asking changed a switch";
        EXPECT_TRUE(gHeard.empty());
        EXPECT_EQ(mediaAnswer(*pane, "Interpret", "Media", c.action), 1);
        EXPECT_EQ(value(c.value)->getValue(), c.press ? 1 : 1 - was);
    }

    // A press of a switch already down still reaches the controller.
    ASSERT_EQ(value("start")->getValue(), 1);
    gHeard.clear();
    EXPECT_EQ(mediaAnswer(*pane, "Interpret", "Media", "Preview Start"), 1);
    EXPECT_EQ(gHeard, std::vector<std::string>{"Audio value start"});

    // Other categories and other names are not taken (no answer is 0).
    const int32 startBefore = value("start")->getValue();
    const int32 cycleBefore = value("cycle")->getValue();
    EXPECT_EQ(mediaAnswer(*pane, "CanInterpret", "Transport", "Preview Stop"), 0);
    EXPECT_EQ(mediaAnswer(*pane, "Interpret", "Transport", "Preview Cycle On/Off"), 0);
    EXPECT_EQ(mediaAnswer(*pane, "Interpret", "Media", "Preview Shuffle"), 0);
    EXPECT_EQ(value("start")->getValue(), startBefore);
    EXPECT_EQ(value("cycle")->getValue(), cycleBefore);
    FMessage bare("Interpret");
    EXPECT_FALSE(pane->notify(bare));
}
