#pragma once
// "Calibration Data": the dialog that hosts the calibration page for one meter, opened only after
// the meter's access password was given. It listens to its own meter only; the password change
// opened from it listens on its own. Closing it in any way tells the meter to take over its
// parameters (0x4E), unless the meter is gone.

#include <functional>

#include "uFrameZOR8Calibration.h"
#include "uMeterDialog.h"

class QPushButton;

class TFormZOR8Calibration : public TMeterDialog {
    Q_OBJECT
public:
    TFormZOR8Calibration(QWidget* AParent, const TMeterControl& AMeterControl,
                         TReplyChannel* AChannel = nullptr);

    // Texts for the main window's prompt line.
    std::function<void(const QString&)> FOnShowPrompt;

    // Initialises the page with the dialog's meter.
    void pInit();

    TFrameZOR8Calibration* Frame() const { return FFrame; }
    QPushButton* BtnExit() const { return FBtnExit; }

protected:
    void OnClosing() override;

private:
    void pOpenModifyPassword();

    TFrameZOR8Calibration* FFrame = nullptr;
    QPushButton* FBtnExit = nullptr;
    TReplyChannel* FChannel = nullptr;
};
