// Calibration behind the access password: the password check, the names and sizes of calibration
// files, and the calibration page offscreen against a meter on a reply channel (steps, the block
// stored and written back, never over an earlier file, the parameter init on closing, replies of
// another meter, a late acknowledgement, a nested dialog that listens beside the page, the texts in
// three languages).

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <algorithm>

#include "../app/shell_testutil.h"
#include "fakemeter_testutil.h"
#include "linkscript_testutil.h"
#include "uAppDataDef.h"
#include "uCalibrationFile.h"
#include "uCommonFunc.h"
#include "uDictBLL.h"
#include "uFormZOR8Calibration.h"
#include "uFormZOR8EnterPassword.h"
#include "uFormZOR8ModifyPassword.h"
#include "uMD5.h"
#include "uMeterText.h"

using namespace fmtest;
using namespace shelltest;

namespace {

const QString kMeter = QStringLiteral("/dev/ttyCAL0");

TMeterControl Meter(const QByteArray& APassword = "807162", const QString& ASN = "A123") {
    TMeterControl mc = DefaultMeterControl();
    mc.CommID = kMeter;
    mc.MeterModel = METER_MODEL_ZOR8;
    std::memset(mc.MeterOriginalInfo.MeterPassword, 0, 20);
    std::memcpy(mc.MeterOriginalInfo.MeterPassword, APassword.constData(),
                std::min<size_t>(20, size_t(APassword.size())));
    StringToMeterText(ASN, mc.MeterOriginalInfo.MeterSN);
    mc.MeterOriginalInfo.ChannelNumber = 8;
    mc.ZOR8FactoryData.MeterModel = METER_MODEL_ZOR8;
    mc.ZOR8FactoryData.RangeNumber = 3;
    const uint8_t ranges[] = {2, 5, 7};
    std::memcpy(mc.ZOR8FactoryData.RangeSet, ranges, 3);
    return mc;
}

// ---- The password check ------------------------------------------------------------------------

TEST(PasswordCheck, TheDialogSetsTheMarkOnlyForTheRightTextAndKeepsNothingTyped) {
    TReplyChannel channel;
    std::vector<QString> lines;
    for (const auto& [typed, ok] :
         std::vector<std::pair<QString, bool>>{{"807162", true}, {"807162 ", false}, {"", false}}) {
        TFormZOR8EnterPassword d(nullptr, Meter(), &channel);
        d.FOnShowDebugMsg = [&](TColor, const QString&, const QString& AText) {
            lines.push_back(AText);
        };
        EXPECT_FALSE(gSystemRunData.PasswordOK);
        d.EditPassword()->setText(typed);
        d.BtnOK()->click();
        EXPECT_EQ(gSystemRunData.PasswordOK, ok);
        EXPECT_EQ(d.result(), ok ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_TRUE(d.EditPassword()->text().isEmpty());
    }
    for (const QString& l : lines) EXPECT_FALSE(l.contains("807162")) << l.toStdString();
    gSystemRunData.PasswordOK = false;
}

// ---- Calibration files
// ---------------------------------------------------------------------------

TEST(CalibrationFiles, NamesKeepInsideTheFolder) {
    const QDate day(2020, 10, 23);
    EXPECT_EQ(fCalibrationFileName("A123      ", day), "A123_20201023.cld");
    EXPECT_EQ(fCalibrationFileName("  SN/7", day), "SN_7_20201023.cld");
    EXPECT_EQ(fCalibrationFileName("../..", day).indexOf('/'), -1);
    EXPECT_FALSE(fCalibrationFileName("../..", day).startsWith(".."));
    EXPECT_EQ(fCalibrationFileName("", day), "NoSN_20201023.cld");
}

TEST(CalibrationFiles, OnlySizesACalibrationBlockCanHaveAreRead) {
    const TLanguageScope english{2};
    const TWorkDirScope dir;
    for (const int size : {0, 1, 372, 373, 2000}) {
        SCOPED_TRACE(size);
        const QString path = dir.Path(QString("f%1.cld").arg(size));
        const QByteArray content = Pattern(size);
        QString error;
        ASSERT_TRUE(fWriteCalibrationFile(path, content, error)) << error.toStdString();
        QByteArray read;
        const bool ok = fReadCalibrationFile(path, read, error);
        EXPECT_EQ(ok, size == 1 || size == 372);
        EXPECT_EQ(read, ok ? content : QByteArray());
        if (!ok) {
            EXPECT_TRUE(error.contains(QString("f%1.cld is not sent").arg(size)));
        }
    }
    QByteArray read;
    QString error;
    EXPECT_FALSE(fReadCalibrationFile(dir.Path("absent.cld"), read, error));
    EXPECT_TRUE(error.contains("cannot be read"));
}

// ---- The calibration page
// ------------------------------------------------------------------------

class CalibrationPageTest : public ::testing::Test {
protected:
    TWorkDirScope Dir;
    TFakePrompter Prompter;
    TPrompterScope PrompterScope{&Prompter};
    TReplyChannel Channel;
    TFakeMeter Fake{Channel, kMeter};
    TDictBLL Dict;
    TDictBLL* FOldDict = gDictBLL;
    TLanguageScope English{2};
    std::unique_ptr<TFormZOR8Calibration> Form;
    std::vector<TLogLine> Lines;
    QStringList Prompts;

    void SetUp() override {
        // Stored files are named by the day.
        TCommonFunc::SetNowFunc([] { return QDateTime(QDate(2020, 10, 23), QTime(12, 0)); });
        Dict.ReloadAllData();
        gDictBLL = &Dict;
        Open(Meter());
    }
    void TearDown() override {
        Form.reset();
        gDictBLL = FOldDict;
        TCommonFunc::SetNowFunc({});
    }
    // Each form opens on a meter of its own, which owes no answer to an earlier form's requests.
    void Open(const TMeterControl& AMeter) {
        Form.reset();
        Channel.OwedAnswers(kMeter)->ForgetNobodys();
        Form = std::make_unique<TFormZOR8Calibration>(nullptr, AMeter, &Channel);
        Form->pSetSendFunc(Fake.Sender(Form.get()));
        Form->pSetTimeouts(50, 1);
        Form->FOnShowDebugMsg = [this](TColor AColor, const QString& ATag, const QString& AText) {
            Lines.push_back({AColor, ATag, AText});
        };
        Form->FOnShowPrompt = [this](const QString& AText) { Prompts << AText; };
        Form->pInit();
    }
    TFrameZOR8Calibration& Page() { return *Form->Frame(); }
    bool WaitIdle() {
        return WaitFor([&] { return !Page().Chain()->IsRunning(); }, 5000);
    }
};

TEST_F(CalibrationPageTest, ChannelsAndTheMeterRangesAreListedAndAStepNamesItsChannel) {
    ASSERT_EQ(Page().ChannelList()->count(), 8);
    EXPECT_EQ(Page().ChannelList()->itemText(0), "Channel 1");
    EXPECT_EQ(Page().ChannelList()->itemText(7), "Channel 8");
    ASSERT_EQ(Page().RangeList()->count(), 3);
    EXPECT_EQ(Page().RangeList()->itemData(1).toInt(), 5);
    EXPECT_TRUE(Page().RangeList()->itemText(0).contains('~'));

    Page().ChannelList()->setCurrentIndex(2);
    Page().RangeList()->setCurrentIndex(1);
    Page().BtnZero()->click();
    EXPECT_FALSE(Page().BtnPositive()->isEnabled());  // one command at a time
    ASSERT_TRUE(WaitIdle());
    ASSERT_EQ(Fake.Sent.size(), 1u);
    EXPECT_EQ(Fake.Sent[0].CmdChar, CALIBRATION_ZOR8_CHANNEL);
    EXPECT_EQ(Fake.Sent[0].Payload, QByteArray("\x05\x03\x02", 3));
    EXPECT_EQ(Page().Chain()->State(), TChainState::Done);
    EXPECT_EQ(Prompts, QStringList{"Set Calibration Data OK."});
    Page().BtnNagative()->click();
    ASSERT_TRUE(WaitIdle());
    Page().BtnPositive()->click();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Fake.Sent[1].Payload.at(2), 1);
    EXPECT_EQ(Fake.Sent[2].Payload.at(2), 0);
}

TEST_F(CalibrationPageTest, NoStepIsSentWithoutAChannelOrARange) {
    TMeterControl none = Meter();
    none.ZOR8FactoryData.MeterModel = 255;  // no factory data
    Open(none);
    EXPECT_EQ(Page().ChannelList()->count(), 0);
    EXPECT_FALSE(Page().BtnZero()->isEnabled());
    Page().OnBtnZeroClick();
    TMeterControl noChannels = Meter();
    noChannels.MeterOriginalInfo.ChannelNumber = 0;
    Open(noChannels);
    Page().OnBtnNagativeClick();
    TMeterControl noRanges = Meter();
    noRanges.ZOR8FactoryData.RangeNumber = 0;
    Open(noRanges);
    Page().OnBtnPositiveClick();
    EXPECT_TRUE(Fake.Of(CALIBRATION_ZOR8_CHANNEL).empty());
    EXPECT_TRUE(Form->StatusText().contains("Choose a channel and a range"));
}

TEST_F(CalibrationPageTest, RepliesOfAnotherMeterAreNotTaken) {
    Fake.Hold = true;
    Page().BtnInitParam()->click();
    Channel.Offer("/dev/ttyOTHER", *BlockFrame(PACKET_EXECUTED, PARAMETER_INIT, {}));
    EXPECT_TRUE(Page().Chain()->IsRunning());
    Fake.Answer();
    Page().Chain()->ElapseTimer();  // the quiet wait before done
    EXPECT_EQ(Page().Chain()->State(), TChainState::Done);
    EXPECT_EQ(Prompts, QStringList{"ZOR parameter Init OK."});
}

TEST_F(CalibrationPageTest, TheStoredBlockIsWrittenToItsFileAndBackToTheMeter) {
    Page().BtnStoreCal()->click();
    ASSERT_TRUE(WaitIdle());
    const QString file = Dir.Path("CalibrationData/A123_20201023.cld");
    EXPECT_EQ(QDir::toNativeSeparators(file), Page().StoredFile());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray stored = f.readAll();
    EXPECT_EQ(stored, Fake.Block);
    ASSERT_TRUE(WaitFor([&] { return !Prompter.Asked.isEmpty(); }));  // shown after the reply
    EXPECT_TRUE(
        Prompter.Asked.last().endsWith("Write calibration file [" + Page().StoredFile() + "] OK."));

    Fake.Block = Pattern(10, 9);
    Prompter.FileAnswer = file;
    Page().BtnRestoreDefault()->click();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Fake.Block, stored);  // the meter holds the stored bytes again
    EXPECT_EQ(Prompts.last(), "Write calibration data to meter OK.");
}

TEST_F(CalibrationPageTest, ABlockLongerThanACalibrationBlockIsNotStoredAndTheLineSaysWhy) {
    Fake.Block = Pattern(373);
    const struct {
        int Language;
        const char* Status;
    } cases[] = {
        {1, "读取校准数据[373][372]准备写入文件时失败."},
        {2,
         "The calibration data read [373][372] cannot be written to a file: it is longer than a "
         "calibration block."},
        {3,
         "Les données d'étalonnage lues [373][372] ne peuvent pas être écrites dans un fichier: "
         "elles sont plus longues qu'un bloc d'étalonnage."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Language);
        const TLanguageScope language{c.Language};
        Page().BtnStoreCal()->click();
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(Page().Chain()->State(), TChainState::Failed);
        EXPECT_EQ(Form->StatusText(), QString::fromUtf8(c.Status));
        EXPECT_TRUE(std::any_of(Lines.begin(), Lines.end(), [&](const TLogLine& L) {
            return L.Color == clr::Red && L.Text == QString::fromUtf8(c.Status);
        }));
    }
    EXPECT_FALSE(QDir(Dir.Path("CalibrationData")).exists());
}

TEST_F(CalibrationPageTest, ASerialNumberWithSeparatorsStaysInsideTheFolder) {
    Open(Meter("807162", "../x/y"));
    Page().BtnStoreCal()->click();
    ASSERT_TRUE(WaitIdle());
    const QStringList files = QDir(Dir.Path("CalibrationData")).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].endsWith("_20201023.cld"));
    EXPECT_EQ(QDir(Dir.Path()).entryList(QDir::Files).size(), 0);
}

TEST_F(CalibrationPageTest, OnlyFilesOfACalibrationBlockSizeAreWritten) {
    for (const int size : {0, 1, 372, 373, 2000}) {
        SCOPED_TRACE(size);
        const QString path = Dir.Path(QString("s%1.dld").arg(size));
        QString error;
        ASSERT_TRUE(fWriteCalibrationFile(path, Pattern(size), error));
        Prompter.FileAnswer = path;
        Prompter.Asked.clear();
        const size_t before = Fake.Sent.size();
        Page().BtnRestoreDefault()->click();
        ASSERT_TRUE(WaitIdle());
        const bool sent = size == 1 || size == 372;
        ASSERT_EQ(Fake.Sent.size(), before + (sent ? 1 : 0));
        if (sent) {
            EXPECT_EQ(Fake.Sent.back().Payload, Pattern(size));
        } else {
            ASSERT_EQ(Prompter.Asked.size(), 1);
            EXPECT_TRUE(Prompter.Asked[0].contains("is not sent"));
            EXPECT_TRUE(Form->StatusText().contains("is not sent"));
        }
    }
}

TEST_F(CalibrationPageTest, ClosingTellsTheMeterToTakeOverItsParametersUnlessItIsGone) {
    Form->BtnExit()->click();
    ASSERT_EQ(Fake.Of(PARAMETER_INIT).size(), 1u);
    EXPECT_EQ(Fake.Of(PARAMETER_INIT)[0].DataType, PACKET_WRITE);
    Open(Meter());
    Form->reject();  // Esc or the close box
    EXPECT_EQ(Fake.Of(PARAMETER_INIT).size(), 2u);
    Open(Meter());
    Form->pMeterGone("The meter was disconnected.");
    EXPECT_EQ(Fake.Of(PARAMETER_INIT).size(), 2u);
}

// The password change is opened as a person opens it: from the page's button, which is enabled only
// while the page waits for nothing. It listens on its own beside the page; its acknowledgement
// closes only it, and the page still hears its meter afterwards.
TEST_F(CalibrationPageTest, ANestedPasswordChangeListensBesideThePageAndClosesAlone) {
    Fake.Hold = true;
    Page().BtnInitParam()->click();
    EXPECT_FALSE(Page().BtnNewPassword()->isEnabled());  // no change while the page waits
    Fake.Answer();
    Page().Chain()->ElapseTimer();  // the quiet wait before done
    ASSERT_EQ(Page().Chain()->State(), TChainState::Done);
    Fake.Hold = false;
    bool opened = false;
    Prompter.FOnDialog = [&](QDialog* ADialog) {
        auto* d = dynamic_cast<TFormZOR8ModifyPassword*>(ADialog);
        if (!d) return int(QDialog::Rejected);
        opened = true;
        EXPECT_EQ(Channel.ListenerCount(), 2);
        d->EditOldPwd()->setText("807162 ");  // trimmed here, unlike the check at the entry
        d->EditNewPwd()->setText("4321");
        d->EditNewPwd2()->setText(" 4321");
        d->BtnOK()->click();
        EXPECT_TRUE(WaitFor([&] { return !d->Chain()->IsRunning(); }));
        return d->result();
    };
    ASSERT_TRUE(Page().BtnNewPassword()->isEnabled());
    Page().BtnNewPassword()->click();
    ASSERT_TRUE(opened);
    EXPECT_EQ(Fake.Password, "4321");
    EXPECT_EQ(Channel.ListenerCount(), 1);
    EXPECT_EQ(Page().Chain()->State(), TChainState::Done);  // untouched by the change
    Page().BtnZero()->click();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Page().Chain()->State(), TChainState::Done);
    // The page's copy holds the new password: a second change starts from it.
    EXPECT_TRUE(fPasswordMatches("4321", fMeterPasswordDigest(Page().MeterControl())));
}

// A change that did not go through, after which the dialog asked the meter: the page's copy takes
// the password the meter holds (here one changed behind the program's back), so the next change
// starts from it.
TEST_F(CalibrationPageTest, ThePageFollowsThePasswordTheMeterHoldsAfterAChangeThatDidNotGoThrough) {
    using namespace linktest;
    TLink link;
    link.Faults = {{1, TFate::RequestLost}, {2, TFate::RequestLost}};
    link.Meter = [&](const TChainRequest& R) {
        if (R.DataType == PACKET_READ)
            return BlockFrame(PACKET_REPLY, R.CmdChar, IdentityBlock("5555"));
        return BlockFrame(PACKET_EXECUTED, R.CmdChar, {});
    };
    link.Deliver = [&](const TCmdHandleData& D) { Channel.Offer(kMeter, D); };
    Form->pSetSendFunc(link.Func());
    Form->pSetTimeouts(60000, 1);  // time passes when the link says so
    QString status;
    Prompter.FOnDialog = [&](QDialog* ADialog) {
        auto* d = dynamic_cast<TFormZOR8ModifyPassword*>(ADialog);
        if (!d) return int(QDialog::Rejected);
        link.Elapse = [d] { return d->Chain()->ElapseTimer(); };
        d->EditOldPwd()->setText("807162");
        d->EditNewPwd()->setText("4321");
        d->EditNewPwd2()->setText("4321");
        d->BtnOK()->click();
        link.Run();
        status = d->StatusText();
        d->reject();
        return d->result();
    };
    Page().BtnNewPassword()->click();
    EXPECT_EQ(status,
              "The meter did not take the new access password: it holds another one. Press "
              "OK to try again.");
    EXPECT_TRUE(fPasswordMatches("5555", fMeterPasswordDigest(Page().MeterControl())));
    EXPECT_TRUE(fPasswordMatches("5555", fMeterPasswordDigest(Form->MeterControl())));
}

// The password change closed while the new password was on its way: the page reads the meter's
// identity, takes the password it holds and says whether the change was made.
TEST_F(CalibrationPageTest, APasswordChangeClosedBeforeTheAnswerIsFoundOutFromTheMeter) {
    const struct {
        int Language;
        bool Taken;    // the meter carried the change out (its answer lost)
        bool Answers;  // the meter answers the reading of its identity
        const char* Status;
        const char* Holds;  // what the page's copy holds afterwards
    } rows[] = {
        {2, true, true,
         "The password change ended before the meter answered. Asked, the meter holds another "
         "access password than before: the change was made.",
         "4321"},
        {2, false, true,
         "The password change ended before the meter answered. Asked, the meter holds the access "
         "password it had: the change was not made.",
         "807162"},
        {1, true, true,
         "修改密码的窗口在仪表应答前关闭了.经询问,仪表保存的访问密码已不是原来的:修改已完成.",
         "4321"},
        {3, false, true,
         "La modification du mot de passe s'est terminée avant la réponse de l'appareil. "
         "Interrogé, l'appareil garde le mot de passe d'accès qu'il avait: la modification n'a "
         "pas été faite.",
         "807162"},
        {2, true, false,
         "The password change ended before the meter answered, and the meter did not answer when "
         "asked: it is not known which access password it holds. Connect the meter again so that "
         "the program reads it.",
         "807162"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Status);
        const TLanguageScope language{row.Language};
        Open(Meter());
        Fake.Password = "807162";
        Prompter.FOnDialog = [&](QDialog* ADialog) {
            auto* d = dynamic_cast<TFormZOR8ModifyPassword*>(ADialog);
            if (!d) return int(QDialog::Rejected);
            Fake.Hold = true;
            d->EditOldPwd()->setText("807162");
            d->EditNewPwd()->setText("4321");
            d->EditNewPwd2()->setText("4321");
            d->BtnOK()->click();
            if (row.Taken) Fake.Reply(Fake.Sent.back());  // carried out, its answer lost
            d->reject();
            return d->result();
        };
        Page().BtnNewPassword()->click();
        ASSERT_TRUE(Page().Chain()->IsRunning());
        ASSERT_EQ(Fake.Sent.back().CmdChar, ZOR_8_METER_ORIGINAL_INFO_DATA);
        if (row.Answers) {
            Fake.Hold = false;
            Fake.Answer();
        }
        ASSERT_TRUE(WaitIdle());
        Fake.Hold = false;
        EXPECT_EQ(Form->StatusText(), QString::fromUtf8(row.Status));
        EXPECT_TRUE(fPasswordMatches(row.Holds, fMeterPasswordDigest(Page().MeterControl())));
    }
}

// A step sent again after its time-out is answered twice at most; the second answer must not be
// taken for the next step.
TEST_F(CalibrationPageTest, TheNextStepDoesNotTakeALateAcknowledgementOfTheStepBefore) {
    Fake.Hold = true;
    Page().FStepTimeoutMs = 60000;  // time passes when the test says so
    Page().BtnZero()->click();
    Page().Chain()->ElapseTimer();  // it goes again once the link has been quiet for a whole wait
    ASSERT_EQ(Fake.Of(CALIBRATION_ZOR8_CHANNEL).size(), 1u);
    Page().Chain()->ElapseTimer();
    ASSERT_EQ(Fake.Of(CALIBRATION_ZOR8_CHANNEL).size(), 2u);
    Fake.Answer();
    Page().Chain()->ElapseTimer();  // the quiet wait before done
    ASSERT_EQ(Page().Chain()->State(), TChainState::Done);
    Page().BtnPositive()->click();
    EXPECT_EQ(Fake.Of(CALIBRATION_ZOR8_CHANNEL).size(), 2u);  // it waits for the other answer
    Fake.Offer(*BlockFrame(PACKET_EXECUTED, CALIBRATION_ZOR8_CHANNEL, {}));
    EXPECT_EQ(Page().Chain()->State(), TChainState::Running);
    ASSERT_EQ(Fake.Of(CALIBRATION_ZOR8_CHANNEL).size(), 3u);
    EXPECT_EQ(Fake.Sent.back().Payload.at(2), char(TFrameZOR8Calibration::skPositive));
    // The meter never answers the positive step: it is not reported done, nor as not carried
    // out, which the page cannot tell.
    while (Page().Chain()->ElapseTimer()) {
    }
    EXPECT_EQ(Fake.Of(CALIBRATION_ZOR8_CHANNEL).size(), 4u);
    EXPECT_EQ(Page().Chain()->State(), TChainState::Failed);
    EXPECT_EQ(Form->StatusText(),
              "It is not known whether the meter took the calibration step (sent 2 times): no "
              "answer came, and an answer may have been lost. The meter cannot be asked about a "
              "step: do the step again.");
    EXPECT_EQ(Prompts, QStringList{"Set Calibration Data OK."});  // the zero step's only
}

// Three steps, each clicked as soon as the one before has ended, over a link that misbehaves on a
// virtual clock. A step reported done must have been carried out by the meter, one reported failed
// not; an answer late by any of the waits, or doubled, is never taken for the next step's. A
// repeat refused or never answered leaves open whether the meter carried the step out: the page
// says so, and that the step is to be done again.
TEST_F(CalibrationPageTest, AStepIsReportedDoneOnlyWhenTheMeterCarriedItOut) {
    using namespace linktest;
    const struct {
        const char* Name;
        std::vector<TFault> Faults;  // by the sending, from 1, over the three steps
        const char* Ends;            // each step: D done, F failed, U not known
    } rows[] = {
        {"sound link", {}, "DDD"},
        {"late by one wait", {{1, TFate::Late, 1}}, "DDD"},
        {"late by two waits", {{1, TFate::Late, 2}}, "DDD"},
        {"late by three waits", {{1, TFate::Late, 3}}, "DDD"},
        {"late, then the next lost", {{1, TFate::Late, 2}, {3, TFate::RequestLost}}, "DDD"},
        {"late, then the next refused", {{1, TFate::Late, 2}, {3, TFate::Refused}}, "DFD"},
        {"doubled, then the next lost", {{1, TFate::Doubled}, {2, TFate::RequestLost}}, "DDD"},
        {"doubled, then the last refused", {{1, TFate::Doubled}, {3, TFate::Refused}}, "DDF"},
        {"late, then the repeat refused", {{1, TFate::Late, 3}, {2, TFate::Refused}}, "UDD"},
        {"answers lost", {{1, TFate::AnswerLost}, {2, TFate::AnswerLost}}, "UDD"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        Open(Meter());
        Page().FStepTimeoutMs = 60000;  // time passes when the link says so
        std::vector<QByteArray> carriedOut;
        TLink link;
        link.Faults = row.Faults;
        link.Meter = [&](const TChainRequest& R) {
            carriedOut.push_back(R.Payload);
            return BlockFrame(PACKET_EXECUTED, R.CmdChar, {});
        };
        link.Deliver = [&](const TCmdHandleData& D) { Channel.Offer(kMeter, D); };
        link.Elapse = [&] { return Page().Chain()->ElapseTimer(); };
        Form->pSetSendFunc(link.Func());
        QString ends;
        const std::pair<QPushButton*, char> steps[] = {
            {Page().BtnZero(), TFrameZOR8Calibration::skZero},
            {Page().BtnPositive(), TFrameZOR8Calibration::skPositive},
            {Page().BtnNagative(), TFrameZOR8Calibration::skNegative}};
        for (const auto& [button, kind] : steps) {
            const size_t before = carriedOut.size();
            ASSERT_TRUE(button->isEnabled());
            button->click();
            const QByteArray sent = QByteArray("\x02\x01", 2) + kind;  // range 2, channel 1
            link.Run();
            const bool done = Page().Chain()->State() == TChainState::Done;
            const bool unknown = Form->StatusText().startsWith("It is not known whether");
            ends += done ? 'D' : unknown ? 'U' : 'F';
            const bool carried = std::find(carriedOut.begin() + qsizetype(before), carriedOut.end(),
                                           sent) != carriedOut.end();
            if (done) EXPECT_TRUE(carried) << "step " << ends.size() << " reported done";
            if (!done && !unknown) EXPECT_FALSE(carried) << "step " << ends.size() << " failed";
            if (unknown)
                EXPECT_TRUE(Form->StatusText().endsWith(
                    "The meter cannot be asked about a step: do the step again."));
        }
        EXPECT_EQ(ends, QString::fromLatin1(row.Ends));
        link.Settle();
    }
}

// Three blocks written one after the other, each as soon as the write before has ended, over a
// link that misbehaves on a virtual clock. A write reported done must leave its own block in the
// meter, one reported failed not: a late or doubled acknowledgement of one write is never taken
// for the next one's. When a repeat was refused or no answer came, the page reads the meter's
// block and says what it holds; when that fails too, it says that this is not known.
TEST_F(CalibrationPageTest, AWriteIsReportedDoneOnlyWhenTheMeterHoldsItsBlock) {
    using namespace linktest;
    const struct {
        const char* Name;
        std::vector<TFault> Faults;  // by the sending, from 1, over the three writes
        const char* Ends;            // each write: D done, F failed, U not known
    } rows[] = {
        {"sound link", {}, "DDD"},
        {"late by one wait", {{1, TFate::Late, 1}}, "DDD"},
        {"late by two waits", {{1, TFate::Late, 2}}, "DDD"},
        {"late by three waits", {{1, TFate::Late, 3}}, "DDD"},
        {"late, then the next lost", {{1, TFate::Late, 2}, {3, TFate::RequestLost}}, "DDD"},
        {"late, then the next refused", {{1, TFate::Late, 2}, {3, TFate::Refused}}, "DFD"},
        {"doubled, then the next lost", {{1, TFate::Doubled}, {2, TFate::RequestLost}}, "DDD"},
        {"doubled, then the last refused", {{1, TFate::Doubled}, {3, TFate::Refused}}, "DDF"},
        {"late, then the repeat refused", {{1, TFate::Late, 3}, {2, TFate::Refused}}, "DDD"},
        {"lost, then the repeat refused", {{1, TFate::RequestLost}, {2, TFate::Refused}}, "FDD"},
        {"late, the repeat refused, the reading refused",
         {{1, TFate::Late, 9}, {2, TFate::Refused}, {3, TFate::Refused}},
         "UDD"},
    };
    QStringList files;
    for (int k = 0; k < 3; ++k) {
        files << Dir.Path(QStringLiteral("block%1.cld").arg(k));
        QString error;
        ASSERT_TRUE(fWriteCalibrationFile(files.last(), Pattern(372, k + 1), error));
    }
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        Open(Meter());
        Form->pSetTimeouts(60000, 3);  // time passes when the link says so
        QByteArray held = Pattern(372, 9);
        TLink link;
        link.Faults = row.Faults;
        link.Meter = [&](const TChainRequest& R) {
            if (R.DataType == PACKET_READ) return BlockFrame(PACKET_REPLY, R.CmdChar, held);
            held = R.Payload;
            return BlockFrame(PACKET_EXECUTED, R.CmdChar, {});
        };
        link.Deliver = [&](const TCmdHandleData& D) { Channel.Offer(kMeter, D); };
        link.Elapse = [&] { return Page().Chain()->ElapseTimer(); };
        Form->pSetSendFunc(link.Func());
        QString ends;
        for (int k = 0; k < 3; ++k) {
            Prompter.FileAnswer = files[k];
            ASSERT_TRUE(Page().BtnRestoreDefault()->isEnabled());
            Page().BtnRestoreDefault()->click();
            link.Run();
            ASSERT_FALSE(Page().Chain()->IsRunning());
            // Done also when the page found the block in the meter after all.
            const bool done = Form->StatusText() == "Write calibration data to meter OK.";
            const bool unknown = Form->StatusText().startsWith("It is not known whether");
            ends += done ? 'D' : unknown ? 'U' : 'F';
            if (done)
                EXPECT_TRUE(held == Pattern(372, k + 1))
                    << "write " << k + 1 << " reported done, the meter holds another block";
            if (!done && !unknown)
                EXPECT_FALSE(held == Pattern(372, k + 1))
                    << "write " << k + 1 << " reported failed, the meter holds its block";
        }
        EXPECT_EQ(ends, QString::fromLatin1(row.Ends));
        link.Settle();
    }
}

// The block read back after a write whose outcome was not known answers late, just as the next
// write is lost on its way: the reply holds the block the meter held then, and is not taken for
// the next write's acknowledgement.
TEST_F(CalibrationPageTest, ALateReplyToAReadingIsNotTakenForTheNextWrite) {
    using namespace linktest;
    QStringList files;
    for (int k = 0; k < 2; ++k) {
        files << Dir.Path(QStringLiteral("late%1.cld").arg(k));
        QString error;
        ASSERT_TRUE(fWriteCalibrationFile(files.last(), Pattern(100, uint8_t(k + 1)), error));
    }
    Form->pSetTimeouts(60000, 1);  // time passes when the link says so
    QByteArray held = Pattern(372, 9);
    TLink link;
    // The first write taken, its answer lost and its repeat refused; the first reading lost, the
    // second one late; then the second write lost.
    link.Faults = {{1, TFate::AnswerLost},
                   {2, TFate::Refused},
                   {3, TFate::AnswerLost},
                   {4, TFate::Late, 3},
                   {5, TFate::RequestLost}};
    link.Meter = [&](const TChainRequest& R) {
        if (R.DataType == PACKET_READ) return BlockFrame(PACKET_REPLY, R.CmdChar, held);
        held = R.Payload;
        return BlockFrame(PACKET_EXECUTED, R.CmdChar, {});
    };
    link.Deliver = [&](const TCmdHandleData& D) { Channel.Offer(kMeter, D); };
    link.Elapse = [&] { return Page().Chain()->ElapseTimer(); };
    Form->pSetSendFunc(link.Func());
    Prompter.FileAnswer = files[0];
    Page().BtnRestoreDefault()->click();
    link.Run();
    EXPECT_TRUE(Form->StatusText().startsWith("It is not known whether"))
        << Form->StatusText().toStdString();
    Prompter.FileAnswer = files[1];
    Page().BtnRestoreDefault()->click();
    link.Run();
    EXPECT_EQ(Form->StatusText(), "Write calibration data to meter OK.");
    EXPECT_EQ(held, Pattern(100, 2));
    EXPECT_EQ(link.Sent.size(), 6u);  // the second write went again
    link.Settle();
}

// Told in the language of the interface: the end that leaves open what the meter did, and what
// the user can do (a step or the parameter init done again; the block written again, or stored
// to see it).
TEST_F(CalibrationPageTest, WhatIsNotKnownIsToldInTheLanguageOfTheInterface) {
    using namespace linktest;
    const QString file = Dir.Path("block.cld");
    QString error;
    ASSERT_TRUE(fWriteCalibrationFile(file, Pattern(372, 4), error));
    enum TWhat { kStep, kBlock, kInit };
    const struct {
        int Language;
        TWhat What;
        std::vector<TFault> Faults;
        const char* Status;
    } rows[] = {
        {1,
         kStep,
         {{1, TFate::AnswerLost}, {2, TFate::AnswerLost}},
         "不知道仪表是否接受了校准步骤(已发送2次):没有收到应答,应答可能已丢失. "
         "无法向仪表查询这一步的结果:请再做一次这一步."},
        {3,
         kBlock,
         {{1, TFate::Late, 9}, {2, TFate::Refused}, {3, TFate::Refused}},
         "On ne sait pas si l'appareil a pris l'écriture des données d'étalonnage (envoyé 2 "
         "fois): un refus est arrivé, qui peut appartenir à un autre envoi. La lecture des données "
         "d'étalonnage de l'appareil a échoué aussi: chargez de nouveau le fichier, ou enregistrez "
         "les données de l'appareil avec Enregistrer l'étalonnage pour voir ce qu'il garde."},
        {2,
         kBlock,
         {{1, TFate::RequestLost}, {2, TFate::Refused}},
         "The meter did not take the calibration data: it holds other data. Load the file "
         "again."},
        {3,
         kInit,
         {{1, TFate::Late, 3}, {2, TFate::Refused}},
         "On ne sait pas si l'appareil a pris l'initialisation des paramètres (envoyé 2 fois): un "
         "refus est arrivé, qui peut appartenir à un autre envoi. Appuyez de nouveau sur "
         "Initialiser."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Status);
        const TLanguageScope language{row.Language};
        Open(Meter());
        Page().FStepTimeoutMs = 60000;
        Form->pSetTimeouts(60000, 1);  // time passes when the link says so
        TLink link;
        link.Faults = row.Faults;
        link.Meter = [&](const TChainRequest& R) {
            if (R.DataType == PACKET_READ) return BlockFrame(PACKET_REPLY, R.CmdChar, Pattern(9));
            return BlockFrame(PACKET_EXECUTED, R.CmdChar, {});
        };
        link.Deliver = [&](const TCmdHandleData& D) { Channel.Offer(kMeter, D); };
        link.Elapse = [&] { return Page().Chain()->ElapseTimer(); };
        Form->pSetSendFunc(link.Func());
        Prompter.FileAnswer = file;
        (row.What == kStep    ? Page().BtnZero()
         : row.What == kBlock ? Page().BtnRestoreDefault()
                              : Page().BtnInitParam())
            ->click();
        link.Run();
        EXPECT_EQ(Form->StatusText(), QString::fromUtf8(row.Status));
        EXPECT_TRUE(Page().BtnZero()->isEnabled());
        link.Settle();
    }
}

TEST_F(CalibrationPageTest, ASecondStoreOfTheDayKeepsTheFirstFile) {
    const QByteArray before = Fake.Block;
    Page().BtnStoreCal()->click();
    ASSERT_TRUE(WaitIdle());
    Fake.Block = Pattern(100, 5);  // the meter was calibrated meanwhile
    Page().BtnStoreCal()->click();
    ASSERT_TRUE(WaitIdle());
    Page().BtnStoreCal()->click();
    ASSERT_TRUE(WaitIdle());
    const QDir dir(Dir.Path("CalibrationData"));
    EXPECT_EQ(dir.entryList(QDir::Files, QDir::Name),
              (QStringList{"A123_20201023.cld", "A123_20201023_1.cld", "A123_20201023_2.cld"}));
    QFile first(dir.filePath("A123_20201023.cld")), second(dir.filePath("A123_20201023_1.cld"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), before);
    EXPECT_EQ(second.readAll(), Fake.Block);
    EXPECT_TRUE(Page().StoredFile().endsWith("A123_20201023_2.cld"));
}

TEST_F(CalibrationPageTest, AWriteAnsweredWithTheBlockIsTakenAsWritten) {
    Fake.BlockReplies = true;
    const QString path = Dir.Path("back.cld");
    QString error;
    ASSERT_TRUE(fWriteCalibrationFile(path, Pattern(372, 3), error));
    Prompter.FileAnswer = path;
    Page().BtnRestoreDefault()->click();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Page().Chain()->State(), TChainState::Done) << Form->StatusText().toStdString();
    EXPECT_EQ(Fake.Block, Pattern(372, 3));
    EXPECT_EQ(Prompts.last(), "Write calibration data to meter OK.");
}

TEST_F(CalibrationPageTest, FailuresAreToldInTheLanguageOfTheInterface) {
    const struct {
        int Language;
        const char* Refused;
        const char* NoChoice;
    } cases[] = {
        {1, "仪表拒绝了校准步骤.", "请先选择通道和量程;没有发送任何指令."},
        {3, "L'appareil a refusé l'étape d'étalonnage.",
         "Choisissez d'abord un canal et une gamme; rien n'a été envoyé."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Language);
        const TLanguageScope language{c.Language};
        Open(Meter());
        Fake.Sent.clear();
        Fake.RefuseAt = 0;
        Page().BtnZero()->click();
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(Form->StatusText(), QString::fromUtf8(c.Refused));
        TMeterControl noRanges = Meter();
        noRanges.ZOR8FactoryData.RangeNumber = 0;
        Open(noRanges);
        Page().OnBtnZeroClick();
        EXPECT_EQ(Form->StatusText(), QString::fromUtf8(c.NoChoice));
        Fake.RefuseAt = -1;
    }
}

}  // namespace
