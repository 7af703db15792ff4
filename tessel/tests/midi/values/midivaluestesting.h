#pragma once
// The MIDI value tests' helpers: a note name style for one scope, and the
// text a value shows.

#include "base/strings/vstring.h"
#include "base/values/uvalue.h"
#include "midi/values/midinames.h"

#include <string>

namespace MidiValuesTesting
{

// Sets the global style and puts back the one it found.
class NoteStyleScope
{
public:
    explicit NoteStyleScope(int16 style) : before(MidiNames::getNoteNameStyle())
    {
        MidiNames::setNoteNameStyle(style);
    }
    ~NoteStyleScope() { MidiNames::setNoteNameStyle(before); }
    NoteStyleScope(const NoteStyleScope&) = delete;
    NoteStyleScope& operator=(const NoteStyleScope&) = delete;

private:
    int16 before;
};

inline std::u16string text16Of(const UValue& value)
{
    Veltraxon::String text;
    value.toString(text);
    return text.text16() ? std::u16string(text.text16()) : std::u16string();
}

// ASCII only: every MIDI name is.
inline std::string textOf(const UValue& value)
{
    const std::u16string wide = text16Of(value);
    return std::string(wide.begin(), wide.end());
}

} // namespace MidiValuesTesting
