#pragma once
// "ZOR-8 Setup": edits the whole configuration of one meter on a copy of its record and writes
// it as a chain of acknowledged sets. The meter is told that the PC is configuring it while the
// dialog is open. Each acknowledged block reaches the program through the write events.
//
// Closing the dialog while a set waits for its answer sends nothing more; the answer (or its
// time-out) is still awaited, after the dialog has gone, so that a late acknowledgement still
// reaches the meter's record, and only then is the meter told that the PC is ready again. A
// write cut short says which blocks the meter took and which were not sent.
//
// A meter has one configuration conversation at a time: a dialog opened while the one closed
// before still waits for the meter (its last set, or the ready notice) starts only when that has
// ended, from the record as it is then; the meter hears "configuring" and "ready" in pairs.

#include <QPointer>
#include <functional>
#include <vector>

#include "uAppStateGate.h"
#include "uFrameConfig.h"
#include "uMeterDialog.h"

class QPushButton;
class TOneRequestChain;

class TFormZOR8Setup : public TMeterDialog {
    Q_OBJECT
public:
    TFormZOR8Setup(QWidget* AParent, const TMeterControl& AMeterControl,
                   TReplyChannel* AChannel = nullptr);

    // The frame layer the dialog sends through (the program's until this is called).
    void pSetFrameLayer(TCommHandle* AHandle);
    // Every request of the dialog through AFunc (tests record them).
    void SetSendFunc(TChainSendFunc AFunc);
    // Time-out and resends of the dialog's writes.
    void pSetTimeouts(int ATimeoutMs, int AMaxResends);
    void pInit();
    // Opens on the meter: the pages filled, the free space asked for, the meter told. While a
    // setup dialog closed before on this meter still waits for the meter's answers, the pages
    // stay held and the status says so; then they open on FCurrentRecord's record.
    void pSetMeterControl(const TMeterControl& AMeterControl);
    // The meter's record as the program holds it now (set by whoever opens the dialog).
    std::function<bool(TMeterControl&)> FCurrentRecord;
    // The program's record of the meter itself, which every block the meter sends or takes
    // enters (nullptr while the program holds none): the pages follow it while the dialog is
    // open, and each write compares with it.
    void SetMeterRecord(std::function<const TMeterControl*()> ARecord) {
        FrameConfig1->SetMeterRecord(std::move(ARecord));
    }
    // The meter's one notice of the host's state at a time (its session's): the dialog's
    // "configuring" and "ready" wait their turn there. Set before pSetMeterControl.
    void SetAppStateGate(TAppStateGate* AGate) { FGate = AGate; }

    TFrameConfig* Frame() const { return FrameConfig1; }
    QPushButton* BtnExit() const { return FBtnExit; }
    // Where the dialog's writes tell each block the meter accepted (set before the first write).
    void SetAcceptedBlocks(IAcceptedBlocks* ASink) { FrameConfig1->SetAcceptedBlocks(ASink); }

protected:
    void OnMeterFrame(const TCmdHandleData& AData) override;
    void OnClosing() override;

private:
    // A chain the dialog feeds itself (not cancelled with the dialog: see OnClosing).
    void pOwnChain(TRequestChain* AChain);
    void pOpen();
    // pOpen once the meter's notices of the host's state let the dialog's go.
    void pOpenInTurn();
    // What the writes under way did, if they stopped now for AWhy.
    QString fCutShortText(TWriteStop AWhy) const;
    void pHandOverInFlight();

    TFrameConfig* FrameConfig1 = nullptr;
    QPushButton* FBtnExit = nullptr;
    TChainSendFunc FSend;
    TReplyChannel* FReplyChannel = nullptr;
    // The opening announcement; nothing is written before the meter has answered it.
    TOneRequestChain* FAnnounce = nullptr;
    bool FAnnounced = false;
    QPointer<TAppStateGate> FGate;
    bool FClosed = false;
    std::vector<QPointer<TRequestChain>> FOwnChains;
};
