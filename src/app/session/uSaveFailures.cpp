#include "uSaveFailures.h"

#include <QFile>
#include <cstdio>

#include "uAppDataDef.h"
#include "uBaseDef.h"
#include "uCommonFunc.h"
#include "uJournalFormat.h"
#include "uPublic.h"
#include "uRecordingJournals.h"

TSaveFailures& TSaveFailures::Instance() {
    static TSaveFailures* instance = new TSaveFailures();
    return *instance;
}

void TSaveFailures::pReport(const TSaveFailure& AFailure) {
    FPending.push_back(AFailure);
    pTellIfDue();
}

std::vector<TSaveFailure> TSaveFailures::fTake() {
    std::vector<TSaveFailure> out;
    out.swap(FPending);
    return out;
}

void TSaveFailures::pTellIfDue() {
    if (FGroups == 0 && FQuiet == 0 && !FPending.empty()) emit Reported();
}

TSaveFailures::TGroup::TGroup(bool AQuiet) {
    TSaveFailures& f = Instance();
    ++f.FGroups;
    if (AQuiet) ++f.FQuiet;
    FQuietGroup = AQuiet;
}

TSaveFailures::TGroup::~TGroup() {
    TSaveFailures& f = Instance();
    --f.FGroups;
    // What a quiet group gathered is its caller's to take and tell.
    if (FQuietGroup)
        --f.FQuiet;
    else
        f.pTellIfDue();
}

void TSaveFailures::pKeep(TUnsavedRecording&& ARecording) {
    FKept.push_back(std::move(ARecording));
}

namespace {

// The rows a journal file holds whole (what a cut append left is not counted).
int RowsInJournal(const QString& APath) {
    QFile file(APath);
    if (APath.isEmpty() || !file.open(QIODevice::ReadOnly)) return 0;
    journal::TContents contents;
    journal::fReadJournal(file.readAll(), contents);
    return int(contents.Rows.size());
}

// What became of the unsaved recording AR at the session end, in the language ALang: kept whole
// in AJournal (AInJournal < 0), in part (AInJournal rows), or lost (none).
QString HandOverText(int ALang, const TUnsavedRecording& AR, int AInJournal,
                     const QString& AJournal, const QString& AReason) {
    const QString what =
        fLangText(ALang, QStringLiteral("仪表[%2]的数据文件[%1](%3行,文件[%4])无法保存"),
                  QStringLiteral("Recording [%1] of meter [%2] (%3 rows, file [%4]) could not "
                                 "be saved"),
                  QStringLiteral("L'enregistrement [%1] de l'appareil [%2] (%3 lignes, fichier "
                                 "[%4]) n'a pas pu être enregistré"))
            .arg(AR.Name, AR.CommID)
            .arg(AR.Head.csvData ? AR.Head.csvData->Count() : 0)
            .arg(AR.Path);
    if (AInJournal < 0)
        return what + fLangText(ALang, QStringLiteral(";它保留在记录日志[%1]中,下次启动时恢复."),
                                QStringLiteral("; it is kept in the journal [%1] and offered at "
                                               "the next start."),
                                QStringLiteral(" ; il est gardé dans le journal [%1] et proposé "
                                               "au prochain démarrage."))
                          .arg(AJournal);
    if (AInJournal > 0)
        return what +
               fLangText(ALang,
                         QStringLiteral(";记录日志[%1]保留了其中%2行,下次启动时恢复;其余的在会话"
                                        "结束时丢失(%3)."),
                         QStringLiteral("; the journal [%1] keeps %2 of its rows, offered at "
                                        "the next start; the rest are lost at the session end "
                                        "(%3)."),
                         QStringLiteral(" ; le journal [%1] en garde %2 lignes, proposées au "
                                        "prochain démarrage ; les autres sont perdues à la fin "
                                        "de la session (%3)."))
                   .arg(AJournal)
                   .arg(AInJournal)
                   .arg(AReason);
    return what + fLangText(ALang, QStringLiteral(",在会话结束时丢失(%1)."),
                            QStringLiteral(" and is lost at the session end (%1)."),
                            QStringLiteral(" et est perdu à la fin de la session (%1)."))
                      .arg(AReason);
}

}  // namespace

int pHandOverUnsaved(std::vector<TUnsavedRecording>& ARecordings) {
    // Each goes into its journal, which the next start offers back: the one it had, written to
    // the end, or one written now with all its rows.
    int kept = 0;
    for (TUnsavedRecording& r : ARecordings) {
        QString journal, reason;
        const bool whole = fKeepInJournal(r.Name, r.Head, journal, reason);
        kept += whole ? 1 : 0;
        const int inJournal = whole ? -1 : RowsInJournal(journal);
        const QString text = HandOverText(gSystemRunData.LanguageID, r, inJournal, journal, reason);
        TCommonFunc::pShowDebugMsg(clr::Red, QStringLiteral("SessionEnd"), text);
        TCommonFunc::WriteErrorLog(QStringLiteral("Save"), QStringLiteral("SessionEnd"), text);
        // The disk may be the one that is full: the session's own log hears it too, in the words
        // scripts reading it expect.
        std::fprintf(stderr, "zor8-lab: %s\n",
                     HandOverText(2, r, inJournal, journal, reason).toLocal8Bit().constData());
    }
    ARecordings.clear();
    return kept;
}
