#pragma once
// The settings-file fixture: the settings, application (Contents) and
// temporary folders inside a fresh temporary folder, the freedesktop folders
// below it so that nothing reaches the user's own files, a native file system
// for the test's duration, and the alerts of the lower layers answered by the
// test (`answerIndex`: 1 for the first button, counting `questions`). Framework tests only: it stands on
// the framework's file system and alerts.

#include "base/files/fnfilesystem.h"
#include "base/notify/falerthost.h"
#include "platform/files/standardfolders.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace QuivraTesting
{

class SettingsFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(temp.path.empty());
        settings = temp.get() / "settings";
        application = temp.get() / "app";
        std::filesystem::create_directories(settings);
        std::filesystem::create_directories(application);
        folders.set(Platform::kSettingsFolder, settings.string());
        folders.set(Platform::kContentsFolder, application.string());
        folders.set(Platform::kTemporaryFolder, temp.path);
        environment.redirect(temp.path, {"XDG_CONFIG_HOME", "XDG_DATA_HOME"});
        if (!FNFileSystem::instance()) files = new FNFileSystem;
        previousPresenter = FAlertHost::setPresenter(&answer);
        answerIndex = 1;
        questions = 0;
    }
    void TearDown() override
    {
        FAlertHost::setPresenter(previousPresenter);
        if (files) files->releaseRef();
        files = nullptr;
        folders.restore();
        environment.restore();
    }

    static int32 answer(const FAlertRequest&)
    {
        ++questions;
        return answerIndex;
    }

    TempFolder temp;
    std::filesystem::path settings;
    std::filesystem::path application;
    ScopedEnvironment environment;
    ScopedStandardFolders folders;
    FNFileSystem* files = nullptr;
    FAlertHost::Presenter previousPresenter = nullptr;
    static inline int32 answerIndex = 1;
    static inline int32 questions = 0;
};

} // namespace QuivraTesting
