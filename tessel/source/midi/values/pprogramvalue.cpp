/*
 * Shows and reads program, bank and voice numbers, and builds the velocity value. Programs and
 * voices are kept from 0 and shown from 1, while a bank is shown as it is kept. In the two classes
 * whose range starts at -1, that number reads "Off", and typed text that does not begin with a
 * digit leads back to it.
 */
#include "midi/values/pprogramvalue.h"

#include "base/object/fclass.h"
#include "base/strings/utranslator.h"
#include "midi/values/midinames.h"
#include "midi/values/midivaluetext.h"
#include "midi/values/pvelocityvalue.h"

CM_IMPLEMENT_CLASS(PProgramValue, UIntValue, 1);
CM_IMPLEMENT_CLASS(PSimpleProgramValue, UIntValue, 1);
CM_IMPLEMENT_CLASS(PGmProgramValue, UIntValue, 1);
CM_IMPLEMENT_CLASS(PBankValue, UIntValue, 1);
CM_IMPLEMENT_CLASS(PVoiceValue, UIntValue, 1);
CM_IMPLEMENT_CLASS(PVelocityValue, UIntValue, 1);

namespace
{

const UTranslatedString gProgramValueOffText("Off");

void programValueNumber(int32 number, Veltraxon::String& out)
{
    out.assign("");
    out.printInt64(number);
}

} // namespace

PVelocityValue::PVelocityValue(int32 number) : UIntValue(0, 127)
{
    storeValue(number);
}

// ---------------------------------------------------------------------------

PProgramValue::PProgramValue(int32 number) : UIntValue(-1, 127)
{
    storeValue(number);
}

void PProgramValue::toString(Veltraxon::String& out) const
{
    if (getValue() < 0)
        out.assign(gProgramValueOffText.getText());
    else
        programValueNumber(getValue() + 1, out);
}

void PProgramValue::fromString(const char16* text)
{
    if (!text) return;
    storeValue(0);
    int32 number = 0;
    const bool read = MidiValueText::isDigit(text[0]) && MidiValueText::firstInteger(text, false, number);
    // "1" is kept as 0 and "128" as 127. A typed "0" comes out as -1 and so means "Off" as well.
    editValue(read ? number - 1 : -1);
}

PSimpleProgramValue::PSimpleProgramValue(int32 number) : UIntValue(0, 127)
{
    storeValue(number);
}

void PSimpleProgramValue::toString(Veltraxon::String& out) const
{
    programValueNumber(getValue() + 1, out);
}

void PSimpleProgramValue::fromString(const char16* text)
{
    // This class has no "Off" to fall back on, so text without a leading digit leaves the program
    // alone.
    if (!text || !MidiValueText::isDigit(text[0])) return;
    int32 number = 0;
    MidiValueText::firstInteger(text, false, number);
    editValue(number - 1);
}

PGmProgramValue::PGmProgramValue(int32 number) : UIntValue(0, 127)
{
    storeValue(number);
}

void PGmProgramValue::toString(Veltraxon::String& out) const
{
    out.assign(MidiNames::gmProgramName(getValue()));
}

PBankValue::PBankValue(int32 number) : UIntValue(-1, 16383)
{
    storeValue(number);
    setUnitSteps(true);
}

void PBankValue::toString(Veltraxon::String& out) const
{
    if (getValue() < 0)
        out.assign(gProgramValueOffText.getText());
    else
        programValueNumber(getValue(), out);
}

void PBankValue::fromString(const char16* text)
{
    if (!text) return;
    // The text goes on whole and nothing is subtracted, since banks are shown as they are kept.
    if (MidiValueText::isDigit(text[0]))
        UIntValue::fromString(text);
    else
        editValue(-1); // told, so bound controls stop showing the old bank
}

PVoiceValue::PVoiceValue() : UIntValue(0, 7) {}

void PVoiceValue::toString(Veltraxon::String& out) const
{
    programValueNumber(getValue() + 1, out);
}

void PVoiceValue::fromString(const char16* text)
{
    int32 number = 0;
    // A null text also ends here, because firstInteger returns false for it. Reading the sign lets
    // "-3" be turned away below; without it the text would pick voice 3.
    if (!MidiValueText::firstInteger(text, true, number)) return;
    if (number >= 1 && number <= 8) editValue(number - 1);
}
