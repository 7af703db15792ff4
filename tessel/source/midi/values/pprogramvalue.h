#pragma once
// Program, bank and voice numbers: stored from 0, shown from 1, with -1 as
// "Off" where a message can be left out.

#include "base/values/uvalue.h"

// A program -1 ("Off") to 127; shown and typed 1 to 128.
class PProgramValue : public UIntValue
{
    CM_DECLARE_CLASS(PProgramValue, UIntValue)

    explicit PProgramValue(int32 value = 0);
    PProgramValue(const PProgramValue& other) = default;

    void toString(Veltraxon::String& out) const override;
    // A number counted from 1; text not starting with a digit is "Off".
    void fromString(const char16* text) override;
};

// A program 0 to 127 without "Off"; shown and typed 1 to 128.
class PSimpleProgramValue : public UIntValue
{
    CM_DECLARE_CLASS(PSimpleProgramValue, UIntValue)

    explicit PSimpleProgramValue(int32 value = 0);
    PSimpleProgramValue(const PSimpleProgramValue& other) = default;

    void toString(Veltraxon::String& out) const override;
    // Only text starting with a digit is read.
    void fromString(const char16* text) override;
};

// A program 0 to 127 shown with its General MIDI name.
class PGmProgramValue : public UIntValue
{
    CM_DECLARE_CLASS(PGmProgramValue, UIntValue)

    explicit PGmProgramValue(int32 value = 0);
    PGmProgramValue(const PGmProgramValue& other) = default;

    void toString(Veltraxon::String& out) const override;
};

// A bank -1 ("Off") to 16383; steps one bank at a time.
class PBankValue : public UIntValue
{
    CM_DECLARE_CLASS(PBankValue, UIntValue)

    explicit PBankValue(int32 value = 0);
    PBankValue(const PBankValue& other) = default;

    void toString(Veltraxon::String& out) const override;
    // A number (with relative arithmetic); text not starting with a digit is
    // "Off", and dependents are told.
    void fromString(const char16* text) override;
};

// A voice 0 to 7, shown and typed 1 to 8.
class PVoiceValue : public UIntValue
{
    CM_DECLARE_CLASS(PVoiceValue, UIntValue)

    PVoiceValue();
    PVoiceValue(const PVoiceValue& other) = default;

    void toString(Veltraxon::String& out) const override;
    // Only a voice 1 to 8 is taken; anything else changes nothing.
    void fromString(const char16* text) override;
};
