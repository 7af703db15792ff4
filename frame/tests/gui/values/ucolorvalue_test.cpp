// The value kinds that carry drawing and command objects: colours, bitmaps
// and values bound to a command.

#include "gui/values/ucolorvalue.h"

#include "base/object/fclass.h"
#include "gui/commands/gcommand.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/ucolor.h"
#include "gui/values/gcommandvalue.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Goes through the multi-byte form because the expectations compare 8-bit text; a null `text8()`
// becomes "" so that no `std::string` is built from null.
std::string textOf(const UValue& value)
{
    Veltraxon::String text;
    value.toString(text);
    text.toMultiByte();
    return text.text8() ? text.text8() : "";
}

// Counts only `kChanged`, so the total is the number of times a change was told, whatever other
// codes arrive.
struct Counter : CmObject
{
    void update(CmObject*, int32 code) override { count += code == UValue::kChanged ? 1 : 0; }
    int count = 0;
};

} // namespace

TEST(UColorValue, ShowsAndReadsPackedColours)
{
    UColorValue colour;
    EXPECT_EQ(colour.getMin(), 0);
    EXPECT_EQ(colour.getMax(), INT32_MAX);
    colour.setValue(0xFF8000);
    EXPECT_EQ(textOf(colour), "#FF8000");
    const struct
    {
        const char16* text;
        int32 read;
    } texts[] = {{u"#FF8000", 0xFF8000}, {u"255", 0xFF},       {u"#ff", 0xFF},   {u"", 0xFF},
                 {u"-1", 0xFF},          {u"#FFFFFFFF", 0xFF}, {u"green", 0xFF}, {u"#1", 1},
                 {u"16777215", 0xFFFFFF}};
    // The rows share one value, so their order matters: "255" sets 0xFF, and "", "-1", "#FFFFFFFF"
    // and "green" then expect that 0xFF to stay because the text is not taken.
    for (const auto& t : texts)
    {
        colour.fromString(t.text);
        EXPECT_EQ(colour.getValue(), t.read);
    }
    colour.setColor(UColor::fromRgb(0x123456));
    EXPECT_EQ(colour.getValue(), 0x123456);
    UColor out;
    EXPECT_TRUE(colour.getColor(out));
    EXPECT_EQ(out.getRGB(), 0x123456u);

    CmObject* made = FClassRegistry::instance()->createInstance("UColorValue");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isA("UIntValue"));
    made->releaseRef();
}

TEST(UBitmapValue, HoldsOneBitmapAndTellsAChangeOnce)
{
    auto* bitmap = new UBitmap;
    auto* other = new UBitmap;
    {
        UBitmapValue value;
        // The counts are read straight after the setters, so the notification must not wait for a
        // later pass.
        value.setImmediateNotify(true);
        Counter counter;
        value.addDependent(&counter);
        value.setBitmap(bitmap);
        value.setBitmap(bitmap);
        value.setBitmap(nullptr); // refused
        EXPECT_EQ(counter.count, 1);
        EXPECT_EQ(value.getBitmap(), bitmap);
        // One reference is the test's own from `new`, the other the value's; setting the same
        // bitmap again added none.
        EXPECT_EQ(bitmap->getRefCount(), 2);
        {
            // The copy takes a reference of its own and gives it back at the end of this block.
            UBitmapValue copy(value);
            EXPECT_EQ(bitmap->getRefCount(), 3);
        }
        value.setBitmapEdited(other);
        // The value let go of the first bitmap and took the second, which leaves only the test's
        // reference on the first.
        EXPECT_EQ(bitmap->getRefCount(), 1);
        EXPECT_EQ(other->getRefCount(), 2);
        EXPECT_EQ(counter.count, 2);
        // `counter` is declared after `value` and so destroyed before it; it has to be unhooked
        // first, or the value would keep a pointer to a dead dependent.
        value.removeDependent(&counter);
        EXPECT_EQ(textOf(value), "Off"); // still the plain value's text
    }
    EXPECT_EQ(other->getRefCount(), 1);
    bitmap->releaseRef();
    other->releaseRef();
}

TEST(GCommandValue, ItsControllerIsTheCommand)
{
    GCommandManager& manager = GCommandManager::instance();
    GCommand* command = manager.addCommand("ValueKindTests", "Toggle");
    ASSERT_NE(command, nullptr);
    GCommandValue byName("ValueKindTests", "Toggle");
    EXPECT_EQ(byName.getCommand(), command);
    EXPECT_EQ(byName.getController(), command);
    EXPECT_EQ(byName.getTag(), 0);
    GCommandValue direct(command);
    EXPECT_EQ(direct.getCommand(), command);
    GCommandValue missing("ValueKindTests", "Absent");
    EXPECT_EQ(missing.getCommand(), nullptr);
    GCommandValue none;
    EXPECT_EQ(none.getController(), nullptr);
    // Both values still point at the command, so they are detached before the manager drops it.
    byName.setController(nullptr, 0, false);
    direct.setController(nullptr, 0, false);
    manager.removeCommands("ValueKindTests");

    CmObject* made = FClassRegistry::instance()->createInstance("GCommandValue");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<GCommandValue*>(made)->getCommand(), nullptr);
    made->releaseRef();
    made = FClassRegistry::instance()->createInstance("UBitmapValue");
    ASSERT_NE(made, nullptr);
    made->releaseRef();
}
