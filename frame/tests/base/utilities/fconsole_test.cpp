/*
 * Checks FConsole through a subclass that records what is written and reads from a fixed text.
 * Deferred writes become messages in the one global FMessenger and reach the console's write only
 * when deliverMessages runs, on the thread that calls it. The messenger is shared by the tests, so
 * those that queue text also deliver it before they end. The rest covers direct notification,
 * interface identity and reference counts, line reading, formatted output and the defaults of the
 * base class.
 */
#include "base/utilities/fconsole.h"

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/iids.h"
#include "base/strings/fstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace Veltraxon;

namespace
{

// Lives outside the console, so a test can still read it after the last releaseRef has deleted the
// console. It must outlive the console, which holds it by reference and writes to it even in its
// destructor.
struct Record
{
    std::vector<std::u16string> written;
    std::vector<std::thread::id> threads;
    bool destroyed = false;
};

// A console that records what it is given and reads from a fixed input.
class TestConsole : public FConsole
{
public:
    using FConsole::write;
    using FConsole::writeDeferred;

    explicit TestConsole(Record& record, std::u16string input = u"") : record(record), input(std::move(input))
    {
    }
    ~TestConsole() override { record.destroyed = true; }

    // Direct and delivered writes both end here. The result is the number of characters, which
    // printf and newLine hand on to their callers.
    int32 write(const char16* text) override
    {
        record.written.emplace_back(text);
        record.threads.push_back(std::this_thread::get_id());
        return static_cast<int32>(record.written.back().size());
    }
    // Returns 0 once the input is used up, which readLine takes as the end of the line.
    char16 readChar() override { return position < input.size() ? input[position++] : 0; }

private:
    Record& record;
    std::u16string input;
    std::size_t position = 0;
};

using Texts = std::vector<std::u16string>;

FMessenger& messenger()
{
    // EXPECT is used because the ASSERT macros of gtest return without a value and would not
    // compile in a function that returns a reference.
    FMessenger* global = FMessenger::instance();
    EXPECT_NE(global, nullptr);
    return *global;
}

// The message a deferred write posts, as it is delivered.
FMessage* deferWrite(CmObject* text)
{
    auto* message = new FMessage("DeferWrite");
    // With a null text the message carries the right name but no "CmString" entry, a case notify
    // has to cope with.
    if (text) message->setObject("CmString", text, 1);
    return message;
}

} // namespace

// ---------------------------------------------------------------------------
// Deferred writing

TEST(FConsole, DeferredTextIsWrittenWhenTheMessengerDelivers)
{
    Record record;
    auto* console = new TestConsole(record);
    console->writeDeferred(u"first");
    console->writeDeferred("second");
    // Nothing may be written yet: both calls have only queued a message, whichever character width
    // they were given.
    EXPECT_TRUE(record.written.empty());
    EXPECT_TRUE(messenger().hasMessages(static_cast<CmObject*>(console)));

    messenger().deliverMessages();
    EXPECT_EQ(record.written, (Texts{u"first", u"second"}));
    EXPECT_FALSE(messenger().hasMessages(static_cast<CmObject*>(console)));
    console->releaseRef();
}

TEST(FConsole, EmptyOrMissingTextPostsNothing)
{
    Record record;
    auto* console = new TestConsole(record);
    console->writeDeferred("");
    console->writeDeferred(u"");
    console->writeDeferred(static_cast<const char8*>(nullptr));
    console->writeDeferred(static_cast<const char16*>(nullptr));
    // Through the interface an empty text is still answered with kResultOk, although no message is
    // queued for it.
    IConsole* plug = console;
    EXPECT_EQ(plug->write(static_cast<const char8*>("")), kResultOk);
    EXPECT_FALSE(messenger().hasMessages(static_cast<CmObject*>(console)));
    messenger().deliverMessages();
    EXPECT_TRUE(record.written.empty());
    console->releaseRef();
}

TEST(FConsole, DestroyedConsoleNeverReceivesItsQueuedText)
{
    Record record;
    auto* console = new TestConsole(record);
    auto* other = new TestConsole(record);
    console->writeDeferred(u"lost");
    other->writeDeferred(u"kept");
    // Drops the only reference and deletes the console while its message is still queued. Delivery
    // below must skip that message, or it would call into a deleted object; the other console's
    // message must survive.
    console->releaseRef();
    EXPECT_TRUE(record.destroyed);
    record.destroyed = false;

    messenger().deliverMessages();
    EXPECT_EQ(record.written, (Texts{u"kept"}));
    other->releaseRef();
}

TEST(FConsole, AnyThreadMayWriteDeferredTheTextReachesTheDeliveringThread)
{
    Record record;
    auto* console = new TestConsole(record);
    std::thread writer([console] { console->writeDeferred(u"from a worker"); });
    // Joining first makes sure the message is queued before the checks, and that the empty record
    // is due to deferral and not to a thread that has not run yet.
    writer.join();
    EXPECT_TRUE(record.written.empty());
    messenger().deliverMessages();
    EXPECT_EQ(record.written, (Texts{u"from a worker"}));
    ASSERT_EQ(record.threads.size(), 1u);
    EXPECT_EQ(record.threads[0], std::this_thread::get_id());
    console->releaseRef();
}

TEST(FConsole, PlugInWriteIsDeferredAndAnswersOk)
{
    Record record;
    auto* console = new TestConsole(record);
    IConsole* plug = nullptr;
    // A successful query adds a reference, hence the count of 2. The interface and the object
    // share one count, so plug->release() brings it back to 1.
    ASSERT_EQ(console->queryInterface(IConsole::iid, reinterpret_cast<void**>(&plug)), kResultOk);
    EXPECT_EQ(console->getRefCount(), 2);
    EXPECT_EQ(plug, static_cast<IConsole*>(console));
    EXPECT_EQ(plug->write("hello"), kResultOk);
    EXPECT_TRUE(record.written.empty());
    messenger().deliverMessages();
    EXPECT_EQ(record.written, (Texts{u"hello"}));
    plug->release();
    EXPECT_EQ(console->getRefCount(), 1);
    console->releaseRef();
}

TEST(FConsole, NotifyWritesTheTextOfADeferWriteMessage)
{
    Record record;
    TestConsole console(record);

    FMessage* withText = deferWrite(new CmString(u"text"));
    EXPECT_TRUE(console.notify(*withText));
    withText->releaseRef();
    EXPECT_EQ(record.written, (Texts{u"text"}));

    // Ours, but without its string: handled, nothing written.
    FMessage* withoutText = deferWrite(nullptr);
    EXPECT_TRUE(console.notify(*withoutText));
    withoutText->releaseRef();
    // A plain CmObject under the "CmString" key: notify has to check the class of the entry before
    // it reads text from it.
    FMessage* wrongObject = deferWrite(new CmObject);
    EXPECT_TRUE(console.notify(*wrongObject));
    wrongObject->releaseRef();
    EXPECT_EQ(record.written.size(), 1u);

    FMessage other("Other");
    other.setObject("CmString", new CmString(u"no"), 1);
    // The message name decides, not the content: this one does hold a text, but it is left
    // unhandled and unwritten.
    EXPECT_FALSE(console.notify(other));
    EXPECT_EQ(record.written.size(), 1u);
}

// ---------------------------------------------------------------------------
// Identity

TEST(FConsole, AnswersTheConsoleIdentifierAndNoNeighbourOfIt)
{
    EXPECT_EQ(std::memcmp(IConsole::iid.toTUID(), kIConsoleIid.toTUID(), 16), 0);
    // Sixteen bytes give 32 hexadecimal digits, plus one place for the terminating zero.
    char hex[33];
    IConsole::iid.toString(hex);
    EXPECT_STREQ(hex, "D2AA03D238EA4B559227188471F765D7");

    Record record;
    TestConsole console(record);
    FUID neighbour = FUID::fromHex("D2AA03D238EA4B559227188471F765D6"); // last byte differs
    // Starts as a non-null pointer, so the null check after the refused query proves that the
    // output was reset.
    void* obj = &console;
    EXPECT_EQ(console.queryInterface(neighbour, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);

    ASSERT_EQ(console.queryInterface(FUnknown::iid, &obj), kResultOk);
    // FUnknown is reached by way of CmObject, and that one address has to come back.
    EXPECT_EQ(obj, static_cast<FUnknown*>(static_cast<CmObject*>(&console)));
    EXPECT_EQ(console.getRefCount(), 2);
    // Gives back the reference the query added. The console is a local object, so its count must
    // not drop to 0, where releaseRef would delete it.
    console.releaseRef();
    // Unlike the query for FUnknown, asking for CmObject::iid adds no reference: the count stays 1
    // and there is nothing to give back.
    ASSERT_EQ(console.queryInterface(CmObject::iid, &obj), kResultOk);
    EXPECT_EQ(obj, static_cast<CmObject*>(&console));
    EXPECT_EQ(console.getRefCount(), 1);

    EXPECT_TRUE(console.isA("FConsole"));
    EXPECT_EQ(console.clone(), nullptr);
}

// ---------------------------------------------------------------------------
// Reading, formatting and the base behaviour

TEST(FConsole, ReadLineStopsAtCarriageReturnAndAtTheEndOfInput)
{
    Record record;
    TestConsole console(record, u"ab\rc");
    // The old content must be replaced, even when the line read is empty.
    String line("stale");
    console.readLine(line);
    EXPECT_TRUE(line == u"ab");
    console.readLine(line);
    EXPECT_TRUE(line == u"c");
    console.readLine(line);
    EXPECT_TRUE(line.isEmpty());

    // Two carriage returns in a row make two empty lines, so an empty result alone does not mean
    // that the input has ended.
    TestConsole blankLines(record, u"\r\rx");
    blankLines.readLine(line);
    EXPECT_TRUE(line.isEmpty());
    blankLines.readLine(line);
    EXPECT_TRUE(line.isEmpty());
    blankLines.readLine(line);
    EXPECT_TRUE(line == u"x");
}

TEST(FConsole, PrintfFormatsThenWrites)
{
    Record record;
    TestConsole console(record);
    // The result counts the characters of "42 items 1.50": 2 + 1 + 5 + 1 + 4 = 13.
    EXPECT_EQ(console.printf(u"%d %s %.2f", 42, u"items", 1.5), 13);
    EXPECT_EQ(console.newLine(), 1);
    EXPECT_EQ(record.written, (Texts{u"42 items 1.50", u"\n"}));

    // An invalid format writes the empty text.
    EXPECT_EQ(console.printf(u"%n", nullptr), 0);
    EXPECT_EQ(record.written.back(), u"");

    // Long output is cut at 4096 characters.
    std::u16string longText(5000, u'x');
    EXPECT_EQ(console.printf(u"%s", longText.c_str()), 4096);
}

TEST(FConsole, BaseOperationsKeepTheirDefaults)
{
    Record record;
    TestConsole console(record);
    // The base class leaves the caller's point as it is, so 80 and 25 must come back unchanged.
    // Likewise the cursor still reads 3 and 4 after it was set to 9 and 9.
    FConsolePoint size{80, 25};
    console.getSize(size);
    EXPECT_EQ(size.column, 80);
    EXPECT_EQ(size.row, 25);
    FConsolePoint position{3, 4};
    console.setCursorPosition(FConsolePoint{9, 9});
    console.getCursorPosition(position);
    EXPECT_EQ(position.column, 3);
    EXPECT_EQ(position.row, 4);
    EXPECT_EQ(console.reservedQuery(), 0);
    EXPECT_TRUE(console.isOpen());
    console.setCursorRow(5);
    console.reservedHook1();
    console.reservedHook2();
    console.reservedHook3();
    EXPECT_TRUE(record.written.empty());

    console.setForeground(0xFF0000u);
    console.setBackground(0x00FF00u);
    console.swapColours();
    EXPECT_EQ(console.getForeground(), 0x00FF00u);
    EXPECT_EQ(console.getBackground(), 0xFF0000u);
}
