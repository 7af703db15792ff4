// The gadget viewer's scheme: a scroll bar from the skin's lite bitmaps once
// the collection holds a bar's twelve pieces, everything else (and every bar
// of a skin without them) from the scheme it delegates to.

#include "remote/premoteitemgadgetviewerscheme.h"

#include "frame/tests/gui/skin/skintesting.h"

#include "base/values/uvalue.h"
#include "gui/controls/ubitmapscrollbar.h"
#include "gui/description/uguidescription.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/ubitmap.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/uscrollbar.h"

#include <gtest/gtest.h>

#include <string>

using SkinTesting::DescriptionRef;
using SkinTesting::SkinFolder;

namespace
{

// Notes what it is asked to make.
class RecordingScheme : public UScheme
{
public:
    UView* createControl(int32 kind, const URect& rect, const char16* title, int32 style,
                         UValue* value) const override
    {
        asked.push_back(kind);
        return UScheme::createControl(kind, rect, title, style, value);
    }
    mutable std::vector<int32> asked;
};

// A skin whose "bcScrollbarsLite" holds `pieces` pictures of 10 x 20
// (without the element when `pieces` is negative), installed as the
// application's for the fixture's life.
class LiteSkin
{
public:
    explicit LiteSkin(int32 pieces)
    {
        skin.picture("p.png", 10, 20);
        std::string collection;
        if (pieces >= 0)
        {
            collection = "<collection name=\"bcScrollbarsLite\">";
            for (int32 i = 0; i < pieces; ++i)
                collection += "<bitmap name=\"lite" + std::to_string(i) + "\" path=\"p.png\"/>";
            collection += "</collection>\n";
        }
        skin.description(collection);
        description = std::make_unique<DescriptionRef>(skin.load());
        saved = UIWizard::instance()->peekDescription();
        if (saved) saved->retain();
        UIWizard::instance()->setDescription(description->get());
        UGuiDescription::notifySkinChanged();
    }
    ~LiteSkin()
    {
        UIWizard::instance()->setDescription(saved);
        if (saved) saved->release();
        UGuiDescription::notifySkinChanged();
    }
    LiteSkin(const LiteSkin&) = delete;
    LiteSkin& operator=(const LiteSkin&) = delete;
    bool loaded() const { return description->get() != nullptr; }

private:
    SkinFolder skin;
    std::unique_ptr<DescriptionRef> description;
    UIDescription* saved = nullptr;
};

} // namespace

TEST(GadgetViewerScheme, MoreThanElevenLiteBitmapsMakeALiteBarWithoutArrows)
{
    const struct
    {
        const char* name;
        int32 pieces;
        bool lite;
    } cases[] = {{"no collection", -1, false},
                 {"one piece", 1, false},
                 {"eleven", 11, false},
                 {"twelve", 12, true},
                 {"sixteen", 16, true}};
    for (const auto& c : cases)
    {
        LiteSkin skin(c.pieces);
        ASSERT_TRUE(skin.loaded()) << c.name;
        EXPECT_EQ(PRemoteItemGadgetViewerScheme::getScrollBarBitmaps().count(), std::max(c.pieces, 0))
            << c.name;
        auto* delegate = new RecordingScheme;
        auto* scheme = new PRemoteItemGadgetViewerScheme(delegate);
        for (const int32 orientation : {0, 1})
        {
            UScrollValue value;
            UView* bar = scheme->createControl(UScheme::kScrollBar, URect(0, 0, 200, 200), nullptr,
                                               orientation, &value);
            ASSERT_NE(bar, nullptr) << c.name;
            auto* lite = dynamic_cast<UBitmapScrollBar*>(bar);
            EXPECT_EQ(lite != nullptr, c.lite) << c.name;
            EXPECT_EQ(bar->isA("UScrollBar"), !c.lite) << c.name << ": the delegate's bar";
            if (lite)
            {
                // The requested orientation, end pieces, the track under the
                // thumb and no arrows; as thick as the up or left arrow.
                EXPECT_EQ(lite->getStyle(), orientation | 0x0E) << c.name;
                EXPECT_EQ(lite->getCapLength(), 0) << c.name;
                EXPECT_EQ(lite->getThickness(), orientation ? 10 : 20) << c.name;
                EXPECT_EQ(lite->getValue(), &value) << c.name;
            }
            bar->release();
        }
        EXPECT_EQ(delegate->asked.size(), c.lite ? 0u : 2u) << c.name;

        // Every other kind is the delegate's, lite bitmaps or not.
        delegate->asked.clear();
        UIntValue value(0, 1);
        for (const int32 kind :
             {UScheme::kTextButton, UScheme::kCheckBox, UScheme::kRadioButton, UScheme::kSlider})
            if (UView* made = scheme->createControl(kind, URect(0, 0, 100, 20), u"x", 0, &value))
                made->release();
        EXPECT_EQ(delegate->asked, std::vector<int32>({UScheme::kTextButton, UScheme::kCheckBox,
                                                       UScheme::kRadioButton, UScheme::kSlider}))
            << c.name;
        scheme->release();
        delegate->release();
    }
}

TEST(GadgetViewerScheme, ItsLookAndMetricsAreTheDelegatesAndItIsOneInstanceOverTheDefault)
{
    auto* delegate = new RecordingScheme;
    delegate->setMetric(UScheme::kScrollBarWidth, 9);
    auto* scheme = new PRemoteItemGadgetViewerScheme(delegate);
    EXPECT_EQ(scheme->getMetric(UScheme::kScrollBarWidth), 9);
    EXPECT_EQ(&scheme->getColor(0), &delegate->getColor(0));
    EXPECT_TRUE(scheme->isA("UDelegatingScheme"));
    scheme->release();
    delegate->release();

    PRemoteItemGadgetViewerScheme* program = PRemoteItemGadgetViewerScheme::instance();
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(PRemoteItemGadgetViewerScheme::instance(), program) << "one program-wide instance";
    EXPECT_NE(program->getDelegate(), nullptr);
    EXPECT_NE(program->getDelegate(), program);
    EXPECT_NE(UScheme::peekCurrent(), program) << "asking for it does not make it current";
}

// Released at the program's end while a list still has it current, it stops
// being the current scheme; released while another scheme is current, it
// leaves that one alone.
TEST(GadgetViewerScheme, ItsReleaseClearsTheCurrentSchemeOnlyWhereItIsTheCurrentOne)
{
    UScheme* before = UScheme::peekCurrent();
    UScheme::setCurrent(PRemoteItemGadgetViewerScheme::instance());
    PRemoteItemGadgetViewerScheme::releaseInstance();
    EXPECT_EQ(UScheme::peekCurrent(), nullptr) << "a released scheme stays current";

    auto* other = new RecordingScheme;
    PRemoteItemGadgetViewerScheme::instance();
    UScheme::setCurrent(other);
    PRemoteItemGadgetViewerScheme::releaseInstance();
    EXPECT_EQ(UScheme::peekCurrent(), other) << "another scheme's turn was ended";
    UScheme::setCurrent(before);
    other->release();
}
