#pragma once
// "Recording" tab of the setup frame: how a recording started by hand on the meter ends (after a
// delay, at a time, or by hand); the first 20 bytes of the extended-function block. Left as it
// was shown, the block goes back as the meter sent it; changed, it says the PC wrote it and
// carries what the user changed, every other field as the meter sent it. A delay typed that is
// not a number is refused with the field named.

#include <QDateTime>

#include "uBlockFollow.h"
#include "uMeterControl.h"
#include "uSetupPage.h"

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QTimeEdit;
class TNumberEdit;

class TFrameZORRecording : public TSetupPage {
    Q_OBJECT
public:
    explicit TFrameZORRecording(QWidget* AParent = nullptr);

    // The page holds the meter's extended-function block; it edits its first 20 bytes.
    void pInit(const TExtFuncConfigData& AData);
    // The page collected into its record, all 271 bytes.
    TExtFuncConfigData ExtFuncConfigData();
    // False, with what is wrong and where, when the delay typed is not a number a float holds.
    bool fCheckInput(QString& AProblem, QWidget*& AWhere) const;
    // Something on the page differs from what it showed.
    bool IsChanged() const;
    // The meter now holds ANow: what the user has not changed shows it; the names of the fields
    // the user changed that the meter changed too, otherwise (ATake decides them).
    QStringList pFollowMeter(const TExtFuncConfigData& ANow, TConflictTake ATake);
    void SetManualEndVisible(bool AVisible);

    QGroupBox* gbManualStop = nullptr;
    QCheckBox* cbManualEnd = nullptr;
    QCheckBox* cbTimerDelayEnd = nullptr;
    TNumberEdit* EditTimerDelayValue = nullptr;
    QCheckBox* cbTimeEnd = nullptr;
    QDateEdit* dtpDate = nullptr;
    QTimeEdit* dtpTime = nullptr;

private:
    void pSetCaptions();
    void pShow();

    QLabel* LabelStopRecording = nullptr;
    QLabel* LabelMinutes = nullptr;
    TExtFuncConfigData FBlock{};  // as the meter sent it
    QDateTime FShownEnd;
};
