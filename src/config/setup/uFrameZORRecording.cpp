/*
 * Builds the recording page's controls, shows the block's manual-stop settings on them, tells
 * whether they were touched, checks the typed delay and packs the result back into the block.
 * pInit stores the block in FBlock and calls pShow, which also keeps the end time as shown in
 * FShownEnd. IsChanged and ExtFuncConfigData measure the controls against FBlock and FShownEnd, so
 * pShow must have run before either is asked. pFollowMeter rebases FBlock on a newer block from
 * the meter, redraws through pShow, then puts back each control value the user changed that the
 * merge kept.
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
#include "uNumberEdit.h"
#include "uSetupRules.h"

// Every control is a child of the group box, so Qt deletes them with it; captions are set at once
// so the page reads right even before pInit runs.
TFrameZORRecording::TFrameZORRecording(QWidget* AParent) : TSetupPage(AParent) {
    setObjectName(QStringLiteral("FrameZORRecording"));
    auto* root = new QVBoxLayout(this);
    gbManualStop = Named(new QGroupBox(this), "gbManualStop");
    auto* grid = new QGridLayout(gbManualStop);
    LabelStopRecording = Named(new QLabel(gbManualStop), "LabelStopRecording");
    cbManualEnd = Named(new QCheckBox(gbManualStop), "cbManualEnd");
    cbTimerDelayEnd = Named(new QCheckBox(gbManualStop), "cbTimerDelayEnd");
    EditTimerDelayValue = Named(new TNumberEdit(gbManualStop), "EditTimerDelayValue");
    LabelMinutes = Named(new QLabel(gbManualStop), "LabelMinutes");
    cbTimeEnd = Named(new QCheckBox(gbManualStop), "cbTimeEnd");
    dtpDate = Named(new QDateEdit(gbManualStop), "dtpDate");
    dtpDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dtpDate->setCalendarPopup(true);
    dtpTime = Named(new QTimeEdit(gbManualStop), "dtpTime");
    dtpTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    // Four columns: the caption and the manual-end box span all of them, the delay and time rows
    // put their box in column 0 and their inputs in 1 and 2, and column 3 stretches so the inputs
    // keep their natural width.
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
    // The delay edit and the date and time pickers have no caption of their own, so each takes the
    // caption of the box beside it as its accessible name.
    EditTimerDelayValue->setAccessibleName(t.ManuStop_cbTimerDelayEnd);
    cbTimeEnd->setText(t.ManuStop_cbTimeEnd);
    dtpDate->setAccessibleName(t.ManuStop_cbTimeEnd);
    dtpTime->setAccessibleName(t.ManuStop_cbTimeEnd);
    pSetButtonCaptions();
}

// Only hides the box; its checked state still counts in IsChanged and is still collected by
// ExtFuncConfigData.
void TFrameZORRecording::SetManualEndVisible(bool AVisible) {
    cbManualEnd->setVisible(AVisible);
}

// Captions are set again so a language switched since construction shows; pShow then fills the
// controls and FShownEnd.
void TFrameZORRecording::pInit(const TExtFuncConfigData& AData) {
    FBlock = AData;
    pSetCaptions();
    pShow();
}

void TFrameZORRecording::pShow() {
    const TManualStopMode& m = FBlock.ManualStopMode;
    cbManualEnd->setChecked(m.StopIsValid != 0);
    cbTimerDelayEnd->setChecked(m.StopInDelayIsValid != 0);
    cbTimeEnd->setChecked(m.StopInTimeIsValid != 0);
    EditTimerDelayValue->pSetValue(m.DelaySeconds, 2);
    // FShownEnd keeps the end time exactly as drawn, so an untouched date and time pair is told
    // apart from an edited one without turning the pickers back into seconds.
    FShownEnd = UnixTimeToDateTime(m.StopInTimeDef);
    dtpDate->setDate(FShownEnd.date());
    dtpTime->setTime(FShownEnd.time());
}

// Flags compare as nonzero against checked, so a meter byte of 2 shown checked counts as
// unchanged; date and time are compared separately, so moving either picker alone is a change.
bool TFrameZORRecording::IsChanged() const {
    const TManualStopMode& m = FBlock.ManualStopMode;
    return cbManualEnd->isChecked() != (m.StopIsValid != 0) ||
           cbTimerDelayEnd->isChecked() != (m.StopInDelayIsValid != 0) ||
           cbTimeEnd->isChecked() != (m.StopInTimeIsValid != 0) ||
           !EditTimerDelayValue->fIsUnchanged() || dtpDate->date() != FShownEnd.date() ||
           dtpTime->time() != FShownEnd.time();
}

// Builds "Recording tab - delay caption: "text" ?" and points AWhere at the edit so the caller can
// focus it. The delay is checked even when its box is unchecked.
bool TFrameZORRecording::fCheckInput(QString& AProblem, QWidget*& AWhere) const {
    if (float v = 0.0f; EditTimerDelayValue->fKeptOrTyped(v)) return true;
    const TComponentTitleName& t = gComponentTitleName;
    AProblem = t.ZORSetup_TabSheetRecording + QStringLiteral(" - ") + t.ManuStop_cbTimerDelayEnd +
               QStringLiteral(": \"") + EditTimerDelayValue->text() + QStringLiteral("\" ?");
    AWhere = EditTimerDelayValue;
    return false;
}

TExtFuncConfigData TFrameZORRecording::ExtFuncConfigData() {
    // Starting from the stored block keeps every byte the page does not edit as the meter sent it.
    TExtFuncConfigData block = FBlock;
    TManualStopMode& m = block.ManualStopMode;
    // Left as shown, the meter's own bytes go back; changed, it is the PC's manual stop mode.
    if (!IsChanged()) return block;
    // Only a changed page marks the mode as written by the PC, with DefIsValid passed through
    // fKeptFlag.
    m.MeasureTypeID = MANUAL_MEASURE_TYPE_PC;
    m.DefIsValid = fKeptFlag(m.DefIsValid, true);
    // Each of the rest is the meter's until its control shows something else.
    m.StopIsValid = fKeptFlag(m.StopIsValid, cbManualEnd->isChecked());
    m.StopInDelayIsValid = fKeptFlag(m.StopInDelayIsValid, cbTimerDelayEnd->isChecked());
    // A delay that is not a number was refused before (fCheckInput) and keeps the meter's.
    if (float v = 0.0f; EditTimerDelayValue->fKeptOrTyped(v)) m.DelaySeconds = v;
    m.StopInTimeIsValid = fKeptFlag(m.StopInTimeIsValid, cbTimeEnd->isChecked());
    // The end time is rebuilt from both pickers only when one of them moved; otherwise
    // StopInTimeDef keeps the meter's value.
    if (dtpDate->date() != FShownEnd.date() || dtpTime->time() != FShownEnd.time())
        m.StopInTimeDef = DateTimeToUnixTime(MakeStdDateTime(dtpDate->date(), dtpTime->time()));
    return block;
}

// A three-way merge of the manual-stop struct: FBlock's as base, the page's collected values as
// mine, ANow's as the meter's. Each field is named by the caption of its control, so a conflict
// reads as the label the user sees.
QStringList TFrameZORRecording::pFollowMeter(const TExtFuncConfigData& ANow, TConflictTake ATake) {
    using T = TManualStopMode;
    const TComponentTitleName& t = gComponentTitleName;
    // The places of the shown fields, in this order. Who wrote the block follows the rest.
    enum { kManual, kDelayOn, kDelay, kTimeOn, kTime };
    const std::vector<TBlockField> fields = {
        fField(offsetof(T, StopIsValid), 1, t.ManuStop_cbManualEnd),
        fField(offsetof(T, StopInDelayIsValid), 1, t.ManuStop_cbTimerDelayEnd),
        fField(offsetof(T, DelaySeconds), 4, t.ManuStop_cbTimerDelayEnd),
        fField(offsetof(T, StopInTimeIsValid), 1, t.ManuStop_cbTimeEnd),
        fField(offsetof(T, StopInTimeDef), 4, t.ManuStop_cbTimeEnd)};
    // ExtFuncConfigData returns the stored block when nothing differs, so on an untouched page
    // mine equals the base.
    const T mine = ExtFuncConfigData().ManualStopMode;
    const TFollowed<T> r = fFollow(FBlock.ManualStopMode, mine, ANow.ManualStopMode, fields, ATake);
    // The rest of the block is the trigger page's: the page carries the meter's.
    const TManualStopMode was = FBlock.ManualStopMode;
    // The whole incoming block replaces FBlock, so bytes outside the stop mode follow the meter;
    // the merged stop mode is then laid over it.
    FBlock = ANow;
    FBlock.ManualStopMode = r.Base;
    // When the merged stop mode equals the old one, the controls already show it and are left
    // alone.
    if (std::memcmp(&r.Base, &was, sizeof(T)) == 0) return r.Conflicts;
    // A field stays on screen when the merge did not mark it taken and the user's bytes for it
    // still differ from the new base, so redrawing from the base would lose the user's edit.
    const auto kept = [&](int AField) {
        const TBlockField& f = fields[size_t(AField)];
        return !r.fTaken(size_t(AField)) &&
               std::memcmp(reinterpret_cast<const char*>(&r.Mine) + f.Offset,
                           reinterpret_cast<const char*>(&r.Base) + f.Offset, f.Size) != 0;
    };
    // What the user changed stays on the controls; the rest shows what the meter holds now.
    const bool manual = cbManualEnd->isChecked(), delayOn = cbTimerDelayEnd->isChecked(),
               timeOn = cbTimeEnd->isChecked();
    const QString delay = EditTimerDelayValue->text();
    const QDate date = dtpDate->date();
    const QTime time = dtpTime->time();
    // pShow resets every control and FShownEnd from the new base; the values read just before go
    // back only onto kept fields, so those still read as changed.
    pShow();
    if (kept(kManual)) cbManualEnd->setChecked(manual);
    if (kept(kDelayOn)) cbTimerDelayEnd->setChecked(delayOn);
    // The delay goes back as raw text, so a value that is not yet a number survives the follow as
    // well.
    if (kept(kDelay)) EditTimerDelayValue->setText(delay);
    if (kept(kTimeOn)) cbTimeEnd->setChecked(timeOn);
    // Date and time form one field, so both pickers go back together.
    if (kept(kTime)) {
        dtpDate->setDate(date);
        dtpTime->setTime(time);
    }
    return r.Conflicts;
}
