#include "audio/engine/qebmpbarrierprocess.h"

#include "base/object/fclass.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace
{

// An order written as letters: A to H are units, X, Y, Z barrier groups and
// T the terminator, as the order's examples write them.
class FinishFixture
{
public:
    explicit FinishFixture(int32 threads) : threads(threads), terminator(new QebMpTerminatorBarrierProcess(threads))
    {
    }
    ~FinishFixture()
    {
        for (auto& [letter, unit] : units)
            unit->releaseRef();
        terminator->releaseRef();
    }

    QebProcessUnit* unit(char letter)
    {
        auto found = units.find(letter);
        if (found != units.end()) return found->second;
        QebProcessUnit* made = nullptr;
        if (letter >= 'X' && letter <= 'Z')
            made = new QebMpBarrierProcess(threads);
        else
            made = new QebProcessUnit(std::u16string(1, static_cast<char16>(letter)).c_str());
        units[letter] = made;
        return made;
    }

    QebUnitList listOf(const std::string& letters)
    {
        QebUnitList list;
        for (char letter : letters)
            list.push_back(letter == 'T' ? terminator : unit(letter));
        return list;
    }

    std::string lettersOf(const QebUnitList& list) const
    {
        std::string letters;
        for (QebProcessUnit* member : list)
        {
            if (member == terminator)
            {
                letters += 'T';
                continue;
            }
            for (const auto& [letter, unit] : units)
                if (unit == member) letters += letter;
        }
        return letters;
    }

    int32 threadsOf(char letter) { return static_cast<QebMpBarrierProcess*>(unit(letter))->getThreadCount(); }

    const int32 threads;
    QebMpTerminatorBarrierProcess* terminator;
    std::map<char, QebProcessUnit*> units;
};

} // namespace

TEST(QebMpBarrierProcess, FinishingMovesCopiesSoEveryThreadDrawsOneTerminator)
{
    struct Case
    {
        int32 threads;
        std::string built;
        std::string finished;
        std::string dropped;
        std::map<char, int32> kept; // barrier -> threads it still waits for
    };
    const Case cases[] = {
        // A chain: the thread that draws A does the whole chain.
        {2, "AXXBYYC", "ATBCT", "XY", {}},
        // Two sources of one unit: the first to finish ends its block.
        {2, "DAXXC", "DATCT", "X", {}},
        // Three sources of two units: one thread ends early, two meet at X.
        {3, "CBAXXXED", "CBATXXEDTT", "", {{'X', 2}}},
        // No barriers at all: the terminators follow the units.
        {2, "AB", "ABTT", "", {}},
        // A wide phase, then one unit: all three threads pass X; the first two
        // to finish their unit of B, C, D end, the last one takes E.
        {3, "AXXXBCDYYYE", "AXXXBCDTTET", "Y", {{'X', 3}}},
    };
    for (const Case& c : cases)
    {
        FinishFixture fixture(c.threads);
        QebUnitList order = fixture.listOf(c.built);
        std::vector<QebMpBarrierProcess*> dropped;
        QebMpBarrierProcess::finishOrder(order, fixture.terminator, c.threads, dropped);
        EXPECT_EQ(fixture.lettersOf(order), c.finished) << c.built;
        std::string droppedLetters;
        for (QebMpBarrierProcess* barrier : dropped)
            droppedLetters += fixture.lettersOf({barrier});
        EXPECT_EQ(droppedLetters, c.dropped) << c.built;
        for (const auto& [letter, threads] : c.kept)
            EXPECT_EQ(fixture.threadsOf(letter), threads) << c.built << " " << letter;

        std::size_t terminators = 0;
        for (QebProcessUnit* unit : order)
            terminators += unit == fixture.terminator;
        EXPECT_EQ(terminators, static_cast<std::size_t>(c.threads)) << c.built;
    }
}

TEST(QebMpBarrierProcess, ClassRecordsAndTerminator)
{
    CmObject* made = FClassRegistry::instance()->createInstance("QebMpBarrierProcess");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isA("QebProcessUnit"));
    EXPECT_TRUE(made->isA("QebProcessNode"));
    auto* barrier = static_cast<QebMpBarrierProcess*>(made);
    EXPECT_FALSE(barrier->isTerminator());
    EXPECT_GE(barrier->getThreadCount(), 1);
    EXPECT_TRUE(barrier->process()) << "a barrier for fewer than two threads never waits";
    barrier->setThreadCount(1);
    EXPECT_TRUE(barrier->process());
    made->releaseRef();

    CmObject* terminator = FClassRegistry::instance()->createInstance("QebMpTerminatorBarrierProcess");
    ASSERT_NE(terminator, nullptr);
    EXPECT_TRUE(terminator->isA("QebMpBarrierProcess"));
    EXPECT_TRUE(static_cast<QebMpBarrierProcess*>(terminator)->isTerminator());
    terminator->releaseRef();

    CmObject* unit = FClassRegistry::instance()->createInstance("QebProcessUnit");
    ASSERT_NE(unit, nullptr);
    EXPECT_FALSE(static_cast<QebProcessUnit*>(unit)->isTerminator());
    unit->releaseRef();
}
