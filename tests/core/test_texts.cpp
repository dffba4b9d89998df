#include <gtest/gtest.h>

#include <QSet>
#include <QStringList>
#include <string>

#include "uAppDataDef.h"
#include "uPublic.h"

namespace {

// Names of the fields of a record that are empty.
template <class TRecord>
QStringList EmptyFields(const TRecord& ARecord) {
    QStringList LEmpty;
    ARecord.pForEachField([&](const char* AName, const QString& AText) {
        if (AText.isEmpty()) LEmpty << QString::fromLatin1(AName);
    });
    return LEmpty;
}

template <class TRecord>
QStringList FieldNames(const TRecord& ARecord) {
    QStringList LNames;
    ARecord.pForEachField([&](const char* AName, const QString&) { LNames << AName; });
    return LNames;
}

const char* LangName(int ALanguageID) {
    return ALanguageID == alChinese ? "Chinese" : ALanguageID == alEnglish ? "English" : "French";
}

// Restores the current-language records after a test that switches them.
class CurrentTextsGuard {
public:
    CurrentTextsGuard()
        : FMenu(gAppMenuName),
          FState(gAppStateName),
          FPrompt(gAppPromptName),
          FTitle(gComponentTitleName),
          FHint(gHintPrompt),
          FFile(gFileLabel),
          FMeterLang(gMeterLanguageSet),
          FLanguageID(gSystemRunData.LanguageID) {}
    ~CurrentTextsGuard() {
        gAppMenuName = FMenu;
        gAppStateName = FState;
        gAppPromptName = FPrompt;
        gComponentTitleName = FTitle;
        gHintPrompt = FHint;
        gFileLabel = FFile;
        gMeterLanguageSet = FMeterLang;
        gSystemRunData.LanguageID = FLanguageID;
    }

private:
    TAppMenuName FMenu;
    TAppStateName FState;
    TAppPromptName FPrompt;
    TComponentTitleName FTitle;
    THintPrompt FHint;
    TFileLabel FFile;
    TMeterLanguageSet FMeterLang;
    int32_t FLanguageID;
};

}  // namespace

// Each record is its field list and nothing else: as many texts as the list names, each name
// once. A text added to a list is counted here by itself; its three languages are checked below.
template <class TRecord>
void ExpectFieldsAreTheList(const char* ARecordName) {
    SCOPED_TRACE(ARecordName);
    const QStringList LNames = FieldNames(TRecord{});
    EXPECT_GT(TRecord::FieldCount, 0);
    EXPECT_EQ(LNames.size(), TRecord::FieldCount);
    EXPECT_EQ(QSet<QString>(LNames.begin(), LNames.end()).size(), LNames.size());
    EXPECT_EQ(sizeof(TRecord), size_t(TRecord::FieldCount) * sizeof(QString));
}

TEST(Texts, RecordsHaveTheirFieldCounts) {
    ExpectFieldsAreTheList<TAppMenuName>("TAppMenuName");
    ExpectFieldsAreTheList<TAppStateName>("TAppStateName");
    ExpectFieldsAreTheList<TAppPromptName>("TAppPromptName");
    ExpectFieldsAreTheList<TComponentTitleName>("TComponentTitleName");
    ExpectFieldsAreTheList<THintPrompt>("THintPrompt");
    ExpectFieldsAreTheList<TFileLabel>("TFileLabel");
    ExpectFieldsAreTheList<TMeterLanguageSet>("TMeterLanguageSet");
}

// Only the prompt texts beyond the first ten (and the "none" prompt) are empty, in every language.
TEST(Texts, NoFieldIsEmptyExceptTheUnusedPrompts) {
    for (int LLang : {alChinese, alEnglish, alFrench}) {
        SCOPED_TRACE(LangName(LLang));
        const TAppLanguageTexts& LTexts = fGetAppTexts(LLang);
        EXPECT_EQ(EmptyFields(LTexts.AppMenuName), QStringList());
        EXPECT_EQ(EmptyFields(LTexts.AppStateName), QStringList());
        EXPECT_EQ(EmptyFields(LTexts.ComponentTitleName), QStringList());
        EXPECT_EQ(EmptyFields(LTexts.HintPrompt), QStringList());
        EXPECT_EQ(EmptyFields(LTexts.FileLabel), QStringList());
        EXPECT_EQ(EmptyFields(LTexts.MeterLanguageSet), QStringList());

        const QStringList LEmptyPrompts = EmptyFields(LTexts.AppPromptName);
        QStringList LExpected = FieldNames(LTexts.AppPromptName).mid(10);
        LExpected.prepend("sNone");
        EXPECT_EQ(LEmptyPrompts, LExpected);

        for (const auto& LRow : LTexts.SensorType) EXPECT_FALSE(LRow.sShortName.isEmpty());
        for (const auto& LRow : LTexts.FileEndType) EXPECT_FALSE(LRow.sName.isEmpty());
    }
}

// The languages differ where they should: a Chinese table equal to the English one would mean a
// language was copied in place of its translation.
TEST(Texts, ChineseTablesAreTranslated) {
    int LSame = 0;
    const TComponentTitleName& LEnglish = fGetComponentTitleName(alEnglish);
    fGetComponentTitleName(alChinese).pForEachField([&](const char* AName, const QString& AText) {
        if (*fFindTextField(LEnglish, AName) == AText) ++LSame;
    });
    EXPECT_LE(LSame, 3);  // "RS485", "Modbus" and the maker's link stay as they are
}

TEST(Texts, UnknownLanguageNumbersReadChinese) {
    for (int LLang : {0, 4, 7, -1, 1000}) {
        SCOPED_TRACE(LLang);
        EXPECT_EQ(&fGetAppTexts(LLang), &fAppTextsChinese());
        EXPECT_EQ(fGetComponentTitleName(LLang).bOK, "确认");
        EXPECT_EQ(fGetAppMenuName(LLang).mFile, fAppTextsChinese().AppMenuName.mFile);
        EXPECT_EQ(fGetFileLabel(LLang).LabelTime, "时间");
        EXPECT_EQ(fGetRelationTypeName(LLang, 1), "允许关联");
        EXPECT_EQ(fGetSensorTypeName(LLang, 2), "热流");
        EXPECT_EQ(fGetFileCreateTypeName(LLang, 1), "手工启动");
        // The scan prompt is the one lookup without a fallback.
        EXPECT_EQ(fGetScanPromptText(LLang, 1, "COM1"), "");
    }
}

TEST(Texts, LangTextFollowsTheLanguageNumber) {
    const struct {
        int Language;
        const char* Expected;
    } LCases[] = {{alChinese, "中"}, {alEnglish, "en"}, {alFrench, "fr"}, {0, "中"}, {4, "中"}};
    for (const auto& LCase : LCases) {
        SCOPED_TRACE(LCase.Language);
        EXPECT_EQ(fLangText(LCase.Language, "中", "en", "fr"), QString::fromUtf8(LCase.Expected));
        const int LSaved = gSystemRunData.LanguageID;
        gSystemRunData.LanguageID = LCase.Language;
        EXPECT_EQ(fLangText("中", "en", "fr"), QString::fromUtf8(LCase.Expected));
        gSystemRunData.LanguageID = LSaved;
    }
}

struct TextCase {
    int Language;
    const char* Field;
    const char* Text;
};

TEST(Texts, QuotedCaptionsStandAsWritten) {
    const std::vector<TextCase> LCases = {
        {alEnglish, "bOK", "OK"},
        {alChinese, "bOK", "确认"},
        {alFrench, "bOK", "Confirmation"},
        {alEnglish, "bCancel", "Cancel"},
        {alChinese, "bCancel", "取消"},
        {alFrench, "bCancel", "Annuler"},
        {alEnglish, "ChannelName", "Channel "},
        {alChinese, "ChannelName", "通道 "},
        {alFrench, "ChannelName", "Canal "},
        {alFrench, "lvOverflowTag", "Over"},
        {alChinese, "lvOverflowTag", "超限"},
        {alFrench, "CloseQueryPrompt", "Pointe"},
        {alEnglish, "CloseQueryContent", "are you sure ?"},
        {alChinese, "CloseQueryContent", "是否要退出运行程序?"},
        {alFrench, "CloseQueryContent", "Pour déterminer la sortie?"},
        {alFrench, "ModelName", "Model: "},
        {alEnglish, "FirmwareSN", "S/N: "},
        {alChinese, "Version", "版本: "},
        {alChinese, "FormTitleAbout", "关于 仪表"},
        {alEnglish, "lvTime", "   Time"},
        {alChinese, "lSampleNo", "    采样序号"},
        {alChinese, "SetupFormLabelSN", "传感器序列号(S/N)"},
        {alChinese, "SetupFormLabelWorkMode", "工作模式:"},
        {alEnglish, "ChannelAllName", "All channle"},
        {alEnglish, "CalFormCalibrationSelected", "Calibrattion Select"},
        {alEnglish, "CalFormLabelSelected", "Calibration Select: "},
        {alEnglish, "Trg_Over_gbOverTheLimit", "Over the limit (only channel 1 and 2)"},
        {alEnglish, "ZORSetup_TabSheetTemplet", "Sensor Template"},
        {alEnglish, "SetupParameters", "--- Parameters ---"},
        {alEnglish, "FDFormBtnALL", "ALL"},
    };
    for (const TextCase& LCase : LCases) {
        const QString* LText = fFindTextField(fGetComponentTitleName(LCase.Language), LCase.Field);
        ASSERT_NE(LText, nullptr) << LCase.Field;
        EXPECT_EQ(*LText, QString::fromUtf8(LCase.Text))
            << LangName(LCase.Language) << " " << LCase.Field;
    }
    EXPECT_EQ(fFindTextField(fGetComponentTitleName(alEnglish), "NoSuchField"), nullptr);
}

TEST(Texts, OverAlarmPromptHasTwoPartsAndTwoLineBreaks) {
    EXPECT_EQ(fGetComponentTitleName(alEnglish).OverAlarmPrompt, "Warning:\n\nValus Over range.");
    EXPECT_EQ(
        fGetComponentTitleName(alChinese).OverAlarmPrompt,
        "提示:\n\n传感器的输出电压已经超过该仪器的最大允许输入值,请重新设定传感器的量程范围。");
    EXPECT_EQ(fGetComponentTitleName(alFrench).OverAlarmPrompt.count("\n\n"), 1);
}

TEST(Texts, OtherRecordsSpotChecked) {
    EXPECT_EQ(fGetAppMenuName(alEnglish).mComSetup, "Search Meter");
    EXPECT_EQ(fGetAppMenuName(alEnglish).mTools, "Tool");
    EXPECT_EQ(fGetAppMenuName(alEnglish).mAboutZORLab, "About ZOR-Lab");
    EXPECT_EQ(fGetHintPrompt(alEnglish).mAutoSave, " Automatically save data ");
    EXPECT_EQ(fGetHintPrompt(alEnglish).sbRunDataLine, "Show Data In Line Mode");
    EXPECT_EQ(fGetHintPrompt(alEnglish).sbSetup, " Setup /Config ");
    EXPECT_EQ(fGetAppStateName(alChinese).sOnDownload, "下载中...");
    EXPECT_EQ(fGetAppStateName(alFrench).sLinkFailure, "Un échec de la connexion");
    EXPECT_EQ(fGetAppStateName(alEnglish).sSourceSelfDef, "Self Def");
    EXPECT_EQ(fGetAppPromptName(alEnglish).sLinkFailure,
              " Fail to connect to meter, please try again or set the port manually!");
    EXPECT_EQ(fGetAppPromptName(alChinese).sOnDownload, " 在文件操作界面中...");
    EXPECT_EQ(fGetFileLabel(alEnglish).LabelFirmwareVersion, "Embedded software version");
    EXPECT_EQ(fGetFileLabel(alChinese).LabelIsSupportAT, "是否采集环境温度");
    EXPECT_EQ(fGetFileLabel(alFrench).LabelTemperatureUnit, "Unité de régulation de température");
    EXPECT_EQ(fGetMeterLanguageSet(alEnglish).sFrance, "France");
    EXPECT_EQ(fGetMeterLanguageSet(alFrench).sChinese, "Chinois");
    EXPECT_EQ(fGetMeterLanguageSet(alChinese).sEnglish, "英文");
}

TEST(Texts, LoadingALanguageCopiesItsSevenRecords) {
    CurrentTextsGuard LGuard;
    ASSERT_TRUE(fLoadLanguageTexts(alEnglish));
    EXPECT_EQ(gSystemRunData.LanguageID, alEnglish);
    EXPECT_TRUE(gAppMenuName == fAppTextsEnglish().AppMenuName);
    EXPECT_TRUE(gComponentTitleName == fAppTextsEnglish().ComponentTitleName);
    EXPECT_EQ(gFileLabel.LabelTime, "Time");

    ASSERT_TRUE(fLoadLanguageTexts(alFrench));
    EXPECT_EQ(gAppStateName.sReady, "Prêt");
    EXPECT_EQ(gMeterLanguageSet.sFrance, "Français");
    EXPECT_TRUE(gHintPrompt == fAppTextsFrench().HintPrompt);
    EXPECT_TRUE(gAppPromptName == fAppTextsFrench().AppPromptName);

    ASSERT_TRUE(fLoadLanguageTexts(alChinese));
    EXPECT_EQ(gComponentTitleName.bOK, "确认");

    // Any other number leaves the current texts alone.
    for (int LLang : {0, 4, -2}) {
        EXPECT_FALSE(fLoadLanguageTexts(LLang));
        EXPECT_EQ(gSystemRunData.LanguageID, alChinese);
        EXPECT_EQ(gComponentTitleName.bOK, "确认");
        EXPECT_TRUE(gAppMenuName == fAppTextsChinese().AppMenuName);
    }
}

TEST(Texts, ScanPromptsWrapTheParameter) {
    EXPECT_EQ(fGetScanPromptText(alChinese, 1, "x"), "正在初始化...");
    EXPECT_EQ(fGetScanPromptText(alEnglish, 2, "x"), "No Meter.");
    EXPECT_EQ(fGetScanPromptText(alFrench, 2, "x"), "aucun compteur .");
    EXPECT_EQ(fGetScanPromptText(alChinese, 3, "/dev/ttyUSB0"), "正在检测通信口[/dev/ttyUSB0]...");
    EXPECT_EQ(fGetScanPromptText(alEnglish, 4, "COM3"), "Reading Datas from Meter[COM3] ...");
    EXPECT_EQ(fGetScanPromptText(alFrench, 5, "P"), "dispositif d'essai [P] non.");
    EXPECT_EQ(fGetScanPromptText(alChinese, 6, "P"), "读取仪表[P]数据... 成功");
    EXPECT_EQ(fGetScanPromptText(alEnglish, 6, "P"), "Reading Datas from Meter[P] ... OK");
    EXPECT_EQ(fGetScanPromptText(alFrench, 6, "P"), "la lecture des données du compteur [P]...Ok");
    // The parameter is taken as it is, never as a format.
    EXPECT_EQ(fGetScanPromptText(alEnglish, 3, "%1 %2"), "Testing Device [%1 %2]...");
    EXPECT_EQ(fGetScanPromptText(alEnglish, 0, "P"), "");
    EXPECT_EQ(fGetScanPromptText(alEnglish, 7, "P"), "");
}

TEST(Texts, CodeNamesByLanguage) {
    EXPECT_EQ(fGetRelationTypeName(alEnglish, 2), "Force");
    EXPECT_EQ(fGetRelationTypeName(alChinese, 0), "无关联");
    EXPECT_EQ(fGetRelationTypeName(alFrench, 1), "Enabled");
    EXPECT_EQ(fGetRelationTypeName(alEnglish, 3), "");

    EXPECT_EQ(fGetFileCreateTypeName(alEnglish, 3), "Over Upper Limit");
    EXPECT_EQ(fGetFileCreateTypeName(alChinese, 5), "指定时间");
    EXPECT_EQ(fGetFileCreateTypeName(alFrench, 5), "Timer");
    EXPECT_EQ(fGetFileCreateTypeName(alEnglish, 6), "");
    EXPECT_EQ(fGetFileEndTypeName(alChinese, 6), "采集数据满");
    EXPECT_EQ(fGetFileEndTypeName(alEnglish, 1), "MeterMenu");
    EXPECT_EQ(fGetFileEndTypeName(alFrench, 4), "Delay Time");
    EXPECT_EQ(fGetFileEndTypeName(alEnglish, 9), "");
}

TEST(Texts, SensorTypeNamesFindTheFirstRowOfACode) {
    EXPECT_EQ(fGetSensorTypeName(alEnglish, 3), "Temperature");
    EXPECT_EQ(fGetSensorTypeShortName(alEnglish, 3), "Temperature");
    EXPECT_EQ(fGetSensorTypeName(alChinese, 3), "温度");
    EXPECT_EQ(fGetSensorTypeName(alEnglish, 4), "ThermalResistor");
    EXPECT_EQ(fGetSensorTypeShortName(alEnglish, 4), "TR");
    EXPECT_EQ(fGetSensorTypeShortName(alChinese, 1), "未知");
    EXPECT_EQ(fGetSensorTypeName(alFrench, 2), "HeatFlux");
    EXPECT_EQ(fGetSensorTypeName(alEnglish, 5), "");
    EXPECT_EQ(fGetSensorTypeShortName(alEnglish, 5), "");

    EXPECT_EQ(fGetSensorTypeIDByName("Thermocouple"), 3);
    EXPECT_EQ(fGetSensorTypeIDByName("热阻"), 4);
    EXPECT_EQ(fGetSensorTypeIDByName("HeatFlux"), 2);
    EXPECT_EQ(fGetSensorTypeIDByName("未知传感器"), 1);
    EXPECT_EQ(fGetSensorTypeIDByName("None"), 0);
    // Short names and near misses are not names.
    EXPECT_EQ(fGetSensorTypeIDByName("TC"), 0);
    EXPECT_EQ(fGetSensorTypeIDByName("temperature"), 0);
    EXPECT_EQ(fGetSensorTypeIDByName(""), 0);
}

// The maker's web address is not known: the caption names the site, and the about box builds
// the link only from an address given in the settings.
TEST(Texts, AboutLinkCaptionIsPlainTextWithoutAddress) {
    for (int LLang : {alChinese, alEnglish, alFrench}) {
        const QString& LLink = fGetComponentTitleName(LLang).LinkToHarbent;
        EXPECT_FALSE(LLink.isEmpty()) << LangName(LLang);
        EXPECT_FALSE(LLink.contains('<')) << LangName(LLang);
        EXPECT_FALSE(LLink.contains("http")) << LangName(LLang);
        EXPECT_FALSE(LLink.contains("www.")) << LangName(LLang);
    }
}
