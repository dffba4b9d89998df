// The setup pages offscreen with a meter record: what each shows, what it collects, and the
// rules that decide between them (the meter's own interval kept, the sensitivity kept as its
// value, refused alarm limits, slave channels, a trigger never armed by the page itself, a meter
// language the program does not offer, titles cut on a character boundary).

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimeEdit>

#include "packed_testutil.h"
#include "setup_testutil.h"
#include "uFrameConfig.h"
#include "uFrameZOR8Channel.h"
#include "uFrameZORDisplay.h"
#include "uFrameZORGeneral.h"
#include "uFrameZORRecording.h"
#include "uFrameZORTrigger.h"
#include "uListControls.h"
#include "uUICommonFunc.h"

using namespace setuptest;

namespace {

// ---- General page ---------------------------------------------------------------------------

class GeneralPageTest : public ::testing::Test {
protected:
    TSetupEnv Env;
    TMeterControl Meter = SetupMeter();
    TFrameZORGeneral Page;

    void Open() { Page.pInit(Meter); }
    QStringList Intervals() const { return Page.rgSampleRate->Items(); }
    void Choose(uint8_t ACode) {
        const int i = fGetItemIndexByChar(Page.rgSampleRate, ACode);
        ASSERT_GE(i, 0);
        Page.rgSampleRate->Button(i)->click();
    }
};

TEST_F(GeneralPageTest, TheFreeSpaceShowsTheRecordingTimeOfTheChosenInterval) {
    Open();
    Choose(3);
    Page.SetRemainBytes(4000000);
    Page.pShowRemainData();
    EXPECT_EQ(Page.PanelHRemainBytes->text(), QStringLiteral("4000000"));
    EXPECT_EQ(Page.PanelRemainTime->text(), QStringLiteral("25D6H3M"));
    Choose(10);
    EXPECT_EQ(Page.PanelRemainTime->text(), QStringLiteral("0D1H0M"));
}

TEST_F(GeneralPageTest, OnlyTheIntervalsTheMeterOffersAreListed) {
    Meter.ZOR8FactoryData.SampleRateNumber = 3;  // codes 1, 2, 3
    Open();
    EXPECT_EQ(Intervals(), QStringList({"600s", "60s", "30s"}));
    Meter.ZOR8FactoryData.SampleRateNumber = 0;
    Open();
    EXPECT_TRUE(Intervals().isEmpty());
}

TEST_F(GeneralPageTest, WithNoOfferedIntervalChosenTheMetersOwnIsKept) {
    Meter.ZOR8MeterCurrentState.SampleRate = {14, 120.0f};  // 120 s: not offered by this meter
    Open();
    EXPECT_EQ(Page.rgSampleRate->ItemIndex(), -1);
    TMeterControl out = Meter;
    Page.pGetParticalMeterControl(out);
    EXPECT_EQ(out.ZOR8MeterCurrentState.SampleRate.SampleRateCode, 14);
    EXPECT_FLOAT_EQ(out.ZOR8MeterCurrentState.SampleRate.SampleRateValue, 120.0f);
    Choose(4);
    Page.pGetParticalMeterControl(out);
    EXPECT_EQ(out.ZOR8MeterCurrentState.SampleRate.SampleRateCode, 4);
    EXPECT_FLOAT_EQ(out.ZOR8MeterCurrentState.SampleRate.SampleRateValue, 10.0f);
}

TEST_F(GeneralPageTest, TheNameIsWrittenInItsFieldAndAUnitClassChangeIsReported) {
    Open();
    EXPECT_EQ(Page.CompanyName(), QStringLiteral("LAB-1"));
    Page.SetCompanyName(QStringLiteral("一二三四五六七八九十"));
    TMeterControl out = Meter;
    Page.pGetParticalMeterControl(out);
    EXPECT_EQ(MeterTextToString(out.ZOR8MeterCurrentState.OrgName),
              QStringLiteral("一二三四五六七八九"));

    std::vector<uint8_t> reported;
    Page.FOnSensorTypeModifyEvent = [&](const QString& AID, const TSensorTypeSumData& ATypes) {
        EXPECT_EQ(AID, kMeter);
        uint8_t cls = 0;
        fGetSensorTypeDefaultUnitClass(ATypes, sensortype::HeatFlux, cls);
        reported.push_back(cls);
    };
    Page.cbbSensorType->setCurrentIndex(
        fGetItemIndexByChar(Page.cbbSensorType, sensortype::HeatFlux));
    EXPECT_EQ(Page.cbbUnitClass->count(), 2);
    EXPECT_EQ(Page.cbbUnitClass->currentText(), QStringLiteral("kW/m2"));
    EXPECT_TRUE(reported.empty());  // choosing the type alone changes nothing
    Page.cbbUnitClass->setCurrentIndex(fGetItemIndexByChar(Page.cbbUnitClass, UnitClass::BTUft2h));
    EXPECT_EQ(reported, std::vector<uint8_t>{UnitClass::BTUft2h});

    Meter.SensorTypeSumData.SensorTypeNum = 0;
    Open();
    EXPECT_EQ(Page.cbbSensorType->count(), 0);
    EXPECT_EQ(Page.cbbUnitClass->count(), 0);
}

// ---- Channel pages ----------------------------------------------------------------------------

class ChannelPagesTest : public ::testing::Test {
protected:
    TSetupEnv Env;
    TMeterControl Meter = SetupMeter();
    TFrameZOR8Channel Frame;
    std::vector<TZOR8ChannelRunConfigData> Channel1Changes;

    void Open() {
        Frame.FZOR8ChannelOnly1RunConfigChangeEvent = [this](const TZOR8ChannelRunConfigData& D) {
            Channel1Changes.push_back(D);
        };
        Frame.pInit();
        Frame.pSetMeterControl(Meter);
        Frame.pFillNewZOR8ArraySensorTempletSumData(Meter.ZOR8ArraySensorTempletData);
        Frame.pFillNewZOR8RunConfigData(Meter.ZOR8ArrayChannelRunConfigData);
        Channel1Changes.clear();
    }
    TFrameZOR8ChannelSub* Sub(int AChannel) {
        return Frame.FrameZOR8ChannelSub[size_t(AChannel - 1)];
    }
    void ChooseTemplet(int AChannel, uint8_t ATempletID) {
        QComboBox* list = Sub(AChannel)->cbbSelectSensor;
        const int i = fGetItemIndexByChar(list, ATempletID);
        ASSERT_GE(i, 0);
        if (list->currentIndex() == i) list->setCurrentIndex(-1);
        list->setCurrentIndex(i);
    }
    TMeterControl Collected() {
        TMeterControl out = Meter;
        Frame.fGetMeterControl(out);
        return out;
    }
};

TEST_F(ChannelPagesTest, TheSensitivityIsWrittenAsTheTempletsValueNotItsRoundedText) {
    Open();
    EXPECT_EQ(Sub(1)->PanelSensorCoefficient->text(), QStringLiteral("12.34568"));
    EXPECT_EQ(Collected().ZOR8ArrayChannelRunConfigData[0].SensorCoefficient, 12.3456789f);
}

TEST_F(ChannelPagesTest, AnAlarmLimitThatIsNotANumberIsRefusedNotWrittenAsOne) {
    Open();
    QString problem;
    QWidget* where = nullptr;
    EXPECT_TRUE(Frame.fCheckInput(problem, where));
    // "1e39" is a number, but none a float holds.
    for (const QString& text :
         {QString(), QStringLiteral("abc"), QStringLiteral("1,2.3"), QStringLiteral("1e39")}) {
        Sub(6)->EditAlarmDownLimit->setText(text);
        EXPECT_FALSE(Frame.fCheckInput(problem, where)) << text.toStdString();
        EXPECT_EQ(where, Sub(6)->EditAlarmDownLimit);
        EXPECT_TRUE(problem.startsWith(QStringLiteral("Channel 6"))) << problem.toStdString();
        EXPECT_EQ(Frame.pcChannels->currentWidget(), Sub(6));
        // Even when collected, the channel keeps its limit rather than 1.0.
        EXPECT_EQ(Collected().ZOR8ArrayChannelRunConfigData[5].AlarmLowerLimit,
                  Copy(Meter.ZOR8ArrayChannelRunConfigData[5].AlarmLowerLimit));
    }
}

TEST_F(ChannelPagesTest, ARelationTempletOnAnOddChannelMakesTheNextItsSlaveAndLetsItGo) {
    Open();
    ChooseTemplet(3, 3);  // the factory heat-flux model, thermocouple relation forced
    const TMeterControl paired = Collected();
    const TZOR8ChannelRunConfigData& main = paired.ZOR8ArrayChannelRunConfigData[2];
    const TZOR8ChannelRunConfigData& slave = paired.ZOR8ArrayChannelRunConfigData[3];
    EXPECT_EQ(main.ChannelWorkMode, channelworkmode::Main);
    EXPECT_EQ(main.RelationType, relationtype::Forced);
    EXPECT_EQ(main.IsEnableAlarm, 0);  // a templet chosen by hand switches the alarm off
    EXPECT_EQ(slave.ChannelWorkMode, channelworkmode::Slave);
    EXPECT_EQ(slave.SensorTypeID, sensortype::Temperature);
    EXPECT_EQ(slave.SensorTempletNo, 3);
    EXPECT_FLOAT_EQ(slave.SensorUpperLimit, 300.0f);
    EXPECT_FLOAT_EQ(slave.AlarmUpperLimit, 270.0f);
    EXPECT_FLOAT_EQ(slave.AlarmLowerLimit, -162.0f);
    EXPECT_EQ(slave.SettingUnitClass, UnitClass::DegC);
    EXPECT_FALSE(Sub(4)->cbbSensorType->isEnabled());
    EXPECT_EQ(Sub(4)->cbbSelectSensor->currentText(), QStringLiteral("TC-K"));

    Sub(3)->cbbRelationType->setCurrentIndex(fGetItemIndexByChar(Sub(3)->cbbRelationType, 0));
    const TMeterControl released = Collected();
    EXPECT_EQ(released.ZOR8ArrayChannelRunConfigData[2].ChannelWorkMode, channelworkmode::Single);
    EXPECT_EQ(released.ZOR8ArrayChannelRunConfigData[3].ChannelWorkMode, channelworkmode::Single);
    EXPECT_EQ(released.ZOR8ArrayChannelRunConfigData[3].SensorTypeID, 0);
    EXPECT_TRUE(Sub(4)->cbbSensorType->isEnabled());
}

TEST_F(ChannelPagesTest, ARelationTempletOnAnEvenChannelMakesNoPair) {
    Open();
    ChooseTemplet(4, 3);
    const TMeterControl out = Collected();
    EXPECT_EQ(out.ZOR8ArrayChannelRunConfigData[3].ChannelWorkMode, channelworkmode::Single);
    EXPECT_EQ(out.ZOR8ArrayChannelRunConfigData[3].SensorTempletNo, 3);
    EXPECT_EQ(fGetSelectedChar(Sub(4)->cbbRelationType), 0);
    EXPECT_FALSE(Sub(4)->cbbRelationType->isEnabled());
    EXPECT_EQ(out.ZOR8ArrayChannelRunConfigData[4].SensorTypeID, sensortype::Temperature);
    EXPECT_EQ(out.ZOR8ArrayChannelRunConfigData[4].ChannelWorkMode, channelworkmode::Single);
}

TEST_F(ChannelPagesTest, ChannelOneStaysOnAndItsChangesAreReported) {
    Meter.ZOR8ArrayChannelRunConfigData[0].DefIsValid = 0;
    Open();
    EXPECT_FALSE(Sub(1)->rgStatus->isEnabled());
    EXPECT_EQ(Collected().ZOR8ArrayChannelRunConfigData[0].DefIsValid, 1);
    ChooseTemplet(1, 3);
    ASSERT_FALSE(Channel1Changes.empty());
    EXPECT_EQ(Channel1Changes.back().SensorTempletNo, 3);
}

TEST_F(ChannelPagesTest, ChannelsBeyondTheMetersCountAreHiddenButStillWritten) {
    Meter.MeterOriginalInfo.ChannelNumber = 4;
    Meter.ZOR8ArrayChannelRunConfigData[6].AlarmUpperLimit = 77.0f;
    Open();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Frame.IsChannelShown(i), i < 4) << i;
    EXPECT_EQ(Frame.pcChannels->count(), 4);
    EXPECT_FLOAT_EQ(Collected().ZOR8ArrayChannelRunConfigData[6].AlarmUpperLimit, 77.0f);
}

TEST_F(ChannelPagesTest, ANewTempletSetRefreshesTheChannelsAndKeepsTheirAlarmSwitch) {
    Meter.ZOR8ArrayChannelRunConfigData[1].IsEnableAlarm = 1;
    Meter.ZOR8ArrayChannelRunConfigData[1].AlarmUpperLimit = 5.0f;
    Open();
    TZOR8ArraySensorTempletSumData set = Meter.ZOR8ArraySensorTempletData;
    StringToMeterText(QStringLiteral("HS00099"), set.TempletData[0].SensorSN);
    Frame.OnZOR8SensorTempletSumDataChangedEvent(set);
    const TZOR8ChannelRunConfigData c = Collected().ZOR8ArrayChannelRunConfigData[1];
    EXPECT_EQ(MeterTextToString(c.SensorSN), QStringLiteral("HS00099"));
    EXPECT_EQ(c.IsEnableAlarm, 1);
    EXPECT_FLOAT_EQ(c.AlarmUpperLimit, fGetDefaultAlarmUpper(c.SensorUpperLimit, 0));
}

// ---- Recording and trigger pages --------------------------------------------------------------

class TriggerPageTest : public ::testing::Test {
protected:
    TSetupEnv Env;
    TMeterControl Meter = SetupMeter();
    TFrameZORTrigger Page;
    static constexpr int64_t kNow = 1782907200;  // 2026-07-01 12:00:00 UTC

    void SetUp() override {
        Page.FNowUnix = [] { return kNow; };
    }
    void Open() {
        Page.pInit(Meter);
        Page.pInitEnd();
    }
    TTriggerModeData& MeterRow() { return Meter.ExtFuncConfigData.TriggerModeData[0]; }
    TTriggerModeData Row() { return Page.ExtFuncConfigData().TriggerModeData[0]; }
    void ClickMode(uint8_t ACode) {
        Page.rgTriggerMode->Button(fGetItemIndexByChar(Page.rgTriggerMode, ACode))->click();
    }
    void ClickControl(uint8_t ACode) {
        Page.rgTriggerControl->Button(fGetItemIndexByChar(Page.rgTriggerControl, ACode))->click();
    }
};

TEST_F(TriggerPageTest, OpeningShowsTheArmedStateAndWritesTheMetersRowBackUnchanged) {
    pInitExtFuncConfigData(Meter.ExtFuncConfigData);  // over limit, not armed, no sensor type
    const TTriggerModeData before = MeterRow();
    Open();
    EXPECT_EQ(fGetSelectedChar(Page.rgTriggerControl), 0);  // "Stop"
    EXPECT_FALSE(Page.gbOverTheLimit->isEnabled());
    EXPECT_EQ(Page.pcTrigger->currentWidget(), Page.gbOverTheLimit);
    // The limits shown follow channel 1, yet nothing is armed or rewritten.
    EXPECT_EQ(Page.EditHotFlowHigh->text(),
              fFormatEditNumber(Meter.ZOR8ArrayChannelRunConfigData[0].AlarmUpperLimit));
    EXPECT_EQ(Bytes(Row()), Bytes(before));
}

TEST_F(TriggerPageTest, ARowWithoutAModeShowsATimeStartFromNowButStaysAsItWas) {
    pInitExtFuncConfigData(Meter.ExtFuncConfigData);
    MeterRow().ExeFunctionID = 0;
    const TTriggerModeData before = MeterRow();
    Open();
    EXPECT_EQ(fGetSelectedChar(Page.rgTriggerMode), triggerexe::TimeStart);
    const QDateTime start = UnixTimeToDateTime(int32_t(kNow));
    EXPECT_EQ(Page.dtpDateStart->date(), start.date());
    EXPECT_EQ(Page.dtpTimeStart->time(), start.time());
    EXPECT_EQ(Page.dtpTimeEnd->time(), start.time().addSecs(100));
    EXPECT_EQ(Bytes(Row()), Bytes(before));
}

TEST_F(TriggerPageTest, AChannelOneTempletMovesTheLimitsButNeverArmsTheTrigger) {
    pInitExtFuncConfigData(Meter.ExtFuncConfigData);
    Open();
    TZOR8ChannelRunConfigData c1 = Meter.ZOR8ArrayChannelRunConfigData[0];
    c1.AlarmUpperLimit = 42.0f;
    c1.AlarmLowerLimit = -4.0f;
    Page.pUpdateChannelData(c1);
    const TTriggerModeData r = Row();
    EXPECT_EQ(r.DefIsValid, 0);
    EXPECT_FLOAT_EQ(r.SensorUpperLimit, 42.0f);
    EXPECT_FLOAT_EQ(r.SensorLowerLimit, -4.0f);
    EXPECT_EQ(r.SensorTypeID, c1.SensorTypeID);
}

TEST_F(TriggerPageTest, TheUserArmsAnOverLimitTriggerOnChannelOne) {
    pInitExtFuncConfigData(Meter.ExtFuncConfigData);
    MeterRow().ExeFunctionID = triggerexe::TimeStart;
    Open();
    ClickControl(1);
    ClickMode(triggerexe::OverLimit);
    Page.EditOverLimitDelayEnd->setText(QStringLiteral("abc"));
    const TTriggerModeData r = Row();
    EXPECT_EQ(r.ExeFunctionID, triggerexe::OverLimit);
    EXPECT_EQ(r.DefIsValid, 1);
    EXPECT_EQ(r.TriggerModeID, triggerwatch::Channel1);  // channel 1 checked alone
    EXPECT_EQ(r.TriggerTypeID, triggerlimit::Either);
    EXPECT_FLOAT_EQ(r.SensorUpperLimit, Meter.ZOR8ArrayChannelRunConfigData[0].AlarmUpperLimit);
    EXPECT_FLOAT_EQ(r.DelaySeconds, 10.0f);
}

TEST_F(TriggerPageTest, TimesUseTheStandardBiasWhateverTheSeason) {
    gTimeZoneBias = 18000;  // New York standard time; 1 July falls in daylight saving there
    pInitExtFuncConfigData(Meter.ExtFuncConfigData);
    Open();
    ClickControl(1);
    ClickMode(triggerexe::TimeStart);
    EXPECT_EQ(Page.dtpTimeStart->time(), QTime(7, 0, 0));
    EXPECT_EQ(Page.dtpDateStart->date(), QDate(2026, 7, 1));
    Page.dtpTimeEnd->setTime(QTime(8, 30, 0));
    const TTriggerModeData r = Row();
    EXPECT_EQ(Copy(r.StartTime), kNow);
    EXPECT_EQ(Copy(r.StopTimeStamp), kNow + 5400);
    EXPECT_EQ(r.DefIsValid, 1);
}

TEST(RecordingPage, ADelayThatIsNotANumberIsWrittenAsOneHundredSeconds) {
    TSetupEnv env;
    TMeterControl m = SetupMeter();
    m.ExtFuncConfigData.ManualStopMode.StopInTimeDef = 1782907200;
    TFrameZORRecording page;
    page.pInit(m);
    EXPECT_EQ(page.ExtFuncConfigData().ManualStopMode.StopInTimeDef, 1782907200);
    EXPECT_EQ(page.ExtFuncConfigData().ManualStopMode.MeasureTypeID, MANUAL_MEASURE_TYPE_PC);
    page.EditTimerDelayValue->setText(QStringLiteral("abc"));
    EXPECT_FLOAT_EQ(page.ExtFuncConfigData().ManualStopMode.DelaySeconds, 100.0f);
    page.EditTimerDelayValue->setText(fFormatDelayNumber(2.5));
    EXPECT_FLOAT_EQ(page.ExtFuncConfigData().ManualStopMode.DelaySeconds, 2.5f);
}

// ---- Display page -----------------------------------------------------------------------------

TEST(DisplayPage, ALanguageTheProgramDoesNotOfferIsWrittenBackUnchanged) {
    TSetupEnv env;
    TMeterControl m = SetupMeter();
    m.ZOR8FactoryData.LanguageNumber = 2;
    m.ZOR8FactoryData.LanguageSet[0] = meterlanguage::Chinese;
    m.ZOR8FactoryData.LanguageSet[1] = meterlanguage::English;
    m.MeterDisplayConfigData.MeterLanguageID = meterlanguage::French;
    TFrameZORDisplay page;
    page.pInit(m);
    EXPECT_EQ(page.rgLanguage->Items(), QStringList({"English", "Chinese"}));
    EXPECT_EQ(page.rgLanguage->ItemIndex(), -1);
    EXPECT_EQ(page.MeterDisplayConfigData().MeterLanguageID, meterlanguage::French);
    page.rgLanguage->Button(1)->click();
    EXPECT_EQ(page.MeterDisplayConfigData().MeterLanguageID, meterlanguage::Chinese);
}

TEST(DisplayPage, TheTitleIsCutOnACharacterBoundaryAndTheBackLightKeepsItsEnds) {
    TSetupEnv env;
    TMeterControl m = SetupMeter();
    m.MeterDisplayConfigData.Reversed[0] = 0x5A;
    TFrameZORDisplay page;
    page.pInit(m);
    page.EditPrinterTitle->setText(QString(30, QChar(0x4E2D)));  // 30 x "中"
    for (int light : {0, 9}) {
        page.tbBlackLight->setValue(light);
        const TMeterDisplayConfigData d = page.MeterDisplayConfigData();
        EXPECT_EQ(Copy(d.BlackLight), light);
        EXPECT_EQ(PrinterTitleToString(d), QString(15, QChar(0x4E2D)));
        EXPECT_EQ(d.PrinterTitle[31], '\0');
        EXPECT_EQ(d.Reversed[0], 0x5A);  // the meter's own bytes go back
    }
}

// ---- The frame's tabs -------------------------------------------------------------------------

TEST(SetupFrame, AZOR8MeterShowsItsTabsAndHidesThoseOfOtherModels) {
    TSetupEnv env;
    TMeterControl m = SetupMeter();
    for (int ext : {1, 0}) {
        m.ZOR8FactoryData.EM_SupportExtFunction = uint8_t(ext);
        TFrameConfig frame;
        frame.pInit();
        frame.pSetMeterControl(m);
        using T = TFrameConfig::TTab;
        for (T tab :
             {T::tabGeneral, T::tabTemplet, T::tabZOR8Channels, T::tabDisplay, T::tabRecording})
            EXPECT_TRUE(frame.IsTabShown(tab)) << tab;
        for (T tab : {T::tabZORChannel, T::tabVEX}) EXPECT_FALSE(frame.IsTabShown(tab)) << tab;
        EXPECT_EQ(frame.IsTabShown(T::tabTrigger), ext == 1);
        EXPECT_EQ(frame.CurrentTab(), T::tabGeneral);
        EXPECT_EQ(frame.pcRunConfig->count(), ext == 1 ? 6 : 5);
    }
    m.MeterModel = 21;
    TFrameConfig four;
    four.pInit();
    four.pSetMeterControl(m);
    EXPECT_TRUE(four.IsTabShown(TFrameConfig::tabZORChannel));
    EXPECT_FALSE(four.IsTabShown(TFrameConfig::tabZOR8Channels));
}

}  // namespace
