// Seeds of the stream viewer harness: texts with every kind of line end,
// tabs, keywords and 8-bit characters.
#include "seeds/seeds.h"

QUIVRA_SEEDS(streamlines)
{
    return {
        {"crlf", Seeds::bytesOf("if x\r\nelse\ty\r\n")},
        {"cr-cr", Seeds::bytesOf("a\r\rb\rc")},
        {"lf-cr", Seeds::bytesOf("a\n\rb\n\nc\n")},
        {"macroman", Seeds::bytesOf("\x8e"
                                    "t\x8e if iffy\t\t!x\x01y\n")},
        {"empty", Seeds::bytesOf("")},
    };
}
