/*
 * Draws one channel tile: a black panel with the channel name, the sensor title, a large value and
 * three unit labels. pInit or pSetMeterControl sets the channel index; pSetMeterControl reads the
 * channel's configuration through the meter-record reader and fChannelsInUse. pShowZOR8RealData
 * writes each value, colours it by its overflow tag and sets the unit labels.
 */
#include "uFrameZOR8RunDataDigitSub.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "uAppDataDef.h"

namespace {

// This is also the colour set in the constructor, so FValueColor matches the palette from the
// start.
const QColor kLimeGreen(50, 205, 50);

QLabel* NewLabel(QWidget* AParent, const QColor& AColor, double APointSize, bool ABold) {
    auto* l = new QLabel(AParent);
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    // A size of 0 or below keeps the inherited font size, as for the sensor name.
    if (APointSize > 0) f.setPointSizeF(APointSize);
    f.setBold(ABold);
    l->setFont(f);
    QPalette p = l->palette();
    // Text colour is set through the WindowText role so the label keeps its own palette on the
    // black panel.
    p.setColor(QPalette::WindowText, AColor);
    l->setPalette(p);
    return l;
}

}  // namespace

TFrameZOR8RunDataDigitSub::TFrameZOR8RunDataDigitSub(QWidget* AParent) : QFrame(AParent) {
    PanelDataDigitSub = new QFrame(this);
    PanelDataDigitSub->setObjectName(QStringLiteral("PanelDataDigitSub"));
    PanelDataDigitSub->setAutoFillBackground(true);
    {
        QPalette p = PanelDataDigitSub->palette();
        p.setColor(QPalette::Window, Qt::black);
        PanelDataDigitSub->setPalette(p);
    }
    LabelChName = NewLabel(PanelDataDigitSub, Qt::red, 18, true);
    PanelSensorName = NewLabel(PanelDataDigitSub, QColor(0x80, 0, 0), 0, true);
    PanelSensorValue = NewLabel(PanelDataDigitSub, kLimeGreen, 36, true);
    PanelSensorValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    PanelUnit = new QWidget(PanelDataDigitSub);
    LabelUnit1 = NewLabel(PanelUnit, kLimeGreen, 18, false);
    LabelUnit2 = NewLabel(PanelUnit, kLimeGreen, 10, false);
    LabelUnit2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LabelUnit3 = NewLabel(PanelUnit, kLimeGreen, 18, false);
    auto* ul = new QHBoxLayout(PanelUnit);
    ul->setContentsMargins(0, 0, 0, 0);
    ul->setSpacing(0);
    ul->addWidget(LabelUnit1);
    ul->addWidget(LabelUnit2);
    ul->addWidget(LabelUnit3);

    auto* top = new QHBoxLayout;
    top->addWidget(LabelChName);
    top->addWidget(PanelSensorName, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(PanelSensorValue, 1);
    bottom->addWidget(PanelUnit);
    auto* inner = new QVBoxLayout(PanelDataDigitSub);
    inner->addLayout(top);
    inner->addLayout(bottom, 1);

    auto* layout = new QVBoxLayout(this);
    // The one-pixel margin leaves a thin border of the outer frame around the black panel.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(PanelDataDigitSub);
    // pSetValueColor compares against this, so the first tag-0 value does not rebuild the palette.
    FValueColor = kLimeGreen;
}

bool TFrameZOR8RunDataDigitSub::fOverflowColor(uint16_t AOverflowTag, QColor& AColor) {
    switch (AOverflowTag) {
        case 0:
            AColor = kLimeGreen;
            return true;
        case 1:
        case 2:
            AColor = Qt::yellow;
            return true;
        case 3:
        case 4:
        case 5:
            AColor = Qt::red;
            return true;
        default:
            return false;
    }
}

void TFrameZOR8RunDataDigitSub::pSetValueColor(const QColor& AColor) {
    // The palette is copied and set only when the colour actually changes.
    if (AColor == FValueColor) return;
    FValueColor = AColor;
    QPalette p = PanelSensorValue->palette();
    p.setColor(QPalette::WindowText, AColor);
    PanelSensorValue->setPalette(p);
}

void TFrameZOR8RunDataDigitSub::pInit(int AChannelIndex) {
    FChannelIndex = AChannelIndex;
    // The title shown comes from whatever configuration the tile holds; at first it is the
    // zero-initialised one.
    pClearRunData();
}

void TFrameZOR8RunDataDigitSub::pReplaceForm() {
    // For index 0, the title is ChannelName followed by "1".
    LabelChName->setText(gComponentTitleName.ChannelName + QString::number(FChannelIndex + 1));
}

void TFrameZOR8RunDataDigitSub::pClearRunData() {
    PanelSensorValue->clear();
    PanelSensorName->setText(fGetSensorTempletTitle(FChannelConfigData));
    pSetUnitClassLabelCaption(LabelUnit1, LabelUnit2, LabelUnit3, 0);
}

void TFrameZOR8RunDataDigitSub::pDisable() {
    PanelSensorValue->clear();
    // The stored configuration is kept, so a later pClearRunData shows its title again.
    PanelSensorName->setText(QStringLiteral("Unavailable"));
    pSetUnitClassLabelCaption(LabelUnit1, LabelUnit2, LabelUnit3, 0);
}

void TFrameZOR8RunDataDigitSub::pSetMeterControl(int AChannelIndex) {
    FChannelIndex = AChannelIndex;
    pClearRunData();
    pReplaceForm();
    // Only the array lookup is clamped, for example -1 to 0; FChannelIndex keeps the given value
    // for the title.
    const int ch = std::clamp(FChannelIndex, 0, int(ZOR8_CHANNEL_NUM) - 1);
    FChannelConfigData = fChannelsInUse(MeterControl())[size_t(ch)];
    pShowBaseData(FChannelConfigData);
}

void TFrameZOR8RunDataDigitSub::pShowBaseData(const TZOR8ChannelRunConfigData& AConfig) {
    FChannelConfigData = AConfig;
    PanelSensorName->setText(fGetSensorTempletTitle(FChannelConfigData));
}

void TFrameZOR8RunDataDigitSub::pShowFileBaseData(const TZOR8CSVFileHead& AHead) {
    const int ch = std::clamp(FChannelIndex, 0, int(ZOR8_CHANNEL_NUM) - 1);
    // When the head does not define this channel, the tile falls back to the title of its stored
    // live configuration.
    if (AHead.ChannelDef[ch].DefIsValid == 1) {
        PanelSensorName->setText(fGetSensorTempletTitle(AHead.ChannelDef[ch]));
        pSetUnitClassLabelCaption(LabelUnit1, LabelUnit2, LabelUnit3, 0);
    } else {
        pClearRunData();
    }
}

void TFrameZOR8RunDataDigitSub::pShowZOR8RealData(const TZOR8RealDataForShow& AShow) {
    PanelSensorValue->setText(AShow.SensorStrValue);
    QColor c;
    // Tags without a colour leave the value in its previous colour.
    if (fOverflowColor(AShow.OverflowTag, c)) pSetValueColor(c);
    pSetUnitLabelCaption(LabelUnit1, LabelUnit2, LabelUnit3, AShow.SensorUnitID);
}
