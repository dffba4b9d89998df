#pragma once
// "ZOR-8 Setup": edits the whole configuration of one meter on a copy of its record and writes
// it as a chain of acknowledged sets. The meter is told that the PC is configuring it while the
// dialog is open. Each acknowledged block reaches the program through the write events.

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
    void pInit();
    // Opens on the meter: the pages filled, the free space asked for, the meter told.
    void pSetMeterControl(const TMeterControl& AMeterControl);

    TFrameConfig* Frame() const { return FrameConfig1; }
    QPushButton* BtnExit() const { return FBtnExit; }
    // The write events (set them before the first write).
    TSetupWriteEvents& WriteEvents() { return FrameConfig1->FEvents; }

protected:
    void OnMeterFrame(const TCmdHandleData& AData) override;
    void OnClosing() override;

private:
    void pSendAppState(uint8_t AState, const QString& APrompt);

    TFrameConfig* FrameConfig1 = nullptr;
    QPushButton* FBtnExit = nullptr;
    TChainSendFunc FSend;
    // The opening announcement; nothing is written before the meter has answered it.
    TOneRequestChain* FAnnounce = nullptr;
    bool FAnnounced = false;
};
