#pragma once
// The value behind a preset pop-up menu: a menu value over a result list of
// presets, whose items are the media named by their file names without
// extension and sorted by name, each tagged with its list position plus one.
// The value is that tag: 0 is no preset, i + 1 the list's medium i. The owner
// fills the list (or lets it adopt a browser's results), selects presets by
// medium and reads the path of the chosen one to load it.
//
// The menu is built when it is about to be shown; a list that adopted other
// results announces so, and the value tells its views to build it anew.

#include "gui/values/umenuvalue.h"

#include <string>

class FPath;

namespace WzMedia
{

class IMedium;
class IMediaList;
class IMediaResultList;

class PresetMenuValue : public UMenuValue
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::PresetMenuValue, UMenuValue)
    CmObject* clone() const override { return new PresetMenuValue(*this); }

public:
    // Holds the list (may be null) and depends on it.
    explicit PresetMenuValue(IMediaList* list);
    // Its own references to the list and the current preset, and a dependent
    // of the list too.
    PresetMenuValue(const PresetMenuValue& other);
    PresetMenuValue& operator=(const PresetMenuValue&) = delete;
    ~PresetMenuValue() override;

    // The list's adoption of the results announces itself: the menu is built
    // anew.
    void update(CmObject* sender, int32 code) override;
    using CmObject::update;
    // The least value is always 0, no preset.
    void setMin(int32 /*value*/) override { UMenuValue::setMin(0); }
    // The previous or next preset of the list, as an edit; the first for
    // either without a current preset; nothing beyond the ends.
    void decrement() override;
    void increment() override;
    void buildMenu() override;
    void clearMenu() override;

    // The list takes the other's query and media; false without a list.
    bool adoptResults(IMediaList* other);
    // The medium becomes the current preset and the value its position plus
    // one; a medium the list lacks sets 0 and leaves the current preset.
    bool setPreset(IMedium* medium);
    // Copies the current preset's "FilePath"; false without one.
    bool getPresetPath(FPath& out) const;
    IMedium* getCurrent() const { return current; }
    IMediaList* getList() const { return list; }
    // The native path of the list's medium that the value names (its tag);
    // false for no preset.
    bool getChosenPath(std::string& path) const;

    // Adds the file as a medium: its attributes as the media database has
    // them, and at least its path and as "FileName" the name given, else its
    // leaf.
    static void addFileMedium(IMediaResultList& list, const std::string& path, const std::u16string& name = {});

private:
    void step(int32 direction);
    void followMenu();

    IMediaList* list = nullptr;
    CmObject* listObject = nullptr;
    IMedium* current = nullptr;
};

} // namespace WzMedia
