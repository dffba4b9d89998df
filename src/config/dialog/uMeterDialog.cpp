/*
 * Implements the shared base of the meter dialogs. Each instance adds itself to a process-wide
 * list when constructed and removes itself when destroyed, and it joins the reply channel for its
 * CommID so that frames reach pOnFrame. A frame is fed to every chain registered with pAddChain,
 * then passed to OnMeterFrame. The send function and time-outs are stored on the dialog and pushed
 * both to chains already added and to chains added later. Every way of closing ends in done, which
 * does its teardown only once: it sets FClosing, cancels running chains, calls OnClosing and
 * leaves the channel. pMeterGone and pCloseDialogsOf lead a lost meter into that same path.
 */
#include "uMeterDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "uAppDataDef.h"
#include "uRequestChain.h"
#include "uZOR8MeterBLL.h"

namespace {

// Every meter dialog that exists, in the order they were made (nested ones last).
std::vector<TMeterDialog*>& OpenDialogs() {
    // A function-local static exists on first use, whatever order the statics of other files are
    // set up in.
    static std::vector<TMeterDialog*> dialogs;
    return dialogs;
}

}  // namespace

TMeterDialog::TMeterDialog(QWidget* AParent, const TMeterControl& AMeterControl,
                           TReplyChannel* AChannel)
    : QDialog(AParent), FMeterControl(AMeterControl), FStatus(new QLabel(this)) {
    FStatus->setObjectName(QStringLiteral("LabelDialogStatus"));
    FStatus->setWordWrap(true);
    FStatus->hide();
    OpenDialogs().push_back(this);
    // AChannel is used when given, else the business logic's channel; with neither, the dialog
    // hears no frames and FOwedAnswers stays null.
    TReplyChannel* channel =
        AChannel ? AChannel : (gZOR8MeterBLL ? &gZOR8MeterBLL->ReplyChannel() : nullptr);
    // The owed-answers record shared for this CommID; pAddChain hands it only to chains aimed at
    // the same meter.
    if (channel) FOwedAnswers = channel->OwedAnswers(FMeterControl.CommID);
    // The callback captures this, so the listener must be left before the object dies; done and
    // the destructor both leave it.
    if (channel)
        FListener = channel->Join(
            FMeterControl.CommID,
            [this](const QString& AID, const TCmdHandleData& AData) { pOnFrame(AID, AData); });
}

// Leaving here covers a dialog destroyed without done having run; erasing keeps the list free of
// dangling pointers.
TMeterDialog::~TMeterDialog() {
    FListener.Leave();
    std::erase(OpenDialogs(), this);
}

// Dialogs already closing are skipped, so a dialog is not told twice. The result keeps creation
// order, so nested dialogs come last.
std::vector<TMeterDialog*> TMeterDialog::fDialogsOf(const QString& ACommID) {
    std::vector<TMeterDialog*> out;
    for (TMeterDialog* d : OpenDialogs())
        if (d->CommID() == ACommID && !d->FClosing) out.push_back(d);
    return out;
}

int TMeterDialog::pCloseDialogsOf(const QString& ACommID, const QString& AWhy) {
    // Innermost first, so a nested dialog's loop ends before its parent's.
    const std::vector<TMeterDialog*> dialogs = fDialogsOf(ACommID);
    // Closing one dialog ends its modal loop and may free others, so each is reached through a
    // QPointer. The count returned includes dialogs freed before their turn.
    std::vector<QPointer<TMeterDialog>> alive(dialogs.begin(), dialogs.end());
    for (auto it = alive.rbegin(); it != alive.rend(); ++it)
        if (*it) (*it)->pMeterGone(AWhy);
    return int(dialogs.size());
}

void TMeterDialog::pAddChain(TRequestChain* AChain) {
    // A chain with no CommID takes the dialog's. A chain aimed at another meter keeps its own owed
    // answers. Time-outs are copied only once pSetTimeouts has set a non-negative resend count;
    // for example, after pSetTimeouts(500, 2) a new chain gets 500 ms and 2 resends.
    if (!AChain) return;
    FChains.emplace_back(AChain);
    if (AChain->CommID().isEmpty()) AChain->SetCommID(CommID());
    if (FOwedAnswers && AChain->CommID() == CommID()) AChain->SetOwedAnswers(FOwedAnswers);
    AChain->SetSendFunc(FSendFunc);
    if (FMaxResends >= 0) {
        AChain->FTimeoutMs = FTimeoutMs;
        AChain->FMaxResends = FMaxResends;
    }
    // The dialog is the connection's context, so a chain's lines stop reaching the pane once the
    // dialog is destroyed.
    connect(AChain, &TRequestChain::Line, this,
            [this](uint32_t AColor, const QString& AText) { pShowDebugMsg(AColor, FTag, AText); });
}

void TMeterDialog::pSetSendFunc(TChainSendFunc AFunc) {
    FSendFunc = std::move(AFunc);
    // Chains already deleted read as null and are skipped.
    for (const QPointer<TRequestChain>& c : FChains)
        if (c) c->SetSendFunc(FSendFunc);
}

void TMeterDialog::pSetCommHandle(TCommHandle* AHandle) {
    pSetSendFunc(fCommHandleSender(AHandle));
}

void TMeterDialog::pSetTimeouts(int ATimeoutMs, int AMaxResends) {
    FTimeoutMs = ATimeoutMs;
    FMaxResends = AMaxResends;
    // Chains already added take the values as given, even a negative resend count; pAddChain
    // copies them to later chains only when the count is at least 0.
    for (const QPointer<TRequestChain>& c : FChains) {
        if (!c) continue;
        c->FTimeoutMs = ATimeoutMs;
        c->FMaxResends = AMaxResends;
    }
}

void TMeterDialog::pSendUnanswered(const TChainRequest& ARequest) {
    // Dropped silently once the meter is gone or when no send function is set.
    if (!FMeterGone && FSendFunc) FSendFunc(CommID(), ARequest);
}

void TMeterDialog::pShareSendingWith(TMeterDialog& ANested) const {
    ANested.pSetSendFunc(FSendFunc);
    // Time-outs are passed on only if this dialog had them set; the accepted-blocks sink is always
    // shared.
    if (FMaxResends >= 0) ANested.pSetTimeouts(FTimeoutMs, FMaxResends);
    ANested.FAcceptedTo = FAcceptedTo;
}

void TMeterDialog::pOnFrame(const QString&, const TCmdHandleData& AData) {
    // The chain list is copied because Feed may add chains or close the dialog. The self pointer
    // stops the loop if a chain destroys the dialog partway through.
    if (FClosing) return;
    QPointer<TMeterDialog> self(this);
    const std::vector<QPointer<TRequestChain>> chains = FChains;
    for (const QPointer<TRequestChain>& c : chains) {
        if (!self) return;
        // Between runs too: a chain counting every answer counts an owed one that comes then.
        if (c) c->Feed(AData);
    }
    if (self && !FClosing) OnMeterFrame(AData);
}

void TMeterDialog::pCancelChains(const QString& AWhy) {
    // Copied because Cancel may run code that changes FChains. Only running chains are cancelled.
    const std::vector<QPointer<TRequestChain>> chains = FChains;
    for (const QPointer<TRequestChain>& c : chains)
        if (c && c->IsRunning()) c->Cancel(AWhy);
}

void TMeterDialog::pShowDebugMsg(TColor AColor, const QString& ATag, const QString& AText) {
    if (FOnShowDebugMsg) FOnShowDebugMsg(AColor, ATag, AText);
}

QString TMeterDialog::StatusText() const {
    return FStatus->text();
}

// The row has no parent; the caller adds it to a layout. Only Cancel is wired up, so the caller
// connects OK itself. Cancel has auto-default turned off so that Enter goes to OK.
QHBoxLayout* TMeterDialog::fOkCancelRow(QPushButton*& AOK, QPushButton*& ACancel) {
    const TComponentTitleName& t = gComponentTitleName;
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    AOK = new QPushButton(t.bOK, this);
    AOK->setObjectName(QStringLiteral("BtnOK"));
    AOK->setDefault(true);
    ACancel = new QPushButton(t.bCancel, this);
    ACancel->setObjectName(QStringLiteral("BtnCancel"));
    ACancel->setAutoDefault(false);
    row->addWidget(AOK);
    row->addWidget(ACancel);
    connect(ACancel, &QPushButton::clicked, this, &TMeterDialog::reject);
    return row;
}

void TMeterDialog::pSetStatus(const QString& AText, bool AIsError) {
    FStatus->setText(AText);
    FStatus->setStyleSheet(AIsError ? QStringLiteral("color: #b00000;") : QString());
    // An empty text hides the line; an error is shown in red.
    FStatus->setVisible(!AText.isEmpty());
}

void TMeterDialog::pMeterGone(const QString& AWhy) {
    // The flag and reason are set before the chains are cancelled, so done cancels them with this
    // reason rather than the generic one.
    if (FClosing) return;
    FMeterGone = true;
    FGoneReason = AWhy;
    pShowDebugMsg(
        clr::Red, FTag,
        QStringLiteral("仪表[") + CommID() + QStringLiteral("]已断开,对话框关闭: ") + AWhy);
    pSetStatus(AWhy, true);
    pCancelChains(AWhy);
    done(QDialog::Rejected);
}

// Esc and the close box come here, so every way of closing passes through done's teardown.
void TMeterDialog::reject() {
    done(QDialog::Rejected);
}

void TMeterDialog::done(int AResult) {
    // The FClosing guard runs the teardown once even when done is called again; QDialog::done
    // still runs every time.
    if (!FClosing) {
        FClosing = true;
        pCancelChains(FMeterGone ? FGoneReason : QStringLiteral("Closed before it was done."));
        OnClosing();
        FListener.Leave();
    }
    QDialog::done(AResult);
}
