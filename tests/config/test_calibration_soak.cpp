// Calibration steps, the calibration block written back and the access password changed, through
// the real calibration page and password dialog over a misbehaving link on the virtual clock, one
// seed after another. A meter behind the link carries out what reaches it. After every run:
// - a success message only when the meter holds the result (the step carried out, the block, the
//   password);
// - a failure message only when it does not; otherwise the window says that it is not known, with
//   what the user can do;
// - the run ended within the waits the test allows it;
// - the password dialog's copy of the meter equals the meter once it says what the meter holds;
// except in a run where an answer came that no program can tell from another request's
// (soaktest::TUnseeable);
// - no line carries a password;
// and after the faulty runs the same operation over a sound link (what is still on its way may
// come) succeeds.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <iostream>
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

    // Runs ARun for every seed of this run; it gives what broke.
    void Soak(
        const std::function<std::vector<std::string>(uint32_t, const std::vector<TFault>&)>& ARun) {
        const int before = soaktest::TUnseeable::Count();
        EXPECT_EQ(soaktest::RunSoak(200, 60, "test_config", ARun), 0);
        std::cout << "[ SOAK    ] runs not held to what they say (an answer no program can tell "
                  << "from another request's): " << soaktest::TUnseeable::Count() - before
                  << std::endl;
    }

    // A link to AMeter that hands its answers to the reply channel.
    static void Wire(TLink& ALink, TCalMeter& AMeter, TReplyChannel& AChannel,
                     const std::vector<TFault>& AFaults) {
        ALink.Faults = AFaults;
        ALink.Meter = [&AMeter](const TChainRequest& R) { return AMeter.Handle(R); };
        ALink.Deliver = [&AChannel](const TCmdHandleData& D) { AChannel.Offer(kMeter, D); };
    }
};

// Steps of a drawn kind, channel and range, each clicked as soon as the one before has ended.
TEST_F(CalibrationSoak, AStepIsToldDoneOnlyWhenTheMeterCarriedItOut) {
    Soak([this](uint32_t ASeed, const std::vector<TFault>& AFaults) {
        std::vector<std::string> broken;
        std::mt19937 rng(ASeed);
        const int resends = std::uniform_int_distribution<int>(1, 3)(rng);
        TFormZOR8Calibration form(nullptr, Meter(), &Channel);
        form.pInit();
        TFrameZOR8Calibration& page = *form.Frame();
        page.FStepTimeoutMs = 600000;  // time passes when the link says so
        form.pSetTimeouts(600000, resends);
        TCalMeter meter;
        TLink link;
        Wire(link, meter, Channel, AFaults);
        link.Elapse = [&] { return page.Chain()->ElapseTimer(); };
        soaktest::TUnseeable unseeable;
        unseeable.Attach(link, [&] { return page.Chain()->State() == TChainState::Done; });
        form.pSetSendFunc(unseeable.Func());
        for (int run = 0; run < 4; ++run) {
            const bool sound = run == 3;
            if (sound) link.Faults.clear();
            page.ChannelList()->setCurrentIndex(std::uniform_int_distribution<int>(0, 7)(rng));
            page.RangeList()->setCurrentIndex(std::uniform_int_distribution<int>(0, 2)(rng));
            QPushButton* const buttons[] = {page.BtnZero(), page.BtnPositive(), page.BtnNagative()};
            const int kind = std::uniform_int_distribution<int>(0, 2)(rng);
            const uint8_t kinds[] = {TFrameZOR8Calibration::skZero,
                                     TFrameZOR8Calibration::skPositive,
                                     TFrameZOR8Calibration::skNegative};
            QByteArray step(3, '\0');
            step[0] = char(page.RangeList()->currentData().toInt());
            step[1] = char(page.ChannelList()->currentIndex() + 1);
            step[2] = char(kinds[kind]);
            const size_t before = meter.Steps.size();
            const int start = link.Now;
            unseeable.NewRun();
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
            if (said == TSaid::Done && !carried && !unseeable.Happened())
                broken.push_back(at + "done, not carried out");
            if (said == TSaid::Failed && carried && !unseeable.Happened())
                broken.push_back(at + "failed, carried out: " + status.toStdString());
            if (said == TSaid::NotKnown && !status.endsWith("do the step again."))
                broken.push_back(at + "not known, and nothing to do: " + status.toStdString());
            if (sound && said != TSaid::Done)
                broken.push_back("the run on a sound link: " + status.toStdString());
            if (link.Now - start > WaitsPerRun(resends))
                broken.push_back(at + "took " + std::to_string(link.Now - start) + " waits");
        }
        link.Settle();
        if (!broken.empty()) broken.push_back("(resends " + std::to_string(resends) + ")");
        return broken;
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
    Soak([&](uint32_t ASeed, const std::vector<TFault>& AFaults) {
        std::vector<std::string> broken;
        std::mt19937 rng(ASeed);
        const int resends = std::uniform_int_distribution<int>(1, 3)(rng);
        TFormZOR8Calibration form(nullptr, Meter(), &Channel);
        form.pInit();
        TFrameZOR8Calibration& page = *form.Frame();
        form.pSetTimeouts(600000, resends);  // time passes when the link says so
        TCalMeter meter;
        meter.BlockReplies = ASeed % 2 == 0;
        TLink link;
        Wire(link, meter, Channel, AFaults);
        link.Elapse = [&] { return page.Chain()->ElapseTimer(); };
        soaktest::TUnseeable unseeable;
        unseeable.Attach(link, [&] { return page.Chain()->State() == TChainState::Done; });
        form.pSetSendFunc(unseeable.Func());
        for (int run = 0; run < 4; ++run) {
            const bool sound = run == 3;
            if (sound) link.Faults.clear();
            const QByteArray written = Pattern(10 + 120 * run, uint8_t(run + 1));
            Prompter.FileAnswer = files[run];
            const int start = link.Now;
            unseeable.NewRun();
            page.BtnRestoreDefault()->click();
            link.Run();
            const QString status = form.StatusText();
            const TSaid said = status == "Write calibration data to meter OK." ? TSaid::Done
                               : status.startsWith("It is not known whether")  ? TSaid::NotKnown
                                                                               : TSaid::Failed;
            const bool held = meter.Block == written;
            const std::string at = "run " + std::to_string(run) + " (" + SaidName(said) + "): ";
            if (said == TSaid::Done && !held && !unseeable.Happened())
                broken.push_back(at + "done, not held");
            if (said == TSaid::Failed && held && !unseeable.Happened())
                broken.push_back(at + "failed, held: " + status.toStdString());
            if (said == TSaid::NotKnown && !status.contains("load the file again"))
                broken.push_back(at + "not known, and nothing to do: " + status.toStdString());
            if (sound && said != TSaid::Done)
                broken.push_back("the run on a sound link: " + status.toStdString());
            if (link.Now - start > WaitsPerRun(resends))
                broken.push_back(at + "took " + std::to_string(link.Now - start) + " waits");
        }
        link.Settle();
        if (!broken.empty())
            broken.push_back("(resends " + std::to_string(resends) + ", block replies " +
                             std::to_string(meter.BlockReplies) + ")");
        return broken;
    });
}

// Three changes, each in a dialog opened on the copy the one before left, then a fourth over a
// sound link.
TEST_F(CalibrationSoak, APasswordIsToldTakenOnlyWhenTheMeterHoldsIt) {
    Soak([this](uint32_t ASeed, const std::vector<TFault>& AFaults) {
        std::vector<std::string> broken;
        std::mt19937 rng(ASeed);
        const int resends = std::uniform_int_distribution<int>(1, 3)(rng);
        TCalMeter meter;
        TLink link;
        Wire(link, meter, Channel, AFaults);
        soaktest::TUnseeable unseeable;
        TRequestChain* chain = nullptr;  // of the dialog open now
        unseeable.Attach(link, [&] { return chain && chain->State() == TChainState::Done; });
        TMeterControl copy = Meter();
        QStringList lines;
        QStringList typed;
        for (int run = 0; run < 4; ++run) {
            const bool sound = run == 3;
            if (sound) link.Faults.clear();
            TFormZOR8ModifyPassword dialog(nullptr, copy, &Channel);
            dialog.FOnShowDebugMsg = [&lines](TColor, const QString&, const QString& AText) {
                lines << AText;
            };
            dialog.pSetTimeouts(600000, resends);  // time passes when the link says so
            dialog.pSetSendFunc(unseeable.Func());
            chain = dialog.Chain();
            link.Elapse = [&] { return dialog.Chain()->ElapseTimer(); };
            const QString fresh = QStringLiteral("Pw%1r%2").arg(ASeed).arg(run);
            typed << fresh;
            dialog.EditOldPwd()->setText(MeterTextToString(copy.MeterOriginalInfo.MeterPassword));
            dialog.EditNewPwd()->setText(fresh);
            dialog.EditNewPwd2()->setText(fresh);
            const int start = link.Now;
            unseeable.NewRun();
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
            if (said == TSaid::Done && !held && !unseeable.Happened())
                broken.push_back(at + "taken, not held");
            if (said == TSaid::Failed && held && !unseeable.Happened())
                broken.push_back(at + "not taken, held: " + status.toStdString());
            // Once the dialog says what the meter holds (taken, or found on asking), its copy
            // holds it too; a plain refusal learns nothing of what the meter held before.
            const bool asked = status.startsWith("The meter did not take the new access password");
            if ((said == TSaid::Done || asked) && inCopy.toLatin1() != meter.Password &&
                !unseeable.Happened())
                broken.push_back(at + "the copy differs from the meter");
            if (said == TSaid::NotKnown && !status.contains("send the new password again"))
                broken.push_back(at + "not known, and nothing to do: " + status.toStdString());
            if (sound && said != TSaid::Done)
                broken.push_back("the run on a sound link: " + status.toStdString());
            if (link.Now - start > WaitsPerRun(resends))
                broken.push_back(at + "took " + std::to_string(link.Now - start) + " waits");
            // The calibration page takes the dialog's copy, whatever the dialog ended with.
            copy.MeterOriginalInfo = dialog.MeterControl().MeterOriginalInfo;
            dialog.reject();
            chain = nullptr;
        }
        link.Settle();
        for (const QString& l : lines)
            for (const QString& p : typed + QStringList{"807162"})
                if (l.contains(p))
                    broken.push_back("a line carries a password: " + l.toStdString());
        if (!broken.empty()) broken.push_back("(resends " + std::to_string(resends) + ")");
        return broken;
    });
}

}  // namespace
