// What the layers below the GUI ask of it before and after a GUI host is
// installed.

#include "base/controller/fguihost.h"
#include "base/object/cmobject.h"
#include "base/object/fseam.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{

struct GuiHostProbe : FGuiHost
{
    CmObject* getApplication() const override { return application; }
    CmObject* application = nullptr;
};

int64 guiHostFixedClock()
{
    return 42;
}

} // namespace

TEST(FGuiHost, TheApplicationComesFromTheInstalledHostAndIsNullWithoutOne)
{
    const FSeam* seam = FSeam::find("FGuiHost::install");
    ASSERT_NE(seam, nullptr);
    EXPECT_STREQ(seam->getLayer(), "frame_gui");
    FGuiHost* const before = FGuiHost::install(nullptr);
    EXPECT_EQ(FGuiHost::get(), nullptr);
    EXPECT_EQ(FGuiHost::application(), nullptr);
    EXPECT_FALSE(seam->isInstalled());

    CmObject application;
    GuiHostProbe host;
    host.application = &application;
    EXPECT_EQ(FGuiHost::install(&host), nullptr);
    EXPECT_TRUE(seam->isInstalled());
    EXPECT_EQ(FGuiHost::get(), &host);
    EXPECT_EQ(FGuiHost::application(), &application);
    host.application = nullptr;
    EXPECT_EQ(FGuiHost::application(), nullptr) << "asked each time, not kept";

    EXPECT_EQ(FGuiHost::install(before), &host);
}

TEST(FGuiHost, TheThreadAndTheClockAnswerWithoutAHost)
{
    FGuiHost* const before = FGuiHost::install(nullptr);
    EXPECT_TRUE(FGuiHost::isMainThread());
    bool otherThread = true;
    std::thread([&] { otherThread = FGuiHost::isMainThread(); }).join();
    EXPECT_FALSE(otherThread);

    const int64 first = FGuiHost::getSystemTime();
    EXPECT_GT(first, 0);
    EXPECT_GE(FGuiHost::getSystemTime(), first);
    const FGuiHost::Clock previous = FGuiHost::setClock(&guiHostFixedClock);
    EXPECT_EQ(FGuiHost::getSystemTime(), 42);
    EXPECT_EQ(FGuiHost::setClock(previous), &guiHostFixedClock);
    EXPECT_GE(FGuiHost::getSystemTime(), first);
    FGuiHost::install(before);
}
