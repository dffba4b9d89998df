/*
 * Routes message boxes and file dialogs through a prompter that can be replaced. Prompter() always
 * returns the receive-safe wrapper, and each call on it looks up the installed prompter at that
 * moment, so SetPrompter also changes callers that kept the reference. Information, warnings and
 * errors are handed to ReceivePath::pRunOutside. Questions, file dialogs, Choose and ExecModal are
 * forwarded directly, since their callers need the answer right away. VclFilterToQt converts VCL
 * filters so that both filter styles reach the Qt file dialogs.
 */
#include "uPrompter.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include "uReceivePath.h"

namespace {
// The prompter used whenever none is installed.
TQtPrompter gQtPrompter;
TPrompter* gPrompter = nullptr;

// Looked up on each call, never cached.
TPrompter& InstalledPrompter() {
    return gPrompter ? *gPrompter : gQtPrompter;
}

// What every caller reaches through Prompter(): the installed prompter, except that a message
// asked for from inside the receive path (a reply's handler, the error log written from there)
// is shown once the received bytes have been handled. Its box would run a modal loop in which
// the next bytes of the same meter arrive while the current ones are still being handled.
class TReceiveSafePrompter final : public TPrompter {
public:
    bool Question(QWidget* AOwner, const QString& ACaption, const QString& AText,
                  TPromptButtons AButtons) override {
        return InstalledPrompter().Question(AOwner, ACaption, AText, AButtons);
    }
    void Information(QWidget* AOwner, const QString& ACaption, const QString& AText) override {
        pShow(AOwner, ACaption, AText, &TPrompter::Information);
    }
    void Warning(QWidget* AOwner, const QString& ACaption, const QString& AText) override {
        pShow(AOwner, ACaption, AText, &TPrompter::Warning);
    }
    void Error(QWidget* AOwner, const QString& ACaption, const QString& AText) override {
        pShow(AOwner, ACaption, AText, &TPrompter::Error);
    }
    QString OpenFile(QWidget* AOwner, const QString& ACaption, const QString& AInitialDir,
                     const QString& AFilter) override {
        return InstalledPrompter().OpenFile(AOwner, ACaption, AInitialDir, AFilter);
    }
    QString SaveFile(QWidget* AOwner, const QString& ACaption, const QString& AInitialDir,
                     const QString& AFilter) override {
        return InstalledPrompter().SaveFile(AOwner, ACaption, AInitialDir, AFilter);
    }
    int Choose(QWidget* AOwner, const QString& ACaption, const QString& AText,
               const QStringList& AButtons) override {
        return InstalledPrompter().Choose(AOwner, ACaption, AText, AButtons);
    }
    int ExecModal(QDialog* ADialog) override { return InstalledPrompter().ExecModal(ADialog); }

private:
    using TShow = void (TPrompter::*)(QWidget*, const QString&, const QString&);
    // If the owner is destroyed first, the QPointer reads null and the box is shown with no
    // parent.
    static void pShow(QWidget* AOwner, const QString& ACaption, const QString& AText, TShow AShow) {
        // The owner may be gone by the time a held message is shown; the prompter in force then
        // shows it.
        QPointer<QWidget> owner(AOwner);
        // The text and caption are captured by value, because the lambda may run after the caller
        // has returned.
        ReceivePath::pRunOutside([owner, ACaption, AText, AShow] {
            (InstalledPrompter().*AShow)(owner.data(), ACaption, AText);
        });
    }
};
TReceiveSafePrompter gReceiveSafePrompter;

QMessageBox::StandardButton AskBox(QWidget* AOwner, QMessageBox::Icon AIcon,
                                   const QString& ACaption, const QString& AText,
                                   QMessageBox::StandardButtons AButtons,
                                   QMessageBox::StandardButton ADefault) {
    QMessageBox box(AIcon, ACaption, AText, AButtons, AOwner);
    box.setDefaultButton(ADefault);
    // exec returns the clicked standard button, so the cast gives back which one was chosen.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}
}  // namespace

int TPrompter::Choose(QWidget* AOwner, const QString& ACaption, const QString& AText,
                      const QStringList& AButtons) {
    // No standard buttons are used; each text becomes an AcceptRole button, and the first one is
    // the default.
    QMessageBox box(QMessageBox::Warning, ACaption, AText, QMessageBox::NoButton, AOwner);
    QList<QAbstractButton*> buttons;
    for (const QString& text : AButtons) buttons << box.addButton(text, QMessageBox::AcceptRole);
    if (!buttons.isEmpty()) box.setDefaultButton(qobject_cast<QPushButton*>(buttons.first()));
    // Runs through ExecModal, so a test prompter that overrides it answers this box as well.
    ExecModal(&box);
    // For example, {"Retry", "Skip"} with Skip clicked gives 1. indexOf gives -1 when
    // clickedButton is not one of the added buttons, such as a null pointer.
    return int(buttons.indexOf(box.clickedButton()));
}

int TPrompter::ExecModal(QDialog* ADialog) {
    // A null dialog gives 0, which is also QDialog::Rejected.
    return ADialog ? ADialog->exec() : 0;
}

bool TQtPrompter::Question(QWidget* AOwner, const QString& ACaption, const QString& AText,
                           TPromptButtons AButtons) {
    // Yes/No is used for every value other than OkCancel. The positive button is the default in
    // both cases.
    if (AButtons == TPromptButtons::OkCancel)
        return AskBox(AOwner, QMessageBox::Question, ACaption, AText,
                      QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) == QMessageBox::Ok;
    return AskBox(AOwner, QMessageBox::Question, ACaption, AText,
                  QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

void TQtPrompter::Information(QWidget* AOwner, const QString& ACaption, const QString& AText) {
    AskBox(AOwner, QMessageBox::Information, ACaption, AText, QMessageBox::Ok, QMessageBox::Ok);
}

void TQtPrompter::Warning(QWidget* AOwner, const QString& ACaption, const QString& AText) {
    AskBox(AOwner, QMessageBox::Warning, ACaption, AText, QMessageBox::Ok, QMessageBox::Ok);
}

void TQtPrompter::Error(QWidget* AOwner, const QString& ACaption, const QString& AText) {
    AskBox(AOwner, QMessageBox::Critical, ACaption, AText, QMessageBox::Ok, QMessageBox::Ok);
}

QString TQtPrompter::OpenFile(QWidget* AOwner, const QString& ACaption, const QString& AInitialDir,
                              const QString& AFilter) {
    return QFileDialog::getOpenFileName(AOwner, ACaption, AInitialDir, VclFilterToQt(AFilter));
}

QString TQtPrompter::SaveFile(QWidget* AOwner, const QString& ACaption, const QString& AInitialDir,
                              const QString& AFilter) {
    return QFileDialog::getSaveFileName(AOwner, ACaption, AInitialDir, VclFilterToQt(AFilter));
}

TPrompter& Prompter() {
    return gReceiveSafePrompter;
}

TPrompter* SetPrompter(TPrompter* APrompter) {
    // Returns the Qt prompter when none was installed. Passing null makes InstalledPrompter fall
    // back to the Qt one.
    TPrompter* old = &InstalledPrompter();
    gPrompter = APrompter;
    return old;
}

// For example, "Data (*.csv)|*.csv;*.txt|All|*" splits into four parts. The first pair drops its
// own "(*.csv)" and becomes "Data (*.csv *.txt)", the second becomes "All (*)", and the result is
// "Data (*.csv *.txt);;All (*)".
QString VclFilterToQt(const QString& AFilter) {
    if (!AFilter.contains(QLatin1Char('|'))) return AFilter;
    const QStringList parts = AFilter.split(QLatin1Char('|'));
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString desc = parts[i].trimmed();
        // Qt reads the patterns from the last parentheses; VCL puts them in a separate field.
        QString patterns = parts[i + 1].trimmed();
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // The description's own parenthesised list is dropped, so the pattern field is the only
        // one Qt reads.
        if (desc.endsWith(QLatin1Char(')')) && desc.contains(QLatin1Char('('))) {
            desc = desc.left(desc.lastIndexOf(QLatin1Char('('))).trimmed();
        }
        out << QStringLiteral("%1 (%2)").arg(desc, patterns);
    }
    // With an odd number of parts, a non-empty trailing field is kept as written; an empty one
    // from a trailing '|' is dropped.
    if (parts.size() % 2 == 1 && !parts.last().trimmed().isEmpty()) out << parts.last().trimmed();
    return out.join(QStringLiteral(";;"));
}
