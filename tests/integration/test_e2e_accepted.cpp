// What a write leaves in a meter reaches that meter's record alone, and the open setup dialog
// shows that record: two simulated meters on the real program, the setup dialog opened on the
// second, its name written; the meters' dumps, the program's records, the tab and the dialog are
// compared.

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <iostream>
#include <optional>

#include "inprocess_testutil.h"
#include "simstate_testutil.h"
#include "uFormMain.h"
#include "uFormZOR8Setup.h"
#include "uFrameZORGeneral.h"
#include "uMeterText.h"
#include "uPageControl.h"

using namespace e2etest;
using namespace inproc;

namespace {

class AcceptedE2E : public ::testing::Test {
protected:
    TSim SimA, SimB;
    std::optional<TInProcessApp> App;
    QTemporaryDir Dumps;
    int FDumps = 0;

    void SetUp() override {
        ASSERT_TRUE(SimA.Start(QStringList{"--org", "LAB-A"}));
        ASSERT_TRUE(SimB.Start(QStringList{"--org", "LAB-B"}));
        App.emplace();
        App->Start({SimA.Path, SimB.Path});
        ASSERT_TRUE(App->WaitMeter(SimA.Path)) << SimA.Out.toStdString();
        ASSERT_TRUE(App->WaitMeter(SimB.Path)) << SimB.Out.toStdString();
    }
    void TearDown() override {
        if (HasFailure())
            std::cerr << (App ? App->DebugText() : std::string()) << SimA.LogSoFar().toStdString()
                      << SimB.LogSoFar().toStdString();
    }
    // The organisation name the meter holds (its dump).
    QString MeterName(TSim& ASim) {
        const QString path = Dumps.filePath(QString::number(++FDumps) + QStringLiteral(".state"));
        EXPECT_TRUE(ASim.Control(QStringLiteral("dump-state ") + path));
        const simstate::TSimState s = simstate::ReadSimState(path);
        EXPECT_TRUE(s.Error.isEmpty()) << s.Error.toStdString();
        return MeterTextToString(s.Record<TZOR8MeterCurrentState>(METER_RUN_STATE).OrgName);
    }
    // The meter tab whose caption names ANeedle is brought to the front; its caption.
    QString ShowTabOf(const QString& ANeedle) {
        TPageControl* pages = App->Form->pcMain;
        for (int k = 0; k < pages->PageCount(); ++k) {
            TTabSheet* page = pages->Pages(k);
            if (!page || !page->Caption().contains(ANeedle)) continue;
            pages->SetActivePage(page);
            return page->Caption();
        }
        return QString();
    }
    QString TabCaptionNaming(const QString& ANeedle) {
        TPageControl* pages = App->Form->pcMain;
        for (int k = 0; k < pages->PageCount(); ++k)
            if (TTabSheet* page = pages->Pages(k); page && page->Caption().contains(ANeedle))
                return page->Caption();
        return QString();
    }
};

// The name written on the second meter: its dump, its record and its tab take it, the first
// meter's stay; the open dialog shows the second meter's record itself, the name included.
TEST_F(AcceptedE2E, ABlockWrittenReachesItsOwnMetersRecordAndTheOpenDialogShowsIt) {
    ASSERT_TRUE(WaitFor([&] { return !TabCaptionNaming("LAB-B").isEmpty(); }));
    ASSERT_FALSE(ShowTabOf("LAB-B").isEmpty());
    bool shown = false;
    App->Prompter.FOnDialog = [&](QDialog* ADialog) {
        auto* setup = dynamic_cast<TFormZOR8Setup*>(ADialog);
        if (!setup) return int(QDialog::Rejected);
        QTimer::singleShot(0, setup, [&, setup] {
            TFrameConfig* f = setup->Frame();
            if (!WaitFor([f] { return !f->IsWriting(); }, 30000)) {
                ADD_FAILURE() << "the meter never answered the setup's announcement";
            } else {
                EXPECT_EQ(f->MeterControl().CommID, SimB.Path);
                f->FrameZORGeneral1->EditCompanyName->setText(QStringLiteral("LAB-B2"));
                f->FrameZORGeneral1->BtnEnter()->click();
                EXPECT_TRUE(WaitFor([f] { return !f->IsWriting(); }, 30000));
                EXPECT_EQ(f->Chain()->State(), TChainState::Done);
                // While the dialog is open, what it shows is the program's record of its meter.
                EXPECT_EQ(&f->MeterControl(), gMeterControlList->Find(SimB.Path));
                EXPECT_EQ(f->OrgnizationName(), QStringLiteral("LAB-B2"));
                EXPECT_EQ(f->FrameZORGeneral1->CompanyName(), QStringLiteral("LAB-B2"));
                shown = true;
            }
            setup->BtnExit()->click();
        });
        return setup->exec();
    };
    App->Form->ActionSetup->trigger();
    App->Prompter.FOnDialog = nullptr;
    EXPECT_TRUE(shown);
    EXPECT_EQ(MeterName(SimB), QStringLiteral("LAB-B2"));
    EXPECT_EQ(MeterName(SimA), QStringLiteral("LAB-A"));
    EXPECT_EQ(MeterTextToString(ListRecord(SimB.Path).ZOR8MeterCurrentState.OrgName),
              QStringLiteral("LAB-B2"));
    EXPECT_EQ(MeterTextToString(ListRecord(SimA.Path).ZOR8MeterCurrentState.OrgName),
              QStringLiteral("LAB-A"));
    EXPECT_FALSE(TabCaptionNaming("LAB-B2").isEmpty());
    EXPECT_FALSE(TabCaptionNaming("LAB-A").isEmpty());
}

}  // namespace
