/*
 * Maps a language number to one of three constant text sets and serves the application's texts
 * from them. fGetAppTexts is the single branch point: the record getters, the code-name lookups
 * and the scan prompt all read through it, so any number other than English or French falls to
 * Chinese. fLoadLanguageTexts is the only writer here of the seven current-language globals and of
 * the run state's language number. fLangText instead picks among three texts passed by the caller.
 */
#include "uAppDataDef.h"

#include "uPublic.h"

// Default-constructed, so every text is empty until fLoadLanguageTexts copies a language in.
TAppMenuName gAppMenuName;
TAppStateName gAppStateName;
TAppPromptName gAppPromptName;
TComponentTitleName gComponentTitleName;
THintPrompt gHintPrompt;
TFileLabel gFileLabel;
TMeterLanguageSet gMeterLanguageSet;

const TAppLanguageTexts& fGetAppTexts(int ALanguageID) {
    switch (ALanguageID) {
        case alEnglish:
            return fAppTextsEnglish();
        case alFrench:
            return fAppTextsFrench();
        default:
            return fAppTextsChinese();
    }
}

// Chooses among caller-supplied texts; 1, 0, 4 or any other number that is not English or French
// returns AZh.
QString fLangText(int ALanguageID, const QString& AZh, const QString& AEn, const QString& AFr) {
    switch (ALanguageID) {
        case alEnglish:
            return AEn;
        case alFrench:
            return AFr;
        default:
            return AZh;
    }
}

// Follows whatever language fLoadLanguageTexts last stored.
QString fLangText(const QString& AZh, const QString& AEn, const QString& AFr) {
    return fLangText(gSystemRunData.LanguageID, AZh, AEn, AFr);
}

const TAppMenuName& fGetAppMenuName(int ALanguageID) {
    return fGetAppTexts(ALanguageID).AppMenuName;
}

const TAppStateName& fGetAppStateName(int ALanguageID) {
    return fGetAppTexts(ALanguageID).AppStateName;
}

const TAppPromptName& fGetAppPromptName(int ALanguageID) {
    return fGetAppTexts(ALanguageID).AppPromptName;
}

const TComponentTitleName& fGetComponentTitleName(int ALanguageID) {
    return fGetAppTexts(ALanguageID).ComponentTitleName;
}

const THintPrompt& fGetHintPrompt(int ALanguageID) {
    return fGetAppTexts(ALanguageID).HintPrompt;
}

const TFileLabel& fGetFileLabel(int ALanguageID) {
    return fGetAppTexts(ALanguageID).FileLabel;
}

const TMeterLanguageSet& fGetMeterLanguageSet(int ALanguageID) {
    return fGetAppTexts(ALanguageID).MeterLanguageSet;
}

bool fLoadLanguageTexts(int ALanguageID) {
    // Checked here, unlike in fGetAppTexts, so that an unknown number leaves both the language
    // number and the current texts untouched instead of loading Chinese.
    if (ALanguageID != alChinese && ALanguageID != alEnglish && ALanguageID != alFrench)
        return false;
    gSystemRunData.LanguageID = ALanguageID;
    const TAppLanguageTexts& LTexts = fGetAppTexts(ALanguageID);
    // Whole-record assignments, so the globals now hold their own values, while fGetAppMenuName
    // and the other getters still read the constant tables.
    gAppMenuName = LTexts.AppMenuName;
    gAppStateName = LTexts.AppStateName;
    gAppPromptName = LTexts.AppPromptName;
    gComponentTitleName = LTexts.ComponentTitleName;
    gHintPrompt = LTexts.HintPrompt;
    gFileLabel = LTexts.FileLabel;
    gMeterLanguageSet = LTexts.MeterLanguageSet;
    return true;
}

QString fGetScanPromptText(int ALanguageID, uint8_t APromptID, const QString& AParam) {
    if (ALanguageID != alChinese && ALanguageID != alEnglish && ALanguageID != alFrench)
        return QString();
    for (const TScanPromptText& LRow : fGetAppTexts(ALanguageID).ScanPrompt) {
        if (LRow.PromptID != APromptID) continue;
        // Only the first row with the prompt code is used; e.g. IsWithParam set, sBefore "A",
        // AParam "B", sAfter "C" gives "ABC", while IsWithParam 0 ignores AParam.
        return LRow.IsWithParam ? LRow.sBefore + AParam + LRow.sAfter : LRow.sBefore;
    }
    return QString();
}

QString fGetRelationTypeName(int ALanguageID, uint8_t ARelationType) {
    return fFindConstName(fGetAppTexts(ALanguageID).RelationType, ARelationType);
}

QString fGetFileCreateTypeName(int ALanguageID, uint8_t AType) {
    return fFindConstName(fGetAppTexts(ALanguageID).FileCreateType, AType);
}

QString fGetFileEndTypeName(int ALanguageID, uint8_t AType) {
    return fFindConstName(fGetAppTexts(ALanguageID).FileEndType, AType);
}

QString fGetSensorTypeName(int ALanguageID, uint8_t ATypeID) {
    return fFindConstName(fGetAppTexts(ALanguageID).SensorType, ATypeID);
}

QString fGetSensorTypeShortName(int ALanguageID, uint8_t ATypeID) {
    for (const TConst_SensorType& LRow : fGetAppTexts(ALanguageID).SensorType)
        if (LRow.TypeID == ATypeID) return LRow.sShortName;
    return QString();
}

uint8_t fGetSensorTypeIDByName(const QString& AName) {
    const auto& LEnglish = fAppTextsEnglish().SensorType;
    const auto& LChinese = fAppTextsChinese().SensorType;
    const auto& LFrench = fAppTextsFrench().SensorType;
    // The three tables have the same fixed length, so one index walks them side by side; at each
    // row English is tried before Chinese and French.
    for (std::size_t i = 0; i < LEnglish.size(); ++i) {
        if (LEnglish[i].sName == AName) return LEnglish[i].TypeID;
        if (LChinese[i].sName == AName) return LChinese[i].TypeID;
        if (LFrench[i].sName == AName) return LFrench[i].TypeID;
    }
    // Also the result for an empty name or one that no table spells exactly.
    return 0;
}
