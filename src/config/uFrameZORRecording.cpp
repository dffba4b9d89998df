/*
 * The "stop recording" part of the meter's extended functions: manual stop, stop after a delay,
 * and stop at a date and time. pInit copies the meter control and shows its ManualStopMode.
 * ExtFuncConfigData writes the controls back into that copy and returns the whole
 * ExtFuncConfigData, so fields outside ManualStopMode pass through unchanged. Both methods force
 * the measure type to MANUAL_MEASURE_TYPE_PC and DefIsValid to 1.
 */
#include "uFrameZORRecording.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "uAppDataDef.h"
#include "uCommonFunc.h"
#include "uSetupRules.h"

TFrameZORRecording::TFrameZORRecording(QWidget* AParent) : TSetupPage(AParent) {
    setObjectName(QStringLiteral("FrameZORRecording"));
    auto* root = new QVBoxLayout(this);
    gbManualStop = Named(new QGroupBox(this), "gbManualStop");
    auto* grid = new QGridLayout(gbManualStop);
    LabelStopRecording = Named(new QLabel(gbManualStop), "LabelStopRecording");
    cbManualEnd = Named(new QCheckBox(gbManualStop), "cbManualEnd");
    cbTimerDelayEnd = Named(new QCheckBox(gbManualStop), "cbTimerDelayEnd");
    // "10" is shown only until pShow writes the meter's DelaySeconds.
    EditTimerDelayValue =
        Named(new QLineEdit(QStringLiteral("10"), gbManualStop), "EditTimerDelayValue");
    LabelMinutes = Named(new QLabel(gbManualStop), "LabelMinutes");
    cbTimeEnd = Named(new QCheckBox(gbManualStop), "cbTimeEnd");
    dtpDate = Named(new QDateEdit(gbManualStop), "dtpDate");
    dtpDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dtpDate->setCalendarPopup(true);
    dtpTime = Named(new QTimeEdit(gbManualStop), "dtpTime");
    dtpTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    grid->addWidget(LabelStopRecording, 0, 0, 1, 4);
    grid->addWidget(cbManualEnd, 1, 0, 1, 4);
    grid->addWidget(cbTimerDelayEnd, 2, 0);
    grid->addWidget(EditTimerDelayValue, 2, 1);
    grid->addWidget(LabelMinutes, 2, 2);
    grid->addWidget(cbTimeEnd, 3, 0);
    grid->addWidget(dtpDate, 3, 1);
    grid->addWidget(dtpTime, 3, 2);
    grid->setColumnStretch(3, 1);
    root->addWidget(gbManualStop);
    root->addStretch(1);
    pAddButtons(root, setupbtn::EnterExtFunc, setupbtn::PushExtFunc);
    pSetCaptions();
}

void TFrameZORRecording::pSetCaptions() {
    const TComponentTitleName& t = gComponentTitleName;
    gbManualStop->setTitle(t.ManuStop_gbManualStop);
    LabelStopRecording->setText(t.ManuStop_LabelStopRecording);
    cbManualEnd->setText(t.ManuStop_cbManualEnd);
    cbTimerDelayEnd->setText(t.ManuStop_cbTimerDelayEnd);
    LabelMinutes->setText(t.Trg_Over_LabelUnits);
    EditTimerDelayValue->setAccessibleName(t.ManuStop_cbTimerDelayEnd);
    cbTimeEnd->setText(t.ManuStop_cbTimeEnd);
    dtpDate->setAccessibleName(t.ManuStop_cbTimeEnd);
    dtpTime->setAccessibleName(t.ManuStop_cbTimeEnd);
    pSetButtonCaptions();
}

// This only hides the check box. Its checked state is still read into StopIsValid by
// ExtFuncConfigData.
void TFrameZORRecording::SetManualEndVisible(bool AVisible) {
    cbManualEnd->setVisible(AVisible);
}

void TFrameZORRecording::pInit(const TMeterControl& AMeterControl) {
    FMeterControl = AMeterControl;
    pSetCaptions();
    pShow();
}

// The PC measure type and DefIsValid are written into the copy here as well, so even an unedited
// page returns them set.
void TFrameZORRecording::pShow() {
    TManualStopMode& m = FMeterControl.ExtFuncConfigData.ManualStopMode;
    m.MeasureTypeID = MANUAL_MEASURE_TYPE_PC;
    m.DefIsValid = 1;
    cbManualEnd->setChecked(m.StopIsValid != 0);
    cbTimerDelayEnd->setChecked(m.StopInDelayIsValid != 0);
    cbTimeEnd->setChecked(m.StopInTimeIsValid != 0);
    EditTimerDelayValue->setText(fFormatDelayNumber(m.DelaySeconds));
    // StopInTimeDef is a Unix time, split into the date and time controls.
    const QDateTime at = UnixTimeToDateTime(m.StopInTimeDef);
    dtpDate->setDate(at.date());
    dtpTime->setTime(at.time());
}

TExtFuncConfigData TFrameZORRecording::ExtFuncConfigData() {
    TManualStopMode& m = FMeterControl.ExtFuncConfigData.ManualStopMode;
    m.MeasureTypeID = MANUAL_MEASURE_TYPE_PC;
    m.DefIsValid = 1;
    m.StopIsValid = cbManualEnd->isChecked() ? 1 : 0;
    m.StopInDelayIsValid = cbTimerDelayEnd->isChecked() ? 1 : 0;
    // A delay that does not parse as a number falls back to 100.0, then is narrowed to float.
    m.DelaySeconds = float(fParseEditNumberOr(EditTimerDelayValue->text(), 100.0));
    m.StopInTimeIsValid = cbTimeEnd->isChecked() ? 1 : 0;
    // The two controls are joined back into one Unix time, the reverse of pShow.
    m.StopInTimeDef = DateTimeToUnixTime(MakeStdDateTime(dtpDate->date(), dtpTime->time()));
    return FMeterControl.ExtFuncConfigData;
}
