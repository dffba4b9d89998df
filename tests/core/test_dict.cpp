#include <gtest/gtest.h>

#include <QStringList>
#include <vector>

#include "uDictBLL.h"

namespace {

class DictTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sDict = new TDictBLL();
        sDict->ReloadAllData();
    }
    static void TearDownTestSuite() {
        delete sDict;
        sDict = nullptr;
    }
    static TDictBLL* sDict;
};
TDictBLL* DictTest::sDict = nullptr;

std::vector<int> Codes(const TArrayDict& ARows) {
    std::vector<int> LCodes;
    for (const TBDict& LRow : ARows) LCodes.push_back(fDictCode(LRow));
    return LCodes;
}

QStringList Names(const TArrayDict& ARows) {
    QStringList LNames;
    for (const TBDict& LRow : ARows) LNames << LRow.Name;
    return LNames;
}

}  // namespace

TEST_F(DictTest, HoldsOneRootThirtyFiveClassRowsAndAllValueRows) {
    TArrayDict LAll;
    ASSERT_TRUE(sDict->fGetAllData(LAll));
    EXPECT_EQ(LAll.size(), 263);
    EXPECT_EQ(LAll[0].ID, "1");
    EXPECT_EQ(LAll[0].Name, "ZORDict");
    EXPECT_EQ(LAll[0].ProgID, "ZORDict");
    EXPECT_TRUE(LAll[0].PID.isEmpty());
    EXPECT_TRUE(LAll[0].ProgPID.isEmpty());

    TArrayDict LClasses;
    ASSERT_TRUE(sDict->fGetDictDataByProgPID(LClasses, "ZORDict"));
    EXPECT_EQ(LClasses.size(), 35);
    for (const TBDict& LRow : LClasses) EXPECT_EQ(LRow.PID, "1") << LRow.ProgID.toStdString();
}

TEST_F(DictTest, ReloadBuildsTheSameRowsAgainInsteadOfAppending) {
    TDictBLL LDict;
    TArrayDict LEmpty;
    EXPECT_FALSE(LDict.fGetAllData(LEmpty));
    LDict.ReloadAllData();
    LDict.ReloadAllData();
    TArrayDict LFirst, LSecond;
    sDict->fGetAllData(LFirst);
    LDict.fGetAllData(LSecond);
    EXPECT_EQ(LSecond.size(), 263);
    EXPECT_TRUE(LFirst == LSecond);
}

struct KindCase {
    const char* Kind;
    int Language;  // 0: all rows
    std::vector<int> Codes;
};

// Counts and order of every kind, per language where the kind has texts per language.
TEST_F(DictTest, EveryKindHasItsCodesInInsertionOrder) {
    const std::vector<KindCase> LCases = {
        {"MeterLanguage", 2, {1, 2, 3}},
        {"MeterLanguage", 1, {1, 2, 3}},
        {"MeterLanguage", 3, {1, 2, 3}},
        {"MeterModel", 0, {0, 21, 30, 52, 53}},
        {"CPUModel", 0, {1, 2, 3}},
        {"ExtFlashModel", 0, {0, 1, 2, 3, 4, 5, 6}},
        {"ADModel", 0, {1, 2}},
        {"PackagingForms", 0, {'M', 'P', 'F'}},
        {"ADBaseVoltage", 0, {1, 2}},
        {"ChannelModel", 0, {1, 2, 4, 8}},
        {"FileFormat", 0, {1, 2, 3}},
        {"AmpModel", 0, {1}},
        {"TargetModel", 0, {1, 2, 3}},
        {"HotFlowRangeModel", 0, {1, 2}},
        {"HotFlowSingleRange", 0, {1, 2, 3, 4, 5, 6, 7}},
        {"HotFlowDoubleRange", 0, {1, 2, 3, 4, 5, 6, 7}},
        {"HotFlowUnit", 0, {1, 2, 3, 5, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 16, 18, 19, 20}},
        {"SampleRate", 0, {0,  16, 1,  15, 14, 2,  3,  4,  5,  6,  7,  8,  9,  10,
                           11, 12, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41}},
        {"TemperatureUnit", 0, {2, 3}},
        {"HotFlowRangeType", 0, {1, 2}},
        {"HotFlowSensorModel", 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"TemperatureChGroupModel", 0, {3, 1, 2, 4, 5, 6}},
        {"TemperatureSensorModel", 0, {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                       14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}},
        {"MeterExtFunction", 0, {1, 2, 3}},
        {"SensorOutMode", 0, {1, 2, 3}},
        {"CommProtocolType", 0, {0, 1}},
        {"MeterDisplayDataPage", 0, {0, 1, 2}},
        {"MeterDisplayMode", 1, {1, 2, 3}},
        {"MeterDisplayStyle", 3, {1, 2}},
        {"MeterTriggerMode", 2, {2, 4}},
        {"RadioGroupStatus", 1, {1, 0}},
        {"MeterTriggerStartMode", 2, {3, 4}},
        {"MeterTriggerStartMode", 1, {1, 0}},
        {"MeterTriggerStartMode", 3, {3, 4}},
        {"MeterTriggerLimitType", 2, {1, 2, 3}},
        {"VEXTemperateUnit", 1, {1, 2}},
        {"VEXDisplayDuration", 3, {0, 1, 2, 3}},
        {"RadioGroupOperator", 1, {1, 0}},
    };
    for (const KindCase& LCase : LCases) {
        TArrayDict LRows;
        if (LCase.Language == 0)
            EXPECT_TRUE(sDict->fGetDictDataByProgPID(LRows, LCase.Kind));
        else
            EXPECT_TRUE(sDict->fGetDictDataByProgPIDInLanguage(LRows, LCase.Kind, LCase.Language));
        EXPECT_EQ(Codes(LRows), LCase.Codes) << LCase.Kind << " language " << LCase.Language;
    }
}

TEST_F(DictTest, PerLanguageKindsHoldEnglishThenChineseThenFrench) {
    TArrayDict LRows;
    ASSERT_TRUE(sDict->fGetDictDataByProgPID(LRows, "MeterDisplayMode"));
    ASSERT_EQ(LRows.size(), 9);
    EXPECT_EQ(Names(LRows), QStringList({"Number", "Curve", "Bar", "数字", "曲线", "柱图", "Number",
                                         "Curve", "Bar"}));
    std::vector<int> LLanguages;
    for (const TBDict& LRow : LRows) LLanguages.push_back(LRow.LanguageInt);
    EXPECT_EQ(LLanguages, std::vector<int>({2, 2, 2, 1, 1, 1, 3, 3, 3}));

    ASSERT_TRUE(sDict->fGetDictDataByProgPIDInLanguage(LRows, "MeterDisplayMode", 1));
    EXPECT_EQ(Names(LRows), QStringList({"数字", "曲线", "柱图"}));

    ASSERT_TRUE(sDict->fGetDictDataByProgPIDInLanguage(LRows, "MeterDisplayStyle", 3));
    EXPECT_EQ(Names(LRows), QStringList({"Traditional", "Curve"}));
    ASSERT_TRUE(sDict->fGetDictDataByProgPIDInLanguage(LRows, "MeterDisplayStyle", 2));
    EXPECT_EQ(Names(LRows), QStringList({"Traditional", "Sample"}));
    ASSERT_TRUE(sDict->fGetDictDataByProgPIDInLanguage(LRows, "MeterTriggerStartMode", 1));
    EXPECT_EQ(Names(LRows), QStringList({"或", "与"}));
    ASSERT_TRUE(sDict->fGetDictDataByProgPIDInLanguage(LRows, "VEXDisplayDuration", 1));
    EXPECT_EQ(Names(LRows),
              QStringList({"常开", "按键报警显示30秒", "按键报警显示60秒", "按键报警显示120秒"}));
    ASSERT_TRUE(sDict->fGetDictDataByProgPIDInLanguage(LRows, "MeterLanguage", 1));
    EXPECT_EQ(Names(LRows), QStringList({"英文", "中文", "法文"}));
    ASSERT_TRUE(sDict->fGetDictDataByProgPIDInLanguage(LRows, "RadioGroupOperator", 2));
    EXPECT_EQ(Names(LRows), QStringList({"Start", "Stop"}));

    // Kinds with one set of texts carry language 0 and do not answer a language filter.
    EXPECT_FALSE(sDict->fGetDictDataByProgPIDInLanguage(LRows, "SampleRate", 2));
    EXPECT_TRUE(LRows.isEmpty());
    EXPECT_EQ(sDict->fGetNumberByProgPIDInLanguage("SampleRate", 0), 28);
}

TEST_F(DictTest, RangesCarryBoundsAndProgramNames) {
    TArrayDict LRows;
    ASSERT_TRUE(sDict->fGetDictDataByProgPID(LRows, "HotFlowDoubleRange"));
    ASSERT_EQ(LRows.size(), 7);
    EXPECT_EQ(Names(LRows),
              QStringList({"+1080mV", "+600mV", "+300mV", "+150mV", "+75mV", "+37mV", "+17mV"}));
    QStringList LLower, LProgIDs;
    for (const TBDict& LRow : LRows) {
        LLower << LRow.Name2;
        LProgIDs << LRow.ProgID;
    }
    EXPECT_EQ(LLower,
              QStringList({"-1080mV", "-580mV", "-290mV", "-145mV", "-73mV", "-37mV", "-17mV"}));
    EXPECT_EQ(LProgIDs,
              QStringList({"±1080mV", "±600mV", "±300mV", "±150mV", "±75mV", "±37mV", "±17mV"}));

    ASSERT_TRUE(sDict->fGetDictDataByProgPID(LRows, "HotFlowSingleRange"));
    EXPECT_EQ(LRows[0].Name, "+1080mV");
    EXPECT_EQ(LRows[0].Name2, "0mV");
    EXPECT_EQ(LRows[0].ProgID, "1080mV");
    EXPECT_EQ(LRows[6].ProgID, "17mV");

    ASSERT_TRUE(sDict->fGetDictDataByProgPID(LRows, "HotFlowUnit"));
    EXPECT_EQ(LRows[3].Name, "kW/m2");
    EXPECT_EQ(LRows[3].ValueChar, 5);
    EXPECT_EQ(LRows[3].Name2, "k");
    EXPECT_EQ(LRows[16].Name, "kCal/cm2h");
    EXPECT_EQ(LRows[16].Name2, "cm2");
    EXPECT_EQ(LRows[16].ProgID, "kCal/cm2h");
}

TEST_F(DictTest, CodesSitInTheFieldOfTheirKind) {
    TArrayDict LRows;
    ASSERT_TRUE(sDict->fGetDictDataByProgPID(LRows, "ChannelModel"));
    for (const TBDict& LRow : LRows) EXPECT_EQ(LRow.ValueChar, 0);
    EXPECT_EQ(LRows[3].ValueInt, 8);
    EXPECT_EQ(LRows[3].Name, "八通道");
    ASSERT_TRUE(sDict->fGetDictDataByProgPID(LRows, "TemperatureUnit"));
    EXPECT_EQ(LRows[0].ValueInt, 2);
    EXPECT_EQ(LRows[1].Name, "℉");

    ASSERT_TRUE(sDict->fGetDictDataByProgPID(LRows, "PackagingForms"));
    EXPECT_EQ(LRows[2].ValueChar, 'F');
    EXPECT_EQ(LRows[2].ValueInt, 0);
    EXPECT_EQ(LRows[2].Name, "架装固定式");
    EXPECT_TRUE(LRows[2].ProgID.isEmpty());

    ASSERT_TRUE(sDict->fGetDictDataByProgPID(LRows, "MeterModel"));
    EXPECT_EQ(LRows[0].Name, "NULL");
    EXPECT_EQ(LRows[0].ProgID, "NONE");
    EXPECT_EQ(LRows[2].Name, "ZOR-8");
    EXPECT_EQ(LRows[2].ProgID, "METER_MODEL_ZOR_8");
}

TEST_F(DictTest, RowNumbersFollowTheTextualMaximumRule) {
    TArrayDict LAll;
    sDict->fGetAllData(LAll);
    // The first class row takes the root's "1"; its values run 2..10.
    EXPECT_EQ(LAll[1].ProgID, "MeterLanguage");
    EXPECT_EQ(LAll[1].ID, "1");
    EXPECT_EQ(LAll[1].LanguageInt, 2);
    EXPECT_EQ(LAll[2].ID, "2");
    EXPECT_EQ(LAll[2].PID, "1");
    EXPECT_EQ(LAll[10].ID, "10");
    // Without a class row the model values hang under the maximum of that moment.
    EXPECT_EQ(LAll[11].ProgPID, "MeterModel");
    EXPECT_EQ(LAll[11].PID, "9");

    TArrayDict LClasses;
    sDict->fGetDictDataByProgPID(LClasses, "ZORDict");
    for (int i = 1; i < LClasses.size(); ++i)
        EXPECT_EQ(LClasses[i].ID, "9") << LClasses[i].ProgID.toStdString();

    TArrayDict LRates;
    sDict->fGetDictDataByProgPID(LRates, "SampleRate");
    EXPECT_EQ(LRates.front().ID, "10");
    EXPECT_EQ(LRates.back().ID, "37");
    EXPECT_EQ(LRates.back().PID, "9");
}

TEST_F(DictTest, ClassRowsNameTheirKinds) {
    TArrayDict LClasses;
    sDict->fGetDictDataByProgPID(LClasses, "ZORDict");
    QStringList LKinds;
    for (const TBDict& LRow : LClasses) LKinds << LRow.ProgID;
    EXPECT_EQ(LKinds.count("VEXDisplayDuration"), 3);
    EXPECT_EQ(LKinds.count("MeterModel"), 0);
    EXPECT_EQ(LKinds.first(), "MeterLanguage");
    EXPECT_EQ(LKinds.last(), "RadioGroupOperator");
    EXPECT_EQ(sDict->fGetNameByProgID("MeterTriggerMode"), "DICT_DISPLAY_STYLE");
    EXPECT_EQ(sDict->fGetNameByProgID("HotFlowUnit"), "DICT_HOT_FLOW_UNIT");
}

TEST_F(DictTest, UnknownKindGivesFalseAndEmptiesTheResult) {
    TArrayDict LRows;
    ASSERT_TRUE(sDict->fGetDictDataByProgPID(LRows, "CPUModel"));
    EXPECT_FALSE(sDict->fGetDictDataByProgPID(LRows, "NoSuchKind"));
    EXPECT_TRUE(LRows.isEmpty());
    ASSERT_TRUE(sDict->fGetDictDataByProgPID(LRows, "CPUModel"));
    EXPECT_FALSE(sDict->fGetDictDataByProgPIDInLanguage(LRows, "MeterDisplayMode", 7));
    EXPECT_TRUE(LRows.isEmpty());
    EXPECT_EQ(sDict->fGetNumberByProgPID("NoSuchKind"), 0);
}

TEST_F(DictTest, SampleRateIndexAnswersByCode) {
    EXPECT_EQ(sDict->fGetSampleRateNameByChar(33), "500us");
    EXPECT_EQ(sDict->fGetSampleRateNameByChar(41), "1us");
    EXPECT_EQ(sDict->fGetSampleRateNameByChar(0), "SelfDef");
    EXPECT_EQ(sDict->fGetSampleRateNameByChar(16), "1800s");
    EXPECT_EQ(sDict->fGetSampleRateNameByChar(13), "");
    EXPECT_EQ(sDict->fGetSampleRateNameByChar(255), "");
    TDictBLL LUnloaded;
    EXPECT_EQ(LUnloaded.fGetSampleRateNameByChar(33), "");
}

TEST_F(DictTest, FirstMatchLookups) {
    EXPECT_EQ(sDict->fGetNameByProgPIDAndValue("SampleRate", 7), "1s");
    EXPECT_EQ(sDict->fGetNameByProgPIDAndValue("ChannelModel", 4), "四通道");
    EXPECT_EQ(sDict->fGetNameByProgPIDAndValue("ChannelModel", 0), "");
    // Per-language kinds answer the English row first without a language.
    EXPECT_EQ(sDict->fGetNameByProgPIDAndValue("RadioGroupOperator", 0), "Stop");
    TBDict LRow;
    ASSERT_TRUE(sDict->fGetDataByProgPIDAndValueInLanguage(LRow, "RadioGroupOperator", 0, 1));
    EXPECT_EQ(LRow.Name, "关闭");
    EXPECT_FALSE(sDict->fGetDataByProgPIDAndValueInLanguage(LRow, "MeterTriggerStartMode", 3, 1));
    ASSERT_TRUE(sDict->fGetDataByProgPIDAndValue(LRow, "HotFlowDoubleRange", 3));
    EXPECT_EQ(LRow.Name2, "-290mV");
    EXPECT_EQ(sDict->fGetProgIDByClassProgIDAndValue("MeterModel", 53), "METER_MODEL_KZOR");
    EXPECT_EQ(sDict->fGetValueByProgID("METER_MODEL_MERO"), 52);
    EXPECT_EQ(sDict->fGetValueByProgID("nothing"), -1);
    EXPECT_EQ(sDict->fGetNameByProgIDAndValue("W/m2", 3), "W/m2");
    EXPECT_EQ(sDict->fGetNumberByProgPID("MeterDisplayMode"), 9);
    EXPECT_EQ(sDict->fGetNumberByProgPIDInLanguage("MeterDisplayMode", 2), 3);

    TArrayDict LChildren;
    ASSERT_TRUE(sDict->fGetDictDataByProgID(LChildren, "MeterLanguage"));
    // Row numbers are not unique: ID "1" is the parent of every class row and of the
    // language names, whose class row took the root's number.
    EXPECT_EQ(LChildren.size(), 35 + 9);
    EXPECT_FALSE(sDict->fGetDictDataByProgID(LChildren, "nothing"));
}

TEST_F(DictTest, TheDictionaryIsReadOnly) {
    const TCommonParam LSaved = gCommonParam;
    gCommonParam.State_Enable = "1";
    TBDict LParent;
    ASSERT_TRUE(sDict->fGetDataByProgPIDAndValue(LParent, "ZORDict", 0));
    TBDict LNew;
    ASSERT_TRUE(sDict->fNewData(LNew, LParent));
    EXPECT_EQ(LNew.ID, "264");
    EXPECT_EQ(LNew.PID, LParent.ID);
    EXPECT_EQ(LNew.ProgPID, LParent.ProgID);
    EXPECT_EQ(LNew.Priority, 100);
    EXPECT_EQ(LNew.State, "1");
    EXPECT_EQ(sDict->fAddData(LNew), -1);
    EXPECT_EQ(sDict->fModifyData(LNew), -1);
    EXPECT_EQ(sDict->fModifySubDataProcID("a", "b"), -1);
    EXPECT_EQ(sDict->fDeleteData(LNew), -1);
    EXPECT_FALSE(sDict->fSaveToLocalFile("dict.xml"));
    EXPECT_EQ(sDict->fRowCount(), 263);
    gCommonParam = LSaved;
}

TEST_F(DictTest, ReloadKeepsTheCommonParametersSetAtStart) {
    const TCommonParam LSaved = gCommonParam;
    gCommonParam.State_Disable = "0";
    gCommonParam.State_Enable = "1";
    gCommonParam.Func_Menu = "menu";
    TDictBLL LDict;
    LDict.SetCommonParam(gCommonParam);
    LDict.ReloadAllData();
    EXPECT_EQ(gCommonParam.State_Disable, "0");
    EXPECT_EQ(gCommonParam.State_Enable, "1");
    EXPECT_EQ(gCommonParam.Func_Menu, "menu");
    EXPECT_TRUE(gCommonParam.Func_Exec.isEmpty());
    gCommonParam = LSaved;
}
