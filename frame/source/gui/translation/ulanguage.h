#pragma once
// The user-interface language: a row of the table of the 50 languages the
// program knows (0 "us" English, 1 "de" German, 2 "fr" French, 3 "jp"
// Japanese, ... 9 Chinese, ... 17 Korean, ... 49 "bp" Brazilian Portuguese).
//
// The system's language is detected once, from the locale: a Japanese locale
// decides at once (it also switches code page 0 to Shift-JIS); otherwise the
// entries of LANGUAGE and then LC_ALL, LC_MESSAGES and LANG are tried in that
// order, and the first that names a table language wins. The translator's
// start-up load sets the override to the language it chose; from then on
// `getLanguage` answers that one.

#include "base/object/ftypes.h"

#include <atomic>

class ULanguage
{
public:
    static constexpr int kEnglish = 0;
    static constexpr int kGerman = 1;
    static constexpr int kFrench = 2;
    static constexpr int kJapanese = 3;
    static constexpr int kChinese = 9;
    static constexpr int kKorean = 17;
    static constexpr int kNorwegian = 19;
    static constexpr int kBrazilianPortuguese = 49;
    static constexpr int kCount = 50;

    static ULanguage& instance();

    // The override when one is set, else the detected language.
    int getLanguage();
    // Detected once per run.
    int detect();
    void setOverride(int index);
    // The override; -1 drops it (the detected language answers again).
    void setLanguage(int index);
    // Whether the current language is Japanese, Chinese or Korean.
    bool isAsian() { return isAsian(getLanguage()); }

    // The table. Codes and names of rows outside 0..49 are null.
    static const char8* getCode(int index);
    static const char16* getName(int index);
    // The row whose code (or English name) equals exactly; 0 when none does.
    static int indexOfCode(const char8* code);
    static int indexOfName(const char16* name);
    // True for 3, 9 and 17 only.
    static bool isAsian(int index) { return index == kJapanese || index == kChinese || index == kKorean; }

    // The language the environment asks for, looked at anew: -1 when nothing
    // names a table language. `japaneseLocale` tells whether the locale that
    // decides the text encoding is a Japanese one.
    static int languageFromEnvironment(bool& japaneseLocale);
    // The table row of one locale name ("de_DE.UTF-8", "pt_BR", "nb"); -1 for
    // none, "C" and "POSIX".
    static int indexOfLocale(const char8* locale);

    // 0 "U.S.", 1 "Metric" of the calling thread's locale; -1 when unknown.
    static int getMeasurementSystem();

private:
    ULanguage() = default;
    std::atomic<int> language{0};
    std::atomic<int> overriding{0};
    std::atomic<bool> detected{false};
    std::atomic<bool> overrideSet{false};
};
