// The popup slider builds the skin's "PopupSliderHorizontal" or
// "PopupSliderVertical" template when the skin has one with its slider.

#include "base/values/uvalue.h"
#include "buildtesting.h"
#include "gui/controls/upopupslider.h"
#include "gui/controls/uslider.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uidescription.h"
#include "gui/skin/uiconstructiontable.h"
#include "gui/skin/uiwizard.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// The application wizard's description replaced for the scope's life.
class PopupSkinScope
{
public:
    explicit PopupSkinScope(const std::string& templates)
    {
        saved = UIWizard::instance()->peekDescription();
        if (saved) saved->retain();
        UIWizard::instance()->setDescription(nullptr);
        UIWizard::instance()->parseText(("<skin><templates>" + templates + "</templates></skin>").c_str());
    }
    ~PopupSkinScope()
    {
        UIWizard::instance()->setDescription(saved);
        if (saved) saved->release();
    }
    PopupSkinScope(const PopupSkinScope&) = delete;
    PopupSkinScope& operator=(const PopupSkinScope&) = delete;

private:
    UIDescription* saved = nullptr;
};

// The slider element's row until its own lands: a plain slider.
UView* makePopupTemplateSlider(UIBuildContext& context)
{
    return new USlider(context.rect, 0, context.value);
}

} // namespace

using BuildTesting::rectOf;

TEST(PopupSliderTemplate, TheSkinsTemplateSizesTheWindowAndGivesTheSlider)
{
    UIConstructionTable::RowOverride slider(57, &makePopupTemplateSlider);
    PopupSkinScope skin("<template name='PopupSliderHorizontal' size='0,0,200,30'>"
                        "<slider name='popupSlider' size='4,5,190,20'/></template>"
                        "<template name='PopupSliderVertical' size='0,0,24,160'>"
                        "<slider name='other' size='2,2,20,150'/></template>");
    auto* value = new UIntValue(0, 100);

    auto* horizontal = new UPopupSlider(value, UPopupSlider::kHorizontal);
    EXPECT_EQ(horizontal->getFrameRect().getWidth(), 200);
    EXPECT_EQ(horizontal->getFrameRect().getHeight(), 30);
    ASSERT_NE(horizontal->getSlider(), nullptr);
    EXPECT_EQ(horizontal->getSlider()->getValue(), value);
    EXPECT_EQ(rectOf(horizontal->getSlider()->getFrameRect()), rectOf(URect(4, 5, 194, 25)));
    horizontal->releaseRef();

    // A template without a slider named "popupSlider" is not used.
    auto* vertical = new UPopupSlider(value, UPopupSlider::kVertical);
    EXPECT_EQ(vertical->getFrameRect().getWidth(), UPopupSlider::kThickness);
    ASSERT_NE(vertical->getSlider(), nullptr);
    EXPECT_EQ(rectOf(vertical->getSlider()->getFrameRect()), rectOf(URect(3, 3, 17, 147)));
    vertical->releaseRef();
    value->releaseRef();
}
