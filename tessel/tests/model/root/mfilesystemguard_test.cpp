#include "base/files/fnfilesystem.h"

#include <gtest/gtest.h>

namespace
{

// Settings and documents go through the program's one native file system; a
// test that replaces it (a file system made on the stack becomes the program's
// and leaves none behind) breaks every later saving test, depending on the
// order. This listener fails the test that did it.
class MFileSystemLeakListener : public testing::EmptyTestEventListener
{
public:
    void OnTestStart(const testing::TestInfo&) override { system = FNFileSystem::instance(); }

    void OnTestEnd(const testing::TestInfo&) override
    {
        if (FNFileSystem::instance() != system)
            ADD_FAILURE() << "the test replaced or removed the program's native file system";
    }

private:
    FNFileSystem* system = nullptr;
};

// End events reach the listeners last to first, so this one, appended after
// the printer, reports before the printer writes the test's verdict.
const bool gMFileSystemLeakListenerInstalled = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new MFileSystemLeakListener);
    return true;
}();

} // namespace
