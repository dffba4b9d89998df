// Calibration, the access password and the firmware update, end to end: the program's main window
// in this process with every real layer, a simulated meter on a pseudo-terminal, and the dialogs
// opened from the menu and run in their real modal loops. The simulated meter's calibration block,
// identity and programmed image are compared with what the program sent.

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QtEndian>
#include <iostream>

#include "inprocess_testutil.h"
#include "uCommonFunc.h"
#include "uFormZOR8Calibration.h"
#include "uFormZOR8EnterPassword.h"
#include "uFormZOR8ModifyPassword.h"
#include "uFormZOR8OnlineUpdate.h"
#include "uMeterText.h"

using namespace e2etest;
using namespace inproc;

namespace {

const QString kFactoryPassword = QStringLiteral("807162");

// The simulated meter's calibration block until one is written.
QByteArray SimBlock(int ASize = 372) {
    QByteArray b(ASize, '\0');
    for (int k = 0; k < ASize; ++k) b[k] = char(k * 7 + 3);
    return b;
}

QByteArray ReadAll(const QString& APath) {
    QFile f(APath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class E2EMaintenance : public ::testing::Test {
protected:
    TSim Sim;
    TInProcessApp App;
    // The script of every dialog that comes, run inside its modal loop.
    std::function<void(QDialog&)> Script;
    QStringList Opened;

    void StartWith(const QStringList& ASimArgs) {
        ASSERT_TRUE(Sim.Start(ASimArgs));
        App.Start({Sim.Path});
        ASSERT_TRUE(App.WaitMeter(Sim.Path)) << Sim.Out.toStdString();
        App.Prompter.FOnDialog = [this](QDialog* ADialog) {
            Opened << ADialog->metaObject()->className();
            QPointer<QDialog> d(ADialog);
            QTimer::singleShot(0, ADialog, [this, d] {
                if (d && Script) Script(*d);
            });
            return ADialog->exec();
        };
    }
    void TearDown() override {
        if (HasFailure()) std::cerr << App.DebugText() << Sim.Out.toStdString();
    }
    // Calibration from the menu with the typed password; ACalibration runs in its modal loop.
    void Calibrate(const QString& ATyped, std::function<void(TFormZOR8Calibration&)> ACalibration,
                   std::function<void(TFormZOR8ModifyPassword&)> AChange = {}) {
        Script = [=](QDialog& D) {
            if (auto* p = dynamic_cast<TFormZOR8EnterPassword*>(&D)) {
                p->EditPassword()->setText(ATyped);
                p->BtnOK()->click();
            } else if (auto* c = dynamic_cast<TFormZOR8Calibration*>(&D)) {
                ACalibration(*c);
            } else if (auto* m = dynamic_cast<TFormZOR8ModifyPassword*>(&D); m && AChange) {
                AChange(*m);
            } else {
                ADD_FAILURE() << "an unexpected dialog: " << D.windowTitle().toStdString();
                D.reject();
            }
        };
        App.Form->ActionCalibrationZOR->trigger();
    }
    static bool Idle(TRequestChain* AChain) {
        return WaitFor([&] { return !AChain->IsRunning(); }, 15000);
    }
};

TEST_F(E2EMaintenance, CalibrationOpensOnlyWithTheRightPassword) {
    StartWith({});
    int opened = 0;
    auto exit = [&](TFormZOR8Calibration& C) {
        ++opened;
        C.BtnExit()->click();
    };
    for (const QString& wrong : {kFactoryPassword + " ", QString("807161"), QString()})
        Calibrate(wrong, exit);
    EXPECT_EQ(opened, 0);
    Calibrate(kFactoryPassword, exit);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(Opened.count("TFormZOR8EnterPassword"), 4);
    // Leaving calibration tells the meter to take over its parameters.
    EXPECT_FALSE(Sim.WaitLog("parameter init", 10000).isEmpty());
}

TEST_F(E2EMaintenance, TheCalibrationBlockIsStoredAndWrittenBack) {
    StartWith({});
    QStringList files;
    Calibrate(kFactoryPassword, [&](TFormZOR8Calibration& C) {
        TFrameZOR8Calibration& page = *C.Frame();
        QDate day(2024, 3, 1);
        // Stored files are named by the day; the time of day runs on.
        TCommonFunc::SetNowFunc([&] { return QDateTime(day, QTime::currentTime()); });
        const auto restoreClock = qScopeGuard([] { TCommonFunc::SetNowFunc({}); });
        auto store = [&] {
            page.BtnStoreCal()->click();
            ASSERT_TRUE(Idle(page.Chain()));
            ASSERT_EQ(page.Chain()->State(), TChainState::Done) << C.StatusText().toStdString();
            files << page.StoredFile();
            day = day.addDays(1);
        };
        auto load = [&](const QString& APath) {
            App.Prompter.FileAnswer = APath;
            page.BtnRestoreDefault()->click();
            ASSERT_TRUE(Idle(page.Chain()));
            ASSERT_EQ(page.Chain()->State(), TChainState::Done) << C.StatusText().toStdString();
        };
        store();
        QFile other(App.Dir.Path("other.cld"));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("0123456789");
        other.close();
        load(other.fileName());
        store();  // the meter holds the other block now
        load(files[0]);
        store();  // and the first one again
        // A calibration step for the third channel in the second range.
        page.ChannelList()->setCurrentIndex(2);
        page.RangeList()->setCurrentIndex(1);
        page.BtnZero()->click();
        ASSERT_TRUE(Idle(page.Chain()));
        EXPECT_EQ(page.Chain()->State(), TChainState::Done) << C.StatusText().toStdString();
        C.BtnExit()->click();
    });
    EXPECT_EQ(Opened, (QStringList{"TFormZOR8EnterPassword", "TFormZOR8Calibration"}));
    ASSERT_EQ(files.size(), 3);
    EXPECT_TRUE(files[0].endsWith("CalibrationData/SIM0000001_20240301.cld"));
    EXPECT_EQ(ReadAll(files[0]), SimBlock());
    EXPECT_EQ(ReadAll(files[1]), QByteArray("0123456789"));
    EXPECT_EQ(ReadAll(files[2]), SimBlock());
    EXPECT_FALSE(Sim.WaitLog("calibration step range 2 channel 3 kind 2", 10000).isEmpty());
}

TEST_F(E2EMaintenance, ANewPasswordReachesTheMeterAndTheOldOneNoLongerOpensCalibration) {
    gIniDef.DebugLevel = 3;  // every frame dumped
    StartWith({});
    const QString fresh = QStringLiteral("Qz7pw42");
    bool changed = false;
    Calibrate(
        kFactoryPassword,
        [&](TFormZOR8Calibration& C) {
            C.Frame()->BtnNewPassword()->click();
            C.BtnExit()->click();
        },
        [&](TFormZOR8ModifyPassword& M) {
            M.EditOldPwd()->setText(kFactoryPassword);
            M.EditNewPwd()->setText(fresh);
            M.EditNewPwd2()->setText(fresh);
            M.BtnOK()->click();
            ASSERT_TRUE(WaitFor([&] { return !M.isVisible(); }, 15000));
            changed = M.result() == QDialog::Accepted;
        });
    ASSERT_TRUE(changed);
    EXPECT_EQ(Opened, (QStringList{"TFormZOR8EnterPassword", "TFormZOR8Calibration",
                                   "TFormZOR8ModifyPassword"}));
    EXPECT_FALSE(Sim.WaitLog("access password changed", 10000).isEmpty());
    // The meter announces itself again: its identity is read anew and holds the new password.
    TMeterControl mc;
    ASSERT_TRUE(Sim.Control("push-alive 2"));
    ASSERT_TRUE(WaitFor(
        [&] {
            return gMeterControlList->TryGetValue(Sim.Path, mc) &&
                   mc.AppRunState == AppRunStates::Ready;
        },
        30000));
    EXPECT_EQ(MeterTextToString(mc.MeterOriginalInfo.MeterPassword), fresh);

    int opened = 0;
    auto exit = [&](TFormZOR8Calibration& C) {
        ++opened;
        C.BtnExit()->click();
    };
    Calibrate(kFactoryPassword, exit);
    EXPECT_EQ(opened, 0);
    Calibrate(fresh, exit);
    EXPECT_EQ(opened, 1);
    // Neither password in any line of the pane (the debug file is saved from it) or the log.
    const QString pane = QString::fromStdString(App.DebugText());
    const QString log = QString::fromUtf8(ReadAll(App.Dir.Path("ZOR8-Lab.Log")));
    for (const QString& secret : {fresh, kFactoryPassword}) {
        const QByteArray bytes = secret.toLatin1();
        for (const QString& form : {secret, QString::fromLatin1(bytes.toHex(' ').toUpper()),
                                    QString::fromLatin1(bytes.toHex(',').toUpper())}) {
            EXPECT_FALSE(pane.contains(form)) << form.toStdString();
            EXPECT_FALSE(log.contains(form)) << form.toStdString();
        }
    }
    EXPECT_TRUE(pane.contains("2A 2A 2A 2A 2A 2A 2A"));  // the dumps are there, blanked
}

class E2EUpdate : public E2EMaintenance {
protected:
    // The update from the menu; AScript runs in the window's modal loop once the meter is in
    // update mode and the file is loaded.
    void Update(const QString& AFile, std::function<void(TFormZOR8OnlineUpdate&)> AScript) {
        Script = [=, this](QDialog& D) {
            auto* u = dynamic_cast<TFormZOR8OnlineUpdate*>(&D);
            if (!u) {
                D.reject();
                return;
            }
            ASSERT_TRUE(Idle(u->Chain()));
            ASSERT_EQ(u->Chain()->State(), TChainState::Done);  // in update mode
            App.Prompter.FileAnswer = AFile;
            u->BtnOpenFile()->click();
            AScript(*u);
        };
        App.Prompter.Answer = true;  // the question before update mode
        App.Form->ActionUpdate->trigger();
        EXPECT_EQ(Opened, QStringList{"TFormZOR8OnlineUpdate"});
    }
    // Runs AUTO to its end and leaves.
    void AutoAndExit(TFormZOR8OnlineUpdate& U) {
        ASSERT_TRUE(U.BtnAuto()->isEnabled()) << U.StatusText().toStdString();
        U.BtnAuto()->click();
        ASSERT_TRUE(Idle(U.Chain()));
        EXPECT_EQ(U.Chain()->State(), TChainState::Done) << U.StatusText().toStdString();
        U.BtnExit()->click();
    }
    QByteArray Image() {
        const QString path = App.Dir.Path("image.bin");
        if (!Sim.Control("dump-image " + path)) return {};
        return ReadAll(path);
    }
    QString WriteFile(const QString& AName, const QByteArray& AContent) {
        QFile f(App.Dir.Path(AName));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(AContent);
        return f.fileName();
    }
};

// 2000 bytes at 0x8000, sixteen to a line.
QByteArray TiTxtOf(const QByteArray& AImage) {
    QByteArray text = "@8000\n";
    for (qsizetype at = 0; at < AImage.size(); at += 16)
        text += AImage.mid(at, 16).toHex(' ').toUpper() + "\n";
    return text + "q\n";
}

QByteArray FirmwareImage(int ASize) {
    QByteArray image(ASize, '\0');
    for (int k = 0; k < ASize; ++k) image[k] = char(1 + (k * 37) % 255);  // no zero byte
    return image;
}

TEST_F(E2EUpdate, ATiTxtFileIsProgrammedLineByLine) {
    StartWith({});
    const QByteArray image = FirmwareImage(2000);
    Update(WriteFile("fw.txt", TiTxtOf(image)), [&](TFormZOR8OnlineUpdate& U) { AutoAndExit(U); });
    EXPECT_FALSE(Sim.WaitLog("back in the application", 10000).isEmpty());
    EXPECT_EQ(Image(), image);
    // The meter is read again after it left update mode, and is ready.
    EXPECT_TRUE(App.WaitMeter(Sim.Path));
}

TEST_F(E2EUpdate, ABinaryFileIsProgrammedInBlocks) {
    StartWith({"--app-format", "2"});
    const QByteArray image = FirmwareImage(3000);
    Update(WriteFile("fw.bin", image), [&](TFormZOR8OnlineUpdate& U) { AutoAndExit(U); });
    EXPECT_FALSE(Sim.WaitLog("back in the application", 10000).isEmpty());
    EXPECT_EQ(Image(), image);
}

TEST_F(E2EUpdate, ARefusalInTheMiddleStopsAndTheMeterLeavesUpdateModeAtClose) {
    StartWith({"--update-fault", "refuse@5"});  // the erase, three lines, then a refusal
    Update(WriteFile("fw.txt", TiTxtOf(FirmwareImage(200))), [&](TFormZOR8OnlineUpdate& U) {
        U.BtnAuto()->click();
        ASSERT_TRUE(Idle(U.Chain()));
        EXPECT_EQ(U.Chain()->State(), TChainState::Failed);
        EXPECT_TRUE(U.StatusText().contains("The programming stopped at 3 of 15"))
            << U.StatusText().toStdString();
        EXPECT_TRUE(U.BtnExit()->isEnabled());
        U.BtnExit()->click();
    });
    EXPECT_FALSE(Sim.WaitLog("back in the application", 10000).isEmpty());
}

TEST_F(E2EUpdate, AMeterUnpluggedDuringTheUpdateClosesTheWindowAndSaysWhy) {
    StartWith({"--app-format", "2", "--update-fault", "silent@3"});
    QString reason;
    Update(WriteFile("fw.bin", FirmwareImage(5000)), [&](TFormZOR8OnlineUpdate& U) {
        QPointer<TFormZOR8OnlineUpdate> alive(&U);
        U.BtnAuto()->click();
        // The first block is acknowledged, the second waits.
        ASSERT_TRUE(WaitFor([&] { return U.Chain()->Done() >= 256; }, 15000));
        Sim.P.write("hangup\n");
        ASSERT_TRUE(WaitFor([&] { return !alive || !alive->isVisible(); }, 15000));
        if (alive) reason = alive->GoneReason();
    });
    EXPECT_EQ(reason, QStringLiteral("The meter was disconnected."));
    EXPECT_EQ(gZOR8ControlUSL->fFindPage(Sim.Path), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
