// A deletion or a format of the card whose acknowledgement does not come, end to end: the
// program in this process, a simulated meter that carries out the request while it sends nothing
// ("silent on"). A download was cut short before, so the rows on this PC are all that may be left
// of the file. Answered on its repeat (the meter then refuses a deletion of a name it no longer
// has, and formats its empty card again), the program learns that the card copy went; never
// answered, it says the outcome is not known. Either way the rows are written under the marked
// name and are still there after the exit; checked against the card and the files under Data/.

#include <QLabel>
#include <iostream>

#include "e2e_download_testutil.h"

using namespace e2edown;

namespace {

enum class THow { Delete, Format };

struct TUnackedCase {
    const char* Name;
    THow How;
    bool AnsweredOnRepeat;
};

class E2EUnacknowledged : public E2EDownload, public ::testing::WithParamInterface<TUnackedCase> {
protected:
    // A download of the card's one file, cancelled once AAtLeast groups came.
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
    // Runs out every wait of the chains of AChange, the meter answering nothing.
    static void RunOut(TSDCardChange& AChange) {
        for (int turn = 0; turn < 40 && AChange.IsRunning(); ++turn)
            for (TRequestChain* c : AChange.Chains())
                if (c->IsRunning()) c->ElapseTimer();
        EXPECT_FALSE(AChange.IsRunning());
    }
    // Deletes the card's one file; returns the window's status line.
    QString Delete(const QString& AName, bool AAnsweredOnRepeat) {
        QString status;
        App.OnNextDialog<TFormZOR8DownLoad>([&](TFormZOR8DownLoad& D) {
            WaitList(D);
            D.pSetTimeouts(600000, 3);  // the test runs the waits out
            ASSERT_TRUE(Sim.Control(QStringLiteral("silent on")));
            D.FileList()->item(0)->setCheckState(Qt::Checked);
            D.BtnDelete()->click();
            ASSERT_FALSE(Sim.WaitLog(QStringLiteral("deleted ") + AName, 10000).isEmpty());
            if (AAnsweredOnRepeat) {
                ASSERT_TRUE(Sim.Control(QStringLiteral("silent off")));
                ASSERT_TRUE(D.DeleteChain()->ElapseTimer());
                ASSERT_TRUE(WaitFor([&] { return !D.CardChange()->IsRunning(); }));
                EXPECT_EQ(D.CardChange()->End(), TSDCardEnd::Done);
                EXPECT_TRUE(WaitFor([&] { return D.FileList()->count() == 0; }));
            } else {
                RunOut(*D.CardChange());
                EXPECT_EQ(D.CardChange()->End(), TSDCardEnd::NotKnown);
                EXPECT_EQ(D.FileList()->count(), 1);
                ASSERT_TRUE(Sim.Control(QStringLiteral("silent off")));
            }
            status = D.StatusText();
            D.reject();
        });
        App.Form->ActionDownload->trigger();
        return status;
    }
    // Formats the card; returns the prompt line the format ended with.
    QString Format(bool AAnsweredOnRepeat) {
        EXPECT_TRUE(Sim.Control(QStringLiteral("silent on")));
        App.Form->ActionClearZORMemory->trigger();
        EXPECT_FALSE(Sim.WaitLog(QStringLiteral("card formatted"), 10000).isEmpty());
        TSDCardChange* run = gZOR8ControlUSL->fFormatOf(Sim.Path);
        if (!run) {
            ADD_FAILURE() << "no format runs";
            return {};
        }
        if (AAnsweredOnRepeat) {
            EXPECT_TRUE(Sim.Control(QStringLiteral("silent off")));
            EXPECT_TRUE(run->FormatChain()->ElapseTimer());
        } else {
            RunOut(*run);
            EXPECT_EQ(run->End(), TSDCardEnd::NotKnown);
            EXPECT_TRUE(Sim.Control(QStringLiteral("silent off")));
        }
        EXPECT_TRUE(WaitFor([&] { return !gZOR8ControlUSL->fFormatOf(Sim.Path); }));
        return App.Form->PanelPrompt ? App.Form->PanelPrompt->text() : QString();
    }
    int CardFiles() {
        int listed = -1;
        App.OnNextDialog<TFormZOR8DownLoad>([&](TFormZOR8DownLoad& D) {
            WaitList(D);
            EXPECT_EQ(D.ListChain()->State(), TChainState::Done);
            listed = D.FileList()->count();
            D.reject();
        });
        App.Form->ActionDownload->trigger();
        return listed;
    }
};

TEST_P(E2EUnacknowledged, RowsOfAFileCutShortOutliveACardChangeWhoseAnswerWasLost) {
    const TUnackedCase& c = GetParam();
    StartWith({"--card-files", "1", "--card-groups", "20000"});
    QString name;
    const int got = CancelDownload(100, name);
    ASSERT_GE(got, 100);
    App.Prompter.Answer = true;  // the question that names the file
    const QString said =
        c.How == THow::Delete ? Delete(name, c.AnsweredOnRepeat) : Format(c.AnsweredOnRepeat);
    const QString notKnown =
        c.How == THow::Delete
            ? QStringLiteral("Whether the meter deleted %1 is not known").arg(name)
            : QStringLiteral("Whether the card was formatted is not known");
    EXPECT_EQ(said.contains(c.AnsweredOnRepeat ? QStringLiteral("not known") : notKnown),
              !c.AnsweredOnRepeat)
        << said.toStdString();
    if (c.How == THow::Format && !c.AnsweredOnRepeat) {
        EXPECT_TRUE(App.Prompter.Asked.join('\n').contains(QStringLiteral("is not known")));
    }
    const QString kept = name + QStringLiteral("_incomplete.csv");
    // Automatic saving is on: the rows went to disk as soon as they might be all there is.
    ASSERT_TRUE(MapEntry(Sim.Path, name));
    EXPECT_TRUE(MapEntry(Sim.Path, name)
                    ->toolTip(0)
                    .contains(c.AnsweredOnRepeat ? QStringLiteral("card holds no more")
                                                 : QStringLiteral("is not known")))
        << MapEntry(Sim.Path, name)->toolTip(0).toStdString();
    EXPECT_EQ(DataFiles(App), QStringList{kept});
    EXPECT_EQ(CardFiles(), 0);
    App.Prompter.FOnDialog = nullptr;
    App.Prompter.DialogResult = QDialog::Accepted;
    App.Form->ActionExit->trigger();
    ASSERT_EQ(DataFiles(App), QStringList{kept});
    ExpectCardFile(App.Dir.Path(QStringLiteral("Data/") + kept), 1, got);
    if (HasFailure()) std::cerr << App.DebugText() << Sim.Out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Card, E2EUnacknowledged,
    ::testing::Values(TUnackedCase{"DeleteAnsweredOnItsRepeat", THow::Delete, true},
                      TUnackedCase{"DeleteNeverAnswered", THow::Delete, false},
                      TUnackedCase{"FormatAnsweredOnItsRepeat", THow::Format, true},
                      TUnackedCase{"FormatNeverAnswered", THow::Format, false}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace
