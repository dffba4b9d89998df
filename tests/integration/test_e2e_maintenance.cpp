// Calibration, the access password and the firmware update, end to end: the program's main window
// in this process with every real layer, a simulated meter on a pseudo-terminal, and the dialogs
// opened from the menu and run in their real modal loops. The simulated meter's calibration block,
// identity and programmed image are compared with what the program sent, the calibration files
// with what is on disk, a new password with what the next calibration accepts; and every message
// of the update is checked against a lost, late, refused and silent answer and an unplug.

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtEndian>
#include <iostream>

#include "firmware_testutil.h"
#include "inprocess_testutil.h"
#include "simstate_testutil.h"
#include "uCommContainer.h"
#include "uCommonFunc.h"
#include "uDetectDef.h"
#include "uFormZOR8Calibration.h"
#include "uFormZOR8EnterPassword.h"
#include "uFormZOR8ModifyPassword.h"
#include "uFormZOR8OnlineUpdate.h"
#include "uMeterText.h"
#include "uZOR8MeterBLL.h"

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
    // Changes the access password from calibration, the current one typed; true when the change
    // was acknowledged. AOnChange runs in the change dialog before OK is clicked.
    bool ChangePassword(const QString& AFresh,
                        const std::function<void(TFormZOR8ModifyPassword&)>& AOnChange = {}) {
        bool changed = false;
        const QString old = MeterTextToString(ListRecord(Sim.Path).MeterOriginalInfo.MeterPassword);
        Calibrate(
            old,
            [&](TFormZOR8Calibration& C) {
                C.Frame()->BtnNewPassword()->click();
                C.BtnExit()->click();
            },
            [&](TFormZOR8ModifyPassword& M) {
                if (AOnChange) AOnChange(M);
                M.EditOldPwd()->setText(old);
                M.EditNewPwd()->setText(AFresh);
                M.EditNewPwd2()->setText(AFresh);
                M.BtnOK()->click();
                EXPECT_TRUE(WaitFor([&] { return !M.isVisible(); }, 30000));
                changed = M.result() == QDialog::Accepted;
            });
        return changed;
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
        const QDate day(2024, 3, 1);
        // Stored files are named by the day; the time of day runs on. Every store is made on the
        // same day: none replaces the one before.
        TCommonFunc::SetNowFunc([&] { return QDateTime(day, QTime::currentTime()); });
        const auto restoreClock = qScopeGuard([] { TCommonFunc::SetNowFunc({}); });
        auto store = [&] {
            page.BtnStoreCal()->click();
            ASSERT_TRUE(Idle(page.Chain()));
            ASSERT_EQ(page.Chain()->State(), TChainState::Done) << C.StatusText().toStdString();
            files << page.StoredFile();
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
    EXPECT_TRUE(files[1].endsWith("CalibrationData/SIM0000001_20240301_1.cld"));
    EXPECT_TRUE(files[2].endsWith("CalibrationData/SIM0000001_20240301_2.cld"));
    EXPECT_EQ(ReadAll(files[0]), SimBlock());
    EXPECT_EQ(ReadAll(files[1]), QByteArray("0123456789"));
    EXPECT_EQ(ReadAll(files[2]), SimBlock());
    EXPECT_EQ(QDir(App.Dir.Path("CalibrationData")).entryList(QDir::Files).size(), 3);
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

TEST_F(E2EMaintenance, APasswordAcknowledgedWithoutItsTextIsTheOneTheNextCalibrationAccepts) {
    StartWith({"--bare-ack", "2B"});
    const QString fresh = QStringLiteral("Qz7pw42");
    ASSERT_TRUE(ChangePassword(fresh));
    EXPECT_FALSE(Sim.WaitLog("access password changed", 10000).isEmpty());
    // The meter is not read again: the program's own record must hold what the meter took.
    EXPECT_EQ(MeterTextToString(ListRecord(Sim.Path).MeterOriginalInfo.MeterPassword), fresh);
    int opened = 0;
    auto exit = [&](TFormZOR8Calibration& C) {
        ++opened;
        C.BtnExit()->click();
    };
    for (const QString& other : {kFactoryPassword, QString()}) Calibrate(other, exit);
    EXPECT_EQ(opened, 0);
    Calibrate(fresh, exit);
    EXPECT_EQ(opened, 1);
}

// A new password with a blank at either end would not be typed back at the password check, which
// takes the text as typed: it is refused with the reason, and the meter keeps its own.
TEST_F(E2EMaintenance, ANewPasswordWithABlankAtAnEdgeIsRefusedAndTheMeterKeepsItsOwn) {
    StartWith({});
    QString status;
    bool stayed = false;
    Calibrate(
        kFactoryPassword,
        [&](TFormZOR8Calibration& C) {
            C.Frame()->BtnNewPassword()->click();
            C.BtnExit()->click();
        },
        [&](TFormZOR8ModifyPassword& M) {
            M.EditOldPwd()->setText(kFactoryPassword);
            M.EditNewPwd()->setText(QStringLiteral("Ab1 "));
            M.EditNewPwd2()->setText(QStringLiteral("Ab1 "));
            M.BtnOK()->click();
            status = M.StatusText();
            stayed = M.isVisible();
            M.reject();
        });
    EXPECT_TRUE(stayed);
    EXPECT_EQ(status, QStringLiteral("The new password must not begin or end with a blank: the "
                                     "password is checked as typed, blanks included!"));
    EXPECT_FALSE(Sim.LogSoFar().contains("METER_PASSWORD")) << Sim.LogSoFar().toStdString();
    int opened = 0;
    auto exit = [&](TFormZOR8Calibration& C) {
        ++opened;
        C.BtnExit()->click();
    };
    for (const QString& typed : {QStringLiteral("Ab1 "), QStringLiteral("Ab1")})
        Calibrate(typed, exit);
    EXPECT_EQ(opened, 0);
    Calibrate(kFactoryPassword, exit);
    EXPECT_EQ(opened, 1);
}

// A calibration block longer than any the page can store: the status line says so in the
// language of the interface.
TEST_F(E2EMaintenance, ABlockTooLongToStoreIsToldInTheLanguageOfTheInterface) {
    StartWith({"--cal-bytes", "373"});
    const struct {
        QAction* Language;
        const char* Status;
    } cases[] = {
        {App.Form->ActionChinese, "读取校准数据[373][372]准备写入文件时失败."},
        {App.Form->ActionFrench,
         "Les données d'étalonnage lues [373][372] ne peuvent pas être écrites dans un fichier: "
         "elles sont plus longues qu'un bloc d'étalonnage."},
        {App.Form->ActionEnglish,
         "The calibration data read [373][372] cannot be written to a file: it is longer than a "
         "calibration block."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Status);
        c.Language->trigger();
        QString status;
        Calibrate(kFactoryPassword, [&](TFormZOR8Calibration& C) {
            C.Frame()->BtnStoreCal()->click();
            ASSERT_TRUE(Idle(C.Frame()->Chain()));
            status = C.StatusText();
            C.BtnExit()->click();
        });
        EXPECT_EQ(status, QString::fromUtf8(c.Status));
    }
    EXPECT_TRUE(QDir(App.Dir.Path("CalibrationData")).entryList(QDir::Files).isEmpty());
}

// The answer to the new password lost, late, refused or not coming, or late with its repeat
// refused: the meter's identity holds the password the program says it took, and the next
// calibration opens with the password the meter holds.
TEST_F(E2EMaintenance, TheNextCalibrationAcceptsThePasswordTheMeterHoldsWhateverTheLinkDid) {
    struct TRow {
        const char* Faults;  // the calibration writes from now: the first, then those beside it
        bool Taken;
    };
    const TRow rows[] = {{"lost 1", true},
                         {"late 1", true},
                         {"silent 1", true},
                         {"refuse 1", false},
                         {"late 1;refuse 2", true}};
    StartWith({"--late-ms", "900"});
    QString current = kFactoryPassword;
    int n = 0;
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Faults);
        const QString previous = current;
        const QString fresh = QStringLiteral("Pw%1x").arg(++n);
        const QStringList faults = QString::fromLatin1(row.Faults).split(QLatin1Char(';'));
        for (qsizetype k = 0; k < faults.size(); ++k)
            ASSERT_TRUE(Sim.Control(
                (k ? QStringLiteral("cal-fault-add ") : QStringLiteral("cal-fault ")) + faults[k]));
        QString status;
        const bool taken = ChangePassword(fresh, [&](TFormZOR8ModifyPassword& M) {
            M.pSetTimeouts(600, 3);
            // A change that did not go through leaves the dialog open with the reason, once the
            // dialog has asked the meter what it holds where it needed to.
            QObject::connect(M.Chain(), &TRequestChain::Finished, &M, [&M, &status] {
                QTimer::singleShot(0, &M, [&M, &status] {
                    if (!M.isVisible() || M.Chain()->IsRunning()) return;
                    status = M.StatusText();
                    M.reject();
                });
            });
        });
        EXPECT_EQ(taken, row.Taken) << status.toStdString();
        if (!row.Taken)
            EXPECT_EQ(status, QStringLiteral("The meter refused the new access password."));
        if (taken) current = fresh;
        const QString dump = App.Dir.Path(QStringLiteral("state%1.txt").arg(n));
        ASSERT_TRUE(Sim.Control("dump-state " + dump));
        const auto held = simstate::ReadSimState(dump).Record<TMeterOriginalInfo>(0x86);
        EXPECT_EQ(MeterTextToString(held.MeterPassword), current);
        int opened = 0;
        auto exit = [&](TFormZOR8Calibration& C) {
            ++opened;
            C.BtnExit()->click();
        };
        Calibrate(taken ? previous : fresh, exit);
        EXPECT_EQ(opened, 0);
        Calibrate(current, exit);
        EXPECT_EQ(opened, 1);
    }
}

// A step sent again after its time-out is acknowledged twice; the second acknowledgement comes
// when the next step may already be on its way, and must not be taken for it.
TEST_F(E2EMaintenance, ALateAcknowledgementOfAStepIsNotTakenForTheNextStep) {
    StartWith({"--cal-fault", "late@1", "--late-ms", "900"});
    Calibrate(kFactoryPassword, [&](TFormZOR8Calibration& C) {
        TFrameZOR8Calibration& page = *C.Frame();
        page.FStepTimeoutMs = 600;
        page.BtnZero()->click();
        ASSERT_TRUE(Idle(page.Chain()));
        EXPECT_EQ(page.Chain()->State(), TChainState::Done) << C.StatusText().toStdString();
        // From now on the meter takes no step at all.
        ASSERT_TRUE(Sim.Control(QStringLiteral("cal-fault silent 1 100")));
        page.BtnPositive()->click();
        ASSERT_TRUE(Idle(page.Chain()));
        EXPECT_EQ(page.Chain()->State(), TChainState::Failed);
        // Silence leaves open whether the meter carried the step out.
        EXPECT_TRUE(C.StatusText().startsWith(
            QStringLiteral("It is not known whether the meter took the calibration step (sent 4 "
                           "times): no answer came")))
            << C.StatusText().toStdString();
        C.BtnExit()->click();
    });
    EXPECT_EQ(Sim.LogSoFar().count(QStringLiteral("calibration step range 1 channel 1 kind 0")), 0);
}

// The first step's answer comes late, after the step went again; the next step is lost on its way,
// or refused. The late answer is not taken for the next step's: a step reported done is one the
// meter carried out.
TEST_F(E2EMaintenance, ALateStepAnswerIsNotTakenForTheNextStepLostOrRefused) {
    StartWith({"--late-ms", "1500"});
    const struct {
        const char* Fault;
        TChainState End;
    } rows[] = {{"silent", TChainState::Done}, {"refuse", TChainState::Failed}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Fault);
        // Calibration writes from now: the first step, its repeat, the second step.
        ASSERT_TRUE(Sim.Control(QStringLiteral("cal-fault late 1")));
        ASSERT_TRUE(Sim.Control(QStringLiteral("cal-fault-add %1 3").arg(row.Fault)));
        Calibrate(kFactoryPassword, [&](TFormZOR8Calibration& C) {
            TFrameZOR8Calibration& page = *C.Frame();
            page.FStepTimeoutMs = 600;
            page.BtnZero()->click();
            ASSERT_TRUE(Idle(page.Chain()));
            ASSERT_EQ(page.Chain()->State(), TChainState::Done) << C.StatusText().toStdString();
            const QString positive = QStringLiteral("channel 1 kind 0");
            const qsizetype before = Sim.LogSoFar().count(positive);
            page.BtnPositive()->click();
            ASSERT_TRUE(Idle(page.Chain()));
            EXPECT_EQ(page.Chain()->State(), row.End) << C.StatusText().toStdString();
            if (row.End == TChainState::Done)
                EXPECT_EQ(Sim.LogSoFar().count(positive), before + 1);
            else
                EXPECT_EQ(C.StatusText(),
                          QStringLiteral("The meter refused the calibration step."));
            C.BtnExit()->click();
        });
    }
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

// What the link does to one line or block of the programming, and what the window must end with.
// An answer that does not come in time ends the programming: it may still come, and would be
// taken for the next one's.
enum class TLink {
    Lost,
    Late,
    SilentOnce,
    Refused,
    Silent,
    Unplug,
    LateThenLost,
    DoubledLastRefused
};

struct TLinkRow {
    const char* Name;
    TLink Link;
    const char* Fault;  // the simulated meter's fault for the line or block
    const char* Also;   // a second one beside it: %1 the next line or block, %2 the last with data
    bool Ok;            // the image is the file's and the window says so; else it says why not
};

const TLinkRow kLinkRows[] = {
    {"lost", TLink::Lost, "lost %1", nullptr, false},
    {"late", TLink::Late, "late %1", nullptr, false},
    {"silent_once", TLink::SilentOnce, "silent %1", nullptr, false},
    {"refused", TLink::Refused, "refuse %1", nullptr, false},
    {"silent", TLink::Silent, "silent %1 1000", nullptr, false},
    {"unplug", TLink::Unplug, "silent %1 1000", nullptr, false},
    {"late_then_lost", TLink::LateThenLost, "late %1", "silent %1", false},
    {"doubled_last_refused", TLink::DoubledLastRefused, "double %1", "refuse %2", false},
};

struct TFileKind {
    const char* Name;
    const char* AppFormat;
    const char* FileName;
    int FaultStep;   // the line or block the fault hits (from 1), its step after the erase
    int Steps;       // lines, or bytes of a binary file
    int LastData;    // the last line or block that carries data (from 1)
    const char* Ok;  // the detail line of a finished programming
};

const TFileKind kKinds[] = {
    {"TI_TXT", "1", "fw.txt", 40, 258, 257, "Write flash data...OK"},
    {"Intel_HEX", "3", "fw.hex", 40, 258, 257, "Write flash data...OK"},
    {"binary", "2", "fw.bin", 5, 4096, 16, "Write bin flash data...OK"},
};

void PrintTo(const TFileKind& AKind, std::ostream* AOut) {
    *AOut << AKind.Name;
}
void PrintTo(const TLinkRow& ARow, std::ostream* AOut) {
    *AOut << ARow.Name;
}

// 4 KiB at 0x4400, sixteen bytes to a line, as the meter maker's tools write them.
const QByteArray kImage = FirmwareImage(4096);

QByteArray TiTxtAt(const QByteArray& AImage, uint32_t AAddress) {
    QByteArray text = "@" + QByteArray::number(AAddress, 16).toUpper() + "\n";
    for (qsizetype at = 0; at < AImage.size(); at += 16)
        text += AImage.mid(at, 16).toHex(' ').toUpper() + "\n";
    return text + "q\n";
}

// A line of an Intel HEX file as the maker's tools end it.
QByteArray HexRecord(uint8_t AType, uint16_t AAddress, const QByteArray& AData) {
    return fwtest::HexRecord(AType, AAddress, AData) + "\r\n";
}

QByteArray IntelHexAt(const QByteArray& AImage, uint16_t AAddress) {
    QByteArray text = HexRecord(4, 0, QByteArray(2, '\0'));
    for (qsizetype at = 0; at < AImage.size(); at += 16)
        text += HexRecord(0, uint16_t(AAddress + at), AImage.mid(at, 16));
    return text + HexRecord(1, 0, {});
}

class E2EUpdateLink : public E2EUpdate,
                      public ::testing::WithParamInterface<std::tuple<TFileKind, TLinkRow>> {};
class E2EUpdateAfterLate : public E2EUpdate, public ::testing::WithParamInterface<TFileKind> {};

// Every row ends either with the meter holding the file's image and the window saying so, or with
// the window saying that the run failed and why; never with OK over another image.
TEST_P(E2EUpdateLink, TheWindowSaysOkOnlyOverTheFileImage) {
    // Named references, not a structured binding: the lambdas below capture them.
    const TFileKind& kind = std::get<0>(GetParam());
    const TLinkRow& row = std::get<1>(GetParam());
    StartWith({"--app-format", kind.AppFormat, "--late-ms", "900"});
    const QString name = QString::fromLatin1(kind.FileName);
    const QByteArray content = name.endsWith(".txt")   ? TiTxtAt(kImage, 0x4400)
                               : name.endsWith(".hex") ? IntelHexAt(kImage, 0x4400)
                                                       : kImage;
    const int step = kind.FaultStep + 1;  // the erase is the first
    QString status, detail;
    bool gone = false;
    Update(WriteFile(name, content), [&](TFormZOR8OnlineUpdate& U) {
        QPointer<TFormZOR8OnlineUpdate> alive(&U);
        U.pSetTimeouts(600, 3, 15000);
        ASSERT_TRUE(Sim.Control(QString::fromLatin1(row.Fault).arg(step).prepend("update-fault ")));
        if (row.Also)
            ASSERT_TRUE(Sim.Control(QString::fromLatin1(row.Also)
                                        .replace("%1", QString::number(step + 1))
                                        .replace("%2", QString::number(kind.LastData + 1))
                                        .prepend("update-fault-add ")));
        U.BtnAuto()->click();
        if (row.Link == TLink::Unplug) {
            // The line the meter no longer answers went: pull the plug.
            const int before = kind.Steps == 4096 ? (kind.FaultStep - 1) * 256 : kind.FaultStep - 1;
            ASSERT_TRUE(WaitFor([&] { return U.Chain()->Done() == before; }, 15000));
            Sim.P.write("hangup\n");
            ASSERT_TRUE(WaitFor([&] { return !alive || !alive->isVisible(); }, 15000));
            gone = true;
            return;
        }
        ASSERT_TRUE(Idle(U.Chain()));
        status = U.StatusText();
        detail = U.DetailText();
        EXPECT_EQ(U.Chain()->State(), row.Ok ? TChainState::Done : TChainState::Failed)
            << status.toStdString();
        U.BtnExit()->click();  // a failed run asks first: the prompter says yes
    });
    if (row.Link == TLink::Unplug) {
        ASSERT_TRUE(gone);
        EXPECT_TRUE(WasTold(App.Prompter,
                            "Online update|The online update window was closed: The meter was "
                            "disconnected. The meter's program may be incomplete: connect the "
                            "meter again, open the online update and write the program again with "
                            "AUTO."))
            << App.Prompter.Asked.join('\n').toStdString();
        EXPECT_EQ(gZOR8ControlUSL->fFindPage(Sim.Path), nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return;
    }
    ASSERT_FALSE(Sim.WaitLog("back in the application", 10000).isEmpty());
    const QByteArray image = Image();
    if (row.Ok) {
        EXPECT_TRUE(detail.contains(QString::fromLatin1(kind.Ok))) << detail.toStdString();
        EXPECT_EQ(image.size(), kImage.size());
        EXPECT_EQ(image, kImage);
        return;
    }
    EXPECT_FALSE(detail.contains(QString::fromLatin1(kind.Ok)));
    // A doubled answer puts the count one line ahead: where it stopped is where it saw that.
    if (row.Link != TLink::DoubledLastRefused) {
        const QString where =
            QStringLiteral("The programming stopped at %1 of %2: ")
                .arg(kind.Steps == 4096 ? (kind.FaultStep - 1) * 256 : kind.FaultStep - 1)
                .arg(kind.Steps);
        EXPECT_TRUE(status.startsWith(where)) << status.toStdString();
    }
    const char* reason = row.Link == TLink::Refused              ? "The meter refused"
                         : row.Link != TLink::DoubledLastRefused ? "The meter did not answer"
                         : kind.Steps == 4096 ? "came that no request was waiting for"
                                              : "The meter refused";
    EXPECT_TRUE(status.contains(reason)) << status.toStdString();
    if (row.Link == TLink::DoubledLastRefused) {
        // Every line or block went: which one the meter refused, or took twice, is not known.
        EXPECT_TRUE(
            status.endsWith("Whether the meter holds a complete program is not known: "
                            "erase and program it again (AUTO does both)."))
            << status.toStdString();
        EXPECT_TRUE(WasTold(App.Prompter, "The meter's program may be incomplete"));
    } else {
        EXPECT_TRUE(status.endsWith("it must be erased and programmed again (AUTO does both)."))
            << status.toStdString();
        EXPECT_TRUE(WasTold(App.Prompter, "The meter has no complete program"));
    }
    // Nothing of the programming went again: the line or block whose answer did not come, or was
    // a refusal, was the last one sent.
    const QString written =
        QStringLiteral("rx write WRITE_BIN_FLASH_DATA(0x%1)").arg(kind.Steps == 4096 ? "17" : "14");
    if (row.Link != TLink::DoubledLastRefused)
        EXPECT_EQ(Sim.LogSoFar().count(written), kind.FaultStep);
}

INSTANTIATE_TEST_SUITE_P(
    FaultsAndFiles, E2EUpdateLink,
    ::testing::Combine(::testing::ValuesIn(kKinds), ::testing::ValuesIn(kLinkRows)),
    [](const ::testing::TestParamInfo<std::tuple<TFileKind, TLinkRow>>& AInfo) {
        return std::string(std::get<0>(AInfo.param).Name) + "_" + std::get<1>(AInfo.param).Name;
    });

// Two answers doubled put the count two lines ahead; the refusal of the last line that programs
// bytes then comes behind the answer taken for the final "q". The window must not say OK over the
// image 16 bytes short: the refusal comes in the quiet wait before done. AUTO then writes it whole.
TEST_F(E2EUpdate, TwoDoubledAnswersAndALateSeenRefusalNeverEndOkOverAShortImage) {
    StartWith({"--late-ms", "900"});
    Update(WriteFile("fw.txt", TiTxtAt(kImage, 0x4400)), [&](TFormZOR8OnlineUpdate& U) {
        U.pSetTimeouts(600, 3, 15000);
        ASSERT_TRUE(Sim.Control(QStringLiteral("update-fault double 10")));
        ASSERT_TRUE(Sim.Control(QStringLiteral("update-fault-add double 20")));
        ASSERT_TRUE(Sim.Control(QStringLiteral("update-fault-add refuse 258")));
        U.BtnAuto()->click();
        ASSERT_TRUE(Idle(U.Chain()));
        EXPECT_EQ(U.Chain()->State(), TChainState::Failed);
        EXPECT_FALSE(U.DetailText().contains("Write flash data...OK"));
        EXPECT_TRUE(U.StatusText().contains(QStringLiteral("is not known")))
            << U.StatusText().toStdString();
        const QByteArray shortImage = Image();
        EXPECT_EQ(shortImage.size(), kImage.size() - 16);
        AutoAndExit(U);
    });
    ASSERT_FALSE(Sim.WaitLog("back in the application", 10000).isEmpty());
    EXPECT_EQ(Image(), kImage);
}

// A run stops at a line or block whose answer comes 2 to 2.5 waits late; AUTO at once over a
// sound link. The late answer lands while the new run's erase drains the link, and is dropped:
// the new run ends OK over the whole image.
TEST_P(E2EUpdateAfterLate, AutoAtOnceAfterARunStoppedByALateAnswerEndsOk) {
    const TFileKind& kind = GetParam();
    StartWith({"--app-format", kind.AppFormat, "--late-ms", "1400"});
    const QString name = QString::fromLatin1(kind.FileName);
    const QByteArray content = name.endsWith(".txt")   ? TiTxtAt(kImage, 0x4400)
                               : name.endsWith(".hex") ? IntelHexAt(kImage, 0x4400)
                                                       : kImage;
    Update(WriteFile(name, content), [&](TFormZOR8OnlineUpdate& U) {
        U.pSetTimeouts(600, 3, 15000);
        ASSERT_TRUE(Sim.Control(QStringLiteral("update-fault late %1").arg(kind.FaultStep + 1)));
        U.BtnAuto()->click();
        ASSERT_TRUE(Idle(U.Chain()));
        ASSERT_EQ(U.Chain()->State(), TChainState::Failed);
        AutoAndExit(U);  // at once: the late answer is still on its way
    });
    ASSERT_FALSE(Sim.WaitLog("back in the application", 10000).isEmpty());
    EXPECT_EQ(Image(), kImage);
}

INSTANTIATE_TEST_SUITE_P(Files, E2EUpdateAfterLate, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<TFileKind>& AInfo) {
                             return std::string(AInfo.param.Name);
                         });

TEST_F(E2EUpdate, AFileThatCannotBeWrittenWholeErasesNothing) {
    StartWith({"--app-format", "0", "--flash-pages", "256"});
    const struct {
        const char* Name;
        QByteArray Content;
        const char* Why;
    } files[] = {
        {"big.bin", FirmwareImage(200 * 1024),
         "The file big.bin is not sent: the image holds 204800 bytes, but the meter's program "
         "flash holds 131072 (256 pages of 512 bytes)."},
        {"overlap.txt", "@4400\n01 02 03 04\n@4402\n05 06\nq\n",
         "The file overlap.txt is not sent: line 4: the bytes at 0x4402 are written twice, by "
         "lines 2 and 4: the sections overlap."},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.Name);
        Opened.clear();
        Update(WriteFile(f.Name, f.Content), [&](TFormZOR8OnlineUpdate& U) {
            EXPECT_EQ(U.StatusText(), QString::fromUtf8(f.Why));
            EXPECT_FALSE(U.BtnAuto()->isEnabled());
            EXPECT_FALSE(U.BtnErase()->isEnabled());
            EXPECT_FALSE(U.BtnProgR()->isEnabled());
            U.BtnExit()->click();
        });
        EXPECT_FALSE(Sim.WaitLog("back in the application", 10000).isEmpty());
    }
    EXPECT_FALSE(Sim.LogSoFar().contains("flash erased"));
}

TEST_F(E2EUpdate, AMeterThatDoesNotEnterUpdateModeIsNeitherErasedNorWritten) {
    StartWith({});
    for (const char* fault : {"refuse", "stay"}) {
        SCOPED_TRACE(fault);
        ASSERT_TRUE(Sim.Control(QStringLiteral("enter-fault ") + fault));
        Script = [&](QDialog& D) {
            auto* u = dynamic_cast<TFormZOR8OnlineUpdate*>(&D);
            ASSERT_TRUE(u);
            ASSERT_TRUE(Idle(u->Chain()));
            EXPECT_EQ(u->Chain()->State(), TChainState::Failed);
            EXPECT_FALSE(u->IsInUpdateMode());
            EXPECT_TRUE(u->StatusText().startsWith("The meter did not enter update mode: "))
                << u->StatusText().toStdString();
            EXPECT_TRUE(u->StatusText().endsWith("Only Exit is possible."));
            for (QPushButton* b : {u->BtnOpenFile(), u->BtnAuto(), u->BtnErase(), u->BtnProgR()})
                EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
            EXPECT_TRUE(u->BtnExit()->isEnabled());
            const qsizetype asked = App.Prompter.Asked.size();
            u->BtnExit()->click();
            EXPECT_EQ(App.Prompter.Asked.size(), asked);  // nothing to ask: nothing was erased
        };
        App.Prompter.Answer = true;
        App.Form->ActionUpdate->trigger();
    }
    EXPECT_FALSE(Sim.LogSoFar().contains("flash erased"));
    EXPECT_FALSE(Sim.LogSoFar().contains("rx write WRITE"));
}

// A meter that does not come back after its update: read again like any meter, resent to, then
// given up. It does not stay shown as a meter being read: its port is closed, its page goes and
// the window says that no meter is there.
TEST_F(E2EUpdate, AMeterSilentAfterItsUpdateIsGivenUpAndItsPageGoes) {
    StartWith({"--silent-after-update"});
    gZOR8MeterBLL->SetTimerIntervals(100, 100);
    const QByteArray image = FirmwareImage(640);
    Update(WriteFile("fw.txt", TiTxtOf(image)), [&](TFormZOR8OnlineUpdate& U) { AutoAndExit(U); });
    ASSERT_FALSE(Sim.WaitLog("silent after the update", 10000).isEmpty());
    EXPECT_EQ(Image(), image);
    ASSERT_TRUE(WaitFor([&] { return !gMeterControlList->ContainsKey(Sim.Path); }, 30000))
        << "the meter is still listed in run state " << ListRecord(Sim.Path).AppRunState
        << ", detection mode " << gZOR8MeterBLL->ComDetectMode();

    // The state request of the reading, and the resends, all unanswered.
    const QString log = Sim.LogSoFar();
    const QString after = log.mid(log.indexOf("silent after the update"));
    EXPECT_EQ(after.count(QRegularExpression("rx read [^\\n]*\\(0x2A\\)")),
              1 + MAX_REPEAT_SEND_COUNT);
    EXPECT_FALSE(gCommContainer->fGetCommType(Sim.Path).has_value());
    EXPECT_FALSE(gZOR8MeterBLL->IsDetectTimerActive());
    EXPECT_FALSE(gZOR8MeterBLL->IsDetecting());
    EXPECT_EQ(gZOR8ControlUSL->fFindPage(Sim.Path), nullptr);
    EXPECT_TRUE(App.Form->tsNoMeter->TabVisible());
    EXPECT_EQ(App.Form->PanelNoMeter->text(), QStringLiteral("No Meter."));
}

TEST_F(E2EUpdate, ExitAsksWhileTheMeterHasNoCompleteProgram) {
    StartWith({});
    const QByteArray image = FirmwareImage(640);
    Update(WriteFile("fw.txt", TiTxtOf(image)), [&](TFormZOR8OnlineUpdate& U) {
        U.BtnErase()->click();
        ASSERT_TRUE(Idle(U.Chain()));
        ASSERT_EQ(U.Chain()->State(), TChainState::Done);
        App.Prompter.Answer = false;
        U.BtnExit()->click();
        EXPECT_TRUE(WasTold(App.Prompter,
                            "The meter has no complete program: it was erased and "
                            "its programming did not finish. Leave update mode "
                            "anyway?"));
        EXPECT_TRUE(U.isVisible());
        App.Prompter.Answer = true;
        U.BtnProgR()->click();
        ASSERT_TRUE(Idle(U.Chain()));
        ASSERT_EQ(U.Chain()->State(), TChainState::Done);
        const qsizetype asked = App.Prompter.Asked.size();
        U.BtnExit()->click();
        EXPECT_EQ(App.Prompter.Asked.size(), asked);
    });
    EXPECT_FALSE(Sim.WaitLog("back in the application", 10000).isEmpty());
    EXPECT_EQ(Image(), image);
}

}  // namespace
