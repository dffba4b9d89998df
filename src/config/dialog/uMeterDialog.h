#pragma once
// The ground every dialog of a meter stands on (stored files, calibration, password, firmware
// update, setup):
// - it works on its own copy of the meter's record and listens to the replies of its meter only,
//   while it is open; nested dialogs each listen on their own;
// - its request chains are cancelled by Cancel, Esc and the close box, whatever they are doing,
//   and what they did stays marked as incomplete;
// - it never outlives its meter: when the meter goes, pCloseDialogsOf tells every open dialog of
//   it, which stops its chains, says why and closes; the page under it is freed after that.
// Messages go to the debug pane through FOnShowDebugMsg; boxes go through the prompter.

#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

#include "uAcceptedBlocks.h"
#include "uBaseDef.h"
#include "uMeterControl.h"
#include "uReplyChannel.h"
#include "uRequestChain.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class TCommHandle;

class TMeterDialog : public QDialog {
    Q_OBJECT
public:
    // AChannel: where the meter's replies come from (the business logic's reply channel when
    // null). The dialog listens from now until it is destroyed or closes.
    TMeterDialog(QWidget* AParent, const TMeterControl& AMeterControl,
                 TReplyChannel* AChannel = nullptr);
    ~TMeterDialog() override;

    const QString& CommID() const { return FMeterControl.CommID; }
    const TMeterControl& MeterControl() const { return FMeterControl; }

    TShowMsgEvent FOnShowDebugMsg;

    // Where what the dialog's writes got the meter to take is told (the meters' sessions, which
    // keep the program's record of each meter); never through a global. Nested dialogs share it
    // (pShareSendingWith).
    void SetAcceptedBlocks(IAcceptedBlocks* ASink) { FAcceptedTo = ASink; }
    IAcceptedBlocks* AcceptedBlocks() const { return FAcceptedTo; }

    // The meter went away: every chain stops, the reason is shown and logged, the dialog closes
    // (its modal loop returns Rejected). Its page may be freed once the loop has returned.
    void pMeterGone(const QString& AWhy);
    bool IsMeterGone() const { return FMeterGone; }
    // Why the dialog was closed by its meter going away; empty otherwise.
    const QString& GoneReason() const { return FGoneReason; }

    // Tells every open dialog of ACommID that its meter went; the number of dialogs told.
    static int pCloseDialogsOf(const QString& ACommID, const QString& AWhy);
    // The open dialogs of ACommID (innermost last).
    static std::vector<TMeterDialog*> fDialogsOf(const QString& ACommID);

    // The status line's text (empty when none is shown).
    QString StatusText() const;

    // A chain of this dialog: its lines go to the debug pane, it sends as the dialog does, and it
    // is cancelled when the dialog closes. The dialog does not own it (make it a child of the
    // dialog).
    void pAddChain(TRequestChain* AChain);
    // Where every chain of the dialog sends, those added later included (the program's frame
    // layer until this is called).
    void pSetSendFunc(TChainSendFunc AFunc);
    void pSetCommHandle(TCommHandle* AHandle);
    // Time-out and resends of every chain of the dialog, those added later included.
    void pSetTimeouts(int ATimeoutMs, int AMaxResends);

    void reject() override;
    void done(int AResult) override;

protected:
    // A frame of this dialog's meter, after the business logic has handled it. Chains added with
    // pAddChain are fed before this is called.
    virtual void OnMeterFrame(const TCmdHandleData&) {}
    // Called once when the dialog closes in any way, after its chains were cancelled.
    virtual void OnClosing() {}

    void pShowDebugMsg(TColor AColor, const QString& ATag, const QString& AText);
    // Sends a request no chain waits for (a notice as the dialog closes); nothing once the meter
    // is gone.
    void pSendUnanswered(const TChainRequest& ARequest);
    // A dialog opened from this one sends as this one does, and hands on what the meter took.
    void pShareSendingWith(TMeterDialog& ANested) const;
    // A status line under the dialog's controls (meter gone, chain results).
    QLabel* StatusLabel() const { return FStatus; }
    void pSetStatus(const QString& AText, bool AIsError = false);
    // OK (the default button) and Cancel at the right of a new row; Cancel rejects the dialog.
    QHBoxLayout* fOkCancelRow(QPushButton*& AOK, QPushButton*& ACancel);
    // The tag of the dialog's lines in the debug pane.
    QString FTag = QStringLiteral("MeterDialog");

    TMeterControl FMeterControl;

private:
    void pOnFrame(const QString& ACommID, const TCmdHandleData& AData);
    void pCancelChains(const QString& AWhy);

    TReplyListener FListener;
    std::vector<QPointer<TRequestChain>> FChains;
    // What the meter still owes to chains that ended (its reply channel's), for this dialog's.
    std::shared_ptr<TOwedAnswers> FOwedAnswers;
    TChainSendFunc FSendFunc = fCommHandleSender();
    IAcceptedBlocks* FAcceptedTo = nullptr;
    int FTimeoutMs = 0;
    int FMaxResends = -1;  // below 0: the chains keep their own time-outs
    QLabel* FStatus = nullptr;
    bool FMeterGone = false;
    bool FClosing = false;
    QString FGoneReason;
};
