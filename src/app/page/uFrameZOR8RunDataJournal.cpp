// The run-data frame's side of the recordings' journals: an append that fails is told once in a
// box (the recording goes on in memory), and recordings recovered from journals left behind join
// the data map, not saved, to be looked at, saved as <name>_recovered.csv or deleted.

#include <QPointer>
#include <QTreeWidgetItem>

#include "uAppDataDef.h"
#include "uFrameZOR8RunDataFiles.h"
#include "uPageLife.h"
#include "uPrompter.h"
#include "uPublic.h"
#include "uRecordingJournal.h"
#include "uRecordingJournals.h"

// This is wired each time SetRecordings takes a new recordings object, whose earlier connections
// were cut there. Only the Failed trouble reaches the user; any other kind is ignored here.
void TFrameZOR8RunDataFiles::pListenJournals(TMeterRecordings* ARecordings) {
    connect(ARecordings, &TMeterRecordings::JournalTrouble, this,
            [this](const QString& AName, int ATrouble, const QString& AReason) {
                if (ATrouble == int(TRecordingJournal::TTrouble::Failed))
                    pShowJournalFailed(AName, AReason);
            });
}

// The scope's page-open result is not read, because nothing follows the box.
void TFrameZOR8RunDataFiles::pShowJournalFailed(const QString& AName, const QString& AReason) {
    const TDialogScope scope(this);
    Prompter().Warning(
        this,
        fLangText(QStringLiteral("记录日志"), QStringLiteral("Recording journal"),
                  QStringLiteral("Journal d'enregistrement")),
        fLangText(
            QStringLiteral("数据文件[%1]的记录日志无法写入:%2\n\n采集继续进行,数据保存在内存中,"
                           "但程序崩溃时会丢失。请腾出磁盘空间,采集停止后保存文件。"),
            QStringLiteral("The journal of the data file [%1] cannot be written: %2\n\nThe "
                           "recording goes on in memory, but a crash of the program would "
                           "lose it. Free some disk space, and save the file once the "
                           "recording has stopped."),
            QStringLiteral("Le journal du fichier de données [%1] ne peut pas être écrit : "
                           "%2\n\nL'enregistrement continue en mémoire, mais un plantage du "
                           "programme le perdrait. Libérez de l'espace disque et enregistrez "
                           "le fichier une fois l'enregistrement arrêté."))
            .arg(AName, AReason));
}

// Without recordings, nothing is added and AList is left as it is. Otherwise each entry is moved
// into the recordings, and the name they return is what gets listed, as not saved.
QStringList TFrameZOR8RunDataFiles::pAddRecoveredFiles(std::vector<TRecoveredRecording>& AList) {
    QStringList names;
    if (!FRecordings) return names;
    const QString tip = fLangText(
        QStringLiteral("从记录日志中恢复的数据,还没有保存;保存为[%1]."),
        QStringLiteral("Recovered from the recording journal, not saved yet; saved as [%1]."),
        QStringLiteral("Récupéré du journal d'enregistrement, pas encore enregistré ; enregistré "
                       "sous [%1]."));
    for (TRecoveredRecording& r : AList) {
        // This is computed before the move on the next line takes r's head away. It is the head's
        // file name plus the suffix from the journal entry, which the tooltip shows with ".csv"
        // added.
        const QString file = CsvHeadText(r.Head.CSVFileName) + fRecoveredSuffix(r.Entry);
        const QString name = FRecordings->AddRecovered(std::move(r));
        QTreeWidgetItem* item = FDataMap.fAdd(name, FileState_NO_SAVE);
        // An incomplete recovery shows its incomplete mark as the tip instead of the
        // recovered-file text.
        if (FRecordings->IsIncomplete(name))
            pShowIncompleteMark(name);
        else if (item)
            item->setToolTip(0, tip.arg(file + QStringLiteral(".csv")));
        pShowDebugMsg(clr::Orange, QStringLiteral("ZOR8RunData.DataMap"),
                      fLangText(QStringLiteral("恢复的数据文件[%1]加入列表."),
                                QStringLiteral("The recovered data file [%1] is listed."),
                                QStringLiteral("Le fichier de données récupéré [%1] est listé."))
                          .arg(name));
        names << name;
    }
    // The entries were moved from and hold nothing useful, so the caller's list is emptied.
    AList.clear();
    return names;
}
