// Seeds of the description parser harness: small skins that reach every
// section, nested resources, variants, scripts with references, built-in
// dialog texts whose root is a template, a skin that fails on a misplaced
// element, a plug-in's editor description as a plug-in hands it over from
// memory, and texts beyond ASCII in a declared encoding and in UTF-8.
#include "seeds/seeds.h"

// Unlike seeds that are written by the program's own classes, these are literal texts, so a change
// to the parser's element names doesn't reach them and they have to be edited by hand. Conditions
// come in opposite senses: "Fuzz" stands on a variant in two seeds, while "NOT Fuzz" stands on an
// include and, joined by OR with another name, on a variant. Whether Fuzz is defined or not, some
// content is therefore selected and some is skipped. Keep both senses when changing a seed.
QUIVRA_SEEDS(uiparser)
{
    // Bytes beyond ASCII are written as hex escapes, and such an escape swallows every hex digit
    // after it. That is why the path in "declared-encoding" is split before "e.png": unsplit, the
    // e would become part of \xA7. The title there needs no split, as r isn't a hex digit. That
    // title also holds the raw byte 8A beside the reference &#x8a;, which in XML names a code
    // point and not a byte of the declared encoding. In "utf-8" the byte FF can't occur in valid
    // UTF-8, so the title mixes valid sequences with a broken one.
    return {
        {"empty", Seeds::bytesOf("<skin/>")},
        {"sections",
         Seeds::bytesOf(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<skin>\n<header><info name=\"Skin-Name\" "
             "value=\"S\"/>"
             "<include file=\"parts/a.xml\" condition=\"NOT Fuzz\"/><translations file=\"de.xml\"/>"
             "<bitmap name=\"Preview-Bitmap\" path=\"p.png\"/></header>\n<resources>"
             "<bitmap name=\"b\" path=\"b.png\"><section name=\"s\" path=\"b.png\" "
             "rect=\"0,0,4,4\"/></bitmap>"
             "<filmstrip name=\"f\" path=\"f.png\" frames=\"4\"/><collection name=\"c\"/>"
             "<customsettings name=\"cs\"><customitem name=\"i\" title=\"T\"/></customsettings>"
             "<area name=\"a\"/></resources>\n<scheme><color name=\"c\" value=\"#102030\"/>"
             "<size name=\"s\" value=\"3\"/><font name=\"f\" face=\"Sans\" size=\"9\"/></scheme>\n"
             "<scripts><script name=\"onLoad\">a &lt; b &amp;&amp; c</script></scripts>\n"
             "<definitions><define name=\"d\" value=\"#10\"/><variant condition=\"Fuzz\">"
             "<define name=\"e\" value=\"2\"/></variant></definitions>\n</skin>\n")},
        {"templates",
         Seeds::bytesOf(
             "<skin><templates><template name=\"T\" size=\"0,0,200,100\"><view name=\"v\" "
             "size=\"4,4,width-8,20\"><button name=\"ok\" size=\"right-60,bottom+4,60,20\"/></view>"
             "<row><col><text name=\"t\" displaywidth=\"40\"/></col></row><variant condition=\"MAC\">"
             "<optmenu name=\"m\"/></variant><for name=\"i\" from=\"0\" to=\"3\"><knob name=\"k\"/>"
             "</for></template></templates></skin>")},
        {"dialog", Seeds::bytesOf(
                       "<template name=\"Dialog\"><view name=\"content\" size=\"0,0,200,100\"/></template>")},
        {"variants",
         Seeds::bytesOf("<skin><variant condition=\"Other OR NOT Fuzz\"><header><info name=\"no\"/>"
                        "</header></variant><variant condition=\"Fuzz\"><resources>"
                        "<bitmap name=\"yes\" path=\"y.png\"/></resources></variant></skin>")},
        {"unknown",
         Seeds::bytesOf("<skin><nosuch><view/></nosuch><brush/><header><info name=\"i\"/></header></skin>")},
        {"misplaced", Seeds::bytesOf("<skin>\n<view name=\"top\"/></skin>")},
        {"declared-encoding",
         Seeds::bytesOf("<?xml version=\"1.0\" encoding=\"macintosh\"?>\n<skin><resources>"
                        "<bitmap name=\"b\" path=\"Gr\x9A\xA7"
                        "e.png\"/></resources><templates>"
                        "<template name=\"T\" title=\"Lautst\x8Arke &#x8a;\"/></templates></skin>")},
        {"plugin-editor",
         Seeds::bytesOf("<skin><resources><bitmap name=\"face\" path=\"face.png\"/></resources><templates>"
                        "<template name=\"Editor\" size=\"0,0,200,100\"><switch name=\"Bypass\" title=\"Go\" "
                        "style=\"push\" size=\"0,0,80,20\"/><knob name=\"Gain\" size=\"100,0,130,30\"/>"
                        "<view name=\"Sub\" size=\"0,40,200,60\"><property name=\"range\" value=\"0..127\"/>"
                        "</view></template><template name=\"Inspector\" size=\"0,0,120,40\">"
                        "<text name=\"Name\" displaywidth=\"40\"/></template></templates></skin>")},
        {"utf-8",
         Seeds::bytesOf("<skin><templates><template name=\"\xD0\x93\" title=\"\xC3\xA9 \xD0\x93 \xFF\" "
                        "tip=\"\xE3\x83\x9C\"/></templates></skin>")},
    };
}
