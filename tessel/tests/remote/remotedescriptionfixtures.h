#pragma once
// Remote description documents the reader tests and the fuzz seeds share.

namespace RemoteDescriptionFixtures
{

// Two controls, two banks: values by tag and by path, a layer, a command.
inline constexpr const char* kBase = R"(<?xml version="1.0" encoding="UTF-8"?>
<remotedescription version="1.1">
<ctrltable name="Surface">
<ctrl><name>Fader</name><stat>176</stat><chan>0</chan><addr>7</addr><max>127</max><flags>3</flags></ctrl>
<ctrl><name>Button</name><stat>144</stat><chan>1</chan><addr>60</addr><max>127</max><flags>1</flags></ctrl>
</ctrltable>
<bank name="Mix">
<entry ctrl="Fader">
<value><device>Qeb Mixer</device><chan>0</chan><tag>1025</tag><flags>0</flags></value>
<value><layer>Shift</layer><device>Qeb Mixer</device><chan>1</chan><name>panner:pan</name><flags>4</flags></value>
</entry>
<entry ctrl="Button">
<command><category>Remote</category><action>Bank Increment</action><flags>1</flags></command>
</entry>
</bank>
<bank name="Second">
<entry ctrl="Fader">
<value><device>Transport</device><chan>-1</chan><tag>4016</tag><flags>1</flags></value>
</entry>
</bank>
</remotedescription>
)";

// The same in version 1.0, with comments before and between the parts.
inline constexpr const char* kVersion10WithComments = R"(<?xml version="1.0" encoding="UTF-8"?>
<remotedescription version="1.0">
<comment>made by hand</comment>
<ctrltable name="Surface">
<ctrl><name>Fader</name><stat>176</stat><chan>0</chan><addr>7</addr><max>127</max><flags>3</flags></ctrl>
<ctrl><name>Button</name><stat>144</stat><chan>1</chan><addr>60</addr><max>127</max><flags>1</flags></ctrl>
</ctrltable>
<comment>the banks follow</comment>
<bank name="Mix">
<entry ctrl="Fader">
<value><device>Qeb Mixer</device><chan>0</chan><tag>1025</tag><flags>0</flags></value>
<value><layer>Shift</layer><device>Qeb Mixer</device><chan>1</chan><name>panner:pan</name><flags>4</flags></value>
</entry>
<entry ctrl="Button">
<command><category>Remote</category><action>Bank Increment</action><flags>1</flags></command>
</entry>
</bank>
<bank name="Second">
<entry ctrl="Fader">
<value><device>Transport</device><chan>-1</chan><tag>4016</tag><flags>1</flags></value>
</entry>
</bank>
</remotedescription>
)";

// Mixer insert parameters by tag, names beside tags, two devices, layers.
inline constexpr const char* kMixerTags = R"(<?xml version="1.0" encoding="UTF-8"?>
<remotedescription version="1.1">
<ctrltable name="Inserts">
<ctrl><name>Knob</name><stat>176</stat><chan>0</chan><addr>20</addr><max>127</max><flags>1</flags></ctrl>
<ctrl><name>Wheel</name><stat>2</stat><chan>0</chan><addr>16383</addr><max>16383</max><flags>17</flags></ctrl>
</ctrltable>
<bank name="Plug">
<entry ctrl="Knob">
<value><device>QEB Mixer</device><chan>0</chan><tag>6261</tag><flags>0</flags></value>
<value><layer>A</layer><device>QEB Mixer</device><chan>2</chan><tag>1025</tag><name>volume</name><flags>0</flags></value>
</entry>
<entry ctrl="Wheel">
<value><layer>B</layer><device>Other</device><chan>0</chan><tag>9</tag><flags>0</flags></value>
<value><layer>A</layer><device>QEB Mixer</device><chan>-2</chan><tag>77777</tag><flags>0</flags></value>
</entry>
</bank>
</remotedescription>
)";

} // namespace RemoteDescriptionFixtures
