#pragma once
// The process-wide listener that every value reports its edits and edit
// gestures to. Remote-control learning installs one while it waits for the
// user to touch a control; code that changes values on its own account (the
// mixer channels) saves the pointer, clears it and puts it back afterwards.

class UValue;

class ULearnObserver
{
public:
    // The value was edited, or an edit gesture on it began or ended.
    virtual void valueTouched(UValue* value) = 0;

protected:
    ~ULearnObserver() = default;
};
