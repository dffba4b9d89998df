/*
 * Builds and shows the warning box for failed saves. pInstallSaveFailureBox connects a handler to
 * the Reported signal of the process-wide TSaveFailures list. Each time a failure is reported, the
 * handler takes the waiting failures with fTake and passes the caption and text built here to the
 * prompter. Installing again replaces the earlier connection, so the box is owned by the widget
 * given last.
 */
#include "uSaveFailureBox.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include "uAppDataDef.h"
#include "uPrompter.h"

QString fSaveFailureCaption() {
    return fLangText(QStringLiteral("保存失败"), QStringLiteral("Not saved"),
                     QStringLiteral("Non enregistré"));
}

QString fSaveFailureText(const std::vector<TSaveFailure>& AFailures) {
    QString files;
    // Each failure adds two lines: its path, or its name when the path is empty, and below it the
    // reason indented four spaces; two failures give four lines, all inserted at %1 after the
    // colon.
    for (const TSaveFailure& f : AFailures)
        files += QStringLiteral("\n%1\n    %2").arg(f.Path.isEmpty() ? f.Name : f.Path, f.Reason);
    return fLangText(
               QStringLiteral("数据文件没有保存:%1\n\n数据仍在程序中,没有丢失。请腾出磁盘空间后"
                              "再保存,或用\"另存为\"保存到其他文件夹。"),
               QStringLiteral("The data file could not be saved:%1\n\nThe data are still in "
                              "the program. Free some disk space and save again, or use "
                              "Save As to save it in another folder."),
               QStringLiteral("Le fichier de données n'a pas pu être enregistré :%1\n\nLes "
                              "données sont toujours dans le programme. Libérez de l'espace "
                              "disque et enregistrez à nouveau, ou utilisez Enregistrer sous "
                              "pour l'enregistrer dans un autre dossier."))
        .arg(files);
}

void pInstallSaveFailureBox(QWidget* AOwner) {
    // The static connection outlives each call, so the disconnect below drops the handler of any
    // earlier install and a report is never shown twice.
    static QMetaObject::Connection connection;
    QObject::disconnect(connection);
    TSaveFailures& failures = TSaveFailures::Instance();
    // The QPointer turns null if the owner is destroyed, so the box is then shown with no owner.
    QPointer<QWidget> owner(AOwner);
    connection = QObject::connect(&failures, &TSaveFailures::Reported, &failures, [owner] {
        const std::vector<TSaveFailure> told = TSaveFailures::Instance().fTake();
        // When nothing is waiting, no empty box is shown.
        if (told.empty()) return;
        Prompter().Warning(owner.data(), fSaveFailureCaption(), fSaveFailureText(told));
    });
}
