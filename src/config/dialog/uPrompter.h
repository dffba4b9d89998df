#pragma once
// Every message box and file dialog of the program goes through one prompter, so that tests can
// install a fake that answers without a window.
#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

enum class TPromptButtons { YesNo, OkCancel };

class TPrompter {
public:
    virtual ~TPrompter() = default;

    // True when the user chose Yes (or OK).
    virtual bool Question(QWidget* AOwner, const QString& ACaption, const QString& AText,
                          TPromptButtons AButtons = TPromptButtons::YesNo) = 0;
    virtual void Information(QWidget* AOwner, const QString& ACaption, const QString& AText) = 0;
    virtual void Warning(QWidget* AOwner, const QString& ACaption, const QString& AText) = 0;
    virtual void Error(QWidget* AOwner, const QString& ACaption, const QString& AText) = 0;

    // AFilter may be a Qt filter ("Data (*.csv);;All (*)") or a VCL filter
    // ("数据文件(*.csv)|*.csv|..."), which is converted. An empty result means cancelled.
    virtual QString OpenFile(QWidget* AOwner, const QString& ACaption, const QString& AInitialDir,
                             const QString& AFilter) = 0;
    virtual QString SaveFile(QWidget* AOwner, const QString& ACaption, const QString& AInitialDir,
                             const QString& AFilter) = 0;

    // A box offering AButtons (left to right): the index of the one chosen, -1 when none was.
    // Shown as a dialog of the program (ExecModal), so tests that answer dialogs answer it.
    virtual int Choose(QWidget* AOwner, const QString& ACaption, const QString& AText,
                       const QStringList& AButtons);

    // Shows a dialog of the program modally and returns its result (QDialog::exec). Tests
    // override it to answer the dialog (or to look at it) without a window.
    virtual int ExecModal(QDialog* ADialog);
};

// Message boxes and file dialogs of Qt.
class TQtPrompter : public TPrompter {
public:
    bool Question(QWidget* AOwner, const QString& ACaption, const QString& AText,
                  TPromptButtons AButtons = TPromptButtons::YesNo) override;
    void Information(QWidget* AOwner, const QString& ACaption, const QString& AText) override;
    void Warning(QWidget* AOwner, const QString& ACaption, const QString& AText) override;
    void Error(QWidget* AOwner, const QString& ACaption, const QString& AText) override;
    QString OpenFile(QWidget* AOwner, const QString& ACaption, const QString& AInitialDir,
                     const QString& AFilter) override;
    QString SaveFile(QWidget* AOwner, const QString& ACaption, const QString& AInitialDir,
                     const QString& AFilter) override;
};

// The prompter in force: the Qt one unless another was installed. Information, warnings and
// errors asked for inside the receive path are shown once the received bytes have been handled.
TPrompter& Prompter();
// Installs APrompter (not owned; nullptr restores the Qt one) and returns the one it replaces.
TPrompter* SetPrompter(TPrompter* APrompter);

// "desc|pattern|desc|pattern" -> "desc (pattern);;desc (pattern)"; a text without '|' is kept.
QString VclFilterToQt(const QString& AFilter);
