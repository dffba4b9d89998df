// Calibration steps, the calibration block written back and the access password changed, through
// the real calibration page and password dialog over a misbehaving link on the virtual clock, one
// seed after another. A meter behind the link carries out what reaches it. After every run:
// - a success message only when the meter holds the result (the step carried out, the block, the
//   password);
// - a failure message only when it does not; otherwise the window says that it is not known, with
//   what the user can do;
// - the run ended within the waits the test allows it;
// - the password dialog's copy of the meter equals the meter once it says what the meter holds;
// - no line carries a password;
// and after the faulty runs the same operation over a sound link (what is still on its way may
// come) succeeds. A run that holds a request lost where no program can see it (TLink::fUnseen)
// is not held to its success message; every other check holds for it too.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <random>

#include "../app/shell_testutil.h"
#include "chainsoak_testutil.h"
#include "fakemeter_testutil.h"
#include "uCalibrationFile.h"
#include "uCommonFunc.h"
#include "uDictBLL.h"
#include "uFormZOR8Calibration.h"
#include "uFormZOR8ModifyPassword.h"
#include "uMD5.h"
#include "uMeterText.h"

using namespace fmtest;
using namespace shelltest;
using linktest::TFate;
using linktest::TFault;
using linktest::TLink;

namespace {

const QString kMeter = QStringLiteral("/dev/ttyCALSOAK");

// The meter behind the link: it carries out every write that reaches it and answers reads from
// what it holds; its acknowledgements carry nothing, or it answers a block write with the block.
struct TCalMeter {
    QByteArray Password = "807162";
    QByteArray Block = Pattern(372, 9);
    std::vector<QByteArray> Steps;  // carried out, in order
    bool BlockReplies = false;

    PFrame Handle(const TChainRequest& R) {
        if (R.DataType == PACKET_READ)
            return BlockFrame(PACKET_REPLY, R.CmdChar,
                              R.CmdChar == CALIBRATION_DATA ? Block : IdentityBlock(Password));
        if (R.CmdChar == CALIBRATION_ZOR8_CHANNEL) Steps.push_back(R.Payload);
        if (R.CmdChar == CALIBRATION_DATA) {
            Block = R.Payload;
            if (BlockReplies) return BlockFrame(PACKET_REPLY, R.CmdChar, Block);
        }
        if (R.CmdChar == METER_PASSWORD) Password = R.Payload;
        return BlockFrame(PACKET_EXECUTED, R.CmdChar, {});
    }
};

TMeterControl Meter() {
    TMeterControl mc = DefaultMeterControl();
    mc.CommID = kMeter;
    mc.MeterModel = METER_MODEL_ZOR8;
    StringToMeterText(QStringLiteral("807162"), mc.MeterOriginalInfo.MeterPassword);
    StringToMeterText(QStringLiteral("SOAK1"), mc.MeterOriginalInfo.MeterSN);
    mc.MeterOriginalInfo.ChannelNumber = 8;
    mc.ZOR8FactoryData.MeterModel = METER_MODEL_ZOR8;
    mc.ZOR8FactoryData.RangeNumber = 3;
    const uint8_t ranges[] = {2, 5, 7};
    std::memcpy(mc.ZOR8FactoryData.RangeSet, ranges, 3);
    return mc;
}

// What the window said of one run.
enum class TSaid { Done, Failed, NotKnown };

const char* SaidName(TSaid A) {
    return A == TSaid::Done ? "done" : A == TSaid::Failed ? "failed" : "not known";
}

// Waits one run may take at most: for the write and for the reading after it, a time-out for each
// sending and a wait for a quiet link before each repeat, each of those restarted at most once by
// each of the two answers a sending can bring.
int WaitsPerRun(int AMaxResends) {
    return 2 * (3 * (AMaxResends + 1) + 2 * AMaxResends + 1);
}

// What every run must do whatever its link did: end done over a sound link, and within the waits
// a run may take (from AStartMs on the link's clock).
void CheckRunEnd(std::vector<std::string>& ABroken, const std::string& AAt, TSaid ASaid,
                 bool ASound, const QString& AStatus, const TLink& ALink, qint64 AStartMs,
                 int AResends) {
    // Damage no program can see in an earlier run may have left the program's copy other than
    // the meter (a password echoed with a byte changed): the run after it then fails over a sound
    // link as it would for any user who typed what the program showed.
    const bool damaged =
        !fUnseenDamage(ALink.Trace).empty() || !soaktest::EchoNotComparedYet(ALink).empty();
    if (ASound && ASaid != TSaid::Done && !damaged)
        ABroken.push_back("the run on a sound link: " + AStatus.toStdString());
    if (ALink.Now - AStartMs > WaitsPerRun(AResends) * ALink.WaitMs)
        ABroken.push_back(AAt + "took " + std::to_string((ALink.Now - AStartMs) / ALink.WaitMs) +
                          " waits");
}

class CalibrationSoak : public ::testing::Test {
protected:
    TWorkDirScope Dir;
    TFakePrompter Prompter;
    TPrompterScope PrompterScope{&Prompter};
    TReplyChannel Channel;
    TDictBLL Dict;
    TDictBLL* FOldDict = gDictBLL;
    TLanguageScope English{2};

    void SetUp() override {
        Dict.ReloadAllData();
        gDictBLL = &Dict;
    }
    void TearDown() override { gDictBLL = FOldDict; }

    // Four changes of the access password, each in a dialog of its own, the last over a sound
    // link: what the window said against what the meter holds.
    soaktest::TSoakResult PasswordRuns(uint64_t ASeed, const std::vector<TFault>* AScript);

    // Runs ARun for every seed of this run.
    static void Soak(const soaktest::TSoakFunc& ARun) {
        EXPECT_EQ(soaktest::RunSoak(200, ARun), 0);
    }

    // A link to AMeter that hands its answers to the reply channel, on AChain's clock. Each seed
    // is a meter of its own: it owes nothing to the seed before.
    static void Wire(TLink& ALink, TCalMeter& AMeter, TReplyChannel& AChannel, uint64_t ASeed,
                     const std::vector<TFault>* AScript) {
        AChannel.OwedAnswers(kMeter)->ForgetNobodys();
        soaktest::Prepare(ALink, ASeed, AScript);
        ALink.Meter = [&AMeter](const TChainRequest& R) { return AMeter.Handle(R); };
        ALink.Deliver = [&AChannel](const TCmdHandleData& D) { AChannel.Offer(kMeter, D); };
    }
};

// Steps of a drawn kind, channel and range, each clicked as soon as the one before has ended.
TEST_F(CalibrationSoak, AStepIsToldDoneOnlyWhenTheMeterCarriedItOut) {
    Soak([this](uint64_t ASeed, const std::vector<TFault>* AScript) {
        std::vector<std::string> broken;
        std::mt19937 rng{uint32_t(ASeed)};  // its raw output is the same on every machine
        const int resends = 1 + int(rng() % 3);
        TFormZOR8Calibration form(nullptr, Meter(), &Channel);
        form.pInit();
        TFrameZOR8Calibration& page = *form.Frame();
        TCalMeter meter;
        TLink link;
        Wire(link, meter, Channel, ASeed, AScript);
        link.BindClock(*page.Chain());
        page.FStepTimeoutMs = int(link.WaitMs);
        form.pSetTimeouts(int(link.WaitMs), resends);
        form.pSetSendFunc(link.Func());
        soaktest::TRuns runs;
        for (int run = 0; run < 4; ++run) {
            const bool sound = run == 3;
            link.Faulty = !sound;
            page.ChannelList()->setCurrentIndex(int(rng() % 8));
            page.RangeList()->setCurrentIndex(int(rng() % 3));
            QPushButton* const buttons[] = {page.BtnZero(), page.BtnPositive(), page.BtnNagative()};
            const int kind = int(rng() % 3);
            const uint8_t kinds[] = {TFrameZOR8Calibration::skZero,
                                     TFrameZOR8Calibration::skPositive,
                                     TFrameZOR8Calibration::skNegative};
            QByteArray step(3, '\0');
            step[0] = char(page.RangeList()->currentData().toInt());
            step[1] = char(page.ChannelList()->currentIndex() + 1);
            step[2] = char(kinds[kind]);
            const size_t before = meter.Steps.size();
            const qint64 start = link.Now;
            runs.Begin(link);
            if (!buttons[kind]->isEnabled()) {
                broken.push_back("run " + std::to_string(run) + ": the step buttons are disabled");
                break;
            }
            buttons[kind]->click();
            link.Run();
            const QString status = form.StatusText();
            const TSaid said = status == "Set Calibration Data OK."           ? TSaid::Done
                               : status.startsWith("It is not known whether") ? TSaid::NotKnown
                                                                              : TSaid::Failed;
            const bool carried = std::find(meter.Steps.begin() + qsizetype(before),
                                           meter.Steps.end(), step) != meter.Steps.end();
            const std::string at = "run " + std::to_string(run) + " (" + SaidName(said) + "): ";
            if (said == TSaid::Done && !carried && !runs.LastIsUnseen(link))
                broken.push_back(at + "done, not carried out");
            if (said == TSaid::Failed && carried)
                broken.push_back(at + "failed, carried out: " + status.toStdString());
            if (said == TSaid::NotKnown && !status.endsWith("do the step again."))
                broken.push_back(at + "not known, and nothing to do: " + status.toStdString());
            CheckRunEnd(broken, at, said, sound, status, link, start, resends);
        }
        link.Settle();
        if (!broken.empty()) broken.push_back("(resends " + std::to_string(resends) + ")");
        return soaktest::TSoakResult{broken, soaktest::AppliedOf(link)};
    });
}

// Three files written one after the other, then a fourth over a sound link.
TEST_F(CalibrationSoak, ABlockWriteIsToldDoneOnlyWhenTheMeterHoldsTheBlock) {
    QStringList files;
    for (int k = 0; k < 4; ++k) {
        files << Dir.Path(QStringLiteral("soak%1.cld").arg(k));
        QString error;
        ASSERT_TRUE(
            fWriteCalibrationFile(files.last(), Pattern(10 + 120 * k, uint8_t(k + 1)), error));
    }
    Soak([&](uint64_t ASeed, const std::vector<TFault>* AScript) {
        std::vector<std::string> broken;
        std::mt19937 rng{uint32_t(ASeed)};
        const int resends = 1 + int(rng() % 3);
        TFormZOR8Calibration form(nullptr, Meter(), &Channel);
        form.pInit();
        TFrameZOR8Calibration& page = *form.Frame();
        TCalMeter meter;
        meter.BlockReplies = ASeed % 2 == 0;
        TLink link;
        Wire(link, meter, Channel, ASeed, AScript);
        link.BindClock(*page.Chain());
        form.pSetTimeouts(int(link.WaitMs), resends);
        form.pSetSendFunc(link.Func());
        soaktest::TRuns runs;
        for (int run = 0; run < 4; ++run) {
            const bool sound = run == 3;
            link.Faulty = !sound;
            const QByteArray written = Pattern(10 + 120 * run, uint8_t(run + 1));
            Prompter.FileAnswer = files[run];
            const qint64 start = link.Now;
            runs.Begin(link);
            page.BtnRestoreDefault()->click();
            link.Run();
            const QString status = form.StatusText();
            const TSaid said = status == "Write calibration data to meter OK." ? TSaid::Done
                               : status.startsWith("It is not known whether")  ? TSaid::NotKnown
                                                                               : TSaid::Failed;
            const bool held = meter.Block == written;
            const std::string at = "run " + std::to_string(run) + " (" + SaidName(said) + "): ";
            if (said == TSaid::Done && !held && !runs.LastIsUnseen(link))
                broken.push_back(at + "done, not held");
            // (A block read back with a byte changed on the line differs from the one sent.)
            if (said == TSaid::Failed && held && !runs.LastHasUnseenDamage(link))
                broken.push_back(at + "failed, held: " + status.toStdString());
            if (said == TSaid::NotKnown && !status.contains("load the file again"))
                broken.push_back(at + "not known, and nothing to do: " + status.toStdString());
            CheckRunEnd(broken, at, said, sound, status, link, start, resends);
        }
        link.Settle();
        if (!broken.empty())
            broken.push_back("(resends " + std::to_string(resends) + ", block replies " +
                             std::to_string(meter.BlockReplies) + ")");
        return soaktest::TSoakResult{broken, soaktest::AppliedOf(link)};
    });
}

// Three changes, each in a dialog opened on the copy the one before left, then a fourth over a
// sound link.
TEST_F(CalibrationSoak, APasswordIsToldTakenOnlyWhenTheMeterHoldsIt) {
    Soak([this](uint64_t ASeed, const std::vector<TFault>* AScript) {
        return PasswordRuns(ASeed, AScript);
    });
}

// Found by the soak (seed 19558): the second change's dialog closed on an answer late by 2.293
// waits while the repeat's, late by 2.5 waits, was still owed; the third dialog's request was
// lost and that answer came in its quiet wait: it was taken for its own, and the window said the
// meter took a password it never got.
TEST_F(CalibrationSoak, APasswordDialogDoesNotTakeTheAnswerTheMeterOwesTheDialogBefore) {
    const std::vector<TFault> script = {
        {2, TFate::Late, 2.293}, {3, TFate::Late, 2.5}, {4, TFate::RequestLost}};
    const soaktest::TSoakResult r = PasswordRuns(19558, &script);
    for (const std::string& b : r.Broken) ADD_FAILURE() << b;
}

soaktest::TSoakResult CalibrationSoak::PasswordRuns(uint64_t ASeed,
                                                    const std::vector<TFault>* AScript) {
    std::vector<std::string> broken;
    std::mt19937 rng{uint32_t(ASeed)};
    const int resends = 1 + int(rng() % 3);
    TCalMeter meter;
    TLink link;
    Wire(link, meter, Channel, ASeed, AScript);
    soaktest::TRuns runs;
    TMeterControl copy = Meter();
    QStringList lines;
    QStringList typed;
    for (int run = 0; run < 4; ++run) {
        const bool sound = run == 3;
        link.Faulty = !sound;
        TFormZOR8ModifyPassword dialog(nullptr, copy, &Channel);
        dialog.FOnShowDebugMsg = [&lines](TColor, const QString&, const QString& AText) {
            lines << AText;
        };
        link.BindClock(*dialog.Chain());
        dialog.pSetTimeouts(int(link.WaitMs), resends);
        dialog.pSetSendFunc(link.Func());
        const QString fresh = QStringLiteral("Pw%1r%2").arg(ASeed).arg(run);
        typed << fresh;
        dialog.EditOldPwd()->setText(MeterTextToString(copy.MeterOriginalInfo.MeterPassword));
        dialog.EditNewPwd()->setText(fresh);
        dialog.EditNewPwd2()->setText(fresh);
        const qint64 start = link.Now;
        runs.Begin(link);
        dialog.BtnOK()->click();
        link.Run();
        const QString status = dialog.StatusText();
        const TSaid said = dialog.result() == QDialog::Accepted           ? TSaid::Done
                           : status.startsWith("It is not known whether") ? TSaid::NotKnown
                                                                          : TSaid::Failed;
        const bool held = meter.Password == fresh.toLatin1();
        const QString inCopy =
            MeterTextToString(dialog.MeterControl().MeterOriginalInfo.MeterPassword);
        const std::string at = "run " + std::to_string(run) + " (" + SaidName(said) + "): ";
        const bool unseen = runs.LastIsUnseen(link);
        if (said == TSaid::Done && !held && !unseen) broken.push_back(at + "taken, not held");
        if (said == TSaid::Failed && held && !runs.LastHasUnseenDamage(link))
            broken.push_back(at + "not taken, held: " + status.toStdString());
        // Once the dialog says what the meter holds (taken, or found on asking), its copy
        // holds it too; a plain refusal learns nothing of what the meter held before.
        const bool asked = status.startsWith("The meter did not take the new access password");
        if ((said == TSaid::Done || asked) && inCopy.toLatin1() != meter.Password && !unseen)
            broken.push_back(at + "the copy differs from the meter");
        if (said == TSaid::NotKnown && !status.contains("send the new password again"))
            broken.push_back(at + "not known, and nothing to do: " + status.toStdString());
        CheckRunEnd(broken, at, said, sound, status, link, start, resends);
        // The calibration page takes the dialog's copy, whatever the dialog ended with.
        copy.MeterOriginalInfo = dialog.MeterControl().MeterOriginalInfo;
        dialog.reject();
    }
    link.Settle();
    for (const QString& l : lines)
        for (const QString& p : typed + QStringList{"807162"})
            if (l.contains(p)) broken.push_back("a line carries a password: " + l.toStdString());
    if (!broken.empty()) broken.push_back("(resends " + std::to_string(resends) + ")");
    return soaktest::TSoakResult{broken, soaktest::AppliedOf(link)};
}

}  // namespace
