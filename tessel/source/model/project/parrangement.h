#pragma once
// PArrangement, the project document as the project root sees it: its file
// path, its title, its name, its change notices and the hooks told when the
// project becomes active or inactive. The application's project document
// derives from it and replaces these small bodies.
//
// IAudioSetup is the document's audio set-up as the root asks it for the
// project's sample rate; it is a plain object of the document, not counted.

#include "base/object/cmobject.h"
#include "base/strings/fstring.h"

class FPath;

class IAudioSetup
{
public:
    virtual double getSampleRate() = 0;
    virtual float getSampleRateFloat() = 0;
    // What a selector means is the set-up's business; 0 asks the sample size.
    virtual int32 getFormat(int32 selector) = 0;
    virtual void projectActivated() = 0;

protected:
    ~IAudioSetup() = default;
};

class PArrangement : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(PArrangement, CmObject)

    PArrangement() = default;
    PArrangement(const PArrangement& other);
    PArrangement& operator=(const PArrangement&) = delete;
    ~PArrangement() override;

    // The document's file; null while it has none. No reference added.
    virtual FPath* getPath() const { return path; }
    // Keeps the path with a reference (null: no file).
    virtual void setPath(FPath* newPath);
    virtual const FString& getTitle() const { return title; }
    virtual void setTitle(const char16* text) { title.assign(text ? text : u""); }
    // The text the document keeps as its name; false when it has none.
    virtual bool getName(FString& out) const;
    virtual IAudioSetup* getAudioSetup() const { return audioSetup; }
    virtual void setAudioSetup(IAudioSetup* setup) { audioSetup = setup; }
    virtual void projectActivated() {}
    virtual void projectDeactivated() {}

private:
    FPath* path = nullptr;
    FString title;
    IAudioSetup* audioSetup = nullptr;
};
