#include "audio/engine/qebprocessroot.h"

#include <gtest/gtest.h>

namespace
{

// Every test shares the program's one processing root: a test that leaves it
// suspended, with resumes pending, or replaced breaks whichever test runs
// next, depending on the order. This listener fails the leaking test itself.
class QebRootLeakListener : public testing::EmptyTestEventListener
{
public:
    void OnTestStart(const testing::TestInfo&) override
    {
        root = QebProcessRoot::instance();
        suspendCount = root ? root->getSuspendCount() : 0;
        pendingResumes = root ? root->getPendingResumes() : 0;
    }

    void OnTestEnd(const testing::TestInfo&) override
    {
        QebProcessRoot* now = QebProcessRoot::instance();
        if (root && now != root)
            ADD_FAILURE() << "the test replaced the program's processing root";
        else if (root && (root->getSuspendCount() != suspendCount || root->getPendingResumes() != pendingResumes))
            ADD_FAILURE() << "the test left the program's processing root at suspend count "
                          << root->getSuspendCount() << " with " << root->getPendingResumes()
                          << " resumes pending; it found it at " << suspendCount << " with " << pendingResumes;
    }

private:
    QebProcessRoot* root = nullptr;
    int32 suspendCount = 0;
    int32 pendingResumes = 0;
};

// End events reach the listeners last to first, so this one, appended after
// the printer, reports before the printer writes the test's verdict.
const bool gQebRootLeakListenerInstalled = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new QebRootLeakListener);
    return true;
}();

} // namespace
