#pragma once
// The transport device's main-display value (its time format), as new tracks
// that follow the main display ask for it; installed at start-up.

class UValue;

// Null while there is no transport device.
UValue* transportMainDisplayValue();
