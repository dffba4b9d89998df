// The service layer's action handlers (commands sent to the meter in front), the language switch
// and what becomes of USB devices of other kinds and of an arrived meter's detection.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "../protocol/dispatch_testutil.h"
#include "meterrecord_testutil.h"
#include "service_testutil.h"
#include "uFormAboutZOR8.h"
#include "uFormAboutZOR8Lab.h"
#include "uFormScanMeter.h"
#include "uFormSetColor.h"
#include "uFormZOR8Calibration.h"
#include "uFormZOR8DownLoad.h"
#include "uFormZOR8EnterPassword.h"
#include "uFormZOR8OnlineUpdate.h"
#include "uFormZOR8Setup.h"
#include "uFrameZOR8Channel.h"
#include "uFrameZORGeneral.h"
#include "uNumberEdit.h"

namespace {

using namespace svctest;

class ServiceActionsTest : public ::testing::Test, public TServiceFixture {
protected:
    void SetUp() override {
        USL->SetCommHandle(&Sent.Handle);
        ASSERT_TRUE(Tmp.isValid());
        FOldDir = QDir::currentPath();
        QDir::setCurrent(Tmp.path());
    }
    void TearDown() override { QDir::setCurrent(FOldDir); }

    // Listed meters whose initial reads ended, with their pages open; the first one in front.
    void OpenMeters(std::initializer_list<TMeterControl> AMeters) {
        for (const TMeterControl& m : AMeters) AddListed(m);
        USL->pInitOK();
        Form.Pc->SetActivePage(Sheet(0));
        for (int k = 0; k < USL_TAB_COUNT; ++k)
            if (TFakePage* p = Page(k); p && p->RunStateRequest) {
                TMeterControl mc;
                List.TryGetValue(USL->TabControlData(k).CommID, mc);
                p->RunStateRequest(mc.CommID, mc.ZOR8MeterCurrentState.MeterRunMode,
                                   mc.ZOR8MeterCurrentState.MeterRunState, 1);
            }
        Sent.Frames.clear();
    }
    void Trigger(const char* AAction) {
        Form.A(AAction)->setEnabled(true);
        Form.A(AAction)->trigger();
    }
    TMeterControl Entry(const QString& AId) {
        TMeterControl mc;
        EXPECT_TRUE(List.TryGetValue(AId, mc));
        return mc;
    }

    TCapturingCommHandle Sent;
    TFakePrompter Dialogs;
    QTemporaryDir Tmp;
    QString FOldDir;
};

TEST_F(ServiceActionsTest, RunAndStopGoToTheMeterInFrontOnly) {
    OpenMeters({MakeMeter("COM1", "A"), MakeMeter("COM2", "B")});
    Trigger("ActionRun");
    Trigger("ActionStop");
    ASSERT_EQ(Sent.Frames.size(), 2u);
    EXPECT_EQ(Sent.Frames[0].CommID, "COM1");
    EXPECT_EQ(Sent.Frames[0].DataType, PACKET_WRITE);
    EXPECT_EQ(Sent.Frames[0].Cmd, ZOR8_START_REAL_DATA);
    EXPECT_EQ(Sent.Frames[0].AddID, 1);
    EXPECT_EQ(Sent.Frames[1].Cmd, ZOR8_STOP_REAL_DATA);
    EXPECT_EQ(Sent.Frames[1].AddID, 2);

    // With the CSV page in front nothing is sent.
    Sent.Frames.clear();
    USL->pOpenCsvTable();
    Trigger("ActionRun");
    Trigger("ActionStop");
    Form.B("sbRun")->setEnabled(true);
    Form.B("sbRun")->click();
    EXPECT_TRUE(Sent.Frames.empty());
}

TEST_F(ServiceActionsTest, RunAllStartsTheReadyMetersAndStopAllTheAcquiringOnes) {
    OpenMeters({MakeMeter("COM1", "A", METER_RUN_MODE_APP, 0),
                MakeMeter("COM2", "B", METER_RUN_MODE_APP, 1),
                MakeMeter("COM3", "C", METER_RUN_MODE_APP, 0),
                MakeMeter("COM4", "D", METER_RUN_MODE_UPDATE, 0)});
    Trigger("ActionRunAll");
    QStringList started;
    for (const TSentFrame& f : Sent.Of(ZOR8_START_REAL_DATA)) started << f.CommID;
    EXPECT_EQ(started, QStringList({"COM1", "COM3"}));
    EXPECT_TRUE(Sent.Of(ZOR8_STOP_REAL_DATA).empty());

    Sent.Frames.clear();
    Form.B("sbStopAll")->setEnabled(true);
    Form.B("sbStopAll")->click();
    ASSERT_EQ(Sent.Frames.size(), 1u);
    EXPECT_EQ(Sent.Frames[0].CommID, "COM2");
    EXPECT_EQ(Sent.Frames[0].Cmd, ZOR8_STOP_REAL_DATA);

    // An unplugged meter is never started again by Run All.
    Sent.Frames.clear();
    USL->OnMainUSBRemoveEvent("COM1");
    Trigger("ActionRunAll");
    started.clear();
    for (const TSentFrame& f : Sent.Of(ZOR8_START_REAL_DATA)) started << f.CommID;
    EXPECT_EQ(started, QStringList({"COM3"}));
}

TEST_F(ServiceActionsTest, TimeCalibrationCarriesThePcClockAsBcd) {
    OpenMeters({MakeMeter("COM1", "A")});
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1000);
    Trigger("ActionTimeCal");
    const QDateTime after = QDateTime::currentDateTime();
    const auto frames = Sent.Of(SET_TIME);
    ASSERT_EQ(frames.size(), 1u);
    const QByteArray p = frames[0].Payload;
    ASSERT_EQ(p.size(), 6);
    auto bcd = [&](int i) { return (uint8_t(p[i]) >> 4) * 10 + (uint8_t(p[i]) & 0x0F); };
    const QDateTime sent(QDate(2000 + bcd(5), bcd(4), bcd(3)), QTime(bcd(2), bcd(1), bcd(0)));
    EXPECT_TRUE(sent.isValid());
    EXPECT_GE(sent, before);
    EXPECT_LE(sent, after);
}

TEST_F(ServiceActionsTest, FormatSendsTheSdCommandToAZor8AndTheOldCommandToOtherModels) {
    OpenMeters({MakeMeter("COM1", "A")});
    Trigger("ActionClearZORMemory");
    ASSERT_EQ(Sent.Frames.size(), 1u);
    EXPECT_EQ(Sent.Frames[0].Cmd, SD_BASE_DATA);
    EXPECT_EQ(Sent.Frames[0].AddID, 0);
    EXPECT_EQ(Sent.Frames[0].Payload, QByteArray(17, '\0'));

    // Another model on the same page: the value byte 1 of the old format command.
    TMeterControl other = Entry("COM1");
    other.MeterModel = METER_MODEL_ZOR4;
    AddListed(other);
    Sent.Frames.clear();
    Trigger("ActionClearZORMemory");
    ASSERT_EQ(Sent.Frames.size(), 1u);
    EXPECT_EQ(Sent.Frames[0].Cmd, FORMAT_HD_SPACE);
    EXPECT_EQ(Sent.Frames[0].AddID, 1);
    EXPECT_TRUE(Sent.Frames[0].Payload.isEmpty());

    // No meter of the list in front: nothing.
    TMeterRecordTestPeer::Remove(List, "COM1");
    Sent.Frames.clear();
    Trigger("ActionClearZORMemory");
    EXPECT_TRUE(Sent.Frames.empty());
}

// The format waits for its answer, goes again when none comes, and says what became of the
// card: formatted, not formatted (the card's list still names files), or not known.
TEST_F(ServiceActionsTest, AFormatEndsWithALineThatSaysWhatTheCardHolds) {
    const struct {
        const char* Name;
        bool AnswerRepeat;  // the format's repeat is acknowledged (else refused)
        int ListFiles;      // files the card's list then names; -1: no list answered
        const char* Prompt;
        bool Warned;
    } cases[] = {
        {"answer_lost_repeat_answered", true, -1, "The meter's card was formatted.", false},
        {"refused_and_listed_empty", false, 0, "holds no file any more", false},
        {"refused_and_files_listed", false, 2,
         "The card was not formatted: it still holds files (2).", true},
        {"refused_and_never_listed", false, -1, "Whether the card was formatted is not known",
         true},
    };
    OpenMeters({MakeMeter("COM1", "A")});
    for (const auto& c : cases) {
        Dialogs.Shown.clear();
        Sent.Frames.clear();
        Trigger("ActionClearZORMemory");
        TSDCardChange* run = USL->fFormatOf("COM1");
        ASSERT_TRUE(run) << c.Name;
        ASSERT_EQ(Sent.Of(SD_BASE_DATA).size(), 1u) << c.Name;
        // No answer: it goes again after its wait.
        ASSERT_TRUE(run->FormatChain()->ElapseTimer()) << c.Name;
        ASSERT_EQ(Sent.Of(SD_BASE_DATA).size(), 2u) << c.Name;
        BLL->BLLCmdHandleEvent(
            "COM1",
            *dtest::NewFrame(c.AnswerRepeat ? PACKET_EXECUTED : PACKET_REFUSED, SD_BASE_DATA, 0));
        if (!c.AnswerRepeat) {
            ASSERT_EQ(Sent.Of(SD_GET_FILE_LIST).size(), 1u) << c.Name;
            if (c.ListFiles >= 0) {
                QByteArray piece(8, '\0');
                piece[0] = char(c.ListFiles);
                piece[2] = char(c.ListFiles);
                for (int k = 0; k < c.ListFiles; ++k) {
                    TSDFileNameListData e{};
                    e.FileName[0] = char('A' + k);
                    e.FileSize = 520;
                    e.DataNumberPerGroup = 55;
                    piece += dtest::Bytes(e);
                }
                BLL->BLLCmdHandleEvent("COM1",
                                       *dtest::BlockFrame(PACKET_REPLY, SD_GET_FILE_LIST, piece));
            }
            for (int turn = 0; turn < 8 && run->CheckChain()->IsRunning(); ++turn)
                run->CheckChain()->ElapseTimer();
        }
        // Said once the answer has been handled.
        QTRY_VERIFY_WITH_TIMEOUT(!USL->fFormatOf("COM1"), 5000);
        EXPECT_TRUE(Form.Labels.at("PanelPrompt")->text().contains(QString::fromUtf8(c.Prompt)))
            << c.Name << ": " << Form.Labels.at("PanelPrompt")->text().toStdString();
        EXPECT_EQ(Dialogs.Shown.size(), c.Warned ? 1 : 0) << c.Name;
        if (c.Warned) EXPECT_TRUE(Dialogs.Shown[0].contains(QString::fromUtf8(c.Prompt))) << c.Name;
    }
}

TEST_F(ServiceActionsTest, CalibrationDataIsRequestedAndMarked) {
    OpenMeters({MakeMeter("COM1", "A")});
    Trigger("ActionSaveCalibrationData");
    EXPECT_EQ(Entry("COM1").AppSubRunState, AppSubRunStates::ReadCalibrationData);
    const auto frames = Sent.Of(CALIBRATION_DATA);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].DataType, PACKET_READ);
}

class CalibrationFileTest : public ServiceActionsTest, public ::testing::WithParamInterface<int> {};

// Default file sizes: only the sizes a calibration block can have (1 to 372 bytes) are sent; any
// other size offers the open dialog.
TEST_P(CalibrationFileTest, DefaultFileOfSizeIsSentOrTheDialogOffered) {
    const int size = GetParam();
    TMeterControl m = MakeMeter("COM1", "A");
    StringToMeterText("SN42", m.MeterOriginalInfo.MeterSN);
    OpenMeters({m});
    ASSERT_TRUE(QDir().mkpath("CalibrationData"));
    QFile f("CalibrationData/SN42.dld");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i) data[i] = char(i * 13);
    f.write(data);
    f.close();

    Dialogs.OpenAnswer.clear();  // cancelled
    Trigger("ActionLoadDefaultCalibrationData");
    const auto frames = Sent.Of(CALIBRATION_DATA);
    if (size >= 1 && size <= 372) {
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].DataType, PACKET_WRITE);
        EXPECT_EQ(frames[0].Payload, data);
        EXPECT_TRUE(Dialogs.OpenFilters.isEmpty());
        EXPECT_EQ(Entry("COM1").AppSubRunState, AppSubRunStates::LoadDefaultCalibration);
    } else {
        EXPECT_TRUE(frames.empty());
        ASSERT_EQ(Dialogs.OpenFilters.size(), 1);
        EXPECT_EQ(Dialogs.OpenFilters[0], "dld files (*.dld)|*.dld|cld files (*.cld)|*.cld");
        EXPECT_EQ(Entry("COM1").AppSubRunState, 0);
    }
}
INSTANTIATE_TEST_SUITE_P(Sizes, CalibrationFileTest, ::testing::Values(0, 1, 372, 373, 2000));

TEST_F(ServiceActionsTest, CalibrationFilePickedByTheUserIsSent) {
    OpenMeters({MakeMeter("COM1", "A")});  // no serial number: straight to the dialog
    QFile f("picked.cld");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("CAL");
    f.close();
    Dialogs.OpenAnswer = QDir::current().filePath("picked.cld");
    Trigger("ActionLoadDefaultCalibrationData");
    const auto frames = Sent.Of(CALIBRATION_DATA);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].Payload, QByteArray("CAL"));
    EXPECT_EQ(Entry("COM1").AppSubRunState, AppSubRunStates::LoadDefaultCalibration);
}

TEST_F(ServiceActionsTest, ARecordingStartedWhileTheCalibrationFileIsChosenKeepsRunning) {
    OpenMeters({MakeMeter("COM1", "A")});
    QFile f("picked.cld");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("CAL");
    f.close();
    Dialogs.OpenAnswer = QDir::current().filePath("picked.cld");
    Dialogs.OnFileDialog = [this] {
        TMeterStartData d{};
        d.MeterState = 1;
        d.MeterSubState = METER_SUB_STATE_NORMAL;
        StringToMeterText(QStringLiteral("R0009"), d.FileName);
        // As the meter pushes it, through the dispatcher.
        BLL->BLLCmdHandleEvent(
            "COM1", *dtest::BlockFrame(PACKET_PUSH, ZOR8_START_REAL_DATA, dtest::Bytes(d)));
    };
    Trigger("ActionLoadDefaultCalibrationData");
    ASSERT_EQ(Sent.Of(CALIBRATION_DATA).size(), 1u);
    EXPECT_EQ(Entry("COM1").AppSubRunState, AppSubRunStates::LoadDefaultCalibration);
    EXPECT_EQ(Entry("COM1").ZOR8MeterCurrentState.MeterRunState, METER_RUN_STATE_ACQUIRING);
}

TEST_F(ServiceActionsTest, APickedFileNoCalibrationBlockCanBeIsRefusedWithAMessage) {
    OpenMeters({MakeMeter("COM1", "A")});
    QFile f("long.cld");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(373, 'x'));
    f.close();
    Dialogs.OpenAnswer = QDir::current().filePath("long.cld");
    Trigger("ActionLoadDefaultCalibrationData");
    EXPECT_TRUE(Sent.Of(CALIBRATION_DATA).empty());
    ASSERT_EQ(Dialogs.Shown.size(), 1);
    EXPECT_TRUE(Dialogs.Shown[0].contains("long.cld is not sent: it holds 373 bytes"));
    EXPECT_EQ(Entry("COM1").AppSubRunState, 0);
}

TEST_F(ServiceActionsTest, UpdateAsksInTheCurrentLanguageFirst) {
    OpenMeters({MakeMeter("COM1", "A")});
    struct {
        int Language;
        const char* Caption;
        const char* TextStart;
        TPromptButtons Buttons;
    } const cases[] = {
        {alFrench, "Important", "Dans un mode de mise à jour", TPromptButtons::OkCancel},
        {alEnglish, "Information", "Enter update mode", TPromptButtons::YesNo},
        {alChinese, "重要提示", "进入更新模式", TPromptButtons::OkCancel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Language);
        gSystemRunData.LanguageID = c.Language;
        // Each row a meter of its own: it owes no answer to the entering of the row before,
        // which it never answered.
        BLL->ReplyChannel().OwedAnswers(QStringLiteral("COM1"))->ForgetNobodys();
        Dialogs.Asked.clear();
        Dialogs.Buttons.clear();
        Dialogs.Answer = false;
        Dialogs.Dialogs.clear();
        Trigger("ActionUpdate");
        ASSERT_EQ(Dialogs.Asked.size(), 1);
        EXPECT_TRUE(Dialogs.Asked[0].startsWith(QString::fromUtf8(c.Caption) + "|" +
                                                QString::fromUtf8(c.TextStart)));
        EXPECT_EQ(Dialogs.Buttons[0], c.Buttons);
        EXPECT_TRUE(Dialogs.Dialogs.empty());
        EXPECT_TRUE(Sent.Of(ENTER_ONLINE_MODE).empty());
        // On consent the update window opens on the meter, which is put into update mode, and
        // is told to leave it when the window closes.
        Dialogs.Answer = true;
        QString opened;
        Dialogs.OnExec = [&](QDialog* d) {
            if (auto* u = dynamic_cast<TFormZOR8OnlineUpdate*>(d)) {
                opened = u->CommID();
                u->BtnExit()->click();
            }
            return 0;
        };
        Trigger("ActionUpdate");
        Dialogs.OnExec = nullptr;
        EXPECT_EQ(opened, "COM1");
        EXPECT_EQ(Sent.Of(ENTER_ONLINE_MODE).size(), 1u);
        EXPECT_EQ(Sent.Of(EXIT_ONLINE_MODE).size(), 1u);
        Sent.Frames.clear();
    }
}

// Calibration asks for the meter's access password each time and opens only when it is given.
TEST_F(ServiceActionsTest, CalibrationOpensOnlyAfterTheRightPassword) {
    OpenMeters({MakeMeter("COM1", "A")});  // the factory password of a new meter record
    QString typed;
    std::vector<QString> order;
    Dialogs.OnExec = [&](QDialog* d) {
        if (auto* p = dynamic_cast<TFormZOR8EnterPassword*>(d)) {
            order.push_back("password");
            EXPECT_FALSE(gSystemRunData.PasswordOK);
            p->EditPassword()->setText(typed);
            p->OnBtnOKClick();
            return p->result();
        }
        if (auto* c = dynamic_cast<TFormZOR8Calibration*>(d)) {
            order.push_back("calibration:" + c->CommID());
            c->BtnExit()->click();
            return c->result();
        }
        return 0;
    };
    for (const QString& wrong : {QString("807162 "), QString("80716"), QString()}) {
        typed = wrong;
        gSystemRunData.PasswordOK = true;
        Trigger("ActionCalibrationZOR");
    }
    EXPECT_EQ(order, std::vector<QString>(3, "password"));
    EXPECT_TRUE(Sent.Of(PARAMETER_INIT).empty());
    order.clear();
    typed = DefaultMeterPassword();
    Trigger("ActionCalibrationZOR");
    EXPECT_EQ(order, (std::vector<QString>{"password", "calibration:COM1"}));
    // Leaving calibration tells the meter to take over its parameters.
    ASSERT_EQ(Sent.Of(PARAMETER_INIT).size(), 1u);
    EXPECT_EQ(Sent.Of(PARAMETER_INIT)[0].DataType, PACKET_WRITE);
}

TEST_F(ServiceActionsTest, DownloadAndScanOpenTheirWindows) {
    OpenMeters({MakeMeter("COM1", "A"), MakeMeter("COM2", "B")});
    // The ports of both meters and one free port are listed by the scan.
    const QByteArray oldPorts = qgetenv("ZOR8_EXTRA_PORTS");
    qputenv("ZOR8_EXTRA_PORTS", "COM1:COM2:COM9");
    QString downloadFor;
    QStringList connected, free;
    Dialogs.OnExec = [&](QDialog* d) {
        if (auto* f = dynamic_cast<TFormZOR8DownLoad*>(d)) {
            downloadFor = f->CommID();
            EXPECT_TRUE(f->ListChain()->IsRunning());  // the file list is asked for at once
        }
        if (auto* s = dynamic_cast<TFormScanMeter*>(d))
            for (const TScanMeterData& e : s->Scan().Entries())
                (e.CurrState == SCAN_STATE_CONNECTED ? connected : free) << e.CommID;
        return 0;
    };
    Trigger("ActionDownload");
    EXPECT_EQ(downloadFor, USL->CurrentControlData().CommID);
    EXPECT_FALSE(downloadFor.isEmpty());
    Trigger("ActionCOMSetup");
    qputenv("ZOR8_EXTRA_PORTS", oldPorts);
    EXPECT_EQ(Dialogs.Dialogs.size(), 2u);
    // The meters' own ports are marked connected and are never greeted; the free one may be.
    EXPECT_EQ(connected, (QStringList{QStringLiteral("COM1"), QStringLiteral("COM2")}));
    EXPECT_TRUE(free.contains(QStringLiteral("COM9")));
}

TEST_F(ServiceActionsTest, SmallDialogsOpenOnTheMeterInFront) {
    OpenMeters({MakeMeter("COM1", "A"), MakeMeter("COM2", "B")});
    // Opening the meters gave them the program's colours: the dialog must show the entry's.
    TMeterControl listed = Entry("COM1");
    listed.ChannelColor[0] = 0x224466;
    AddListed(listed);
    gChannelTextColor.fill(0x00FF00);

    TChanelColorDef shown{};
    QString identity;
    Dialogs.OnExec = [&](QDialog* d) {
        if (auto* c = qobject_cast<TFormSetColor*>(d)) shown = c->FColorDef;
        if (auto* a = qobject_cast<TFormAboutZOR8*>(d)) identity = a->MeterControl().CommID;
        return 0;
    };
    Trigger("ActionSetChColor");
    EXPECT_EQ(shown, listed.ChannelColor);
    Trigger("ActionAboutZOR");
    EXPECT_EQ(identity, "COM1");

    // On the CSV page the program's colours are shown; there is no meter to describe.
    USL->pOpenCsvTable();
    Trigger("ActionSetChColor");
    EXPECT_EQ(shown[0], 0x00FF00u);
    identity.clear();
    Trigger("ActionAboutZOR");
    EXPECT_TRUE(identity.isEmpty());

    const size_t before = Dialogs.Dialogs.size();
    Trigger("ActionAboutZORLab");
    ASSERT_EQ(Dialogs.Dialogs.size(), before + 1);
}

TEST_F(ServiceActionsTest, SaveAndOpenActionsReachThePages) {
    OpenMeters({MakeMeter("COM1", "A"), MakeMeter("COM2", "B")});
    Trigger("ActionSave");
    Trigger("ActionSaveAs");
    EXPECT_EQ(Page(0)->Count("pOnActionSaveExecute"), 1);
    EXPECT_EQ(Page(0)->Count("pOnActionSaveAsExecute"), 1);
    EXPECT_EQ(Page(1)->Count("pOnActionSaveExecute"), 0);
    Trigger("ActionSaveAll");
    EXPECT_EQ(Page(0)->Count("pOnActionSaveAllExecute"), 1);
    EXPECT_EQ(Page(1)->Count("pOnActionSaveAllExecute"), 1);

    // A ready meter in front loads the file itself.
    Trigger("ActionOpen");
    EXPECT_EQ(Page(0)->Count("pOnActionOpenExecute"), 1);
    // An acquiring meter in front: the file goes to the CSV page, which opens for it.
    Page(0)->RunStateRequest("COM1", METER_RUN_MODE_APP, 1, 1);
    Form.Pc->SetActivePage(Sheet(0));
    Trigger("ActionOpen");
    EXPECT_EQ(Page(0)->Count("pOnActionOpenExecute"), 1);
    ASSERT_EQ(USL->TabControlData(2).ControlType, ControlType_CSV_FILE);
    EXPECT_EQ(Page(2)->Count("pOnActionOpenExecute"), 1);
    EXPECT_EQ(USL->CurrentControlData().ControlType, ControlType_CSV_FILE);
}

TEST_F(ServiceActionsTest, AutoSaveFollowsTheCheckMark) {
    gSystemRunData.IsAutoSave = false;
    QAction* a = Form.A("ActionAutoSave");
    a->setEnabled(true);
    a->trigger();
    EXPECT_TRUE(a->isChecked());
    EXPECT_TRUE(gSystemRunData.IsAutoSave);
    a->trigger();
    EXPECT_FALSE(gSystemRunData.IsAutoSave);
}

// ---------------------------------------------------------------------------------------------
// Binding

// The service layer drives the controls the window hands over, whatever they are called: a
// window whose controls carry other names is bound, enabled, run and re-captioned all the same.
TEST_F(ServiceActionsTest, TheControlsHandedOverAreBoundWhateverTheirNames) {
    TFakeMainForm other;
    for (QObject* o : other.findChildren<QObject*>()) o->setObjectName("renamed");
    std::vector<TFakePage*> pages;
    TZOR8ControlUSL usl;
    usl.SetPageFactory([&](int, TTabSheet* ASheet, const QString& AName) {
        return std::make_unique<TFakePage>(ASheet, AName, &pages);
    });
    usl.SetMeterControlList(&List);
    usl.SetMainFormControls(other.Controls());
    usl.pBindData(&other);

    // Nothing open: the no-meter page's controls are offered.
    EXPECT_TRUE(other.A("ActionOpenCsvFile")->isEnabled());
    EXPECT_TRUE(other.B("sbExit")->isEnabled());
    EXPECT_FALSE(other.A("ActionRun")->isEnabled());
    other.B("sbOpenCSVFile")->click();
    EXPECT_TRUE(other.Sheets[0]->TabVisible());
    EXPECT_EQ(other.Pc->ActivePage(), other.Sheets[0]);
    EXPECT_FALSE(other.A("ActionOpenCsvFile")->isEnabled());
    EXPECT_TRUE(other.A("ActionCloseCsvFile")->isEnabled());
    other.A("ActionCloseCsvFile")->trigger();
    EXPECT_FALSE(other.Sheets[0]->TabVisible());

    usl.pShowStatus("ready");
    EXPECT_EQ(other.Labels["PanelStatus"]->text(), "ready");
    usl.pSwitchLanguage(alFrench);
    EXPECT_EQ(other.Menus["miFile"]->title(), fGetAppMenuName(alFrench).mFile);
    EXPECT_EQ(other.A("ActionRun")->text(), fGetAppMenuName(alFrench).mRun);
    // The window this fixture bound is left alone.
    EXPECT_NE(Form.Menus["miFile"]->title(), fGetAppMenuName(alFrench).mFile);
}

// ---------------------------------------------------------------------------------------------
// Language

TEST_F(ServiceActionsTest, LanguageSwitchRecaptionsTheWindowAndEveryPage) {
    OpenMeters({MakeMeter("COM1", "A"), MakeMeter("COM2", "B")});
    USL->pSwitchLanguage(alChinese);
    const TAppMenuName& zh = fGetAppMenuName(alChinese);
    const THintPrompt& zhHint = fGetHintPrompt(alChinese);
    EXPECT_EQ(gSystemRunData.LanguageID, alChinese);
    EXPECT_EQ(Form.A("ActionRun")->text(), zh.mRun);
    EXPECT_EQ(Form.A("ActionRun")->toolTip(), zhHint.mRun);
    EXPECT_EQ(Form.A("ActionCOMSetup")->text(), zh.mComSetup);
    EXPECT_EQ(Form.A("ActionSetChColor")->toolTip(), zh.mSetChColor);
    EXPECT_EQ(Form.A("ActionUpdate")->text(), zh.mOnlineUpdate);
    EXPECT_EQ(Form.Menus["miCalibration"]->title(), zh.mCalibration);
    EXPECT_EQ(Form.B("sbCloseCsvFile")->toolTip(), zhHint.sbCloseCSVFile);
    EXPECT_EQ(Form.Labels["PanelStatusTitle"]->text(), fGetComponentTitleName(alChinese).pStatus);
    EXPECT_EQ(Page(0)->Count("pReplaceForm"), 1);
    EXPECT_EQ(Page(1)->Count("pReplaceForm"), 1);
    EXPECT_EQ(BLL->AppLanguageID(), alChinese);

    // Through the menu: English, then English again only re-captions.
    Trigger("ActionEnglish");
    EXPECT_EQ(Form.A("ActionRun")->text(), fGetAppMenuName(alEnglish).mRun);
    gAppMenuName.mRun = "edited";
    USL->pSwitchLanguage(alEnglish);
    EXPECT_EQ(Form.A("ActionRun")->text(), "edited");
    EXPECT_EQ(Page(0)->Count("pReplaceForm"), 3);

    // An unknown language changes nothing at all.
    USL->pSwitchLanguage(7);
    EXPECT_EQ(gSystemRunData.LanguageID, alEnglish);
    EXPECT_EQ(Page(0)->Count("pReplaceForm"), 3);
}

TEST_F(ServiceActionsTest, PromptsAndStatusAreShownAsPlainText) {
    USL->pShowPrompt("<b>x</b>");
    USL->pShowStatus("ready");
    EXPECT_EQ(gSystemRunData.PromptInfo, "<b>x</b>");
    EXPECT_EQ(Form.Labels["PanelPrompt"]->text(), "<b>x</b>");
    EXPECT_EQ(Form.Labels["PanelPrompt"]->textFormat(), Qt::PlainText);
    EXPECT_EQ(Form.Labels["PanelStatus"]->text(), "ready");
}

// ---------------------------------------------------------------------------------------------
// USB meters plugged in later

TUSBInfo UsbDevice(const QString& APath, int AVendor, int AProduct) {
    TUSBInfo i;
    i.ID = i.DevicePath = APath;
    i.VendorID = AVendor;
    i.ProductID = AProduct;
    return i;
}

TEST_F(ServiceActionsTest, ArrivalsOfOtherKindsAreNotQueued) {
    // Not a device of the system.
    USL->OnMainUSBArrivalEvent("/dev/hidraw7", UsbDevice("/dev/hidraw7", 0x046D, 0xC077));
    EXPECT_TRUE(HasLine("新插入的USB设备[/dev/hidraw7]不是系统认可的设备,不予理会.", clr::Maroon));
    // A test device is opened at once; without a transport the open fails and says so.
    USL->OnMainUSBArrivalEvent("/dev/hidraw8", UsbDevice("/dev/hidraw8", 0x0403, 0xC580));
    ASSERT_TRUE(USBList.contains("/dev/hidraw8"));
    EXPECT_EQ(USBList["/dev/hidraw8"].MeterModel, METER_MODEL_USB_TEST);
    EXPECT_EQ(USBList["/dev/hidraw8"].CommName, "Test-USB");
    USL->OnMainUSBArrivalEvent("/dev/hidraw9", UsbDevice("/dev/hidraw9", 0x04FC, 0x05DA));
    EXPECT_EQ(USBList["/dev/hidraw9"].MeterModel, METER_MODEL_USB_TEST2);
    EXPECT_EQ(USBList["/dev/hidraw9"].CommName, "Test-USB2");
    EXPECT_TRUE(HasLine("fScanComDevice(/dev/hidraw9)执行失败了.", clr::Maroon));
    EXPECT_EQ(USL->fUSBQueueCount(), 0);
    EXPECT_FALSE(USL->Timer()->isActive());
}

TEST_F(ServiceActionsTest, DetectionResultOfAnArrivedMeterOpensItsPage) {
    AddListed(MakeMeter("/dev/hidraw3", "New"));
    USL->OnMainComDetectEndEvent("/dev/hidraw3", ComDetectModes::ScanMeter,
                                 DetectResults::NoAnswer);
    EXPECT_TRUE(USL->TabControlData(0).CommID.isEmpty());
    EXPECT_TRUE(HasLine("通信标识[/dev/hidraw3]返回结果[无回应].", clr::Purple));

    gChannelTextColor.fill(0xABCDEF);
    USL->OnMainComDetectEndEvent("/dev/hidraw3", ComDetectModes::ScanMeter, DetectResults::InitEnd);
    EXPECT_EQ(USL->TabControlData(0).CommID, "/dev/hidraw3");
    EXPECT_EQ(Page(0)->Count("pFirstCheck"), 1);
    EXPECT_EQ(Entry("/dev/hidraw3").ChannelColor[0], 0xABCDEFu);
    EXPECT_EQ(Form.Pc->ActivePage(), Sheet(0));
}

}  // namespace

namespace {

TEST_F(ServiceActionsTest, SetupOpensOnTheMeterInFrontAndOnlyAcknowledgedBlocksReachItsEntry) {
    OpenMeters({MakeMeter("COM1", "A"), MakeMeter("COM2", "B")});
    QString openedFor;
    std::vector<uint8_t> sentWhileOpen;
    QString nameBeforeAck;
    Dialogs.OnExec = [&](QDialog* d) {
        auto* f = dynamic_cast<TFormZOR8Setup*>(d);
        if (!f) return 0;
        openedFor = f->CommID();
        // Announced to the meter, which is asked for its free space.
        for (const TSentFrame& s : Sent.Frames) sentWhileOpen.push_back(s.Cmd);
        // The meter took the announcement; the dialog may write now.
        BLL->BLLCmdHandleEvent("COM1", *dtest::NewFrame(PACKET_EXECUTED, PUSH_APP_STATE, 1));
        EXPECT_FALSE(f->Frame()->IsWriting());
        f->Frame()->FrameZORGeneral1->EditCompanyName->setText(QStringLiteral("RENAMED"));
        f->Frame()->FrameZOR8Channel1->FrameZOR8ChannelSub[1]->EditAlarmUpLimit->setText(
            QStringLiteral("12.5"));
        f->Frame()->FrameZORGeneral1->BtnEnter()->click();
        nameBeforeAck = MeterTextToString(Entry("COM1").ZOR8MeterCurrentState.OrgName);
        BLL->BLLCmdHandleEvent("COM1", *dtest::NewFrame(PACKET_EXECUTED, COMPANY_NAME));
        f->reject();
        // The channels were in flight when the dialog closed: the meter hears that the PC is
        // ready only after it answered them.
        EXPECT_TRUE(Sent.Of(PUSH_APP_STATE).empty() || Sent.Of(PUSH_APP_STATE).back().AddID != 0);
        BLL->BLLCmdHandleEvent("COM1", *dtest::NewFrame(PACKET_EXECUTED, ZOR_8_RUN_CONFIG_DATA));
        return 0;
    };
    Trigger("ActionSetup");
    EXPECT_EQ(openedFor, USL->CurrentControlData().CommID);
    EXPECT_EQ(sentWhileOpen, (std::vector<uint8_t>{SD_BASE_DATA, PUSH_APP_STATE}));
    EXPECT_EQ(nameBeforeAck, QStringLiteral("A"));
    EXPECT_EQ(MeterTextToString(Entry("COM1").ZOR8MeterCurrentState.OrgName),
              QStringLiteral("RENAMED"));
    EXPECT_EQ(Page(0)->MeterIDName, QStringLiteral("RENAMED"));
    // Closing tells the meter the PC is ready again; the other meter heard nothing.
    ASSERT_FALSE(Sent.Of(PUSH_APP_STATE).empty());
    EXPECT_EQ(Sent.Of(PUSH_APP_STATE).back().AddID, 0);
    for (const TSentFrame& s : Sent.Frames) EXPECT_EQ(s.CommID, "COM1");
}

}  // namespace
