/*
 * Shows one meter's identity and battery state in a fixed-size modal dialog. The dialog has a grid
 * of caption and value rows beside the program icon, with an OK button below. The constructor
 * builds the widgets and then FormCreate puts the interface texts on the captions.
 * pSetMeterControl copies the record, formats the versions, serial, model and organisation into
 * the value labels and ends with pShowBattery. That method turns the levels into a percent and a
 * colour through fBatteryGauge and styles the gauge so its text stays readable.
 */
#include "uFormAboutZOR8.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "uAppDataDef.h"
#include "uAppIcons.h"
#include "uMeterText.h"
#include "uProtocolDef.h"

TFormAboutZOR8::TFormAboutZOR8(QWidget* AOwner) : QDialog(AOwner) {
    setObjectName(QStringLiteral("FormAboutZOR8"));
    // These flags give a dialog with a fixed-size hint, a title bar and a close button.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);

    // Captions are plain text, right-aligned against their values.
    auto caption = [this](const char* AName) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(AName));
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    // Texts from the meter are shown as they stand, never as markup.
    auto value = [this](const char* AName) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(AName));
        l->setTextFormat(Qt::PlainText);
        l->setStyleSheet(QStringLiteral(
            "QLabel { background: #ffffff; border: 1px solid #a8a8a8; padding: 2px 6px; }"));
        l->setMinimumWidth(220);
        l->setMinimumHeight(24);
        // Values can be selected with the mouse, so a serial number can be copied.
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return l;
    };
    LabelOrganizationName = caption("LabelOrganizationName");
    PanelOrganizationName = value("PanelOrganizationName");
    LabelModel = caption("LabelModel");
    PanelMeterModel = value("PanelMeterModel");
    LabelFirmwareSN = caption("LabelFirmwareSN");
    PanelFirmwareSN = value("PanelFirmwareSN");
    LabelHardwareVersion = caption("LabelHardwareVersion");
    PanelHardwareVersion = value("PanelHardwareVersion");
    LabelFirmwareVersion = caption("LabelFirmwareVersion");
    PanelFirmwareVersion = value("PanelFirmwareVersion");
    LabelBattaryLevel = caption("LabelBattaryLevel");
    GaugeBattaryLevel = new QProgressBar(this);
    GaugeBattaryLevel->setObjectName(QStringLiteral("GaugeBattaryLevel"));
    // The range matches the 0..100 that fBatteryGauge clamps to.
    GaugeBattaryLevel->setRange(0, 100);
    GaugeBattaryLevel->setFormat(QStringLiteral("%p%"));
    GaugeBattaryLevel->setAlignment(Qt::AlignCenter);
    GaugeBattaryLevel->setMinimumHeight(24);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(fAppIcon().pixmap(48, 48));
    Image1->setFixedSize(48, 48);
    BtnOK = new QPushButton(this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    // The order here is the order of the grid rows from the top.
    const std::pair<QLabel*, QWidget*> rows[] = {{LabelOrganizationName, PanelOrganizationName},
                                                 {LabelModel, PanelMeterModel},
                                                 {LabelFirmwareSN, PanelFirmwareSN},
                                                 {LabelHardwareVersion, PanelHardwareVersion},
                                                 {LabelFirmwareVersion, PanelFirmwareVersion},
                                                 {LabelBattaryLevel, GaugeBattaryLevel}};
    int r = 0;
    for (const auto& [l, v] : rows) {
        // The caption names its value for screen readers (the gauge has no text of its own).
        l->setBuddy(v);
        grid->addWidget(l, r, 0);
        grid->addWidget(v, r, 1);
        ++r;
    }
    auto* top = new QHBoxLayout;
    top->addWidget(Image1, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addLayout(grid, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnOK);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(18, 18, 18, 12);
    lay->addLayout(top);
    lay->addSpacing(12);
    lay->addLayout(buttons);

    connect(BtnOK, &QPushButton::clicked, this, &TFormAboutZOR8::BtnOKClick);
    // FormCreate must run after every label exists, since it sets their texts.
    FormCreate();
}

void TFormAboutZOR8::FormCreate() {
    const TComponentTitleName& t = gComponentTitleName;
    setWindowTitle(t.FormTitleAbout);
    LabelOrganizationName->setText(t.CompanyName);
    LabelModel->setText(t.ModelName);
    LabelFirmwareSN->setText(t.FirmwareSN);
    LabelHardwareVersion->setText(t.HardwareVersion);
    LabelFirmwareVersion->setText(t.FirmwareVersion);
    LabelBattaryLevel->setText(t.BattaryLevel);
    BtnOK->setText(t.bOK);
}

void TFormAboutZOR8::pSetMeterControl(const TMeterControl& AMeterControl) {
    FMeterControl = AMeterControl;
    const TMeterControl& m = FMeterControl;
    // Version parts 1, 2 and 3 show as "1.2.3".
    PanelFirmwareVersion->setText(QStringLiteral("%1.%2.%3")
                                      .arg(m.ZOR8FactoryData.SoftVersion1)
                                      .arg(m.ZOR8FactoryData.SoftVersion2)
                                      .arg(m.ZOR8FactoryData.SoftVersion3));
    PanelFirmwareSN->setText(MeterTextToString(m.MeterOriginalInfo.MeterSN));
    PanelHardwareVersion->setText(QStringLiteral("%1.%2.%3")
                                      .arg(m.MeterOriginalInfo.BoardVersion1)
                                      .arg(m.MeterOriginalInfo.BoardVersion2)
                                      .arg(m.MeterOriginalInfo.BoardVersion3));
    PanelMeterModel->setText(MeterModelToStr(m.MeterModel));
    PanelOrganizationName->setText(MeterTextToString(m.ZOR8MeterCurrentState.OrgName));
    // The battery is shown last, from the copy just stored.
    pShowBattery(m.MeterBattary);
}

void TFormAboutZOR8::fBatteryGauge(const TMeterBattaryLevel& ABattary, int& APercent,
                                   TColor& AColor) {
    const float full = ABattary.FullLevel;
    const float current = ABattary.CurrentLevel;
    // A full level of zero shows 0% with colour 0 instead of dividing by zero.
    if (full == 0.0f) {
        APercent = 0;
        AColor = 0x000000;
        return;
    }
    float percent = current / full * 100.0f;
    // A NaN from the meter shows as empty rather than as an undefined conversion.
    if (!(percent >= 0.0f)) percent = 0.0f;
    // Current 120 of full 100 gives 120, clamped to 100.
    if (percent > 100.0f) percent = 100.0f;
    // Bands are tested from the top down and the first lower bound met wins: 65 stops at the 60
    // band, and 5 falls through to the last colour.
    if (percent >= 80.0f)
        AColor = 0x0000FF;
    else if (percent >= 60.0f)
        AColor = 0x008000;
    else if (percent >= 40.0f)
        AColor = 0xFFFF00;
    else if (percent >= 20.0f)
        AColor = 0xFFA500;
    else if (percent >= 10.0f)
        AColor = 0x800000;
    else
        AColor = 0xFF0000;
    // The percent is truncated after the colour is chosen, so 99.6 shows 99.
    APercent = static_cast<int>(percent);
}

void TFormAboutZOR8::pShowBattery(const TMeterBattaryLevel& ABattary) {
    int percent = 0;
    TColor color = 0;
    fBatteryGauge(ABattary, percent, color);
    FGaugeColor = color;
    GaugeBattaryLevel->setValue(percent);
    // The percentage stays readable on the dark gauge colours.
    const int luma =
        int(((color >> 16) & 0xFF) * 299 + ((color >> 8) & 0xFF) * 587 + (color & 0xFF) * 114) /
        1000;
    // Below 50% the centred text sits over the light background rather than the chunk, so it is
    // drawn dark.
    const bool darkText = percent < 50 || luma > 140;
    GaugeBattaryLevel->setStyleSheet(
        QStringLiteral("QProgressBar { border: 1px solid #808080; border-radius: 2px; "
                       "background: #f4f4f4; text-align: center; color: %2; } "
                       "QProgressBar::chunk { background-color: #%1; }")
            .arg(color, 6, 16, QLatin1Char('0'))
            .arg(darkText ? QStringLiteral("#000000") : QStringLiteral("#ffffff")));
}

void TFormAboutZOR8::BtnOKClick() {
    accept();
}
