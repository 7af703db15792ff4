#pragma once
// What the device message tests share: byte runs written as hex text, and
// messages and templates printed back the same way.

#include "midi/devices/midimessagecreator.h"
#include "midi/devices/midimessageinstance.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace DeviceTesting
{

inline std::vector<uint8> bytesOf(const std::string& hex)
{
    std::vector<uint8> bytes;
    std::istringstream in(hex);
    std::string word;
    while (in >> word)
        bytes.push_back(static_cast<uint8>(std::stoul(word, nullptr, 16)));
    return bytes;
}

// A new buffer of the bytes; the caller releases it.
inline Midi::Message::BufferImp* bufferOf(const std::string& hex)
{
    const std::vector<uint8> bytes = bytesOf(hex);
    return new Midi::Message::BufferImp(bytes.data(), static_cast<uint32>(bytes.size()));
}

// "B0 07 64", or "<none>" for no instance.
inline std::string hexOf(const Midi::Message::Instance* instance)
{
    if (!instance)
        return "<none>";
    FString text;
    Midi::Message::formatMessageHex(*instance, text);
    return text.text8() ? text.text8() : "";
}

inline std::string hexOf(const Midi::Message::Instance& instance) { return hexOf(&instance); }

// "B0/F0 07/FF 00/80": value and mask of every template byte.
inline std::string templateOf(const Midi::Message::Creator& creator)
{
    std::string text;
    for (uint32 i = 0; i < creator.getTemplateSize(); ++i)
    {
        Midi::Message::TemplateByte pair;
        creator.getTemplateByte(i, pair);
        char cell[8];
        std::snprintf(cell, sizeof cell, "%s%02X/%02X", i ? " " : "", pair.value, pair.mask);
        text += cell;
    }
    return text;
}

} // namespace DeviceTesting
