/*
 * Finds the recordings that journals kept via fRecoverJournals, gets an answer from ZOR8_RECOVERY
 * or else from a four-button box, and carries it out. Open hands the whole list to the service
 * layer, Save writes each recording through fSaveRecovered, Discard calls pDiscardRecovered on
 * each one, and Later does nothing. Every step is logged to the debug pane under TAG through pLog.
 * In unattended runs no box is shown and the answer and count are printed to stdout at the end.
 */
#include "uRecoveryOffer.h"

#include <QMessageBox>
#include <QPushButton>
#include <cstdio>
#include <vector>

#include "uAppDataDef.h"
#include "uCommonFunc.h"
#include "uPageControl.h"
#include "uPrompter.h"
#include "uRecordingJournals.h"
#include "uZOR8ControlUSL.h"

namespace {

const QString TAG = QStringLiteral("FormMain.RecoveredRecordings");

// Forwards to TCommonFunc::pShowDebugMsg; the lambdas below wrap it as a TShowMsgEvent so the
// journal and save helpers can log through it.
void pLog(TColor AColor, const QString& ACode, const QString& AText) {
    TCommonFunc::pShowDebugMsg(AColor, ACode, AText);
}

// An invalid time gives empty text, so a recording without a begin or end time still gets its
// line, only with that time blank.
QString fTimeText(const QDateTime& ATime) {
    return ATime.isValid() ? ATime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

// One line per recording: its name, meter, samples and time span, and how it ended.
QString fListText(const std::vector<TRecoveredRecording>& AList) {
    // Each entry starts with a newline and two spaces, so the result is inserted right after the
    // colon of the box text at %1.
    QString text;
    for (const TRecoveredRecording& r : AList) {
        const QString meter = CsvHeadText(r.Head.MeterIDName);
        text +=
            QStringLiteral("\n  %1 (%2): ").arg(r.Name, meter) +
            fLangText(QStringLiteral("%1组数据, %2 至 %3"), QStringLiteral("%1 samples, %2 to %3"),
                      QStringLiteral("%1 échantillons, de %2 à %3"))
                .arg(r.Head.RecordLength)
                .arg(fTimeText(r.Head.BeginTime), fTimeText(r.Head.EndTime)) +
            (r.Ended ? fLangText(QStringLiteral(", 已停止但没有保存"),
                                 QStringLiteral(", stopped but not saved"),
                                 QStringLiteral(", arrêté mais non enregistré"))
                     : fLangText(QStringLiteral(", 采集中断"),
                                 QStringLiteral(", cut off while recording"),
                                 QStringLiteral(", interrompu pendant l'enregistrement")));
    }
    return text;
}

// Returns Later for every outcome that is not a clear Open, Save or confirmed Discard, so nothing
// is deleted by accident.
TRecoveryChoice fAsk(QWidget* AOwner, const std::vector<TRecoveredRecording>& AList) {
    QMessageBox box(
        QMessageBox::Warning,
        fLangText(QStringLiteral("恢复数据"), QStringLiteral("Recovered recordings"),
                  QStringLiteral("Enregistrements récupérés")),
        fLangText(QStringLiteral("ZOR8-Lab上次没有保存这些数据文件,它们保留在记录日志中:"
                                 "%1\n\n打开:在CSV文件页面中查看,然后保存;\n"
                                 "保存:现在保存为<名称>_recovered.csv;\n"
                                 "放弃:删除这些数据;\n稍后:下次启动时再询问."),
                  QStringLiteral("Last time ZOR8-Lab did not save these recordings; "
                                 "its journal kept them:%1\n\nOpen: look at them on "
                                 "the CSV file page and save them there;\nSave: save "
                                 "them now as <name>_recovered.csv;\nDiscard: delete "
                                 "them;\nLater: ask again at the next start."),
                  QStringLiteral("La dernière fois, ZOR8-Lab n'a pas enregistré ces "
                                 "enregistrements ; son journal les a gardés :%1\n\n"
                                 "Ouvrir : les voir sur la page des fichiers CSV et "
                                 "les enregistrer là ;\nEnregistrer : les enregistrer "
                                 "maintenant sous <nom>_recovered.csv ;\nAbandonner : "
                                 "les supprimer ;\nPlus tard : redemander au prochain "
                                 "démarrage."))
            .arg(fListText(AList)),
        QMessageBox::NoButton, AOwner);
    // The object name lets tests find this box.
    box.setObjectName(QStringLiteral("RecoveredRecordingsBox"));
    QPushButton* open = box.addButton(
        fLangText(QStringLiteral("打开"), QStringLiteral("Open"), QStringLiteral("Ouvrir")),
        QMessageBox::AcceptRole);
    QPushButton* save = box.addButton(
        fLangText(QStringLiteral("保存"), QStringLiteral("Save"), QStringLiteral("Enregistrer")),
        QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(
        fLangText(QStringLiteral("放弃"), QStringLiteral("Discard"), QStringLiteral("Abandonner")),
        QMessageBox::DestructiveRole);
    QPushButton* later = box.addButton(
        fLangText(QStringLiteral("稍后"), QStringLiteral("Later"), QStringLiteral("Plus tard")),
        QMessageBox::RejectRole);
    // Open is the default button, and Escape or closing the box counts as Later, so dismissing the
    // box never deletes anything.
    box.setDefaultButton(open);
    box.setEscapeButton(later);
    // The box is run through Prompter; clickedButton is read only after it returns.
    Prompter().ExecModal(&box);
    const QAbstractButton* clicked = box.clickedButton();
    if (clicked == open) return TRecoveryChoice::Open;
    if (clicked == save) return TRecoveryChoice::Save;
    if (clicked == discard) {
        // Deleting data is asked twice.
        const bool sure = Prompter().Question(
            AOwner,
            fLangText(QStringLiteral("放弃数据"), QStringLiteral("Discard recordings"),
                      QStringLiteral("Abandonner les enregistrements")),
            fLangText(QStringLiteral("确定要删除这%1个数据文件吗?删除后无法恢复."),
                      QStringLiteral("Delete these %1 recordings for good?"),
                      QStringLiteral("Supprimer définitivement ces %1 enregistrements ?"))
                .arg(AList.size()));
        // If the second question is declined the answer becomes Later, so the journals stay and
        // the offer comes back at the next start.
        return sure ? TRecoveryChoice::Discard : TRecoveryChoice::Later;
    }
    return TRecoveryChoice::Later;
}

// The answer of ZOR8_RECOVERY; false when it gives none.
bool fAnswerFromEnvironment(TRecoveryChoice& AChoice) {
    // Only the exact lowercase words are accepted; an unset or different value returns false, and
    // the box is shown instead.
    const QByteArray answer = qgetenv("ZOR8_RECOVERY");
    if (answer == "open")
        AChoice = TRecoveryChoice::Open;
    else if (answer == "save")
        AChoice = TRecoveryChoice::Save;
    else if (answer == "discard")
        AChoice = TRecoveryChoice::Discard;
    else if (answer == "later")
        AChoice = TRecoveryChoice::Later;
    else
        return false;
    return true;
}

// Saves each recording on its own, so one failure does not stop the rest; ATell is false in
// unattended runs, which keeps the result boxes from appearing.
void pSaveAll(QWidget* AOwner, std::vector<TRecoveredRecording>& AList, bool ATell) {
    const TShowMsgEvent log = [](TColor AColor, const QString& ACode, const QString& AText) {
        pLog(AColor, ACode, AText);
    };
    QStringList saved, failed;
    for (TRecoveredRecording& r : AList) {
        QString path;
        // On failure the path may still be empty, in which case the recording's name is listed
        // instead.
        if (fSaveRecovered(r, path, log)) {
            saved << path;
            pLog(clr::Orange, TAG,
                 fLangText(QStringLiteral("恢复的数据文件[%1]保存为[%2]."),
                           QStringLiteral("The recovered data file [%1] is saved as [%2]."),
                           QStringLiteral("Le fichier de données récupéré [%1] est enregistré "
                                          "sous [%2]."))
                     .arg(r.Name, path));
        } else {
            // Its journal stays: it is offered again at the next start.
            failed << (path.isEmpty() ? r.Name : path);
        }
    }
    // Without ATell the results are only in the debug log written above.
    if (!ATell) return;
    if (!saved.isEmpty())
        Prompter().Information(
            AOwner,
            fLangText(QStringLiteral("提示"), QStringLiteral("Prompt"), QStringLiteral("Pointe")),
            fLangText(QStringLiteral("恢复的数据文件已保存:\n%1"),
                      QStringLiteral("The recovered recordings are saved:\n%1"),
                      QStringLiteral("Les enregistrements récupérés sont enregistrés :\n%1"))
                .arg(saved.join(QLatin1Char('\n'))));
    if (!failed.isEmpty())
        Prompter().Warning(
            AOwner,
            fLangText(QStringLiteral("恢复数据"), QStringLiteral("Recovered recordings"),
                      QStringLiteral("Enregistrements récupérés")),
            fLangText(QStringLiteral("这些数据文件无法保存,下次启动时再询问:\n%1"),
                      QStringLiteral("These recordings could not be saved; they are offered again "
                                     "at the next start:\n%1"),
                      QStringLiteral("Ces enregistrements n'ont pas pu être enregistrés ; ils "
                                     "seront proposés au prochain démarrage :\n%1"))
                .arg(failed.join(QLatin1Char('\n'))));
}

}  // namespace

void pOfferRecoveredRecordings(QWidget* AOwner, TZOR8ControlUSL* AService) {
    const TShowMsgEvent log = [](TColor AColor, const QString& ACode, const QString& AText) {
        pLog(AColor, ACode, AText);
    };
    // The same log handler is passed to the journal reader, so problems found while reading
    // journals also reach the debug pane.
    std::vector<TRecoveredRecording> list = fRecoverJournals(log);
    TRecoveryChoice choice = TRecoveryChoice::Later;
    const bool unattended = fAnswerFromEnvironment(choice);
    // The count is taken here because the list is cleared before it is printed.
    const size_t count = list.size();
    // With no recovered recordings no box is shown; an unattended run still prints its answer,
    // with count 0.
    if (!list.empty()) {
        if (!unattended) choice = fAsk(AOwner, list);
        switch (choice) {
            case TRecoveryChoice::Open:
                // Without a service, Open does nothing with the list.
                if (AService) AService->pOpenRecovered(list);
                break;
            case TRecoveryChoice::Save:
                pSaveAll(AOwner, list, !unattended);
                break;
            // An unattended Discard skips the second question that fAsk asks.
            case TRecoveryChoice::Discard:
                for (TRecoveredRecording& r : list) {
                    pLog(clr::Maroon, TAG,
                         fLangText(QStringLiteral("用户放弃了恢复的数据文件[%1]."),
                                   QStringLiteral("The user discarded the recovered data file "
                                                  "[%1]."),
                                   QStringLiteral("L'utilisateur a abandonné le fichier de "
                                                  "données récupéré [%1]."))
                             .arg(r.Name));
                    pDiscardRecovered(r);
                }
                break;
            case TRecoveryChoice::Later:
                break;
        }
    }
    // What was not taken keeps its journal for the next start (the list lets them go now).
    list.clear();
    if (unattended) {
        // Indexed by the enum's value, so this order must match TRecoveryChoice:
        // ZOR8_RECOVERY=save with two recordings prints "zor8-lab: recovery save 2".
        static const char* const kNames[] = {"open", "save", "discard", "later"};
        std::printf("zor8-lab: recovery %s %zu\n", kNames[int(choice)], count);
        // Flushed right away so a process reading stdout sees the line without waiting for exit.
        std::fflush(stdout);
    }
}
