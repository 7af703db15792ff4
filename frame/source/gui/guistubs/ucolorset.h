#pragma once
// A colour set, standing in until colour sets and colour themes exist: named
// colours in order, each channel a float 0..1, as the colour-set editor
// keeps them. The schemes take the names "scheme.<slot name>".

#include "gui/graphics/ucolor.h"

#include <string>
#include <vector>

class UColorSet
{
public:
    struct Entry
    {
        std::string name;
        float red = 0, green = 0, blue = 0;

        // 8 bits per channel, clamped, in the high byte of each 16-bit channel.
        UColor toColor() const
        {
            auto channel = [](float v)
            {
                float c = v < 0 ? 0 : (v > 1 ? 1 : v);
                return uint16(uint16(c * 255.0f + 0.5f) << 8);
            };
            return UColor(channel(red), channel(green), channel(blue));
        }
    };

    void add(const char* name, float red, float green, float blue)
    {
        entries.push_back(Entry{name ? name : "", red, green, blue});
    }
    int32 count() const { return int32(entries.size()); }
    const Entry& at(int32 index) const { return entries[size_t(index)]; }

private:
    std::vector<Entry> entries;
};
