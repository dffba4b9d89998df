#include "uPrompter.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

namespace {
TQtPrompter gQtPrompter;
TPrompter* gPrompter = nullptr;

QMessageBox::StandardButton AskBox(QWidget* AOwner, QMessageBox::Icon AIcon,
                                   const QString& ACaption, const QString& AText,
                                   QMessageBox::StandardButtons AButtons,
                                   QMessageBox::StandardButton ADefault) {
    QMessageBox box(AIcon, ACaption, AText, AButtons, AOwner);
    box.setDefaultButton(ADefault);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}
}  // namespace

int TPrompter::ExecModal(QDialog* ADialog) {
    return ADialog ? ADialog->exec() : 0;
}

bool TQtPrompter::Question(QWidget* AOwner, const QString& ACaption, const QString& AText,
                           TPromptButtons AButtons) {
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
    return gPrompter ? *gPrompter : gQtPrompter;
}

TPrompter* SetPrompter(TPrompter* APrompter) {
    TPrompter* old = &Prompter();
    gPrompter = APrompter;
    return old;
}

QString VclFilterToQt(const QString& AFilter) {
    if (!AFilter.contains(QLatin1Char('|'))) return AFilter;
    const QStringList parts = AFilter.split(QLatin1Char('|'));
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString desc = parts[i].trimmed();
        // Qt reads the patterns from the last parentheses; VCL puts them in a separate field.
        QString patterns = parts[i + 1].trimmed();
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        if (desc.endsWith(QLatin1Char(')')) && desc.contains(QLatin1Char('('))) {
            desc = desc.left(desc.lastIndexOf(QLatin1Char('('))).trimmed();
        }
        out << QStringLiteral("%1 (%2)").arg(desc, patterns);
    }
    if (parts.size() % 2 == 1 && !parts.last().trimmed().isEmpty()) out << parts.last().trimmed();
    return out.join(QStringLiteral(";;"));
}
