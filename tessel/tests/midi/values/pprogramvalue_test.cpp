/*
 * Drives the program, voice, velocity and bank values through their text conversion, checking that
 * what a user types becomes the right stored number and that numbers are shown correctly. Most
 * cases go through one table-driven helper, which resets the value before each text, so rows don't
 * depend on one another. The last test also attaches a counting listener to prove that typed text
 * reaches dependents.
 */
#include "midi/values/pprogramvalue.h"

#include "midi/values/pvelocityvalue.h"
#include "midivaluestesting.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using MidiValuesTesting::textOf;

class ProgramValueListener : public CmObject
{
public:
    void update(CmObject* /*sender*/, int32 message) override
    {
        if (message == UValue::kChanged) ++notices;
    }
    int32 notices = 0;
};

struct ProgramReading
{
    const char16* text;
    int32 from;
    int32 value;
};

template <class Value>
void expectReadings(Value& value, std::initializer_list<ProgramReading> cases)
{
    for (const ProgramReading& c : cases)
    {
        // The start value matters twice: relative text builds on it ("5+" from 10 gives 15), and
        // refused text may leave it standing.
        value.setValue(c.from);
        value.fromString(c.text);
        EXPECT_EQ(value.getValue(), c.value)
            << value.className() << " "
            << std::string(c.text, c.text + std::char_traits<char16>::length(c.text));
    }
}

} // namespace

TEST(PProgramValues, ProgramsAreShownAndTypedFromOne)
{
    PProgramValue program(-1);
    EXPECT_EQ(program.getMin(), -1);
    EXPECT_EQ(textOf(program), "Off");
    program.setValue(0);
    EXPECT_EQ(textOf(program), "1");
    program.increment();
    EXPECT_EQ(textOf(program), "2");
    // Typed numbers are stored one lower, so "128" gives 127, while "200" is clamped to 127.
    // Unreadable text such as "x3" gives -1, the same as "Off".
    expectReadings(program,
                   {{u"1", 40, 0}, {u"128", 0, 127}, {u"Off", 5, -1}, {u"x3", 5, -1}, {u"200", 0, 127}});
    program.setValue(-1);
    program.increment();
    EXPECT_EQ(program.getValue(), 0) << "from Off a step up is the first program";

    PSimpleProgramValue simple(4);
    EXPECT_EQ(simple.getMin(), 0);
    EXPECT_EQ(textOf(simple), "5");
    // With a minimum of 0 there is no Off, so unreadable text keeps 5.
    expectReadings(simple, {{u"1", 40, 0}, {u"Off", 5, 5}, {u"x3", 5, 5}, {u"0", 5, 0}});

    PGmProgramValue gm(0);
    EXPECT_EQ(textOf(gm), "GrandPno");
    gm.setValue(127);
    EXPECT_EQ(textOf(gm), "Gunshot");
    expectReadings(gm, {{u"12", 0, 12}, {u"5+", 10, 15}});

    PVoiceValue voice;
    EXPECT_EQ(voice.getValue(), 0);
    EXPECT_EQ(textOf(voice), "1");
    // Out-of-range voices are refused, not clamped: "9" leaves 3.
    expectReadings(voice, {{u"8", 0, 7}, {u"9", 3, 3}, {u"0", 3, 3}, {u"voice 2", 0, 1}, {u"none", 3, 3}});

    PVelocityValue velocity(100);
    EXPECT_EQ(textOf(velocity), "100");
    EXPECT_EQ(velocity.getMax(), 127);
    expectReadings(velocity, {{u"64", 0, 64}, {u"10+", 100, 110}, {u"300", 0, 127}});
}

TEST(PProgramValues, ABankTypedAsOffTellsItsDependents)
{
    PBankValue bank(3);
    EXPECT_TRUE(bank.hasUnitSteps());
    EXPECT_EQ(bank.getMax(), 16383);
    EXPECT_EQ(textOf(bank), "3");
    expectReadings(bank, {{u"12", 0, 12}, {u"2+", 10, 12}, {u"20000", 0, 16383}});
    bank.setValue(7);
    bank.setImmediateNotify(true);
    ProgramValueListener listener;
    bank.addDependent(&listener);
    bank.fromString(u"Off");
    EXPECT_EQ(bank.getValue(), -1);
    EXPECT_EQ(textOf(bank), "Off");
    EXPECT_GE(listener.notices, 1) << "a bound control must stop showing bank 7";
    // The listener, declared after the bank, is destroyed first, so it is detached while both are
    // alive.
    bank.removeDependent(&listener);
}
