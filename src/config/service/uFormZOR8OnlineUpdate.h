#pragma once
// "Online update": replaces the program of one meter with a firmware file. The meter is put into
// update mode when the dialog opens and told to leave it when the dialog closes; nothing is erased
// or written until the meter said it is in update mode. The chosen file is checked whole before
// anything is erased (a binary image must fit the meter's program flash); AUTO erases and
// programs, ERASE only erases, PROGR programs without erasing. The exchanges are the chain of
// uZOR8UpdateChain; this window shows where the update stands (progress bar, detail pane, status
// line) and never blocks. Exit works at any time; it asks first while the meter is being erased or
// programmed, while a programming the meter acknowledged whole is being confirmed, and whenever
// the meter's program is not complete.

#include <QString>
#include <functional>

#include "uMeterDialog.h"
#include "uZOR8UpdateChain.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTextEdit;

class TFormZOR8OnlineUpdate : public TMeterDialog {
    Q_OBJECT
public:
    TFormZOR8OnlineUpdate(QWidget* AParent, const TMeterControl& AMeterControl,
                          TReplyChannel* AChannel = nullptr);

    // Texts for the main window's prompt line.
    std::function<void(const QString&)> FOnShowPrompt;

    // The dialog's time-outs, the erase's own among them.
    void pSetTimeouts(int ATimeoutMs, int AMaxResends, int AEraseTimeoutMs);

    // Puts the meter into update mode.
    void pSetMeterControl();
    // Reads and checks a firmware file; the update buttons open when it may be sent.
    bool pLoadFile(const QString& APath);

    void OnBtnOpenFileClick();
    void OnBtnAutoClick();
    void OnBtnEraseClick();
    void OnBtnProgRClick();
    // Asks first while the meter is being erased or programmed, or the programming is being
    // confirmed, or the meter has no complete program. What is asked is true when it is asked; when
    // the update moved on while the question was open, the new state is asked about in turn.
    void reject() override;
    // What to tell the user once the window has closed (its meter went away during the update);
    // empty when there is nothing to tell.
    QString fClosingNotice() const;
    // The meter acknowledged entering update mode and said it is in it.
    bool IsInUpdateMode() const { return FInUpdateMode; }

    QPushButton* BtnOpenFile() const { return FBtnOpenFile; }
    QPushButton* BtnAuto() const { return FBtnAuto; }
    QPushButton* BtnErase() const { return FBtnErase; }
    QPushButton* BtnProgR() const { return FBtnProgR; }
    QPushButton* BtnExit() const { return FBtnExit; }
    QLineEdit* EditFilePath() const { return FEditFilePath; }
    QProgressBar* ProgressBar() const { return sProgressBar; }
    QTextEdit* RichEditDetail() const { return FRichEditDetail; }
    TZOR8UpdateChain* Chain() const { return FChain; }
    // The detail pane's text.
    QString DetailText() const;

protected:
    void OnClosing() override;

private:
    // What Exit has to ask about now.
    enum class TExitQuestion : uint8_t {
        None,
        Busy,             // erasing or programming
        Confirming,       // every line or block acknowledged: the quiet wait before done
        KnownIncomplete,  // erased, and its programming did not finish
        MaybeIncomplete,  // the update did not finish for sure
    };
    TExitQuestion fExitQuestion() const;
    QString fExitQuestionText(TExitQuestion AQuestion) const;
    // The programming was acknowledged whole and is being confirmed; AAsk: the question at Exit.
    QString fConfirmingText(bool AAsk) const;

    void pBuild();
    void pSetCaptions();
    void pUpdateButtons();
    void pShowProgress();
    void pDetail(uint32_t AColor, const QString& AText);
    void pOnChainEnded(TChainState AState, const QString& AText);
    // The line of a failed run: what stopped it, and what the meter holds, as far as is known.
    QString fFailureText(const QString& AWhy) const;
    static QString fNotKnownText();

    QGroupBox* gbSelectUpdateFile = nullptr;
    QGroupBox* gbUpdate = nullptr;
    QLabel* FLabelFilePath = nullptr;
    QLineEdit* FEditFilePath = nullptr;
    QPushButton* FBtnOpenFile = nullptr;
    QPushButton* FBtnAuto = nullptr;
    QPushButton* FBtnErase = nullptr;
    QPushButton* FBtnProgR = nullptr;
    QPushButton* FBtnExit = nullptr;
    QProgressBar* sProgressBar = nullptr;
    QTextEdit* FRichEditDetail = nullptr;

    TZOR8UpdateChain* FChain = nullptr;
    bool FInUpdateMode = false;
    bool FErased = false;          // a manual erase succeeded: PROGR may follow
    bool FOpenFileLocked = false;  // AUTO or programming began: the file stays
};
