#pragma once
// The user-interface language, standing in until the application framework
// exists: an index into the language list ("us" 0 English, "de" 1 German,
// "fr" 2 French, "jp" 3 Japanese, ... 9 Chinese, ... 17 Korean). The
// overriding language when one is set, else the detected one (English until
// the bundle's localisations are read). GUI thread only.

class ULanguage
{
public:
    static constexpr int kEnglish = 0;
    static constexpr int kGerman = 1;
    static constexpr int kFrench = 2;
    static constexpr int kJapanese = 3;
    static constexpr int kChinese = 9;
    static constexpr int kKorean = 17;

    static ULanguage& instance()
    {
        static ULanguage language;
        return language;
    }

    int getLanguage() const { return overriding >= 0 ? overriding : detected; }
    // -1 drops the override.
    void setLanguage(int language) { overriding = language; }
    // Japanese, Chinese or Korean.
    bool isAsian() const
    {
        int l = getLanguage();
        return l == kJapanese || l == kChinese || l == kKorean;
    }

private:
    ULanguage() = default;
    int detected = kEnglish;
    int overriding = -1;
};
