// Stored files on the meter, end to end: the program's main window in this process with every
// real layer, a simulated meter with a card on a pseudo-terminal, and the "File Down" window
// opened from the menu. Downloads are compared value by value with the card's formula; deletion,
// cancel, a meter that stops answering, refuses or answers late, and a meter unplugged while the
// window is open, each checked where it lands: the files under Data/ (also after the program's
// exit) and the page's data map. A file cut short is fetched again whole. Also the append of a
// recording that ran before the program came, read from the buffer and from a card that grows
// or not during the read, or cut short; a file cut short whose card copy is deleted or formatted
// away; a card that holds less than its list or its head counts; a list piece received twice;
// the window's failure lines in Chinese and French; and the scan.

#include <iostream>

#include "e2e_download_testutil.h"
#include "uFormScanMeter.h"
#include "uRecordingAppendChain.h"

using namespace e2etest;
using namespace inproc;

namespace {

using namespace e2edown;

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
    // The replies were the window's: the page did not comment on each of them.
    EXPECT_EQ(QString::fromStdString(App.DebugText())
                  .count(QStringLiteral("不在追加操作模式下,读取的文件数据不予理会.")),
              0);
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

TEST_F(E2EDownload, CancelInTheMiddleKeepsAnIncompleteFileThatNoAutomaticSaveWrites) {
    StartWith({"--card-files", "1", "--card-groups", "20000"});
    int progressAtCancel = 0;
    QString name;
    App.OnNextDialog<TFormZOR8DownLoad>([&](TFormZOR8DownLoad& D) {
        WaitList(D);
        name = D.ListChain()->Files().at(0).FileName;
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
    // No file was written; the data map lists what came, in red, with its count.
    EXPECT_TRUE(DataFiles(App).isEmpty());
    ExpectIncompleteEntry(Sim.Path, name, progressAtCancel, 20000);
    // A request already under way when Cancel came is let through; nothing follows it.
    WaitFor([] { return false; }, 200);
    const qsizetype seen = Sim.LogSoFar().size();
    WaitFor([] { return false; }, 300);
    EXPECT_FALSE(Sim.LogSoFar().mid(seen).contains(QStringLiteral("(0x73)")));
    // File > Exit saves what is unsaved, but not a file cut short.
    App.Prompter.FOnDialog = nullptr;
    App.Prompter.DialogResult = QDialog::Accepted;
    App.Form->ActionExit->trigger();
    EXPECT_TRUE(DataFiles(App).isEmpty()) << DataFiles(App).join(' ').toStdString();
    EXPECT_TRUE(QString::fromStdString(App.DebugText())
                    .contains(name + QStringLiteral("]不完整,不自动保存")));
}

TEST_F(E2EDownload, AFileCutShortIsFetchedAgainWholeAndTheUserMaySaveWhatCame) {
    StartWith({"--card-files", "1", "--card-groups", "3000"});
    QString name;
    int got = 0;
    App.OnNextDialog<TFormZOR8DownLoad>([&](TFormZOR8DownLoad& D) {
        WaitList(D);
        name = D.ListChain()->Files().at(0).FileName;
        D.BtnALL()->click();
        D.BtnOK()->click();
        ASSERT_TRUE(WaitFor([&] {
            const TFileListData* f = D.DownloadChain()->CurrentFile();
            return f && f->RecordCount >= 90;
        }));
        got = D.DownloadChain()->CurrentFile()->RecordCount;
        D.BtnCancel()->click();
    });
    App.Form->ActionDownload->trigger();
    ExpectIncompleteEntry(Sim.Path, name, got, 3000);
    // The user keeps what came: its name says it is incomplete, its head counts its rows.
    TFrameZOR8RunData* frame = RunData(Sim.Path);
    ASSERT_TRUE(frame);
    frame->pSelectDataMapFile(name);
    frame->pOnActionSaveExecute();
    // Beside the whole downloads: one place for the copies of one card file.
    const QString kept = name + QStringLiteral("_incomplete.csv");
    ASSERT_EQ(DataFiles(App), QStringList{kept});
    EXPECT_EQ(int(ReadRows(App.Dir.Path(QStringLiteral("Data/") + kept)).size()), got);

    // Downloaded again, the whole file takes the entry's place and lands under its own name.
    App.OnNextDialog<TFormZOR8DownLoad>([&](TFormZOR8DownLoad& D) {
        WaitList(D);
        D.BtnALL()->click();
        D.BtnOK()->click();
    });
    App.Form->ActionDownload->trigger();
    ExpectCardFile(DataFile(App, name), 1, 3000);
    EXPECT_EQ(MapRows(Sim.Path, name), 3000);
    ASSERT_TRUE(MapEntry(Sim.Path, name));
    EXPECT_TRUE(MapEntry(Sim.Path, name)->toolTip(0).isEmpty());
    EXPECT_EQ(int(ReadRows(App.Dir.Path(QStringLiteral("Data/") + kept)).size()), got);
}

TEST_F(E2EDownload, ALateAnswerIsTakenOnceAndTheFileArrivesWhole) {
    StartWith({"--card-files", "1", "--card-groups", "120"});
    App.OnNextDialog<TFormZOR8DownLoad>([&](TFormZOR8DownLoad& D) {
        WaitList(D);
        D.pSetTimeouts(300, 3);
        // The answer to the third data request comes after the answer to its resend.
        ASSERT_TRUE(Sim.Control(QStringLiteral("card-fault late 3")));
        D.BtnALL()->click();
        D.BtnOK()->click();
    });
    App.Form->ActionDownload->trigger();
    EXPECT_FALSE(Sim.WaitLog(QStringLiteral("the late data reply goes out now"), 5000).isEmpty());
    const QStringList files = DataFiles(App);
    ASSERT_EQ(files.size(), 1);
    ExpectCardFile(App.Dir.Path(QStringLiteral("Data/") + files[0]), 1, 120);
}

TEST_F(E2EDownload, ARefusedRequestLeavesTheFileIncompleteAndTheWindowSaysSo) {
    StartWith({"--card-files", "1", "--card-groups", "300"});
    QString name, status;
    App.OnNextDialog<TFormZOR8DownLoad>([&](TFormZOR8DownLoad& D) {
        WaitList(D);
        name = D.ListChain()->Files().at(0).FileName;
        ASSERT_TRUE(Sim.Control(QStringLiteral("card-fault refuse 2")));
        D.BtnALL()->click();
        D.BtnOK()->click();
        ASSERT_TRUE(WaitFor([&] { return !D.DownloadChain()->IsRunning(); }));
        status = D.StatusText();
        EXPECT_EQ(D.FileList()->item(0)->foreground().color(), QColor(0xB0, 0, 0));
        D.reject();
    });
    App.Form->ActionDownload->trigger();
    EXPECT_TRUE(status.contains(QStringLiteral("File [") + name +
                                QStringLiteral("] is incomplete: only 9 of 300 groups arrived")))
        << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("refused"))) << status.toStdString();
    EXPECT_TRUE(DataFiles(App).isEmpty());
    ExpectIncompleteEntry(Sim.Path, name, 9, 300);
}

TEST_F(E2EDownload, AFileWhoseGroupLengthNoGroupCanHaveIsNeverWrittenAsWhole) {
    StartWith({"--card-files", "2", "--card-groups", "50", "--card-odd-len", "7"});
    QStringList names;
    App.OnNextDialog<TFormZOR8DownLoad>([&](TFormZOR8DownLoad& D) {
        WaitList(D);
        for (const TFileListData& f : D.ListChain()->Files()) names << f.FileName;
        D.BtnALL()->click();
        D.BtnOK()->click();
        ASSERT_TRUE(WaitFor([&] { return !D.DownloadChain()->IsRunning(); }));
        EXPECT_TRUE(D.isVisible());
        D.reject();
    });
    App.Form->ActionDownload->trigger();
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(DataFiles(App), QStringList{names[0] + QStringLiteral(".csv")});
    EXPECT_TRUE(
        QString::fromStdString(App.DebugText()).contains(QStringLiteral("]的每组数据长度[7]无效")));
    ASSERT_TRUE(RunData(Sim.Path));
    EXPECT_TRUE(RunData(Sim.Path)->fIsIncompleteFile(names[1]));
}

TEST_F(E2EDownload, AFileDownloadedAgainInALaterRunIsSaidToBeTheSameRecording) {
    StartWith({"--card-files", "1", "--card-groups", "30"});
    QString name;
    auto download = [&] {
        App.OnNextDialog<TFormZOR8DownLoad>([&](TFormZOR8DownLoad& D) {
            WaitList(D);
            name = D.ListChain()->Files().at(0).FileName;
            D.BtnALL()->click();
            D.BtnOK()->click();
        });
        App.Form->ActionDownload->trigger();
    };
    download();
    ASSERT_EQ(DataFiles(App), QStringList{name + QStringLiteral(".csv")});
    // The page forgets it, as a new run of the program would.
    TFrameZOR8RunData* frame = RunData(Sim.Path);
    ASSERT_TRUE(frame);
    frame->pSelectDataMapFile(name);
    frame->pDeleteSelectedFile();
    download();
    EXPECT_EQ(DataFiles(App),
              (QStringList{name + QStringLiteral(".csv"), name + QStringLiteral("_1.csv")}));
    ExpectCardFile(DataFile(App, name + QStringLiteral("_1")), 1, 30);
    const QString debug = QString::fromStdString(App.DebugText());
    EXPECT_TRUE(debug.contains(QStringLiteral("]是同一个记录(仪表序列号[SIM0000001]")));
    EXPECT_FALSE(debug.contains(QStringLiteral("属于另一个记录")));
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

TEST_F(E2EDownload, AMeterUnpluggedMidDownloadWritesNoFileAndTellsTheUserWhy) {
    StartWith({"--card-files", "1", "--card-groups", "6000", "--org", "UNPLUG"});
    QString reason, name;
    App.OnNextDialog<TFormZOR8DownLoad>([&](TFormZOR8DownLoad& D) {
        WaitList(D);
        name = D.ListChain()->Files().at(0).FileName;
        D.BtnALL()->click();
        D.BtnOK()->click();
        // Unplugged after five data requests.
        ASSERT_TRUE(WaitFor([&] {
            const TFileListData* f = D.DownloadChain()->CurrentFile();
            return f && f->RecordCount >= 45;
        }));
        QPointer<TFormZOR8DownLoad> alive(&D);
        Sim.P.write("hangup\n");
        ASSERT_TRUE(WaitFor([&] { return !alive || !alive->isVisible(); }));
        if (alive) reason = alive->GoneReason();
    });
    App.Form->ActionDownload->trigger();
    EXPECT_EQ(reason, QStringLiteral("The meter was disconnected."));
    EXPECT_EQ(gZOR8ControlUSL->fFindPage(Sim.Path), nullptr);
    // Where the user looks: a message after the window closed, with what was cut short.
    ASSERT_TRUE(WaitFor([&] {
        for (const QString& a : App.Prompter.Asked)
            if (a.contains(QStringLiteral("The meter was disconnected."))) return true;
        return false;
    }));
    QString told;
    for (const QString& a : App.Prompter.Asked)
        if (a.contains(QStringLiteral("The meter was disconnected."))) told = a;
    EXPECT_TRUE(told.startsWith(QStringLiteral("File Down|"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("File [") + name + QStringLiteral("] is incomplete")))
        << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral(" of 6000 groups"))) << told.toStdString();
    // The page went, and nothing cut short went to disk with it, nor at the program's exit.
    EXPECT_TRUE(DataFiles(App).isEmpty()) << DataFiles(App).join(' ').toStdString();
    App.Prompter.FOnDialog = nullptr;
    App.Prompter.DialogResult = QDialog::Accepted;
    App.Form->ActionExit->trigger();
    EXPECT_TRUE(DataFiles(App).isEmpty()) << DataFiles(App).join(' ').toStdString();
    // The window and the page are gone; what they left to be deleted goes without harm.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// ---- A file cut short whose card copy goes ----

enum class TCardGoes { Delete, Format };
struct TCardGoesCase {
    const char* Name;
    TCardGoes How;
    bool Agreed;  // the user's answer to the question that names the file
};

class E2ECardCopyGoes : public E2EDownload, public ::testing::WithParamInterface<TCardGoesCase> {
protected:
    // A download of the card's one file, cancelled once AAtLeast groups came; the groups kept.
    int CancelDownload(int AAtLeast, QString& AName) {
        int got = 0;
        App.OnNextDialog<TFormZOR8DownLoad>([&](TFormZOR8DownLoad& D) {
            WaitList(D);
            AName = D.ListChain()->Files().at(0).FileName;
            D.BtnALL()->click();
            D.BtnOK()->click();
            ASSERT_TRUE(WaitFor([&] {
                const TFileListData* f = D.DownloadChain()->CurrentFile();
                return f && f->RecordCount >= AAtLeast;
            }));
            got = D.DownloadChain()->CurrentFile()->RecordCount;
            D.BtnCancel()->click();
        });
        App.Form->ActionDownload->trigger();
        return got;
    }
    // The files the card lists now.
    int CardFiles() {
        int listed = -1;
        App.OnNextDialog<TFormZOR8DownLoad>([&](TFormZOR8DownLoad& D) {
            WaitList(D);
            listed = D.FileList()->count();
            D.reject();
        });
        App.Form->ActionDownload->trigger();
        return listed;
    }
};

TEST_P(E2ECardCopyGoes, TheQuestionNamesTheFileAndItsRowsSurviveTheExit) {
    const TCardGoesCase& c = GetParam();
    StartWith({"--card-files", "1", "--card-groups", "20000"});
    QString name;
    const int got = CancelDownload(100, name);
    ASSERT_GE(got, 100);
    ExpectIncompleteEntry(Sim.Path, name, got, 20000);
    App.Prompter.Answer = c.Agreed;
    if (c.How == TCardGoes::Delete) {
        App.OnNextDialog<TFormZOR8DownLoad>([&](TFormZOR8DownLoad& D) {
            WaitList(D);
            D.FileList()->item(0)->setCheckState(Qt::Checked);
            D.BtnDelete()->click();
            if (c.Agreed) ASSERT_TRUE(WaitFor([&] { return D.FileList()->count() == 0; }));
            EXPECT_EQ(D.DeleteChain()->State(), c.Agreed ? TChainState::Done : TChainState::Idle);
            D.reject();
        });
        App.Form->ActionDownload->trigger();
    } else {
        App.Form->ActionClearZORMemory->trigger();
        if (c.Agreed) ASSERT_FALSE(Sim.WaitLog(QStringLiteral("card formatted"), 10000).isEmpty());
    }
    // The question named the file and what it holds.
    const QString asked = App.Prompter.Asked.join(QLatin1Char('\n'));
    EXPECT_TRUE(asked.contains(name + QStringLiteral(" (%1/20000)").arg(got)))
        << asked.toStdString();
    EXPECT_TRUE(asked.contains(QStringLiteral("_incomplete.csv"))) << asked.toStdString();
    const QString kept = name + QStringLiteral("_incomplete.csv");
    if (c.Agreed) {
        // Once the meter acknowledged, the page holds all there is of it, and automatic saving
        // keeps it at once.
        ASSERT_TRUE(WaitFor([&] {
            QTreeWidgetItem* item = MapEntry(Sim.Path, name);
            return item && item->toolTip(0).contains(QStringLiteral("card holds no more"));
        }));
        EXPECT_EQ(DataFiles(App), QStringList{kept});
    }
    App.Prompter.Answer = true;
    EXPECT_EQ(CardFiles(), c.Agreed ? 0 : 1);
    App.Prompter.FOnDialog = nullptr;
    App.Prompter.DialogResult = QDialog::Accepted;
    App.Form->ActionExit->trigger();
    if (c.Agreed) {
        ASSERT_EQ(DataFiles(App), QStringList{kept});
        ExpectCardFile(App.Dir.Path(QStringLiteral("Data/") + kept), 1, got);
    } else {
        // The card still holds it whole: no automatic save writes what came.
        EXPECT_TRUE(DataFiles(App).isEmpty()) << DataFiles(App).join(' ').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Card, E2ECardCopyGoes,
    ::testing::Values(TCardGoesCase{"Deleted", TCardGoes::Delete, true},
                      TCardGoesCase{"Formatted", TCardGoes::Format, true},
                      TCardGoesCase{"DeleteRefusedByTheUser", TCardGoes::Delete, false},
                      TCardGoesCase{"FormatRefusedByTheUser", TCardGoes::Format, false}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// ---- A card that holds less than its list or its head counts ----

struct TShortCardCase {
    const char* Name;
    QStringList SimArgs;
    int Rows, Total;
};

class E2EShortCard : public E2EDownload, public ::testing::WithParamInterface<TShortCardCase> {};

TEST_P(E2EShortCard, WhatTheCardHoldsIsSavedMarkedIncompleteWithALineThatSaysSo) {
    const TShortCardCase& c = GetParam();
    StartWith(QStringList{"--card-files", "1", "--card-groups", "12"} + c.SimArgs);
    QString name, status;
    App.OnNextDialog<TFormZOR8DownLoad>([&](TFormZOR8DownLoad& D) {
        WaitList(D);
        name = D.ListChain()->Files().at(0).FileName;
        D.BtnALL()->click();
        D.BtnOK()->click();
        ASSERT_TRUE(WaitFor([&] { return !D.DownloadChain()->IsRunning(); }));
        EXPECT_EQ(D.DownloadChain()->State(), TChainState::Done);
        status = D.StatusText();
        D.reject();
    });
    App.Form->ActionDownload->trigger();
    const QString kept = name + QStringLiteral("_incomplete.csv");
    EXPECT_TRUE(status.contains(QStringLiteral("File [%1] is incomplete on the meter's card: it "
                                               "holds only %2 of %3 groups")
                                    .arg(name)
                                    .arg(c.Rows)
                                    .arg(c.Total)))
        << status.toStdString();
    EXPECT_TRUE(status.contains(kept)) << status.toStdString();
    ASSERT_EQ(DataFiles(App), QStringList{kept});
    ExpectCardFile(App.Dir.Path(QStringLiteral("Data/") + kept), 1, c.Rows);
    ASSERT_TRUE(MapEntry(Sim.Path, name));
    EXPECT_TRUE(MapEntry(Sim.Path, name)
                    ->toolTip(0)
                    .contains(QStringLiteral("only %1 of %2 groups, and the meter's card holds "
                                             "no more")
                                  .arg(c.Rows)
                                  .arg(c.Total)));
    // The exit writes nothing more, and nothing under the file's own name.
    App.Prompter.FOnDialog = nullptr;
    App.Prompter.DialogResult = QDialog::Accepted;
    App.Form->ActionExit->trigger();
    EXPECT_EQ(DataFiles(App), QStringList{kept});
}

INSTANTIATE_TEST_SUITE_P(
    Card, E2EShortCard,
    ::testing::Values(
        // Groups of 55 bytes: the head counts 20 over a size that holds 12.
        TShortCardCase{"HeadCountsMoreThanTheSize", {"--card-head-groups", "20"}, 12, 20},
        // The size counts 20; the second reply carries 3 groups where 9 were asked.
        TShortCardCase{"ARepliesShorterThanAsked", {"--card-listed-size", "1620"}, 12, 20},
        // Not even its head: no group can be read, the head's 12 are not there.
        TShortCardCase{"ASizeBelowAHead", {"--card-listed-size", "300"}, 0, 12}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(E2EDownload, AListPieceReceivedTwiceListsItsFilesOnceAndAllAreDeleted) {
    StartWith({"--card-files", "3", "--card-list-part", "1", "--card-list-twice", "1"});
    App.OnNextDialog<TFormZOR8DownLoad>([&](TFormZOR8DownLoad& D) {
        WaitList(D);
        ASSERT_EQ(D.FileList()->count(), 3);
        QStringList names;
        for (int i = 0; i < D.FileList()->count(); ++i) names << D.FileList()->item(i)->text();
        names.removeDuplicates();
        EXPECT_EQ(names.size(), 3);
        D.BtnALL()->click();
        D.BtnDelete()->click();
        ASSERT_TRUE(WaitFor([&] { return D.FileList()->count() == 0; }));
        EXPECT_EQ(D.DeleteChain()->State(), TChainState::Done);
        D.pInit();
        WaitList(D);
        EXPECT_EQ(D.FileList()->count(), 0);
        D.reject();
    });
    App.Form->ActionDownload->trigger();
    EXPECT_TRUE(Sim.LogSoFar().contains(QStringLiteral("list part 1 goes twice")));
    EXPECT_FALSE(Sim.LogSoFar().contains(QStringLiteral("refused card command")));
}

// ---- The window's lines in the interface's language ----

struct TDownTextCase {
    const char* Name;
    int Language;
    const char* Fault;  // a control word of the simulated meter, before the exchange
    bool Delete;        // the exchange: a deletion, else a download
    const char* Said;   // %1: the file's name
};

class E2EDownTexts : public E2EDownload, public ::testing::WithParamInterface<TDownTextCase> {};

TEST_P(E2EDownTexts, FailuresAndTimeOutsAreSaidInTheUsersLanguage) {
    const TDownTextCase& c = GetParam();
    StartWith({"--card-files", "1", "--card-groups", "30"});
    TLanguageScope restore(gSystemRunData.LanguageID);
    gZOR8ControlUSL->pSwitchLanguage(c.Language);
    QString name, status;
    App.OnNextDialog<TFormZOR8DownLoad>([&](TFormZOR8DownLoad& D) {
        WaitList(D);
        name = D.ListChain()->Files().at(0).FileName;
        D.pSetTimeouts(300, 1);
        ASSERT_TRUE(Sim.Control(QString::fromLatin1(c.Fault)));
        D.FileList()->item(0)->setCheckState(Qt::Checked);
        TRequestChain* chain = c.Delete ? static_cast<TRequestChain*>(D.DeleteChain())
                                        : static_cast<TRequestChain*>(D.DownloadChain());
        (c.Delete ? D.BtnDelete() : D.BtnOK())->click();
        ASSERT_TRUE(WaitFor([&] { return chain->State() == TChainState::Failed; }));
        // A deletion ends once the card's list was asked what became of the file.
        if (c.Delete) {
            ASSERT_TRUE(WaitFor([&] { return !D.CardChange()->IsRunning(); }));
        }
        status = D.StatusText();
        D.reject();
    });
    App.Form->ActionDownload->trigger();
    const QString said = QString::fromUtf8(c.Said).arg(name);
    EXPECT_TRUE(status.contains(said)) << status.toStdString() << "\n" << said.toStdString();
    // A meter that refuses everything refuses its list too: the outcome is not known.
    if (c.Delete) {
        EXPECT_TRUE(status.contains(
            QStringLiteral("On ne sait pas si l'appareil a supprimé %1 : la liste des fichiers de "
                           "la carte n'a pas pu être lue entière pour le vérifier.")
                .arg(name)))
            << status.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Languages, E2EDownTexts,
    ::testing::Values(
        TDownTextCase{"ChineseRefusal", alChinese, "card-fault refuse 1", false,
                      "仪表拒绝了文件[%1]地址[520]的数据."},
        TDownTextCase{"FrenchTimeOut", alFrench, "card-fault silent 1 2", false,
                      "Pas de réponse de l'appareil pour les données de %1 à 520 (envoyé 2 fois)."},
        TDownTextCase{"FrenchRefusedDeletion", alFrench, "refuse on", true,
                      "L'appareil a refusé la suppression de %1."}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

class E2EAppend : public E2EDownload, public ::testing::WithParamInterface<const char*> {};

TEST_P(E2EAppend, ARecordingThatRanBeforeTheProgramCameIsSavedFromItsFirstGroup) {
    // 150 samples before the program comes: the newest 40 in the meter's buffer, the rest on
    // its card, which grows during the read or keeps what it had when described.
    ASSERT_TRUE(Sim.Start({"--rate", "20", "--start-running", "--start-samples", "150", "--org",
                           "E2E-APPEND", "--append-card", GetParam()}));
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
    EXPECT_EQ(files.size(), 1);
    EXPECT_FALSE(files.first().contains(QStringLiteral("_incomplete")));
}

INSTANTIATE_TEST_SUITE_P(Card, E2EAppend, ::testing::Values("grows", "fixed"));

TEST_F(E2EDownload, AnAppendCutShortIsNeverSavedAsWholeAndItsCardFileIsFetchedWhole) {
    // 3000 samples before the program comes; from the fifth card read on the meter is silent.
    ASSERT_TRUE(Sim.Start({"--rate", "20", "--start-running", "--start-samples", "3000", "--org",
                           "E2E-CUT", "--append-card", "fixed"}));
    ASSERT_TRUE(Sim.Control(QStringLiteral("card-fault silent 5 100")));
    App.Start({Sim.Path});
    ASSERT_TRUE(App.WaitMeter(Sim.Path));
    TFrameZOR8RunData* frame = RunData(Sim.Path);
    ASSERT_TRUE(frame);
    gZOR8ControlUSL->fSession(Sim.Path)->AppendChain()->FTimeoutMs = 200;
    ASSERT_TRUE(WaitFor([&] { return frame->AcquisionHandleMode() == 1; }, 60000));
    const QString name = frame->CurrentMeterFileName();
    ASSERT_TRUE(frame->fIsIncompleteFile(name));
    ASSERT_TRUE(MapEntry(Sim.Path, name));
    EXPECT_EQ(MapEntry(Sim.Path, name)->foreground(0).color(), QColor(0xB0, 0, 0));
    // 40 buffered and four card reads of nine, of all the recording held when described.
    const QString tip = MapEntry(Sim.Path, name)->toolTip(0);
    const auto m = QRegularExpression(QStringLiteral("only 76 of (\\d+) groups")).match(tip);
    ASSERT_TRUE(m.hasMatch()) << tip.toStdString();
    EXPECT_GE(m.captured(1).toInt(), 3000);

    // Its stop with automatic saving on keeps the samples it holds under the marked name only.
    ASSERT_TRUE(Sim.Control(QStringLiteral("card-fault silent 1000 1")));
    ASSERT_TRUE(Sim.Control(QStringLiteral("stop")));
    ASSERT_TRUE(WaitFor([&] { return frame->CurrentMeterFileName().isEmpty(); }));
    const int held = frame->ZOR8CSVFileHeadList()->at(name).csvData->Count();
    const QStringList cut = DataFiles(App);
    ASSERT_EQ(cut,
              QStringList{QStringLiteral("E2E-CUT/") + name + QStringLiteral("_incomplete.csv")});
    EXPECT_EQ(ReadRows(App.Dir.Path(QStringLiteral("Data/") + cut[0])).size(), size_t(held));

    // The card file, stored whole now, is downloaded in its place.
    ASSERT_TRUE(App.WaitHostReady());
    int listed = 0;
    App.OnNextDialog<TFormZOR8DownLoad>([&](TFormZOR8DownLoad& D) {
        WaitList(D);
        listed = D.FileList()->count();
        D.BtnALL()->click();
        D.BtnOK()->click();
    });
    App.Form->ActionDownload->trigger();
    ASSERT_EQ(listed, 1);
    EXPECT_FALSE(frame->fIsIncompleteFile(name));
    const QString file = DataFile(App, name);
    const auto rows = ReadRows(file);
    ASSERT_GT(rows.size(), 3000u);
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

TEST_F(E2EDownload, AScanWaitsForASlowDetectionAndNeverMarksAPortItDidNotTry) {
    StartWith({"--org", "FIRST"});
    TSim a, b;
    ASSERT_TRUE(a.Start({"--org", "SECOND", "--sn", "SIM0000002"}));
    ASSERT_TRUE(b.Start({"--org", "SECOND", "--sn", "SIM0000002"}));
    // The port the scan comes to first stays silent: its detection takes longer than the
    // scan's own wait, and only then is the other one greeted.
    const bool aFirst = a.Path.compare(b.Path, Qt::CaseInsensitive) < 0;
    TSim& slow = aFirst ? a : b;
    TSim& meter = aFirst ? b : a;
    ASSERT_TRUE(slow.Control(QStringLiteral("silent on")));
    qputenv(
        "ZOR8_EXTRA_PORTS",
        (Sim.Path + QLatin1Char(':') + slow.Path + QLatin1Char(':') + meter.Path).toLocal8Bit());
    App.OnNextDialog<TFormScanMeter>([&](TFormScanMeter& D) {
        D.Scan().FWaitMs = 300;
        int rowSlow = -1, rowMeter = -1;
        for (int i = 0; i < D.ListView()->topLevelItemCount(); ++i) {
            if (D.ListView()->topLevelItem(i)->text(0) == slow.Path) rowSlow = i;
            if (D.ListView()->topLevelItem(i)->text(0) == meter.Path) rowMeter = i;
        }
        ASSERT_GE(rowSlow, 0);
        ASSERT_GT(rowMeter, rowSlow);
        D.BtnStart()->click();
        ASSERT_TRUE(WaitFor([&] { return !D.Scan().IsScanning(); }, 60000));
        EXPECT_EQ(D.ListView()->topLevelItem(rowSlow)->text(2), QStringLiteral("No Meter."));
        EXPECT_EQ(D.ListView()->topLevelItem(rowMeter)->text(2),
                  QStringLiteral("Meter[SECOND] Detected."));
        D.reject();
    });
    App.Form->ActionCOMSetup->trigger();
    EXPECT_TRUE(App.WaitMeter(meter.Path));
}

TEST_F(E2EDownload, AScanOfASilentPortSaysWhatItWaitsForAndExitStopsIt) {
    StartWith({"--org", "FIRST"});
    TSim a, b;
    ASSERT_TRUE(a.Start({"--org", "SECOND", "--sn", "SIM0000002"}));
    ASSERT_TRUE(b.Start({"--org", "SECOND", "--sn", "SIM0000002"}));
    // The port the scan comes to first stays silent; the meter after it is never greeted.
    const bool aFirst = a.Path.compare(b.Path, Qt::CaseInsensitive) < 0;
    TSim& silent = aFirst ? a : b;
    TSim& meter = aFirst ? b : a;
    ASSERT_TRUE(silent.Control(QStringLiteral("silent on")));
    qputenv(
        "ZOR8_EXTRA_PORTS",
        (Sim.Path + QLatin1Char(':') + silent.Path + QLatin1Char(':') + meter.Path).toLocal8Bit());
    App.OnNextDialog<TFormScanMeter>([&](TFormScanMeter& D) {
        int row = -1;
        for (int i = 0; i < D.ListView()->topLevelItemCount(); ++i)
            if (D.ListView()->topLevelItem(i)->text(0) == silent.Path) row = i;
        ASSERT_GE(row, 0);
        D.BtnStart()->click();
        EXPECT_EQ(D.ListView()->topLevelItem(row)->text(2),
                  QStringLiteral("Waiting for an answer..."));
        ASSERT_TRUE(gZOR8MeterBLL->IsDetecting());
        // Exit works while the port's detection still waits for its own give-up.
        EXPECT_TRUE(D.BtnExit()->isEnabled());
        D.BtnExit()->click();
        EXPECT_FALSE(D.isVisible());
        EXPECT_FALSE(D.Scan().IsScanning());
    });
    App.Form->ActionCOMSetup->trigger();
    // The silent port's detection ends by itself; the scan does not go on to the meter.
    ASSERT_TRUE(WaitFor(
        [&] {
            return QString::fromStdString(App.DebugText())
                .contains(QStringLiteral("通信标识[") + silent.Path +
                          QStringLiteral("]返回结果[无回应]"));
        },
        60000));
    EXPECT_FALSE(gZOR8MeterBLL->IsDetecting());
    EXPECT_EQ(gZOR8ControlUSL->fFindPage(meter.Path), nullptr);
    EXPECT_FALSE(meter.LogSoFar().contains(QStringLiteral("rx read")));
}

}  // namespace
