/*
 * Builds and runs the settings page for the VEX recorder: a fixed widget tree, a held copy of the
 * meter record, and a path both ways between that record's VEXRunConfigData block and the widgets.
 * pInit takes the record, fills the choice lists and the read-only identity panels, then calls
 * pShow to put the block into the editors. VEXRunConfigData reads the editors back into the held
 * block and returns it, so the held copy always carries the last collected state.
 * SetVEXRunConfigData replaces the block and shows it again. The three buttons report their ids
 * through pRaise rather than acting here.
 */
#include "uFrameVEXRunConfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <cmath>

#include "uAppDataDef.h"
#include "uListControls.h"
#include "uMeterText.h"
#include "uPublic.h"
#include "uSetupRules.h"
#include "uUICommonFunc.h"

// Every widget pointer in the header stays null until pBuild has run, so nothing may touch them
// before the constructor returns.
TFrameVEXRunConfig::TFrameVEXRunConfig(QWidget* AParent) : TSetupPage(AParent) {
    setObjectName(QStringLiteral("FrameVEXRunConfig"));
    pBuild();
}

void TFrameVEXRunConfig::pBuild() {
    const TComponentTitleName& t = gComponentTitleName;
    auto* root = new QGridLayout(this);
    // Builds a named single-line editor whose typed length is capped at AMax characters; the
    // caption becomes its accessible name because the form's row label is a separate widget.
    auto edit = [&](const char* AName, const QString& ACaption, int AMax) {
        auto* e = Named(new QLineEdit(this), AName);
        e->setMaxLength(AMax);
        e->setAccessibleName(ACaption);
        return e;
    };
    auto check = [&](const char* AName, const QString& ACaption) {
        return Named(new QCheckBox(ACaption, this), AName);
    };

    auto* identity = new QGroupBox(t.VEX_Cfg_gbIdentifies, this);
    auto* idForm = new QFormLayout(identity);
    // The five panels are display-only; pInit and SetRemainBytes write their text, and nothing on
    // this page reads it back.
    PanelSN = MakeValuePanel(identity, QStringLiteral("PanelSN"));
    PanelDevice = MakeValuePanel(identity, QStringLiteral("PanelDevice"));
    PanelFirmware = MakeValuePanel(identity, QStringLiteral("PanelFirmware"));
    PanelBattery = MakeValuePanel(identity, QStringLiteral("PanelBattery"));
    PanelRecordingTime = MakeValuePanel(identity, QStringLiteral("PanelRecordingTime"));
    idForm->addRow(t.VEX_Cfg_LabelSN, PanelSN);
    idForm->addRow(t.VEX_Cfg_LabelDevice, PanelDevice);
    idForm->addRow(t.VEX_Cfg_LabelFirmWare, PanelFirmware);
    idForm->addRow(t.VEX_Cfg_LabelBatteryLevel, PanelBattery);
    idForm->addRow(t.VEX_Cfg_LabelRecordingTime, PanelRecordingTime);
    root->addWidget(identity, 0, 0);

    auto* options = new QGroupBox(t.VEX_Cfg_gbOptions, this);
    auto* opt = new QFormLayout(options);
    // The caps of 19, 29 and 16 characters stop typing at the editor; StringToMeterText then
    // converts the text into the fixed meter fields.
    EditSensorName = edit("EditSensorName", t.VEX_Cfg_LabelSensorName, 19);
    dtpInterval = Named(new QTimeEdit(this), "dtpInterval");
    dtpInterval->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    dtpInterval->setAccessibleName(t.VEX_Cfg_LabelInterval);
    seAveragePoint = Named(new QSpinBox(this), "seAveragePoint");
    // The same 1..5 range is applied again in pShow, so a held value outside it shows as the
    // nearest end.
    seAveragePoint->setRange(1, 5);
    seAveragePoint->setAccessibleName(t.VEX_Cfg_LabelAveragingPoints);
    cbCyclicRun = check("cbCyclicRun", t.VEX_Cfg_cbCyclicRun);
    cbTimerRun = check("cbTimerRun", t.VEX_Cfg_cbTimerRun);
    dtpStart = Named(new QDateTimeEdit(this), "dtpStart");
    dtpStart->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The start time sits in the same row as the timer checkbox and has no label of its own, so it
    // borrows that checkbox's caption as its accessible name.
    dtpStart->setAccessibleName(t.VEX_Cfg_cbTimerRun);
    cbPushToRun = check("cbPushToRun", t.VEX_Cfg_cbPushToRun);
    cbStopOnKeyPress = check("cbStopOnKeyPress", t.VEX_Cfg_cbStopOnKeyPress);
    opt->addRow(t.VEX_Cfg_LabelSensorName, EditSensorName);
    opt->addRow(t.VEX_Cfg_LabelInterval, dtpInterval);
    opt->addRow(t.VEX_Cfg_LabelAveragingPoints, seAveragePoint);
    opt->addRow(cbCyclicRun);
    opt->addRow(cbTimerRun, dtpStart);
    opt->addRow(cbPushToRun);
    opt->addRow(cbStopOnKeyPress);
    root->addWidget(options, 0, 1);

    auto* sensors = new QGroupBox(t.VEX_Cfg_gbSensorConfiguration, this);
    auto* grid = new QGridLayout(sensors);
    rgTemperatureScale =
        Named(new TRadioGroup(t.VEX_Cfg_rgTemperatureScale, sensors), "rgTemperatureScale");
    rgTemperatureScale->SetColumns(2);
    grid->addWidget(rgTemperatureScale, 0, 0, 1, 4);
    const QString names[] = {t.VEX_Cfg_cbInternalDigitalTemperature, t.VEX_Cfg_cbInternalRH,
                             t.VEX_Cfg_cbDewPoint};
    // One row per measured quantity, in the order that Inputs and the tuples in pShow and the take
    // calls in VEXRunConfigData all assume: temperature, humidity, dew point.
    for (int i = 0; i < 3; ++i) {
        TInput& in = Inputs[size_t(i)];
        in.Enable = new QCheckBox(names[i], sensors);
        in.Alarm = new QCheckBox(t.VEX_Cfg_cbAlarm, sensors);
        // All three rows reuse the object names EditHigh and EditLow; only the accessible names,
        // built from the row's caption, tell the editors apart.
        in.High = edit("EditHigh", names[i] + QLatin1Char(' ') + t.SetupSensorUpperLimit, 16);
        in.Low = edit("EditLow", names[i] + QLatin1Char(' ') + t.SetupSensorLowerLimit, 16);
        grid->addWidget(in.Enable, i + 1, 0);
        grid->addWidget(in.Alarm, i + 1, 1);
        grid->addWidget(in.High, i + 1, 2);
        grid->addWidget(in.Low, i + 1, 3);
    }
    root->addWidget(sensors, 1, 0, 1, 2);

    auto* lcd = new QGroupBox(t.VEX_Cfg_gbLCDConfig, this);
    auto* lcdForm = new QFormLayout(lcd);
    cbbLCDDisplayMode = Named(new QComboBox(lcd), "cbbLCDDisplayMode");
    cbbLCDDisplayMode->setAccessibleName(t.VEX_Cfg_LabelLCDPrompt);
    cbIsLEDAlarm = check("cbIsLEDAlarm", t.VEX_Cfg_cbIsLEDAlarm);
    cbIsReport = check("cbIsReport", t.VEX_Cfg_cbIsReport);
    lcdForm->addRow(t.VEX_Cfg_LabelLCDPrompt, cbbLCDDisplayMode);
    lcdForm->addRow(cbIsLEDAlarm);
    lcdForm->addRow(cbIsReport);
    root->addWidget(lcd, 2, 0);

    auto* contacts = new QGroupBox(t.VEX_Cfg_gbContacts, this);
    auto* cForm = new QFormLayout(contacts);
    EditGeneratedBy = edit("EditGeneratedBy", t.VEX_Cfg_LabelGeneratedBy, 19);
    EditAnnotation = edit("EditAnnotation", t.VEX_Cfg_LabelComment, 19);
    EditEMail = edit("EditEMail", t.VEX_Cfg_LabelCustomEmail, 29);
    cForm->addRow(t.VEX_Cfg_LabelGeneratedBy, EditGeneratedBy);
    cForm->addRow(t.VEX_Cfg_LabelComment, EditAnnotation);
    cForm->addRow(t.VEX_Cfg_LabelCustomEmail, EditEMail);
    root->addWidget(contacts, 2, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BtnSetupAndRun = Named(new QPushButton(t.VEX_Cfg_BtnSetupAndRun, this), "BtnSetupAndRun");
    BtnSetup = Named(new QPushButton(t.VEX_Cfg_BtnSetup, this), "BtnSetup");
    BtnClose = Named(new QPushButton(t.VEX_Cfg_BtnClose, this), "BtnClose");
    // Ids raised to the owner: 3 for Close, 5 for Setup and Run, 6 for Setup.
    const std::pair<QPushButton*, int32_t> ids[] = {
        {BtnClose, 3}, {BtnSetupAndRun, 5}, {BtnSetup, 6}};
    for (const auto& [b, id] : ids) {
        // With autoDefault off, none of the buttons becomes the default button that Enter presses
        // while focus is in an editor.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        // The id is captured by value into each lambda, so each button raises its own number.
        connect(b, &QPushButton::clicked, this, [this, id = id] { pRaise(id); });
    }
    root->addLayout(buttons, 3, 0, 1, 2);
}

void TFrameVEXRunConfig::pInit(const TMeterControl& AMeterControl) {
    FMeterControl = AMeterControl;
    const int lang = gSystemRunData.LanguageID;
    // The lists must be filled before pShow, because pShow finds the item to select by the
    // character the block holds, and an empty list selects nothing.
    pFillRadioGroupByProgPID(rgTemperatureScale, QStringLiteral("VEXTemperateUnit"), false, lang);
    pFillComboByProgPID(cbbLCDDisplayMode, QStringLiteral("VEXDisplayDuration"), false, lang);
    const TFactoryData& f = FMeterControl.MeterFactoryData;
    PanelSN->setText(MeterTextToString(FMeterControl.MeterOriginalInfo.MeterSN));
    PanelDevice->setText(FMeterControl.CommName);
    // Firmware shows as three dotted parts, for example 1, 4 and 12 give "1.4.12".
    PanelFirmware->setText(
        QStringLiteral("%1.%2.%3").arg(f.SoftVersion1).arg(f.SoftVersion2).arg(f.SoftVersion3));
    // The battery level is rounded to whole percent, so 87.6 shows as "88%".
    PanelBattery->setText(QString::number(double(FMeterControl.BATLevelPercent), 'f', 0) +
                          QLatin1Char('%'));
    pShow();
}

void TFrameVEXRunConfig::SetRemainBytes(int64_t ABytes) {
    // The byte count is shown as the plain integer, with no unit or conversion.
    PanelRecordingTime->setText(QString::number(ABytes));
}

void TFrameVEXRunConfig::pShow() {
    const TVEXRunConfigData& d = FMeterControl.VEXRunConfigData;
    EditSensorName->setText(MeterTextToString(d.SensorName));
    // A NaN or infinite interval shows as 0; otherwise it is rounded, so 89.6 becomes 90 seconds.
    const int seconds = std::isfinite(d.SampleRate) ? int(std::lround(d.SampleRate)) : 0;
    // QTime wraps past midnight, so the seconds are held within one day (0..86399); 90 seconds
    // shows as 00:01:30.
    dtpInterval->setTime(QTime(0, 0).addSecs(std::clamp(seconds, 0, 86399)));
    seAveragePoint->setValue(std::clamp<int>(d.AveragePoint, 1, 5));
    cbCyclicRun->setChecked(d.IsCyclicRun);
    cbTimerRun->setChecked(d.IsTimerRun);
    const TTimestamp& s = d.STTimestamp;
    // The meter holds a two-digit year counted from 2000, so Year 23 shows as 2023.
    dtpStart->setDateTime(
        QDateTime(QDate(2000 + s.Year, s.Month, s.Day), QTime(s.Hour, s.Minute, s.Second)));
    cbPushToRun->setChecked(d.IsPushToRun);
    cbStopOnKeyPress->setChecked(d.IsStopOnKeyPress);
    // The radio group selects the item whose character matches the held scale.
    rgTemperatureScale->SetItemIndex(fGetItemIndexByChar(rgTemperatureScale, d.TemperatureScale));
    // The limits as copies: the tuple's constructor takes references, and the floats lie
    // unaligned in the packed record.
    const std::array<std::tuple<uint8_t, uint8_t, float, float>, 3> inputs = {{
        {d.IsTemperatureEnable, d.IsTemperatureAlarm, float(d.TemperatureHighLimit),
         float(d.TemperatureLowLimit)},
        {d.IsHumidityEnable, d.IsHumidityAlarm, float(d.HumidityHighLimit),
         float(d.HumidityLowLimit)},
        {d.IsDewPointEnable, d.IsDewPointAlarm, float(d.DewPointHighLimit),
         float(d.DewPointLowLimit)},
    }};
    // Each row's checkboxes and limit editors are set from the copied tuple, with the limits
    // formatted by fFormatEditNumber.
    for (size_t i = 0; i < 3; ++i) {
        const auto& [on, alarm, high, low] = inputs[i];
        Inputs[i].Enable->setChecked(on);
        Inputs[i].Alarm->setChecked(alarm);
        Inputs[i].High->setText(fFormatEditNumber(high));
        Inputs[i].Low->setText(fFormatEditNumber(low));
    }
    cbbLCDDisplayMode->setCurrentIndex(fGetItemIndexByChar(cbbLCDDisplayMode, d.LCDDisplayMode));
    cbIsLEDAlarm->setChecked(d.IsLEDAlarm);
    cbIsReport->setChecked(d.IsReport);
    EditGeneratedBy->setText(MeterTextToString(d.GeneratedBy));
    EditAnnotation->setText(MeterTextToString(d.Annotation));
    EditEMail->setText(MeterTextToString(d.EMail));
}

TVEXRunConfigData TFrameVEXRunConfig::VEXRunConfigData() {
    // Writes straight into the held block rather than a copy, so after a collect the held record
    // and a later pShow reflect the editors.
    TVEXRunConfigData& d = FMeterControl.VEXRunConfigData;
    StringToMeterText(EditSensorName->text(), d.SensorName);
    // The interval goes back as whole seconds since midnight, so 00:01:30 becomes 90.
    d.SampleRate = float(QTime(0, 0).secsTo(dtpInterval->time()));
    d.AveragePoint = uint8_t(seAveragePoint->value());
    d.IsCyclicRun = cbCyclicRun->isChecked();
    d.IsTimerRun = cbTimerRun->isChecked();
    const QDateTime start = dtpStart->dateTime();
    // Only the last two digits of the year fit the record: 2023 is stored as 23, matching the 2000
    // base pShow adds.
    d.STTimestamp = {uint8_t(start.date().year() % 100), uint8_t(start.date().month()),
                     uint8_t(start.date().day()),        uint8_t(start.time().hour()),
                     uint8_t(start.time().minute()),     uint8_t(start.time().second())};
    d.IsPushToRun = cbPushToRun->isChecked();
    d.IsStopOnKeyPress = cbStopOnKeyPress->isChecked();
    // With nothing selected, the held character is kept rather than overwritten.
    if (rgTemperatureScale->ItemIndex() >= 0)
        d.TemperatureScale = fGetSelectedChar(rgTemperatureScale);
    // The held limits come in by value as the alternative passed to fParseEditNumberOr, and the
    // parsed results go out through plain float references, so no reference into the packed record
    // is ever formed for a limit.
    auto take = [this](size_t AIndex, uint8_t& AOn, uint8_t& AAlarm, float AHigh, float ALow,
                       float& AOutHigh, float& AOutLow) {
        const TInput& in = Inputs[AIndex];
        AOn = in.Enable->isChecked();
        AAlarm = in.Alarm->isChecked();
        AOutHigh = float(fParseEditNumberOr(in.High->text(), AHigh));
        AOutLow = float(fParseEditNumberOr(in.Low->text(), ALow));
    };
    // The locals carry each row's limits out of take; they are stored into the block right after
    // each call, before the next row reuses them.
    float high = 0, low = 0;
    take(0, d.IsTemperatureEnable, d.IsTemperatureAlarm, d.TemperatureHighLimit,
         d.TemperatureLowLimit, high, low);
    d.TemperatureHighLimit = high;
    d.TemperatureLowLimit = low;
    take(1, d.IsHumidityEnable, d.IsHumidityAlarm, d.HumidityHighLimit, d.HumidityLowLimit, high,
         low);
    d.HumidityHighLimit = high;
    d.HumidityLowLimit = low;
    take(2, d.IsDewPointEnable, d.IsDewPointAlarm, d.DewPointHighLimit, d.DewPointLowLimit, high,
         low);
    d.DewPointHighLimit = high;
    d.DewPointLowLimit = low;
    // As with the temperature scale, an empty selection leaves the held display mode in place.
    if (cbbLCDDisplayMode->currentIndex() >= 0)
        d.LCDDisplayMode = fGetSelectedChar(cbbLCDDisplayMode);
    d.IsLEDAlarm = cbIsLEDAlarm->isChecked();
    d.IsReport = cbIsReport->isChecked();
    StringToMeterText(EditGeneratedBy->text(), d.GeneratedBy);
    StringToMeterText(EditAnnotation->text(), d.Annotation);
    StringToMeterText(EditEMail->text(), d.EMail);
    return d;
}

void TFrameVEXRunConfig::SetVEXRunConfigData(const TVEXRunConfigData& AData) {
    // Replaces only the VEXRunConfigData block of the held record; the identity panels keep what
    // pInit wrote.
    FMeterControl.VEXRunConfigData = AData;
    pShow();
}
