// Stored files on the meter, end to end: the program's main window in this process with every
// real layer, a simulated meter with a card on a pseudo-terminal, and the "File Down" window
// opened from the menu. Downloads are compared value by value with the card's formula; deletion,
// cancel, a meter that stops answering, and a meter unplugged while the window is open. Also the
// append of a recording that ran before the program came, read from the buffer and the card, and
// a scan that finds a second meter.

#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <cmath>
#include <iostream>

#include "inprocess_testutil.h"
#include "uFormScanMeter.h"
#include "uFormZOR8DownLoad.h"
#include "uFrameZOR8Meter.h"
#include "uFrameZOR8RunData.h"

using namespace e2etest;
using namespace inproc;

namespace {

// Every row of a downloaded file of card file AK: indices 1..AGroups without a gap, each value
// the card's 100 k + item + 0.01 n up to one unit factor per column.
void ExpectCardFile(const QString& AFile, int AK, int AGroups) {
    const auto rows = ReadRows(AFile);
    ASSERT_EQ(int(rows.size()), AGroups) << AFile.toStdString();
    const std::vector<std::pair<int, int>> columns = {{1, 0}, {3, 1}, {4, 2}, {5, 3}, {6, 4},
                                                      {7, 5}, {8, 6}, {9, 7}, {10, 8}};
    for (const auto& [col, item] : columns) {
        double factor = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            ASSERT_EQ(rows[i].Index, qint64(i + 1)) << AFile.toStdString();
            const double v = rows[i].Cells.value(col).toDouble();
            const double expected = 100.0 * AK + item + 0.01 * double(i + 1);
            if (factor == 0) factor = v / expected;
            ASSERT_NEAR(v, factor * expected, std::abs(factor * expected) * 2e-6 + 1e-6)
                << AFile.toStdString() << " row " << i << " column " << col;
        }
        const bool unitFactor = std::abs(factor - 1.0) < 1e-6 || std::abs(factor - 1e-3) < 1e-9 ||
                                std::abs(factor - 1e3) < 1e-3;
        EXPECT_TRUE(unitFactor) << factor;
    }
}

QString DataFile(TInProcessApp& AApp, const QString& AName) {
    return AApp.Dir.Path(QStringLiteral("Data/") + AName + QStringLiteral(".csv"));
}

class E2EDownload : public ::testing::Test {
protected:
    TSim Sim;
    TInProcessApp App;

    void StartWith(const QStringList& ASimArgs) {
        ASSERT_TRUE(Sim.Start(ASimArgs));
        App.Start({Sim.Path});
        ASSERT_TRUE(App.WaitMeter(Sim.Path)) << Sim.Out.toStdString();
        ASSERT_TRUE(App.Form->ActionDownload->isEnabled());
    }
    static void WaitList(TFormZOR8DownLoad& D) {
        ASSERT_TRUE(WaitFor([&] { return !D.ListChain()->IsRunning(); }));
    }
};

TEST_F(E2EDownload, TwoCardFilesArriveWholeAndAreSavedValueByValue) {
    StartWith({"--card-files", "2", "--card-groups", "120", "--card-list-part", "1"});
    QStringList names;
    App.OnNextDialog<TFormZOR8DownLoad>([&](TFormZOR8DownLoad& D) {
        WaitList(D);
        ASSERT_EQ(D.FileList()->count(), 2);
        for (const TFileListData& f : D.ListChain()->Files()) names << f.FileName;
        EXPECT_TRUE(D.FileList()->item(0)->text().endsWith(QStringLiteral("(120)")));
        D.BtnALL()->click();
        D.BtnOK()->click();
    });
    App.Form->ActionDownload->trigger();
    EXPECT_EQ(App.Prompter.DialogTitles.size(), 1);
    ASSERT_EQ(names.size(), 2);
    for (int k = 1; k <= 2; ++k) ExpectCardFile(DataFile(App, names[k - 1]), k, 120);
    if (HasFailure()) std::cerr << App.DebugText() << Sim.Out.toStdString();
}

TEST_F(E2EDownload, ADeletedFileLeavesTheListAndTheCard) {
    StartWith({"--card-files", "3", "--card-groups", "5"});
    QString victim;
    App.OnNextDialog<TFormZOR8DownLoad>([&](TFormZOR8DownLoad& D) {
        WaitList(D);
        ASSERT_EQ(D.FileList()->count(), 3);
        victim = D.ListChain()->Files()[1].FileName;
        D.FileList()->item(1)->setCheckState(Qt::Checked);
        D.BtnDelete()->click();
        ASSERT_TRUE(WaitFor([&] { return D.FileList()->count() == 2; }));
        // Listed again, the card holds the other two.
        D.pInit();
        WaitList(D);
        ASSERT_EQ(D.FileList()->count(), 2);
        EXPECT_FALSE(D.FileList()->item(0)->text().startsWith(victim));
        EXPECT_FALSE(D.FileList()->item(1)->text().startsWith(victim));
        D.reject();
    });
    App.Form->ActionDownload->trigger();
    EXPECT_FALSE(Sim.WaitLog(QStringLiteral("deleted ") + victim, 5000).isEmpty());
}

TEST_F(E2EDownload, AFormattedCardListsNoFile) {
    StartWith({"--card-files", "2"});
    ASSERT_TRUE(App.Form->ActionClearZORMemory->isEnabled());
    App.Form->ActionClearZORMemory->trigger();
    ASSERT_FALSE(Sim.WaitLog(QStringLiteral("card formatted: 2 files removed"), 10000).isEmpty());
    int listed = -1;
    App.OnNextDialog<TFormZOR8DownLoad>([&](TFormZOR8DownLoad& D) {
        WaitList(D);
        listed = D.FileList()->count();
        D.reject();
    });
    App.Form->ActionDownload->trigger();
    EXPECT_EQ(listed, 0);
}

TEST_F(E2EDownload, CancelInTheMiddleKeepsAnIncompleteFileAndStopsAsking) {
    StartWith({"--card-files", "1", "--card-groups", "20000"});
    int progressAtCancel = 0;
    App.OnNextDialog<TFormZOR8DownLoad>([&](TFormZOR8DownLoad& D) {
        WaitList(D);
        D.BtnALL()->click();
        D.BtnOK()->click();
        ASSERT_TRUE(WaitFor([&] {
            const TFileListData* f = D.DownloadChain()->CurrentFile();
            return f && f->RecordCount >= 200;
        }));
        progressAtCancel = D.DownloadChain()->CurrentFile()->RecordCount;
        D.BtnCancel()->click();
    });
    App.Form->ActionDownload->trigger();
    ASSERT_GT(progressAtCancel, 0);
    // No file was written, and the program asks for nothing more.
    EXPECT_TRUE(QDir(App.Dir.Path(QStringLiteral("Data"))).entryList({"*.csv"}).isEmpty());
    // A request already under way when Cancel came is let through; nothing follows it.
    WaitFor([] { return false; }, 200);
    const qsizetype seen = Sim.LogSoFar().size();
    WaitFor([] { return false; }, 300);
    EXPECT_FALSE(Sim.LogSoFar().mid(seen).contains(QStringLiteral("(0x73)")));
}

TEST_F(E2EDownload, AMeterThatStopsAnsweringEndsWithALineAndAUsableWindow) {
    StartWith({"--card-files", "1", "--card-groups", "300"});
    App.OnNextDialog<TFormZOR8DownLoad>([&](TFormZOR8DownLoad& D) {
        WaitList(D);
        D.pSetTimeouts(300, 1);
        // The second data request and its resend stay unanswered.
        ASSERT_TRUE(Sim.Control(QStringLiteral("card-fault silent 2 2")));
        D.BtnALL()->click();
        D.BtnOK()->click();
        ASSERT_TRUE(WaitFor([&] { return !D.DownloadChain()->IsRunning(); }));
        EXPECT_EQ(D.DownloadChain()->State(), TChainState::Failed);
        EXPECT_TRUE(D.StatusText().contains(QStringLiteral("did not answer")));
        EXPECT_TRUE(D.BtnOK()->isEnabled());
        EXPECT_TRUE(D.isVisible());
        D.reject();
    });
    App.Form->ActionDownload->trigger();
}

TEST_F(E2EDownload, AMeterUnpluggedWhileTheWindowIsOpenClosesItAndSaysWhy) {
    StartWith({"--card-files", "1", "--card-groups", "20000"});
    QString reason;
    App.OnNextDialog<TFormZOR8DownLoad>([&](TFormZOR8DownLoad& D) {
        WaitList(D);
        D.BtnALL()->click();
        D.BtnOK()->click();
        QPointer<TFormZOR8DownLoad> alive(&D);
        Sim.P.write("hangup\n");
        ASSERT_TRUE(WaitFor([&] { return !alive || !alive->isVisible(); }));
        if (alive) reason = alive->GoneReason();
    });
    App.Form->ActionDownload->trigger();
    EXPECT_EQ(reason, QStringLiteral("The meter was disconnected."));
    EXPECT_EQ(gZOR8ControlUSL->fFindPage(Sim.Path), nullptr);
    // The window and the page are gone; what they left to be deleted goes without harm.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(E2EDownload, ARecordingThatRanBeforeTheProgramCameIsSavedFromItsFirstGroup) {
    // 150 samples before the program comes: the newest 40 in the meter's buffer, the rest on
    // its card.
    ASSERT_TRUE(Sim.Start(
        {"--rate", "20", "--start-running", "--start-samples", "150", "--org", "E2E-APPEND"}));
    App.Start({Sim.Path});
    ASSERT_TRUE(App.WaitMeter(Sim.Path));
    auto* page = qobject_cast<TFrameZOR8Meter*>(gZOR8ControlUSL->fFindPage(Sim.Path)->fWidget());
    ASSERT_TRUE(page);
    // The append ends once the card has been read; live samples keep coming meanwhile.
    ASSERT_TRUE(WaitFor([&] { return page->FrameZOR8RunData1->AcquisionHandleMode() == 1; }));
    EXPECT_FALSE(Sim.Out.contains(QStringLiteral("refused")));
    ASSERT_TRUE(Sim.Control(QStringLiteral("stop")));
    QStringList files;
    ASSERT_TRUE(WaitFor([&] {
        files = QDir(App.Dir.Path(QStringLiteral("Data/E2E-APPEND"))).entryList({"*.csv"});
        return !files.isEmpty();
    }));
    const QString file = App.Dir.Path(QStringLiteral("Data/E2E-APPEND/") + files.first());
    const auto rows = ReadRows(file);
    ASSERT_GT(rows.size(), 150u);
    EXPECT_EQ(rows.front().Index, 1);
    ExpectSimSamples(rows, file);
}

TEST_F(E2EDownload, AScanFindsASecondMeterAddedAfterTheStart) {
    StartWith({"--org", "FIRST"});
    TSim second;
    ASSERT_TRUE(second.Start({"--org", "SECOND", "--sn", "SIM0000002"}));
    qputenv("ZOR8_EXTRA_PORTS", (Sim.Path + QLatin1Char(':') + second.Path).toLocal8Bit());
    App.OnNextDialog<TFormScanMeter>([&](TFormScanMeter& D) {
        int row = -1;
        for (int i = 0; i < D.ListView()->topLevelItemCount(); ++i)
            if (D.ListView()->topLevelItem(i)->text(0) == second.Path) row = i;
        ASSERT_GE(row, 0);
        D.BtnStart()->click();
        ASSERT_TRUE(WaitFor([&] { return !D.Scan().IsScanning(); }, 30000));
        EXPECT_EQ(D.ListView()->topLevelItem(row)->text(2),
                  QStringLiteral("Meter[SECOND] Detected."));
        EXPECT_EQ(D.Scan().Entries()[size_t(row)].CurrState, SCAN_STATE_CONNECTED);
        D.reject();
    });
    App.Form->ActionCOMSetup->trigger();
    EXPECT_TRUE(App.WaitMeter(second.Path));
}

}  // namespace
