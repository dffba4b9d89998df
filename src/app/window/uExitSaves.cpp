/*
 * Exit saving works on the shared TSaveFailures object: its kept list of recordings not on disk,
 * and its queue of failures, which fTake empties. fSaveBeforeExit runs one round over every
 * session and the kept list. While anything stays kept, it asks the user to try again, save
 * elsewhere or leave without them, showing each kept recording's latest reason. pSaveAtSessionEnd
 * asks nothing: it retries once, writes each failure to stderr and the error log, and hands the
 * rest to pHandOverUnsaved. Each round runs inside a TSaveFailures::TGroup.
 */
#include "uExitSaves.h"

#include <QFileInfo>
#include <cstdio>
#include <map>
#include <vector>

#include "uAppDataDef.h"
#include "uBaseDef.h"
#include "uCommonFunc.h"
#include "uMeterRecordings.h"
#include "uMeterSession.h"
#include "uPrompter.h"
#include "uSaveFailures.h"
#include "uZOR8CsvFile.h"

namespace {

const QString TAG = QStringLiteral("FormMain.SaveBeforeExit");
const QString CSV_FILTER = QStringLiteral("数据文件(*.csv)|*.csv");

void pLog(TColor AColor, const QString& AText) {
    TCommonFunc::pShowDebugMsg(AColor, TAG, AText);
}

// Writes every kept recording again (where it was to go, else by the folder rule); those written
// leave the keeping. The failures are reported.
void pRetryKept() {
    std::vector<TUnsavedRecording>& kept = TSaveFailures::Instance().Kept();
    const auto log = [](TColor AColor, const QString&, const QString& AText) {
        pLog(AColor, AText);
    };
    // Erases in place. A recording that is written is dropped; one that is refused takes the path
    // the writer reports back, so the question and the next try use it.
    for (auto it = kept.begin(); it != kept.end();) {
        QString path;
        QString reason;
        if (fWriteToZOR8CSVFile(it->Head, log, QString(), &path, it->Path, QString(), &reason)) {
            pLog(clr::Orange,
                 QStringLiteral("数据文件[") + it->Name + QStringLiteral("]-->") + path);
            it = kept.erase(it);
            continue;
        }
        it->Path = path;
        TSaveFailures::Instance().pReport({it->Name, path, reason});
        ++it;
    }
}

// Every recording not on disk is tried once, and the pages' ones that fail go into the keeping.
// The failures of the round, by recording.
std::map<QString, TSaveFailure> fSaveRound(TMeterSessions* ASessions) {
    const TSaveFailures::TGroup quiet(true);
    if (ASessions)
        for (TMeterSession* session : ASessions->fAll()) {
            // Each session first tries its unsaved recordings, then passes those still unsaved to
            // the keeping.
            if (session->Recordings()->HasUnsaved()) session->fSaveUnsavedFiles();
            session->pKeepUnsavedFiles();
        }
    pRetryKept();
    std::map<QString, TSaveFailure> out;
    // One entry per recording name; when a name failed more than once, the last entry taken
    // stands.
    for (TSaveFailure& f : TSaveFailures::Instance().fTake()) out[f.Name] = std::move(f);
    return out;
}

QString fQuestionText(const std::map<QString, TSaveFailure>& AFailures) {
    QString files;
    // Lists the kept recordings, not the failures. Each gets a line with its path (or its name
    // when it has none) and an indented line with its reason, which is empty when no failure was
    // recorded for it.
    for (const TUnsavedRecording& r : TSaveFailures::Instance().Kept()) {
        const auto f = AFailures.find(r.Name);
        files += QStringLiteral("\n%1\n    %2")
                     .arg(r.Path.isEmpty() ? r.Name : r.Path,
                          f != AFailures.end() ? f->second.Reason : QString());
    }
    return fLangText(
               QStringLiteral("这些数据文件无法保存:%1\n\n可以腾出磁盘空间后重试,保存到其他位置,"
                              "或者不保存退出(这些数据将丢失)。"),
               QStringLiteral("These recordings could not be saved:%1\n\nFree some disk space and "
                              "try again, save them elsewhere, or leave without them (their data "
                              "will be lost)."),
               QStringLiteral("Ces enregistrements n'ont pas pu être enregistrés :%1\n\nLibérez "
                              "de l'espace disque et réessayez, enregistrez-les ailleurs, ou "
                              "quittez sans eux (leurs données seront perdues)."))
        .arg(files);
}

// Save elsewhere: a file dialog for each kept recording; those written leave the keeping.
void pSaveKeptElsewhere(QWidget* AOwner) {
    std::vector<TUnsavedRecording>& kept = TSaveFailures::Instance().Kept();
    // An index loop, because erasing a written recording slides the next one into slot i.
    for (size_t i = 0; i < kept.size();) {
        const QString chosen =
            Prompter().SaveFile(AOwner, kept[i].Name, fZOR8CSVDataDir(), CSV_FILTER);
        // A cancelled dialog leaves the recording kept and moves on to the next.
        if (chosen.isEmpty()) {
            ++i;
            continue;
        }
        const QFileInfo info(chosen);
        // The extension is forced to .csv: "/data/run.1.txt" becomes "/data/run.1.csv", since
        // completeBaseName drops only the last suffix.
        const QString path =
            info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".csv");
        QString err;
        QString reason;
        if (fWriteZOR8CSVFile(path, kept[i].Head, err, &reason)) {
            pLog(clr::Orange,
                 QStringLiteral("数据文件[") + kept[i].Name + QStringLiteral("]-->") + path);
            kept.erase(kept.begin() + std::ptrdiff_t(i));
            continue;
        }
        pLog(clr::Red, err);
        // The chosen path is stored, so a later retry writes there.
        kept[i].Path = path;
        TSaveFailures::Instance().pReport({kept[i].Name, path, reason});
        ++i;
    }
}

void pLeaveKept() {
    // The program ends: a log the full disk refuses is said on stderr, not in one more box.
    TCommonFunc::SetPrompter(nullptr);
    std::vector<TUnsavedRecording>& kept = TSaveFailures::Instance().Kept();
    for (const TUnsavedRecording& r : kept) {
        const QString text =
            fLangText(QStringLiteral("退出时没有保存数据文件[%1]."),
                      QStringLiteral("The data file [%1] was not saved at the exit."),
                      QStringLiteral("Le fichier de données [%1] n'a pas été enregistré à la "
                                     "sortie."))
                .arg(r.Name);
        pLog(clr::Red, text);
        TCommonFunc::WriteErrorLog(QStringLiteral("Save"), TAG, text);
    }
    // Emptying the list ends the question loop in fSaveBeforeExit.
    kept.clear();
}

}  // namespace

bool fSaveBeforeExit(QWidget* AOwner, TMeterSessions* ASessions) {
    std::map<QString, TSaveFailure> failures = fSaveRound(ASessions);
    const QStringList buttons{
        fLangText(QStringLiteral("重试"), QStringLiteral("Try again"), QStringLiteral("Réessayer")),
        fLangText(QStringLiteral("另存到..."), QStringLiteral("Save elsewhere..."),
                  QStringLiteral("Enregistrer ailleurs...")),
        fLangText(QStringLiteral("不保存退出"), QStringLiteral("Leave without them"),
                  QStringLiteral("Quitter sans eux"))};
    const QString caption =
        fLangText(QStringLiteral("数据没有保存"), QStringLiteral("Recordings not saved"),
                  QStringLiteral("Enregistrements non enregistrés"));
    // The loop ends only when nothing stays kept or the user leaves without them. When the first
    // round saves everything, no question is asked.
    while (!TSaveFailures::Instance().Kept().empty()) {
        const int choice = Prompter().Choose(AOwner, caption, fQuestionText(failures), buttons);
        if (choice == 2) {
            pLeaveKept();
            break;
        }
        // A dismissed question returns false and leaves the kept recordings in place.
        if (choice < 0) return false;
        {
            const TSaveFailures::TGroup quiet(true);
            // Any choice other than 0, 2 or a negative one saves elsewhere.
            if (choice == 0)
                pRetryKept();
            else
                pSaveKeptElsewhere(AOwner);
            // Newer reasons replace older ones for the same recording.
            for (TSaveFailure& f : TSaveFailures::Instance().fTake())
                failures[f.Name] = std::move(f);
        }
    }
    return true;
}

int pSaveAtSessionEnd() {
    const TSaveFailures::TGroup quiet(true);
    // The pages' saves have been tried already; what failed there is tried once more.
    std::map<QString, TSaveFailure> failures;
    // Failures queued by the pages' own saves are taken before the retry, so both sets reach the
    // report; a name in both keeps the retry's reason.
    for (TSaveFailure& f : TSaveFailures::Instance().fTake()) failures[f.Name] = std::move(f);
    pRetryKept();
    for (TSaveFailure& f : TSaveFailures::Instance().fTake()) failures[f.Name] = std::move(f);
    for (const auto& [name, f] : failures) {
        const QString text = fCsvWriteFailedText(f.Path.isEmpty() ? f.Name : f.Path, f.Reason);
        std::fprintf(stderr, "zor8-lab: %s\n", text.toLocal8Bit().constData());
        TCommonFunc::WriteErrorLog(QStringLiteral("Save"), QStringLiteral("SessionEnd"), text);
    }
    std::vector<TUnsavedRecording>& kept = TSaveFailures::Instance().Kept();
    const int total = int(kept.size());
    // total is read before pHandOverUnsaved runs, so it counts every recording handed over.
    return total - pHandOverUnsaved(kept);
}
