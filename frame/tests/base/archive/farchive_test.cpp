/*
 * Checks what the archive base class does by itself, apart from any real format. One helper
 * archive records the calls that reach its read and write operations, and one helper stream can be
 * switched between valid and failed. The error tests store a code, switch the stream and read the
 * error again, so the order of these steps decides the result. The hook test works on a
 * process-wide list and therefore registers its hooks only once.
 */
#include "base/archive/farchive.h"

#include "base/object/cmobject.h"
#include "base/streams/fstream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// A stream whose trust the test switches; it holds no data.
class SwitchableStream : public FStream
{
    CM_DECLARE_CLASS_NO_RECORD(SwitchableStream, FStream)

    SwitchableStream() = default;
    SwitchableStream(const SwitchableStream&) = default;

    void rewind() override {}
    bool isValid() const override { return valid; }
    int64 readRaw(void*, int64) override { return 0; }
    // Claims to have written everything, so a stream error in these tests comes from the valid
    // flag alone.
    int64 writeRaw(const void*, int64 count) override { return count; }
    int64 seek(int64, int32) override { return 0; }
    int64 tell() override { return 0; }
    using FStream::seek;
    using FStream::tell;

    bool valid = true;
};

// The smallest archive: it implements the pure operations by recording how
// they were called, so that what the base adds can be seen.
class RecordingArchive : public FArchive
{
public:
    using FArchive::FArchive;
    using FArchive::readObject;
    using FArchive::writeObject;

    bool writeObject(CmObject* object, bool shared) override
    {
        // Null objects and a null class name get words of their own, so the expected lists can
        // tell them from real arguments.
        calls.push_back(std::string("write ") + (object ? "object" : "null") +
                        (shared ? " shared" : " plain"));
        return true;
    }
    CmObject* readObject(const char* className, bool shared) override
    {
        calls.push_back(std::string("read ") + (className ? className : "any") +
                        (shared ? " shared" : " plain"));
        return nullptr;
    }
    bool writeClass(FClass*) override { return false; }
    FClass* readClass() override { return nullptr; }

    // Sets the base's error field directly, as a derived archive would after a failed operation.
    void storeCode(int32 code) { error = code; }

    std::vector<std::string> calls;
};

std::vector<int32> hookLog;
void firstHook()
{
    hookLog.push_back(1);
}
void secondHook()
{
    hookLog.push_back(2);
}

} // namespace

TEST(ArchiveBaseTest, TheOneArgumentFormsAreTheSharedForms)
{
    CmObject object;
    RecordingArchive archive(nullptr, true);
    archive.writeObject(&object);
    archive.writeObject(nullptr);
    archive.readObject("CmObject");
    archive.readObject(nullptr);
    archive.writeObject(&object, false);
    const std::vector<std::string> expected{"write object shared", "write null shared",
                                            "read CmObject shared", "read any shared", "write object plain"};
    EXPECT_EQ(archive.calls, expected);
}

TEST(ArchiveBaseTest, TheBaseAnswersOfTheOptionalOperations)
{
    CmObject object;
    RecordingArchive archive(nullptr, false);
    EXPECT_EQ(archive.getVersion(), 0);
    EXPECT_EQ(archive.getClassVersion("CmObject"), 0);
    EXPECT_FALSE(archive.keepObject(&object));
    // A declined object must not gain a reference, or the archive would hold something it said it
    // does not keep.
    EXPECT_EQ(object.getRefCount(), 1);
    EXPECT_FALSE(archive.isWriting());
    EXPECT_EQ(archive.getStream(), nullptr);
}

TEST(ArchiveBaseTest, AnArchiveWithoutStreamHasNoErrorUntilOneIsStored)
{
    RecordingArchive archive(nullptr, true);
    EXPECT_EQ(archive.getError(), 0);
    archive.storeCode(FArchive::kLoadFailed);
    EXPECT_EQ(archive.getError(), -97);
}

TEST(ArchiveBaseTest, AFailedStreamReadsAsMinus99AndStaysSo)
{
    SwitchableStream stream;
    RecordingArchive archive(&stream, false);
    EXPECT_EQ(archive.getError(), 0);
    stream.valid = false;
    EXPECT_EQ(archive.getError(), -99);
    stream.valid = true;
    // Reading the error stored -99 in the archive, so a stream that recovers does not hide the
    // failure.
    EXPECT_EQ(archive.getError(), -99);
}

TEST(ArchiveBaseTest, ACodeStoredBeforeTheStreamFailedIsKept)
{
    SwitchableStream stream;
    RecordingArchive archive(&stream, false);
    archive.storeCode(FArchive::kLoadFailed);
    stream.valid = false;
    // The first error wins: -97 was stored before the stream failed and is not overwritten with
    // -99.
    EXPECT_EQ(archive.getError(), -97);
}

TEST(ArchiveBaseTest, ClearingLetsAReaderGoOnButAFailedStreamShowsAgain)
{
    SwitchableStream stream;
    RecordingArchive archive(&stream, false);
    archive.storeCode(FArchive::kBadData);
    archive.clearError();
    EXPECT_EQ(archive.getError(), 0);
    stream.valid = false;
    // Clearing removes only the stored code. The stream is asked again at the next getError(), so
    // -99 comes back as long as it is invalid.
    archive.clearError();
    EXPECT_EQ(archive.getError(), -99);
}

TEST(ArchiveBaseTest, ResetHooksRunInRegistrationOrder)
{
    // Hooks stay for the process: a repeated run registers these once.
    static bool registered = false;
    if (!registered)
    {
        // Hooks of other code may be registered already; only these two are seen.
        hookLog.clear();
        // Run before registration to show that no hook already present writes to this log.
        FArchive::runResetHooks();
        EXPECT_TRUE(hookLog.empty());
        FArchive::addResetHook(secondHook);
        FArchive::addResetHook(firstHook);
        FArchive::addResetHook(secondHook); // registered twice, runs twice
        FArchive::addResetHook(nullptr);
        registered = true;
    }
    hookLog.clear();
    FArchive::runResetHooks();
    // Second, first, second gives 2, 1, 2: order and repetition are kept, and the null hook adds
    // nothing.
    EXPECT_EQ(hookLog, (std::vector<int32>{2, 1, 2}));
}
