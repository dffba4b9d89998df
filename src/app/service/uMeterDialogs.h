#pragma once
// The opening of the dialogs that work on one meter: download, setup, calibration behind the
// password, firmware update, loading default calibration data and the meter's "about" window.
// Each opens on the meter's page, which outlives it (a TDialogScope is held for the dialog's
// whole life), hears its meter through the business logic's reply channel and sends through the
// frame layer. It stands apart from the service layer because none of it decides which meter is
// in front or what a page shows: the service layer picks the meter and its page and hands them
// here; what a dialog's write leaves in the meter is told to the meter's session
// (SetAcceptedBlocks).

#include <QPointer>
#include <functional>

#include "uBaseUnit.h"
#include "uMeterControl.h"

class QWidget;
class IZOR8MeterPage;
class TCommHandle;
class TAppStateGate;
class TMeterDialog;
class TZOR8MeterBLL;
class IAcceptedBlocks;

class TMeterDialogs : public TBaseUnit {
    Q_OBJECT
public:
    explicit TMeterDialogs(QObject* AOwner = nullptr) : TBaseUnit(AOwner) {}

    // Collaborators (none owned; each may be missing).
    void SetZOR8MeterBLL(TZOR8MeterBLL* ABLL) { FZOR8MeterBLL = ABLL; }
    void SetCommHandle(TCommHandle* ACommHandle) { FCommHandle = ACommHandle; }
    void SetMeterControlList(TMeterControlList* AList) { FMeterControlList = AList; }
    // Where every dialog's writes tell what the meter accepted (the meters' sessions).
    void SetAcceptedBlocks(IAcceptedBlocks* ASink) { FAcceptedTo = ASink; }
    // The gate of a meter's notices of the host's state (its session's; nullptr when none).
    std::function<TAppStateGate*(const QString& ACommID)> FAppStateGateOf;
    // A prompt for the main window's prompt panel.
    std::function<void(const QString&)> FOnShowPrompt;

    // Each opens on APage, the page of AMeter (nothing without one); AMainWidget parents the
    // message boxes that are not the dialog's own.
    void pOpenDownload(const TMeterControl& AMeter, IZOR8MeterPage* APage);
    void pOpenSetup(const TMeterControl& AMeter, IZOR8MeterPage* APage);
    // The password first; the calibration opens on the meter's record as it is then.
    void pOpenCalibration(const TMeterControl& AMeter, IZOR8MeterPage* APage);
    void pOpenOnlineUpdate(const TMeterControl& AMeter, IZOR8MeterPage* APage,
                           QWidget* AMainWidget);
    // The meter's default calibration file (by its serial number), else one the user picks,
    // sent to the meter; its list entry is marked so that the acknowledgement confirms the load.
    void pLoadDefaultCalibrationData(const TMeterControl& AMeter, IZOR8MeterPage* APage,
                                     QWidget* AMainWidget);
    void pOpenAboutZOR(const TMeterControl& AMeter, QWidget* AMainWidget);

private:
    template <class TDialog>
    void pRunMeterDialog(TDialog& ADialog);

    QPointer<TZOR8MeterBLL> FZOR8MeterBLL;
    TCommHandle* FCommHandle = nullptr;
    TMeterControlList* FMeterControlList = nullptr;
    IAcceptedBlocks* FAcceptedTo = nullptr;
};
