// The setup pages against channels and settings their own rules would write otherwise, end to
// end (untidy_testutil.h), from tests/data/sim/untidy-channels.state: a channel naming templet 9
// of 3, a heat-flux channel naming a thermocouple's templet, a work mode no page knows, a copy of
// a templet that differs from it, a relation on an even channel, a sampling interval the meter
// refuses when it is written, and a name of nine two-byte characters.
//
// What the user did not change goes back as the meter holds it, byte for byte: a channel the page
// would write otherwise is named with the reason, and changes only when the user applies the
// page's rules to it; an unchanged interval is not sent, so it stops nothing; a character typed
// beyond the name's 19 bytes is told, and a cut equal to the meter's name is not written.

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

#include "uFrameZORGeneral.h"
#include "uNumberEdit.h"
#include "untidy_testutil.h"

using namespace untidytest;

namespace {

const QString kChannels = QStringLiteral(ZOR8_TEST_DATA "/sim/untidy-channels.state");
const QString kName = QStringLiteral("中文机构名称测试一");

QPushButton* ChannelsEnter(TFrameConfig& F) {
    F.SetCurrentTab(TFrameConfig::tabZOR8Channels);
    return F.FrameZOR8Channel1->BtnEnter();
}

// The page's rules applied to channel AChannel at the user's request, then the channels written.
std::function<QPushButton*(TFrameConfig&)> ApplyRules(int AChannel) {
    return [AChannel](TFrameConfig& F) {
        TFrameZOR8ChannelSub* c = Channel(F, AChannel);
        EXPECT_FALSE(c->BtnApplyRules->isHidden()) << AChannel;
        c->BtnApplyRules->click();
        EXPECT_TRUE(c->BtnApplyRules->isHidden()) << AChannel;
        return ChannelsEnter(F);
    };
}

// The upper alarm limit of channel AChannel typed, then the channels written.
std::function<QPushButton*(TFrameConfig&)> TypeAlarm(int AChannel) {
    return [AChannel](TFrameConfig& F) {
        TypeInto(Channel(F, AChannel)->EditAlarmUpLimit, QStringLiteral("12.5"));
        return ChannelsEnter(F);
    };
}

const std::vector<TUntidyRow>& Rows() {
    static const std::vector<TUntidyRow> rows = {
        // Every page's Enter with nothing changed: nothing goes, the refused interval included.
        {"ChannelsAsShown", ChannelsEnter, {}, {}, true},
        {"GeneralAsShown",
         [](TFrameConfig& F) { return F.FrameZORGeneral1->BtnEnter(); },
         {},
         {},
         true},
        // A channel the page's rules would change takes only what the user typed.
        {"AlarmOfAChannelWithAnUnlistedTemplet", TypeAlarm(2), {"A6 ch2.AlarmUpperLimit"}},
        {"AlarmOfAChannelWithAnotherTypesTemplet", TypeAlarm(3), {"A6 ch3.AlarmUpperLimit"}},
        {"AlarmOfAChannelInAnUnknownWorkMode", TypeAlarm(4), {"A6 ch4.AlarmUpperLimit"}},
        {"AlarmOfAChannelWhoseCopyDiffers", TypeAlarm(5), {"A6 ch5.AlarmUpperLimit"}},
        // The rules the user asks for, on one channel: that channel alone follows them.
        {"RulesForAnUnlistedTemplet",
         ApplyRules(2),
         {"A6 ch2.SensorTempletNo", "A6 ch2.SensorModelID", "A6 ch2.SensorUpperLimit",
          "A6 ch2.SensorLowerLimit", "A6 ch2.SettingUnitClass"}},
        {"RulesForACopyThatDiffers",
         ApplyRules(5),
         {"A6 ch5.SensorCoefficient", "A6 ch5.SensorSN"}},
        {"RulesForAnEvenChannelsRelation", ApplyRules(6), {"A6 ch6.RelationType"}},
        // Nine two-byte characters and a tenth: what fits is the meter's name; nothing goes,
        // and the status says what became of the tenth.
        {"NameTypedBeyondItsField",
         [](TFrameConfig& F) {
             TFrameZORGeneral* g = F.FrameZORGeneral1;
             g->EditCompanyName->setFocus();
             g->EditCompanyName->end(false);
             g->EditCompanyName->insert(QStringLiteral("二"));  // as an input method enters it
             EXPECT_EQ(g->EditCompanyName->text(), kName + QStringLiteral("二"));
             // Told under the edit as it is typed.
             auto* note = F.findChild<QLabel*>(QStringLiteral("EditCompanyNameFitNote"));
             EXPECT_TRUE(note && !note->isHidden());
             if (note) {
                 EXPECT_EQ(note->text(),
                           QStringLiteral("Organization Name: the meter's field holds 19 bytes; "
                                          "[二] does not fit and is not written."));
             }
             return g->BtnEnter();
         },
         {},
         {},
         true,
         QStringLiteral("Nothing was written: the meter holds every setting as shown. The "
                        "organisation name is longer than the meter's 19 bytes; what fits, [") +
             kName +
             QStringLiteral("], is what the meter holds already, and nothing of it was "
                            "written.")},
    };
    return rows;
}

class E2EUntidyPages : public UntidyMeter, public ::testing::WithParamInterface<TUntidyRow> {};

TEST_P(E2EUntidyPages, OnlyTheFieldTheUserChangedDiffers) {
    StartMeterAndProgram(kChannels);
    RunRow(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Rows, E2EUntidyPages, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<TUntidyRow>& AInfo) {
                             return std::string(AInfo.param.Name);
                         });

// The channel page names the channels its rules would change, and each channel says why, in the
// language of the interface; channels the rules leave alone say nothing.
TEST_F(UntidyMeter, TheChannelPageSaysWhichChannelsItsRulesWouldChangeAndWhy) {
    StartMeterAndProgram(kChannels);
    InSetup([](TFormZOR8Setup& ASetup) {
        TFrameConfig& f = *ASetup.Frame();
        f.SetCurrentTab(TFrameConfig::tabZOR8Channels);
        EXPECT_EQ(f.FrameZOR8Channel1->LabelRuleSummary->text().toStdString(),
                  "Channel 2, Channel 3, Channel 4, Channel 5, Channel 6 go back as the meter "
                  "holds them, though the page's rules would change them (each channel's page "
                  "says why).");
        const struct {
            int Channel;
            const char* Why;  // empty: the channel says nothing
        } cases[] = {
            {1, ""},
            {2,
             "templet 9 is not among the meter's templets of its sensor type; its templet, "
             "model, sensor limits and unit class would be cleared"},
            {3, "templet 2 is not among the meter's templets of its sensor type"},
            {4,
             "work mode 5 is not one this page knows; the channel would be reset to its "
             "defaults"},
            {5,
             "its copy of templet 2 differs (serial number, sensitivity) and would take the "
             "templet's"},
            {6, "it is an even channel with relation type 2, which would become none"},
            {7, ""},
        };
        for (const auto& c : cases) {
            TFrameZOR8ChannelSub* sub = Channel(f, c.Channel);
            const QString text = sub->LabelRules->text();
            EXPECT_EQ(sub->LabelRules->isHidden(), *c.Why == 0) << c.Channel;
            EXPECT_EQ(sub->BtnApplyRules->isHidden(), *c.Why == 0) << c.Channel;
            if (*c.Why) {
                EXPECT_TRUE(text.startsWith(QStringLiteral("This channel goes back as the meter "
                                                           "holds it. The page's rules would "
                                                           "change it: ")) &&
                            text.contains(QString::fromUtf8(c.Why)))
                    << c.Channel << ": " << text.toStdString();
            }
            EXPECT_EQ(sub->BtnApplyRules->accessibleName(),
                      QStringLiteral("Apply the page's rules to this channel"));
        }
    });
}

// A sampling interval the meter refuses, changed with an alarm limit: the status says the meter
// refused the interval and that the write went on; the meter holds the alarm limit. Enter again
// sends the interval alone, which the meter then takes.
TEST_F(UntidyMeter, ARefusedSamplingIntervalIsToldAndTheRestIsWritten) {
    StartMeterAndProgram(kChannels, {"--set-fault", "refuse@1"});
    const simstate::TSimState before = Dump(QStringLiteral("before.state"));
    QString refused, again;
    InSetup([&](TFormZOR8Setup& ASetup) {
        TFrameConfig* f = ASetup.Frame();
        Choose(f->FrameZORGeneral1->rgSampleRate, 4);  // 10 s
        TypeInto(Channel(*f, 7)->EditAlarmUpLimit, QStringLiteral("12.5"));
        f->FrameZORGeneral1->BtnEnter()->click();
        EXPECT_TRUE(WaitFor([f] { return !f->IsWriting(); }, 30000));
        refused = ASetup.StatusText();
        f->FrameZORGeneral1->BtnEnter()->click();
        EXPECT_TRUE(WaitFor([f] { return !f->IsWriting(); }, 30000));
        again = ASetup.StatusText();
    });
    EXPECT_EQ(refused.toStdString(),
              "The meter refused the sampling interval (0x2D); the write went on without it. "
              "Written: the channel configuration (0xA6), the parameter initialisation (0x4E).");
    EXPECT_EQ(again.toStdString(),
              "The meter took every setting of this write: the sampling interval (0x2D), the "
              "parameter initialisation (0x4E).");
    ASSERT_TRUE(WaitToldReady());
    ExpectOneSetAtATime();
    const std::set<std::string> diff =
        simstate::DiffStates(before, Dump(QStringLiteral("after.state")));
    EXPECT_EQ(diff, (std::set<std::string>{"A6 ch7.AlarmUpperLimit", "2D SampleRate"}))
        << recdiff::Joined(diff);
}

// A set the meter took but whose answer was lost: the dialog reads the block back, says the meter
// holds it as sent, and the program's record takes it, so that the next Setup with nothing
// changed writes nothing (the meter keeps what it took).
TEST_F(UntidyMeter, ASetWhoseAnswerIsLostIsReadBackAndTheNextSetupWritesNothing) {
    StartMeterAndProgram(kChannels, {"--set-fault", "lost@1"});
    const simstate::TSimState before = Dump(QStringLiteral("before.state"));
    QString status;
    InSetup([&](TFormZOR8Setup& ASetup) {
        ASetup.pSetTimeouts(1500, 0);
        TFrameConfig* f = ASetup.Frame();
        TypeInto(Channel(*f, 7)->EditAlarmUpLimit, QStringLiteral("12.5"));
        ChannelsEnter(*f)->click();
        EXPECT_TRUE(WaitFor([f] { return !f->IsWriting(); }, 30000));
        status = ASetup.StatusText();
    });
    EXPECT_EQ(status.toStdString(),
              "Whether the meter took the channel configuration (0xA6) is not known. Read back "
              "from the meter: it holds it as sent. The meter took none of the settings. Not "
              "sent: the parameter initialisation (0x4E).");
    EXPECT_TRUE(Sim.LogSoFar().contains(QStringLiteral("rx read ZOR_8_RUN_CONFIG_DATA")));
    ASSERT_TRUE(WaitToldReady());
    RunRow({"ChannelsAsShownAfterwards", ChannelsEnter, {}, {}, true});
    const std::set<std::string> diff =
        simstate::DiffStates(before, Dump(QStringLiteral("after.state")));
    EXPECT_EQ(diff, std::set<std::string>{"A6 ch7.AlarmUpperLimit"}) << recdiff::Joined(diff);
}

}  // namespace
