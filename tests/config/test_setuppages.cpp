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
#include <QTest>
#include <QTimeEdit>
#include <limits>

#include "../app/shell_testutil.h"
#include "accepted_testutil.h"
#include "packed_testutil.h"
#include "recorddiff_testutil.h"
#include "setup_testutil.h"
#include "uFrameConfig.h"
#include "uFrameZOR8Channel.h"
#include "uFrameZOR8SensorTempletData.h"
#include "uFrameZORDisplay.h"
#include "uFrameZORGeneral.h"
#include "uFrameZORRecording.h"
#include "uFrameZORTrigger.h"
#include "uListControls.h"
#include "uNumberEdit.h"
#include "uUICommonFunc.h"

using namespace setuptest;

namespace {

// ---- General page ---------------------------------------------------------------------------

class GeneralPageTest : public ::testing::Test {
protected:
    TSetupEnv Env;
    TMeterControl Meter = SetupMeter();
    TFrameZORGeneral Page;

    void Open() {
        Page.pInit(fSetupFacts(Meter), Meter.ZOR8MeterCurrentState, Meter.SensorTypeSumData);
    }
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

// A name at the field's full 20 bytes (no terminating zero) is shown whole and its bytes stay
// until the user edits it; a name the user types is held to 19 bytes.
TEST_F(GeneralPageTest, AFullLengthNameIsShownWholeAndKeptUntilEdited) {
    std::memcpy(Meter.ZOR8MeterCurrentState.OrgName, "ABCDEFGHIJKLMNOPQRST", 20);
    Open();
    EXPECT_EQ(Page.CompanyName(), QStringLiteral("ABCDEFGHIJKLMNOPQRST"));
    EXPECT_FALSE(Page.fCompanyNameEdited());
    TMeterControl out = Meter;
    Page.pGetParticalMeterControl(out);
    EXPECT_EQ(Bytes(out.ZOR8MeterCurrentState.OrgName), Bytes(Meter.ZOR8MeterCurrentState.OrgName));
    Page.EditCompanyName->setText(QStringLiteral("ABCDEFGHIJKLMNOPQRSU"));
    EXPECT_TRUE(Page.fCompanyNameEdited());
    Page.pGetParticalMeterControl(out);
    EXPECT_EQ(QByteArray(out.ZOR8MeterCurrentState.OrgName, 20),
              QByteArray("ABCDEFGHIJKLMNOPQRS\0", 20));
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
    Page.EditCompanyName->setText(QStringLiteral("一二三四五六七八九十"));  // typed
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
        Frame.pSetSensorTables(fSetupFacts(Meter), fSetupSensorTables(Meter));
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
        out.ZOR8ArrayChannelRunConfigData = Frame.ZOR8ArrayChannelRunConfigData();
        return out;
    }
};

TEST_F(ChannelPagesTest, TheSensitivityIsWrittenAsTheTempletsValueNotItsRoundedText) {
    Open();
    EXPECT_EQ(Sub(1)->PanelSensorCoefficient->text(), QStringLiteral("12.34568"));
    EXPECT_EQ(Copy(Collected().ZOR8ArrayChannelRunConfigData[0].SensorCoefficient), 12.3456789f);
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
        EXPECT_EQ(Copy(Collected().ZOR8ArrayChannelRunConfigData[5].AlarmLowerLimit),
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

// A type no templet has: the channel keeps the type the list shows, with no templet, model,
// limits or unit class, and channel 1 tells the trigger page that type.
TEST_F(ChannelPagesTest, ATypeWithoutTempletsIsWrittenAsTheListShowsIt) {
    Open();
    for (const int channel : {7, 1}) {
        SCOPED_TRACE(channel);
        QComboBox* types = Sub(channel)->cbbSensorType;
        types->setCurrentIndex(fGetItemIndexByChar(types, sensortype::ThermalResistor));
        EXPECT_EQ(fGetSelectedChar(types), sensortype::ThermalResistor);
        EXPECT_EQ(Sub(channel)->cbbSelectSensor->count(), 0);
        const TZOR8ChannelRunConfigData c =
            Collected().ZOR8ArrayChannelRunConfigData[size_t(channel - 1)];
        EXPECT_EQ(c.SensorTypeID, sensortype::ThermalResistor);
        EXPECT_EQ(c.SensorTempletNo, 0);
        EXPECT_EQ(uint16_t(c.SensorModelID), 0);
        EXPECT_EQ(c.SettingUnitClass, 0);
        EXPECT_EQ(c.ChannelWorkMode, channelworkmode::Single);
        EXPECT_TRUE(Sub(channel)->LabelRules->isHidden());
    }
    ASSERT_FALSE(Channel1Changes.empty());
    EXPECT_EQ(Channel1Changes.back().SensorTypeID, sensortype::ThermalResistor);
}

// Channel 1 cannot be switched off on the page; one the meter holds off stays off until the
// user applies the page's rules, which the page offers with the reason.
TEST_F(ChannelPagesTest, ChannelOneOffStaysOffUntilTheRulesAreAppliedAndItsChangesAreReported) {
    Meter.ZOR8ArrayChannelRunConfigData[0].DefIsValid = 0;
    Open();
    EXPECT_FALSE(Sub(1)->rgStatus->isEnabled());
    EXPECT_EQ(Collected().ZOR8ArrayChannelRunConfigData[0].DefIsValid, 0);
    EXPECT_FALSE(Sub(1)->LabelRules->isHidden());
    EXPECT_TRUE(Sub(1)->LabelRules->text().contains(
        QStringLiteral("channel 1 is switched off and would be switched on")));
    EXPECT_EQ(Frame.LabelRuleSummary->text(),
              QStringLiteral("Channel 1 go back as the meter holds them, though the page's rules "
                             "would change them (each channel's page says why)."));
    Sub(1)->BtnApplyRules->click();
    EXPECT_EQ(Collected().ZOR8ArrayChannelRunConfigData[0].DefIsValid, 1);
    EXPECT_TRUE(Sub(1)->LabelRules->isHidden());
    EXPECT_TRUE(Frame.LabelRuleSummary->isHidden());
    ChooseTemplet(1, 3);
    ASSERT_FALSE(Channel1Changes.empty());
    EXPECT_EQ(Channel1Changes.back().SensorTempletNo, 3);
}

// A channel the page's rules would write otherwise goes back as the meter holds it, byte for
// byte, whatever the user changes on the others; what the user types on it changes only that
// field, and the rules change it only when the user applies them to it.
TEST_F(ChannelPagesTest, AChannelThePagesRulesWouldChangeGoesBackAsTheMeterHoldsIt) {
    using C = TZOR8ChannelRunConfigData;
    const struct {
        const char* What;
        int Channel;
        std::function<void(C&)> Untidy;
    } cases[] = {
        {"templet 9 of 3", 2, [](C& c) { c.SensorTempletNo = 9; }},
        {"a thermocouple's templet on a heat-flux channel", 3, [](C& c) { c.SensorTempletNo = 2; }},
        {"work mode 5", 4, [](C& c) { c.ChannelWorkMode = 5; }},
        {"a sensitivity of its own", 5, [](C& c) { c.SensorCoefficient = 1.5f; }},
        {"a relation on an even channel", 6, [](C& c) { c.RelationType = 2; }},
        {"another channel's number", 7, [](C& c) { c.ChannelID = 3; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Meter = SetupMeter();
        c.Untidy(Meter.ZOR8ArrayChannelRunConfigData[size_t(c.Channel - 1)]);
        Open();
        const C held = Meter.ZOR8ArrayChannelRunConfigData[size_t(c.Channel - 1)];
        EXPECT_EQ(Bytes(Collected().ZOR8ArrayChannelRunConfigData),
                  Bytes(Meter.ZOR8ArrayChannelRunConfigData));
        EXPECT_FALSE(Sub(c.Channel)->LabelRules->isHidden());
        EXPECT_TRUE(Frame.LabelRuleSummary->text().startsWith(
            QStringLiteral("Channel %1 go back").arg(c.Channel)));
        // Another channel changed by the user: this one stays as the meter holds it.
        Sub(1)->EditAlarmUpLimit->setText(QStringLiteral("11"));
        EXPECT_EQ(Bytes(Collected().ZOR8ArrayChannelRunConfigData[size_t(c.Channel - 1)]),
                  Bytes(held));
        // Its own limit typed: that field alone.
        Sub(c.Channel)->EditAlarmUpLimit->setText(QStringLiteral("12.5"));
        C typed = held;
        typed.AlarmUpperLimit = 12.5f;
        EXPECT_EQ(Bytes(Collected().ZOR8ArrayChannelRunConfigData[size_t(c.Channel - 1)]),
                  Bytes(typed));
        // The rules applied at the user's request: what they make of it, the note gone.
        const TChannelByRules rules = Sub(c.Channel)->fRuleChange();
        Sub(c.Channel)->BtnApplyRules->click();
        EXPECT_EQ(Bytes(Collected().ZOR8ArrayChannelRunConfigData[size_t(c.Channel - 1)]),
                  Bytes(rules.Channel));
        EXPECT_TRUE(Sub(c.Channel)->LabelRules->isHidden());
        EXPECT_TRUE(Frame.LabelRuleSummary->isHidden());
    }
}

TEST_F(ChannelPagesTest, ChannelsBeyondTheMetersCountAreHiddenButStillWritten) {
    Meter.MeterOriginalInfo.ChannelNumber = 4;
    Meter.ZOR8ArrayChannelRunConfigData[6].AlarmUpperLimit = 77.0f;
    Open();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Frame.IsChannelShown(i), i < 4) << i;
    EXPECT_EQ(Frame.pcChannels->count(), 4);
    EXPECT_FLOAT_EQ(Collected().ZOR8ArrayChannelRunConfigData[6].AlarmUpperLimit, 77.0f);
}

// A templet that only got another serial number gives its channels that number and nothing
// else; one that measures otherwise gives them its limits and new alarm defaults; channels on
// other templets stay as they are.
TEST_F(ChannelPagesTest, ATempletChangeReachesOnlyTheChannelsThatUseIt) {
    Meter.ZOR8ArrayChannelRunConfigData[1].IsEnableAlarm = 1;
    Meter.ZOR8ArrayChannelRunConfigData[1].AlarmUpperLimit = 5.0f;
    Meter.ZOR8ArrayChannelRunConfigData[5].AlarmUpperLimit = 12.5f;
    Meter.ZOR8ArrayChannelRunConfigData[5].RangeCode = 3;
    Open();
    TZOR8ArraySensorTempletSumData set = Meter.ZOR8ArraySensorTempletData;
    StringToMeterText(QStringLiteral("TK-77"), set.TempletData[1].SensorSN);  // channels 5..8
    Frame.OnZOR8SensorTempletSumDataChangedEvent(set);
    TMeterControl out = Collected();
    std::set<std::string> expected;
    for (int ch = 5; ch <= 8; ++ch) expected.insert("A6 ch" + std::to_string(ch) + ".SensorSN");
    for (int ch = 5; ch <= 8; ++ch)
        EXPECT_EQ(MeterTextToString(out.ZOR8ArrayChannelRunConfigData[size_t(ch - 1)].SensorSN),
                  QStringLiteral("TK-77"));
    out.ZOR8ArraySensorTempletData = Meter.ZOR8ArraySensorTempletData;
    EXPECT_EQ(recdiff::DiffBlocks(Meter, out), expected);
    EXPECT_TRUE(Channel1Changes.empty());

    // The heat-flux templet now measures otherwise: channels 1..4 take its limits and alarm
    // defaults, keeping their alarm switch.
    set.TempletData[0].SensorUpperLimit = 500.0f;
    Frame.OnZOR8SensorTempletSumDataChangedEvent(set);
    const TZOR8ChannelRunConfigData c = Collected().ZOR8ArrayChannelRunConfigData[1];
    EXPECT_EQ(c.IsEnableAlarm, 1);
    EXPECT_FLOAT_EQ(c.SensorUpperLimit, 500.0f);
    EXPECT_FLOAT_EQ(c.AlarmUpperLimit, fGetDefaultAlarmUpper(500.0f, c.SensorLowerLimit));
    const TZOR8ChannelRunConfigData c6 = Collected().ZOR8ArrayChannelRunConfigData[5];
    EXPECT_FLOAT_EQ(c6.AlarmUpperLimit, 12.5f);
    EXPECT_EQ(c6.RangeCode, 3);
    // The program's refresh of channel 1 is no change of the user's: the trigger stays.
    EXPECT_TRUE(Channel1Changes.empty());
}

// An alarm limit is written as the float the meter sent until the user types over it; a value
// no text shows (NaN) in a channel the user cannot reach never stops a write.
TEST_F(ChannelPagesTest, AlarmLimitsGoBackAsTheMeterSentThem) {
    Meter.MeterOriginalInfo.ChannelNumber = 4;
    Meter.ZOR8ArrayChannelRunConfigData[2].AlarmLowerLimit = 1.234e-6f;  // shown as 0
    Meter.ZOR8ArrayChannelRunConfigData[6].AlarmUpperLimit =
        std::numeric_limits<float>::quiet_NaN();
    Open();
    EXPECT_EQ(Sub(3)->EditAlarmDownLimit->text(), QStringLiteral("0"));
    QString problem;
    QWidget* where = nullptr;
    EXPECT_TRUE(Frame.fCheckInput(problem, where)) << problem.toStdString();
    EXPECT_TRUE(recdiff::DiffBlocks(Meter, Collected()).empty())
        << recdiff::Joined(recdiff::DiffBlocks(Meter, Collected()));
    Sub(3)->EditAlarmDownLimit->setText(QStringLiteral("0.5"));
    EXPECT_FLOAT_EQ(Collected().ZOR8ArrayChannelRunConfigData[2].AlarmLowerLimit, 0.5f);
}

// The templet view shows a factory sensor's set: the one of the factory model with its serial
// number, not another model's set of the same name; its numbers in the locale of the pages.
TEST_F(ChannelPagesTest, TheTempletViewShowsTheFactorySensorsOwnSet) {
    const shelltest::TLocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    TSensorCalParamSum& sets = Meter.SensorCalParamSum;
    sets.CalParams[1] = sets.CalParams[0];
    sets.CalParams[1].ParamValues[0] = 10.0f;
    sets.CalParams[1].ParamValues[1] = 0.1f;
    sets.CalParams[0].SensorModelID = 201;  // another sensor's set, the same name
    sets.CalParams[0].ParamValues[0] = 7.0f;
    sets.ParamNumber = 2;
    Open();
    TFrameZOR8ShowSensorTempletData* view = Frame.FrameZOR8ShowSensorTempletData1;
    view->pShowTempletDataByID(3);
    EXPECT_EQ(view->PanelParams[0]->text(), QStringLiteral("10"));
    EXPECT_EQ(view->PanelParams[1]->text(), QStringLiteral("0,1"));
    view->pShowTempletDataByID(1);  // not the factory model: the defaults
    EXPECT_EQ(view->PanelParams[0]->text(), QStringLiteral("1"));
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
        Page.pInit(Meter.ExtFuncConfigData, Meter.SensorTypeSumData,
                   Meter.ZOR8ArrayChannelRunConfigData[0]);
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
    // The limits shown are the row's own, in its unit class; nothing is armed or rewritten.
    EXPECT_EQ(Page.EditHotFlowHigh->text(), fFormatEditNumber(before.SensorUpperLimit, 5));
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

TEST_F(TriggerPageTest, TheUserArmsAnOverLimitTriggerOnChannelOne) {
    pInitExtFuncConfigData(Meter.ExtFuncConfigData);
    MeterRow().ExeFunctionID = triggerexe::TimeStart;
    MeterRow().DelaySeconds = 2.345f;
    Open();
    ClickControl(1);
    ClickMode(triggerexe::OverLimit);
    // A delay that is not a number is refused with its field named, not written as 10 s.
    QString problem;
    QWidget* where = nullptr;
    EXPECT_TRUE(Page.fCheckInput(problem, where));
    Page.EditOverLimitDelayEnd->setText(QStringLiteral("abc"));
    EXPECT_FALSE(Page.fCheckInput(problem, where));
    EXPECT_EQ(where, Page.EditOverLimitDelayEnd);
    EXPECT_EQ(problem, QStringLiteral("Trigger - Delay End: \"abc\" ?"));
    EXPECT_FLOAT_EQ(Row().DelaySeconds, 2.345f);
    Page.EditOverLimitDelayEnd->setText(QStringLiteral("12.5"));
    ASSERT_TRUE(Page.fCheckInput(problem, where));
    const TTriggerModeData r = Row();
    EXPECT_EQ(r.ExeFunctionID, triggerexe::OverLimit);
    EXPECT_EQ(r.DefIsValid, 1);
    EXPECT_EQ(r.TriggerModeID, triggerwatch::Channel1);  // channel 1 checked alone
    EXPECT_EQ(r.TriggerTypeID, triggerlimit::Either);
    // The limits are channel 1's alarm floats, not their five-decimal texts read back.
    EXPECT_EQ(Bytes(Copy(r.SensorUpperLimit)),
              Bytes(Copy(Meter.ZOR8ArrayChannelRunConfigData[0].AlarmUpperLimit)));
    EXPECT_FLOAT_EQ(r.DelaySeconds, 12.5f);
    for (const char* bad : {"", "1e39", "x1"}) {
        Page.EditHotFlowLow->setText(QString::fromLatin1(bad));
        EXPECT_FALSE(Page.fCheckInput(problem, where)) << bad;
        EXPECT_EQ(where, Page.EditHotFlowLow);
    }
}

// The meter's delay of 2.345 s is shown "2.35": left alone it goes back as the meter's bytes;
// typed, even typed back as shown after another value, it is the user's 2.35.
TEST_F(TriggerPageTest, ADelayTypedAsItWasShownIsTheUsersValue) {
    pInitExtFuncConfigData(Meter.ExtFuncConfigData);
    MeterRow().DefIsValid = 1;
    MeterRow().DelaySeconds = 2.345f;
    const TTriggerModeData before = MeterRow();
    Open();
    TNumberEdit* delay = Page.EditOverLimitDelayEnd;
    ASSERT_TRUE(delay->isEnabled());
    ASSERT_EQ(delay->text(), QStringLiteral("2.35"));
    EXPECT_EQ(Bytes(Row()), Bytes(before));
    for (const char* typed : {"20", "2.35"}) {
        delay->selectAll();
        QTest::keyClicks(delay, QString::fromLatin1(typed));
    }
    TTriggerModeData expected = before;
    expected.DelaySeconds = 2.35f;
    EXPECT_EQ(Bytes(Row()), Bytes(expected));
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

TEST(RecordingPage, LeftAsShownItGoesBackAsTheMeterSentItAndANonNumberIsRefused) {
    TSetupEnv env;
    TMeterControl m = SetupMeter();
    pInitExtFuncConfigData(m.ExtFuncConfigData);  // the meter's measure type 2
    m.ExtFuncConfigData.ManualStopMode.StopInTimeDef = 1782907200;
    m.ExtFuncConfigData.ManualStopMode.DelaySeconds = 7.891f;  // shown as 7.89
    m.ExtFuncConfigData.ManualStopMode.Reversed[3] = 0x5A;
    TFrameZORRecording page;
    page.pInit(m.ExtFuncConfigData);
    EXPECT_EQ(page.EditTimerDelayValue->text(), QStringLiteral("7.89"));
    EXPECT_FALSE(page.IsChanged());
    EXPECT_EQ(Bytes(page.ExtFuncConfigData().ManualStopMode),
              Bytes(m.ExtFuncConfigData.ManualStopMode));

    QString problem;
    QWidget* where = nullptr;
    for (const char* bad : {"abc", "", "1e39"}) {
        page.EditTimerDelayValue->setText(QString::fromLatin1(bad));
        EXPECT_FALSE(page.fCheckInput(problem, where)) << bad;
        EXPECT_EQ(where, page.EditTimerDelayValue);
        EXPECT_TRUE(problem.startsWith(QStringLiteral("Recording - Timer Delay End"))) << bad;
        EXPECT_FLOAT_EQ(page.ExtFuncConfigData().ManualStopMode.DelaySeconds, 7.891f);
    }
    // Changed by the user: the PC's manual stop mode, with the delay typed.
    page.EditTimerDelayValue->setText(QStringLiteral("2.5"));
    ASSERT_TRUE(page.fCheckInput(problem, where));
    const TManualStopMode w = page.ExtFuncConfigData().ManualStopMode;
    EXPECT_FLOAT_EQ(w.DelaySeconds, 2.5f);
    EXPECT_EQ(w.MeasureTypeID, MANUAL_MEASURE_TYPE_PC);
    EXPECT_EQ(Copy(w.StopInTimeDef), 1782907200);
    EXPECT_EQ(w.Reversed[3], 0x5A);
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
    page.pInit(fSetupFacts(m), m.MeterDisplayConfigData);
    EXPECT_EQ(page.rgLanguage->Items(), QStringList({"English", "Chinese"}));
    EXPECT_EQ(page.rgLanguage->ItemIndex(), -1);
    EXPECT_EQ(page.MeterDisplayConfigData().MeterLanguageID, meterlanguage::French);
    page.rgLanguage->Button(1)->click();
    EXPECT_EQ(page.MeterDisplayConfigData().MeterLanguageID, meterlanguage::Chinese);
}

TEST(DisplayPage, TheTitleIsCutOnACharacterBoundaryTheUserToldAndTheBackLightKeepsItsEnds) {
    TSetupEnv env;
    TMeterControl m = SetupMeter();
    m.MeterDisplayConfigData.Reversed[0] = 0x5A;
    TFrameZORDisplay page;
    page.pInit(fSetupFacts(m), m.MeterDisplayConfigData);
    page.EditPrinterTitle->setText(QString(30, QChar(0x4E2D)));  // 30 x "中"
    for (int light : {0, 9}) {
        page.tbBlackLight->setValue(light);
        const TMeterDisplayConfigData d = page.MeterDisplayConfigData();
        EXPECT_EQ(Copy(d.BlackLight), light);
        EXPECT_EQ(PrinterTitleToString(d), QString(15, QChar(0x4E2D)));
        EXPECT_EQ(d.PrinterTitle[31], '\0');
        EXPECT_EQ(d.Reversed[0], 0x5A);  // the meter's own bytes go back
        ASSERT_TRUE(page.fCutTitle());
        EXPECT_EQ(*page.fCutTitle(), QString(15, QChar(0x4E2D)));
    }
}

// A title of 31 bytes or of the field's full 32 (no terminating zero; the edit shows it whole)
// and a back light beyond the slider's range go back as the meter sent them when the user
// changed something else.
TEST(DisplayPage, WhatTheUserDidNotTouchGoesBackAsTheMeterSentIt) {
    TSetupEnv env;
    TMeterControl m = SetupMeter();
    const QString full = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
    std::memcpy(m.MeterDisplayConfigData.PrinterTitle, full.toLatin1().constData(), 32);
    {
        TFrameZORDisplay page;
        page.pInit(fSetupFacts(m), m.MeterDisplayConfigData);
        EXPECT_EQ(page.EditPrinterTitle->text(), full);
        page.tbBlackLight->setValue(2);
        EXPECT_EQ(Bytes(page.MeterDisplayConfigData().PrinterTitle),
                  Bytes(m.MeterDisplayConfigData.PrinterTitle));
    }
    const QString title = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");
    SetPrinterTitle(m.MeterDisplayConfigData, title);
    m.MeterDisplayConfigData.BlackLight = 12;
    TFrameZORDisplay page;
    page.pInit(fSetupFacts(m), m.MeterDisplayConfigData);
    EXPECT_EQ(page.EditPrinterTitle->text(), title);
    EXPECT_EQ(Bytes(page.MeterDisplayConfigData()), Bytes(m.MeterDisplayConfigData));
    page.tbBlackLight->setValue(3);
    TMeterDisplayConfigData d = page.MeterDisplayConfigData();
    EXPECT_EQ(Copy(d.BlackLight), 3);
    EXPECT_EQ(PrinterTitleToString(d), title);
    page.tbBlackLight->setValue(9);  // back where it was shown
    page.EditPrinterTitle->setText(QStringLiteral("LAB"));
    d = page.MeterDisplayConfigData();
    EXPECT_EQ(Copy(d.BlackLight), 12);
    EXPECT_EQ(PrinterTitleToString(d), QStringLiteral("LAB"));
    EXPECT_FALSE(page.fCutTitle());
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
        for (T tab : {T::tabGeneral, T::tabTemplet, T::tabZOR8Channels, T::tabDisplay})
            EXPECT_TRUE(frame.IsTabShown(tab)) << tab;
        for (T tab : {T::tabZORChannel, T::tabVEX}) EXPECT_FALSE(frame.IsTabShown(tab)) << tab;
        // The recording and trigger settings only on a meter that has them (they are read only
        // from such a meter).
        EXPECT_EQ(frame.IsTabShown(T::tabRecording), ext == 1);
        EXPECT_EQ(frame.IsTabShown(T::tabTrigger), ext == 1);
        EXPECT_EQ(frame.CurrentTab(), T::tabGeneral);
        EXPECT_EQ(frame.pcRunConfig->count(), ext == 1 ? 6 : 4);
    }
    m.MeterModel = 21;
    TFrameConfig four;
    four.pInit();
    four.pSetMeterControl(m);
    EXPECT_TRUE(four.IsTabShown(TFrameConfig::tabZORChannel));
    EXPECT_FALSE(four.IsTabShown(TFrameConfig::tabZOR8Channels));
}

// A disk tells its free space as text: a count it can hold is shown, anything else (texts that
// read as numbers but are none among them) leaves the space shown as it was.
TEST(SetupFrame, ADiskSpaceTextThatIsNoCountLeavesTheSpaceShown) {
    TSetupEnv env;
    TMeterControl m = SetupMeter();
    m.MeterModel = m.ZOR8FactoryData.MeterModel = 21;
    TFrameConfig frame;
    frame.pInit();
    frame.pSetMeterControl(m);
    const auto reply = [&frame](const char* AText) {
        frame.pCmdHandleEvent(
            *TextFrame(PACKET_REPLY, GET_SPACE_OF_HD, QString::fromLatin1(AText)));
        return frame.FrameZORGeneral1->PanelHRemainBytes->text().toStdString();
    };
    EXPECT_EQ(reply(" 4000000 "), "4000000");
    for (const char* none :
         {"nan", "-nan", "NaN", "inf", "-inf", "1e400", "-1", "9.000001e15", "12ab", ""})
        EXPECT_EQ(reply(none), "4000000") << '"' << none << '"';
    EXPECT_EQ(reply("9e15"), "9000000000000000");
    EXPECT_EQ(reply("0"), "0");
}

// ---- The frame: what its writes put on the wire ----------------------------------------------

// The configuration frame with a meter that acknowledges every set: what each write sends is
// stored as a meter stores it and compared with what the meter held, field by field. The meter
// holds an armed over-limit trigger at 50 / 10 on channel 1, channel 2's alarm at 12.5, and
// values their texts cannot show exactly.
class SetupFrameWriteTest : public ::testing::Test {
protected:
    TSetupEnv Env;
    shelltest::TFakePrompter Boxes;
    shelltest::TPrompterScope Scope{&Boxes};
    TMeterControl Meter = SetupMeter();
    std::unique_ptr<TFrameConfig> Frame;
    TRecordingSender Sender;
    QString Status;
    bool StatusIsError = false;

    void SetUp() override {
        pInitExtFuncConfigData(Meter.ExtFuncConfigData);
        TTriggerModeData& r = Meter.ExtFuncConfigData.TriggerModeData[0];
        const TZOR8ChannelRunConfigData& c1 = Meter.ZOR8ArrayChannelRunConfigData[0];
        r.ExeFunctionID = triggerexe::OverLimit;
        r.DefIsValid = 1;
        r.TriggerModeID = triggerwatch::Channel1;
        r.TriggerTypeID = triggerlimit::High;
        r.TriggerStopMode = TRIGGER_STOP_AFTER_DELAY;
        r.SensorTypeID = c1.SensorTypeID;
        r.SensorUnitClass = c1.SettingUnitClass;
        r.SensorUpperLimit = 50.0f;
        r.SensorLowerLimit = 10.0f;
        r.DelaySeconds = 2.345f;
        Meter.ExtFuncConfigData.ManualStopMode.DelaySeconds = 7.891f;
        Meter.ZOR8ArrayChannelRunConfigData[1].AlarmUpperLimit = 12.5f;
        Meter.ZOR8ArrayChannelRunConfigData[2].AlarmLowerLimit = 1.234e-6f;
        SetPrinterTitle(Meter.MeterDisplayConfigData,
                        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"));
        Meter.MeterDisplayConfigData.BlackLight = 12;
        Meter.ZOR8MeterCurrentState.SampleRate = {7, 1.0000001f};
    }
    void Open() {
        Held = Meter;
        Record = Meter;
        Frame = std::make_unique<TFrameConfig>();
        Frame->SetSendFunc(Sender.Func());
        Frame->SetMeterRecord([this] { return &Record; });
        Frame->SetAcceptedBlocks(&Program);
        Frame->FOnStatus = [this](const QString& AText, bool AIsError) {
            Status = AText;
            StatusIsError = AIsError;
        };
        Frame->pInit();
        Frame->pSetMeterControl(Meter);
        Frame->SetCompanyName(MeterTextToString(Meter.ZOR8MeterCurrentState.OrgName));
    }
    // Button AID, every set acknowledged; the meter's record as the sets leave it.
    void Write(int32_t AID) {
        const size_t before = Sender.Sent.size();
        Frame->OnBtnClick(AID);
        for (int guard = 0; Frame->Chain()->IsRunning() && guard < 50; ++guard)
            Frame->Chain()->Feed(*Ack(Sender.Last()));
        HoldSets(Held, std::vector<TChainRequest>(Sender.Sent.begin() + qsizetype(before),
                                                  Sender.Sent.end()));
    }
    TFrameZOR8ChannelSub* Sub(int AChannel) const {
        return Frame->FrameZOR8Channel1->FrameZOR8ChannelSub[size_t(AChannel - 1)];
    }
    TMeterControl Held;  // the meter after the writes
    // The program's record of the meter, which the frame shows and its writes reach.
    TMeterControl Record;
    TAcceptedInto Program{&Record};
};

// Every Enter with nothing changed sends nothing at all (each block is the meter's) and says so.
TEST_F(SetupFrameWriteTest, EveryWriteWithoutAChangeSendsNothingAndSaysSo) {
    Open();
    for (int32_t id : {setupbtn::EnterGeneral, setupbtn::EnterChannels, setupbtn::EnterExtFunc,
                       setupbtn::EnterDisplay}) {
        SCOPED_TRACE(id);
        Write(id);
        EXPECT_EQ(Frame->Chain()->State(), TChainState::Done) << Status.toStdString();
        EXPECT_FALSE(StatusIsError);
        EXPECT_EQ(Status, QStringLiteral("Nothing was written: the meter holds every setting as "
                                         "shown."));
    }
    EXPECT_TRUE(Sender.Sent.empty()) << Sender.Commands().size();
    EXPECT_EQ(recdiff::Joined(recdiff::DiffBlocks(Meter, Held)), "");
}

// A block the meter took is what the dialog knows it holds: the same value again sends nothing,
// the value before sends that block again, and nothing else.
TEST_F(SetupFrameWriteTest, WhatTheMeterTookIsComparedWithAtTheNextEnter) {
    Open();
    TFrameZORGeneral* g = Frame->FrameZORGeneral1;
    const auto choose = [g](uint8_t ACode) {
        g->rgSampleRate->Button(fGetItemIndexByChar(g->rgSampleRate, ACode))->click();
    };
    choose(4);
    Write(setupbtn::EnterGeneral);
    EXPECT_EQ(Sender.Commands(), (std::vector<uint8_t>{ZOR8_SAMPLE_RATE, PARAMETER_INIT}));
    Sender.Clear();
    Write(setupbtn::EnterGeneral);
    EXPECT_TRUE(Sender.Sent.empty());
    choose(7);
    Write(setupbtn::EnterChannels);
    EXPECT_EQ(Sender.Commands(), (std::vector<uint8_t>{ZOR8_SAMPLE_RATE, PARAMETER_INIT}));
    // Interval 7 again, in the seconds the program gives it: the seconds the meter was read with
    // went when it took interval 4. Nothing else moved.
    EXPECT_EQ(recdiff::Joined(recdiff::DiffBlocks(Meter, Held)), "2D SampleRate");
    EXPECT_EQ(Held.ZOR8MeterCurrentState.SampleRate.SampleRateCode, 7);
    EXPECT_EQ(Copy(Held.ZOR8MeterCurrentState.SampleRate.SampleRateValue), 1.0f);
}

// The serial number of the thermocouple templet is edited: the meter then holds that number in
// the templet and the four channels that use it, and every other byte as it was; the armed
// trigger and channel 2's alarm are untouched.
TEST_F(SetupFrameWriteTest, ATempletEditChangesOnlyTheTempletAndTheChannelsThatUseIt) {
    Open();
    TFrameZOR8SensorTempletData* t = Frame->FrameZOR8SensorTempletData1;
    t->OnListItemClick(1);  // TC-K, channels 5..8
    t->SensorSNBox()->setEditText(QStringLiteral("TK-77"));
    t->BtnSave()->click();
    Write(setupbtn::EnterChannels);
    Write(setupbtn::EnterExtFunc);
    std::set<std::string> expected{"A7 t2.SensorSN"};
    for (int ch = 5; ch <= 8; ++ch) expected.insert("A6 ch" + std::to_string(ch) + ".SensorSN");
    EXPECT_EQ(recdiff::DiffBlocks(Meter, Held), expected)
        << recdiff::Joined(recdiff::DiffBlocks(Meter, Held));
    EXPECT_EQ(MeterTextToString(Held.ZOR8ArrayChannelRunConfigData[6].SensorSN),
              QStringLiteral("TK-77"));
}

// Only the user's own choice of a templet for channel 1 moves the over-limit row, and even then
// the trigger stays armed as the meter had it.
TEST_F(SetupFrameWriteTest, TheUsersTempletForChannelOneMovesTheLimitsButNeverArmsTheTrigger) {
    Meter.ExtFuncConfigData.TriggerModeData[0].DefIsValid = 0;
    const uint8_t reserved[7] = {0x9A, 0x9C, 0xEE, 0xA4, 0x61, 0x3B, 0x8D};
    std::memcpy(Meter.ExtFuncConfigData.TriggerModeData[0].Reversed, reserved, sizeof reserved);
    Open();
    QComboBox* list = Sub(1)->cbbSelectSensor;
    list->setCurrentIndex(fGetItemIndexByChar(list, 3));  // the factory sensor
    Write(setupbtn::EnterExtFunc);
    const TTriggerModeData r = Held.ExtFuncConfigData.TriggerModeData[0];
    const TZOR8ChannelRunConfigData c1 = Sub(1)->ZOR8ChannelRunConfigData();
    EXPECT_EQ(r.DefIsValid, 0);
    EXPECT_EQ(Bytes(Copy(r.SensorUpperLimit)), Bytes(Copy(c1.AlarmUpperLimit)));
    EXPECT_EQ(Bytes(Copy(r.SensorLowerLimit)), Bytes(Copy(c1.AlarmLowerLimit)));
    EXPECT_NE(Copy(r.SensorUpperLimit), 50.0f);
    EXPECT_EQ(r.TriggerTypeID, triggerlimit::Either);
    EXPECT_EQ(r.SensorTypeID, c1.SensorTypeID);
    // Bytes the page does not know stay the meter's.
    EXPECT_EQ(Bytes(r.Reversed), Bytes(reserved));
}

// Channel 1 changed by the user, or following a change of the user's into another unit class:
// the trigger row follows it, the channel page says so, and the row goes with the channels (on a
// meter with extended functions; without them, the channels go alone).
TEST_F(SetupFrameWriteTest, TheTriggerRowFollowsChannelOneAndGoesWithTheChannels) {
    const TTriggerModeData meterRow = Meter.ExtFuncConfigData.TriggerModeData[0];
    // The user's templet for channel 1: the over-limit defaults from its alarm limits.
    for (const bool ext : {true, false}) {
        SCOPED_TRACE(ext);
        Meter.ZOR8FactoryData.EM_SupportExtFunction = ext ? 1 : 0;
        Open();
        Sender.Clear();
        QComboBox* list = Sub(1)->cbbSelectSensor;
        list->setCurrentIndex(fGetItemIndexByChar(list, 3));  // the factory sensor
        EXPECT_EQ(Frame->FrameZOR8Channel1->LabelTriggerFollows->isHidden(), !ext);
        Write(setupbtn::EnterChannels);
        const TZOR8ChannelRunConfigData c1 = Sub(1)->ZOR8ChannelRunConfigData();
        const TTriggerModeData r = Held.ExtFuncConfigData.TriggerModeData[0];
        if (!ext) {
            EXPECT_EQ(Sender.Commands(),
                      (std::vector<uint8_t>{ZOR_8_RUN_CONFIG_DATA, PARAMETER_INIT}));
            EXPECT_EQ(Bytes(r), Bytes(meterRow));
            continue;
        }
        EXPECT_EQ(Sender.Commands(),
                  (std::vector<uint8_t>{ZOR_8_RUN_CONFIG_DATA, EXT_FUNC_CONFIG_DATA}));
        EXPECT_EQ(Bytes(Copy(r.SensorUpperLimit)), Bytes(Copy(c1.AlarmUpperLimit)));
        EXPECT_EQ(Bytes(Copy(r.SensorLowerLimit)), Bytes(Copy(c1.AlarmLowerLimit)));
        EXPECT_EQ(r.SensorTypeID, c1.SensorTypeID);
        EXPECT_EQ(r.DefIsValid, meterRow.DefIsValid);  // never armed by the page
        // Nothing else of the block moved.
        for (const std::string& d : recdiff::DiffBlocks(Meter, Held))
            EXPECT_TRUE(d.rfind("A6 ch1.", 0) == 0 || d.rfind("A6 ch2.", 0) == 0 ||
                        d.rfind("A2 R0.", 0) == 0)
                << d;
    }
    // Heat flux shown in BTU/ft2h: the templets and channels 1..4 follow into that class, and
    // the row, in channel 1's class before, follows channel 1's class and sensor limits.
    Meter.ZOR8FactoryData.EM_SupportExtFunction = 1;
    Open();
    Sender.Clear();
    TFrameZORGeneral* g = Frame->FrameZORGeneral1;
    g->cbbSensorType->setCurrentIndex(fGetItemIndexByChar(g->cbbSensorType, sensortype::HeatFlux));
    g->cbbUnitClass->setCurrentIndex(fGetItemIndexByChar(g->cbbUnitClass, UnitClass::BTUft2h));
    EXPECT_FALSE(Frame->FrameZOR8Channel1->LabelTriggerFollows->isHidden());
    Write(setupbtn::EnterChannels);
    EXPECT_EQ(Sender.Commands(),
              (std::vector<uint8_t>{METER_SENSOR_TYPE_DATA, ZOR_8_SENSOR_TEMPLET_DATA,
                                    ZOR_8_RUN_CONFIG_DATA, EXT_FUNC_CONFIG_DATA}));
    const TZOR8ChannelRunConfigData c1 = Held.ZOR8ArrayChannelRunConfigData[0];
    ASSERT_EQ(c1.SettingUnitClass, UnitClass::BTUft2h);
    TTriggerModeData expected = meterRow;
    expected.SensorUnitClass = UnitClass::BTUft2h;
    expected.SensorUpperLimit = c1.SensorUpperLimit;
    expected.SensorLowerLimit = c1.SensorLowerLimit;
    EXPECT_EQ(Bytes(Held.ExtFuncConfigData.TriggerModeData[0]), Bytes(expected));
}

// Channel 1 chosen by the user moves only the fields its over-limit defaults set: the kind of
// trigger, its times and the timer's stop mode stay the meter's, even when the page shows a row
// of a kind it does not know as a time start.
TEST_F(SetupFrameWriteTest, ChannelOneMovesOnlyItsFieldsOfTheTriggerRow) {
    const std::set<std::string> moved = {"A2 R0.SensorTypeID",     "A2 R0.SensorUnitClass",
                                         "A2 R0.SensorUpperLimit", "A2 R0.SensorLowerLimit",
                                         "A2 R0.TriggerModeID",    "A2 R0.TriggerTypeID",
                                         "A2 R0.TriggerStopMode"};
    struct TCase {
        uint8_t Kind, TimerStopMode;
    };
    for (const TCase c : {TCase{0, 7}, TCase{0x9D, 2}, TCase{triggerexe::TimeStart, 0},
                          TCase{triggerexe::OverLimit, 5}}) {
        SCOPED_TRACE(int(c.Kind));
        TTriggerModeData& m = Meter.ExtFuncConfigData.TriggerModeData[0];
        m.ExeFunctionID = c.Kind;
        m.TimerStopMode = c.TimerStopMode;
        m.StartTime = 1'600'000'000;
        m.StopTimeStamp = 1'600'000'077;
        m.TriggerStopMode = 6;
        Meter.ZOR8FactoryData.EM_SupportExtFunction = 1;
        Open();
        QComboBox* list = Sub(1)->cbbSelectSensor;
        list->setCurrentIndex(fGetItemIndexByChar(list, 3));  // the factory sensor
        Write(setupbtn::EnterChannels);
        const TTriggerModeData r = Held.ExtFuncConfigData.TriggerModeData[0];
        const TZOR8ChannelRunConfigData c1 = Sub(1)->ZOR8ChannelRunConfigData();
        EXPECT_EQ(Bytes(Copy(r.SensorUpperLimit)), Bytes(Copy(c1.AlarmUpperLimit)));
        EXPECT_EQ(r.TriggerStopMode, TRIGGER_STOP_AFTER_DELAY);
        for (const std::string& d : recdiff::DiffBlocks(Meter, Held))
            if (d.rfind("A2 ", 0) == 0) EXPECT_TRUE(moved.count(d)) << d;
    }
}

// Start or Stop chosen, then channel 1 changed (the trigger page shown again): what the page
// shows at Enter goes, with the channels or by the trigger page's own Enter; the meter's own
// byte goes back when the choice is the meter's again.
TEST_F(SetupFrameWriteTest, StartOrStopGoesAsThePageShowsItAfterChannelOneChanged) {
    struct TCase {
        uint8_t Held;    // the meter's DefIsValid
        uint8_t Chosen;  // 1 Start, 0 Stop
        int32_t Button;
        uint8_t Written;
    };
    using B = int32_t;
    for (const TCase c :
         {TCase{0, 1, B(setupbtn::EnterChannels), 1}, TCase{1, 0, B(setupbtn::EnterChannels), 0},
          TCase{0, 1, B(setupbtn::EnterExtFunc), 1}, TCase{1, 0, B(setupbtn::EnterExtFunc), 0},
          TCase{2, 1, B(setupbtn::EnterExtFunc), 2}}) {
        SCOPED_TRACE(testing::Message() << int(c.Held) << " " << int(c.Chosen) << " " << c.Button);
        Meter.ExtFuncConfigData.TriggerModeData[0].DefIsValid = c.Held;
        Meter.ZOR8FactoryData.EM_SupportExtFunction = 1;
        Open();
        TFrameZORTrigger* t = Frame->FrameZORTrigger1;
        t->rgTriggerControl->Button(fGetItemIndexByChar(t->rgTriggerControl, c.Chosen))->click();
        QComboBox* list = Sub(1)->cbbSelectSensor;
        list->setCurrentIndex(fGetItemIndexByChar(list, 3));  // the factory sensor
        ASSERT_EQ(fGetSelectedChar(t->rgTriggerControl), c.Chosen);
        Write(c.Button);
        EXPECT_EQ(Frame->Chain()->State(), TChainState::Done) << Status.toStdString();
        EXPECT_EQ(Held.ExtFuncConfigData.TriggerModeData[0].DefIsValid, c.Written);
        EXPECT_EQ(fGetSelectedChar(t->rgTriggerControl), c.Chosen);
    }
}

// A meter without the extended functions has no recording and trigger settings (they are not
// read from it): no write ever sends the block, not the recording page's Enter (its page is not
// offered), nor a write that changes channel 1.
TEST_F(SetupFrameWriteTest, AMeterWithoutExtendedFunctionsIsNeverSentTheirBlock) {
    Meter.ZOR8FactoryData.EM_SupportExtFunction = 0;
    Open();
    EXPECT_FALSE(Frame->IsTabShown(TFrameConfig::tabRecording));
    Frame->FrameZORRecording1->EditTimerDelayValue->setText(QStringLiteral("45"));
    Write(setupbtn::EnterExtFunc);
    EXPECT_TRUE(Sender.Sent.empty());
    EXPECT_TRUE(StatusIsError);
    EXPECT_EQ(Status, QStringLiteral("Nothing was written: this meter has no recording and "
                                     "trigger settings (extended functions)."));
    QComboBox* list = Sub(1)->cbbSelectSensor;
    list->setCurrentIndex(fGetItemIndexByChar(list, 3));  // the factory sensor
    Write(setupbtn::EnterChannels);
    EXPECT_EQ(Sender.Commands(), (std::vector<uint8_t>{ZOR_8_RUN_CONFIG_DATA, PARAMETER_INIT}));
    EXPECT_EQ(Bytes(Held.ExtFuncConfigData), Bytes(Meter.ExtFuncConfigData));
}

// The parameter sets are read and written from firmware 3.0.0 on: below it the templet page does
// not offer them (its button off, saying why), so that no set is edited that would not be
// written.
TEST_F(SetupFrameWriteTest, ParameterSetsAreOfferedOnlyWhereTheyAreReadAndWritten) {
    for (const int32_t version : {299, 300}) {
        SCOPED_TRACE(version);
        Meter.MeterSoftVersion = version;
        Open();
        TFrameZOR8SensorTempletData* t = Frame->FrameZOR8SensorTempletData1;
        t->OnListItemClick(2);  // the factory sensor's templet
        EXPECT_EQ(t->BtnSetCalParam()->isEnabled(), version >= 300);
        EXPECT_EQ(t->BtnSetCalParam()->toolTip().contains(QStringLiteral("below 3.0.0")),
                  version < 300);
    }
}

TEST_F(SetupFrameWriteTest, ATriggerOrRecordingValueThatIsNoNumberIsRefusedWithItsField) {
    Open();
    const size_t before = Sender.Sent.size();
    Frame->FrameZORTrigger1->EditHotFlowHigh->setText(QStringLiteral("1e39"));
    Frame->OnBtnClick(setupbtn::EnterExtFunc);
    EXPECT_EQ(Sender.Sent.size(), before);
    EXPECT_TRUE(StatusIsError);
    EXPECT_EQ(Status, QStringLiteral("Nothing was written: Trigger - High Limit: \"1e39\" ?"));
    EXPECT_EQ(Frame->CurrentTab(), TFrameConfig::tabTrigger);
    Frame->FrameZORTrigger1->EditHotFlowHigh->setText(QStringLiteral("60"));
    Frame->FrameZORRecording1->EditTimerDelayValue->setText(QStringLiteral("abc"));
    Frame->OnBtnClick(setupbtn::EnterExtFunc);
    EXPECT_EQ(Sender.Sent.size(), before);
    EXPECT_TRUE(Status.contains(QStringLiteral("Recording - Timer Delay End: \"abc\"")));
    EXPECT_EQ(Frame->CurrentTab(), TFrameConfig::tabRecording);
    Frame->FrameZORRecording1->EditTimerDelayValue->setText(QStringLiteral("30"));
    Write(setupbtn::EnterExtFunc);
    EXPECT_EQ(recdiff::DiffBlocks(Meter, Held),
              (std::set<std::string>{"A2 R0.SensorUpperLimit", "A2 manual.DelaySeconds",
                                     "A2 manual.MeasureTypeID"}));
    EXPECT_FLOAT_EQ(Held.ExtFuncConfigData.TriggerModeData[0].SensorUpperLimit, 60.0f);
}

// A name or a title with a character the meter's code page lacks is refused with the field
// named before anything is sent; without it, the text is written and nothing else.
TEST_F(SetupFrameWriteTest, ATextTheMeterCannotHoldIsRefusedBeforeAnythingIsSent) {
    using T = TFrameConfig;
    const struct {
        QLineEdit* (*Edit)(T&);
        int32_t Button;
        T::TTab Tab;
        QString Field;
        std::string Block;
    } cases[] = {
        {[](T& F) -> QLineEdit* { return F.FrameZORGeneral1->EditCompanyName; },
         setupbtn::EnterGeneral, T::tabGeneral, QStringLiteral("Organization Name"), "4B OrgName"},
        {[](T& F) -> QLineEdit* { return F.FrameZORDisplay1->EditPrinterTitle; },
         setupbtn::EnterDisplay, T::tabDisplay, QStringLiteral("Printer Title"), "A5.PrinterTitle"},
    };
    for (const auto& c : cases) {
        Open();
        const size_t before = Sender.Sent.size();
        QLineEdit* edit = c.Edit(*Frame);
        edit->setText(QStringLiteral("LAB😀"));
        Frame->OnBtnClick(c.Button);
        EXPECT_EQ(Sender.Sent.size(), before) << c.Block;
        EXPECT_TRUE(StatusIsError);
        EXPECT_EQ(Status, QStringLiteral("Nothing was written: ") + c.Field +
                              QStringLiteral(" [LAB😀]: the meter's character set has no [😀]."));
        EXPECT_EQ(Frame->CurrentTab(), c.Tab);
        edit->setText(QStringLiteral("LAB"));
        Write(c.Button);
        EXPECT_EQ(recdiff::DiffBlocks(Meter, Held), std::set<std::string>{c.Block})
            << recdiff::Joined(recdiff::DiffBlocks(Meter, Held));
    }
}

// A type table edited while the write that sends it runs is sent again by the next write.
TEST_F(SetupFrameWriteTest, ATypeEditMadeDuringAWriteIsSentByTheNext) {
    Open();
    TFrameZORGeneral* g = Frame->FrameZORGeneral1;
    g->cbbSensorType->setCurrentIndex(fGetItemIndexByChar(g->cbbSensorType, sensortype::HeatFlux));
    g->cbbUnitClass->setCurrentIndex(fGetItemIndexByChar(g->cbbUnitClass, UnitClass::BTUft2h));
    Frame->OnBtnClick(setupbtn::EnterChannels);
    ASSERT_TRUE(Frame->Chain()->IsRunning());
    g->cbbSensorType->setCurrentIndex(
        fGetItemIndexByChar(g->cbbSensorType, sensortype::Temperature));
    g->cbbUnitClass->setCurrentIndex(fGetItemIndexByChar(g->cbbUnitClass, UnitClass::DegF));
    for (int guard = 0; Frame->Chain()->IsRunning() && guard < 50; ++guard)
        Frame->Chain()->Feed(*Ack(Sender.Last()));
    ASSERT_EQ(Frame->Chain()->State(), TChainState::Done);
    EXPECT_TRUE(Frame->SensorTypeIsChanged());
    Sender.Clear();
    Write(setupbtn::EnterChannels);
    ASSERT_GE(Sender.Sent.size(), 1u);
    ASSERT_EQ(Sender.Sent[0].CmdChar, METER_SENSOR_TYPE_DATA);
    uint8_t cls = 0;
    fGetSensorTypeDefaultUnitClass(Held.SensorTypeSumData, sensortype::Temperature, cls);
    EXPECT_EQ(cls, UnitClass::DegF);
    EXPECT_FALSE(Frame->SensorTypeIsChanged());
}

// An alarm limit refused before anything was sent leaves "Save To Meter" offered, so that the
// corrected value can be written; a blank new templet is never offered for writing.
TEST_F(SetupFrameWriteTest, SaveToMeterComesBackWhenARefusedLimitIsCorrected) {
    Open();
    TFrameZOR8SensorTempletData* t = Frame->FrameZOR8SensorTempletData1;
    t->OnListItemClick(0);
    t->CoefficientEdit()->setText(QStringLiteral("2"));
    t->BtnSave()->click();
    ASSERT_TRUE(t->BtnSaveToMeter()->isEnabled());
    Sub(2)->EditAlarmUpLimit->setText(QStringLiteral("abc"));
    t->BtnSaveToMeter()->click();
    EXPECT_TRUE(Sender.Sent.empty());
    EXPECT_TRUE(Status.startsWith(QStringLiteral("Nothing was written: Channel 2")));
    EXPECT_TRUE(t->BtnSaveToMeter()->isEnabled());
    Sub(2)->EditAlarmUpLimit->setText(QStringLiteral("12"));
    Frame->SetCurrentTab(TFrameConfig::tabTemplet);
    t->BtnSaveToMeter()->click();
    EXPECT_FALSE(t->BtnSaveToMeter()->isEnabled());
    for (int guard = 0; Frame->Chain()->IsRunning() && guard < 50; ++guard)
        Frame->Chain()->Feed(*Ack(Sender.Last()));
    EXPECT_EQ(Frame->Chain()->State(), TChainState::Done);
    EXPECT_FALSE(t->BtnSaveToMeter()->isEnabled());  // written: nothing left to save

    t->BtnAdd()->click();
    EXPECT_FALSE(t->BtnSaveToMeter()->isEnabled());
    Write(setupbtn::EnterGeneral);
    EXPECT_FALSE(t->BtnSaveToMeter()->isEnabled());  // the end of a write offers no blank templet
}

// A name or title typed beyond its field is told under the edit as it is typed and in the
// status with what the meter holds: written cut on a character boundary, or, when what fits is
// what the meter holds already, not written at all.
TEST_F(SetupFrameWriteTest, ATextTypedBeyondItsFieldIsToldAndOnlyADifferentCutIsWritten) {
    const QString zh9 = QString(9, QChar(0x4E2D)), zh15 = QString(15, QChar(0x4E2D));
    const QString tenth = QStringLiteral("文");
    const struct {
        const char* What;
        QString MeterText, Typed;
        bool Title;
        std::vector<uint8_t> Sent;
        QString Status;
    } cases[] = {
        {"a name of 24 bytes",
         QStringLiteral("LAB-1"),
         QString(12, QChar(0x4E2D)),
         false,
         {COMPANY_NAME},
         QStringLiteral("The meter took every setting of this write: the organisation name "
                        "(0x4B). The organisation name is longer than the meter's 19 bytes; it "
                        "is written as [") +
             zh9 + QStringLiteral("].")},
        {"the meter's name of 18 bytes and a tenth character",
         zh9,
         zh9 + tenth,
         false,
         {},
         QStringLiteral("Nothing was written: the meter holds every setting as shown. The "
                        "organisation name is longer than the meter's 19 bytes; what fits, [") +
             zh9 +
             QStringLiteral("], is what the meter holds already, and nothing of it was "
                            "written.")},
        {"the meter's title of 30 bytes and one more character",
         zh15,
         zh15 + tenth,
         true,
         {},
         QStringLiteral("Nothing was written: the meter holds every setting as shown. The "
                        "printer title is longer than the meter's 31 bytes; what fits, [") +
             zh15 +
             QStringLiteral("], is what the meter holds already, and nothing of it was "
                            "written.")},
        {"a title of 32 bytes",
         QStringLiteral("TITLE"),
         QString(16, tenth[0]),
         true,
         {METER_DISPLAY_CONFIG_DATA, PARAMETER_INIT},
         QStringLiteral("The meter took every setting of this write: the display settings "
                        "(0xA5), the parameter initialisation (0x4E). The printer title is "
                        "longer than the meter's 31 bytes; it is written as [") +
             QString(15, tenth[0]) + QStringLiteral("].")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Meter = SetupMeter();
        if (c.Title)
            SetPrinterTitle(Meter.MeterDisplayConfigData, c.MeterText);
        else
            pSetOrgName(Meter.ZOR8MeterCurrentState, c.MeterText);
        Open();
        Sender.Clear();
        QLineEdit* edit = c.Title ? Frame->FrameZORDisplay1->EditPrinterTitle
                                  : Frame->FrameZORGeneral1->EditCompanyName;
        auto* note = Frame->findChild<QLabel*>(edit->objectName() + QStringLiteral("FitNote"));
        ASSERT_TRUE(note);
        EXPECT_TRUE(note->isHidden());
        edit->setText(c.Typed);
        EXPECT_FALSE(note->isHidden());
        EXPECT_TRUE(note->text().endsWith(QStringLiteral(" bytes; [") +
                                          c.Typed.mid(c.Title ? 15 : 9) +
                                          QStringLiteral("] does not fit and is not written.")))
            << note->text().toStdString();
        Write(c.Title ? setupbtn::EnterDisplay : setupbtn::EnterGeneral);
        EXPECT_EQ(Sender.Commands(), c.Sent);
        EXPECT_FALSE(StatusIsError);
        EXPECT_EQ(Status.toStdString(), c.Status.toStdString());
        const QString held = c.Title ? PrinterTitleToString(Held.MeterDisplayConfigData)
                                     : MeterTextToString(Held.ZOR8MeterCurrentState.OrgName);
        EXPECT_EQ(held, c.Typed.left(c.Title ? 15 : 9));
    }
}

}  // namespace
