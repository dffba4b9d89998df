/*
 * Implements the pieces shared by the sensor pages: the three-label unit widget, the filling of
 * the type, relation and model combos and the choice of an item in them, enabling of the edit
 * buttons from optional states, and the storing of typed text into fixed-size meter fields. Each
 * combo filler blocks signals and clears the items with their data. It then adds items that carry
 * an _CbbItemItemData holding the ID in i, and leaves nothing chosen. The caller then picks an
 * item with pSelectItemByInt.
 */
#include "uSensorPageCommon.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include "uAppDataDef.h"
#include "uCommonSensorFunc.h"
#include "uMeterText.h"
#include "uPrompter.h"
#include "uSensorLibEdit.h"
#include "uSetupRules.h"
#include "uUICommonFunc.h"

TUnitLabel::TUnitLabel(QWidget* AParent)
    : QWidget(AParent),
      FLabel1(new QLabel(this)),
      FLabel2(new QLabel(this)),
      FLabel3(new QLabel(this)) {
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    // The middle label holds the raised part of the unit at 0.7 of the font's size, so a 10 pt
    // font gives 7 pt. Aligned to the top, it reads as a superscript.
    QFont small = FLabel2->font();
    small.setPointSizeF(small.pointSizeF() * 0.7);
    FLabel2->setFont(small);
    l->addWidget(FLabel1, 0, Qt::AlignVCenter);
    l->addWidget(FLabel2, 0, Qt::AlignTop);
    l->addWidget(FLabel3, 0, Qt::AlignVCenter);
    // The stretch keeps the three labels packed to the left instead of spread over the widget's
    // width.
    l->addStretch(1);
}

void TUnitLabel::pSetUnitClass(uint8_t AUnitClass) {
    pSetUnitClassLabelCaption(FLabel1, FLabel2, FLabel3, AUnitClass);
}

void TUnitLabel::pSetCoefficientUnit(uint8_t ASensorTypeID) {
    // Only a heat-flux type has a coefficient unit. For any other type the labels are emptied, so
    // the unit of the type shown before does not stay on screen.
    if (ASensorTypeID == sensortype::HeatFlux)
        pSetUnitCoefficientLabelCaption(FLabel1, FLabel2, FLabel3,
                                        cUnitCoefficientLabelData.UnitClassID);
    else
        pClear();
}

void TUnitLabel::pClear() {
    FLabel1->clear();
    FLabel2->clear();
    FLabel3->clear();
}

QString TUnitLabel::Text() const {
    return FLabel1->text() + FLabel2->text() + FLabel3->text();
}

void pFillSensorTypeCombo(QComboBox* ACombo, const TSensorTypeSumData& ATypes, int ALanguageID,
                          bool AAddNone) {
    // Blocking signals keeps the refill and the reset to no choice from calling the page's change
    // handlers.
    const QSignalBlocker block(ACombo);
    pClearItemData(ACombo);
    const size_t n = ClampedSensorTypeNum(ATypes);
    bool hasNone = false;
    // The table is scanned first for a type-0 entry, so a requested none item is never added
    // twice. A table of types 0, 1 and 3 gets no extra item.
    for (size_t i = 0; i < n; ++i) hasNone |= ATypes.SensorTypeData[i].ID == sensortype::None;
    auto add = [&](uint8_t AID) {
        _CbbItemItemData r;
        r.i = AID;
        ACombo->addItem(fGetSensorTypeName(ALanguageID, AID), QVariant::fromValue(r));
    };
    // The added none item comes first, before the table's entries in table order.
    if (AAddNone && !hasNone) add(sensortype::None);
    for (size_t i = 0; i < n; ++i) add(ATypes.SensorTypeData[i].ID);
    // Index -1 leaves the combo with nothing chosen after the fill.
    ACombo->setCurrentIndex(-1);
}

void pFillRelationTypeCombo(QComboBox* ACombo, int ALanguageID) {
    const QSignalBlocker block(ACombo);
    pClearItemData(ACombo);
    for (uint8_t t : {relationtype::None, relationtype::Enabled, relationtype::Forced}) {
        _CbbItemItemData r;
        r.i = t;
        ACombo->addItem(fGetRelationTypeName(ALanguageID, t), QVariant::fromValue(r));
    }
    ACombo->setCurrentIndex(-1);
}

void pFillSensorModelCombo(QComboBox* ACombo, const TSensorModelLibSumData& ALib, uint8_t AType) {
    const QSignalBlocker block(ACombo);
    pClearItemData(ACombo);
    const size_t n = ClampedModelLibNum(ALib);
    for (size_t i = 0; i < n; ++i) {
        const TSensorModelLibData& m = ALib.SensorModelData[i];
        // Models of other sensor types are skipped, so an item's index is not the model's row in
        // the library.
        if (m.SensorTypeID != AType) continue;
        _CbbItemItemData r;
        r.i = m.ModelID;
        ACombo->addItem(MeterTextToString(m.ModelName), QVariant::fromValue(r));
    }
    ACombo->setCurrentIndex(-1);
}

int pSelectItemByInt(QComboBox* ACombo, int32_t AValue) {
    int at = -1;
    // Values outside 0..0xFFFF cannot match an item's 16-bit ID, so they choose nothing instead of
    // being truncated: 70000 or -1 gives index -1. The index found is set as it stands, so a value
    // that no item carries also clears the choice.
    if (AValue >= 0 && AValue <= 0xFFFF) at = fGetItemIndexByInt(ACombo, uint16_t(AValue));
    ACombo->setCurrentIndex(at);
    return at;
}

void pApplyEditButtons(const TEditButtons& AButtons, QPushButton* ASave, QPushButton* ACancel,
                       QPushButton* AAdd, QPushButton* ADel, QPushButton* ASaveToMeter) {
    auto apply = [](QPushButton* AButton, const std::optional<bool>& AOn) {
        // An empty optional or a null button pointer leaves that button as it is.
        if (AButton && AOn) AButton->setEnabled(*AOn);
    };
    apply(ASave, AButtons.Save);
    apply(ACancel, AButtons.Cancel);
    apply(AAdd, AButtons.Add);
    apply(ADel, AButtons.Del);
    apply(ASaveToMeter, AButtons.SaveToMeter);
}

QString TFieldName::fText() const {
    return fLangText(Zh, En, Fr);
}

// ACaption points to a QString member, which is read from the caption table of each of the three
// languages and trimmed. One member therefore names the field in Chinese, English and French.
TFieldName fCaptionName(QString TComponentTitleName::*ACaption) {
    return {(fGetComponentTitleName(alChinese).*ACaption).trimmed(),
            (fGetComponentTitleName(alEnglish).*ACaption).trimmed(),
            (fGetComponentTitleName(alFrench).*ACaption).trimmed()};
}

bool fStoreMeterText(QWidget* AParent, const QString& ATyped, char* AField, size_t ASize,
                     const TFieldName& AName) {
    // When the typed text equals the field as it decodes now, nothing is written. Bytes that
    // decode to the same text are kept as they are.
    if (ATyped == MeterTextToString(AField, ASize)) return true;
    // Any problem text refuses the whole store: the field stays untouched, and false tells the
    // caller to save nothing.
    if (const QString problem = fMeterTextProblem(AName.fText(), ATyped); !problem.isEmpty()) {
        Prompter().Information(
            AParent, QStringLiteral("提示"),
            problem + QLatin1Char(' ') +
                fLangText(QStringLiteral("没有保存."), QStringLiteral("Nothing was saved."),
                          QStringLiteral("Rien n'a été enregistré.")));
        return false;
    }
    bool cut = false;
    // cut comes back true when the encoded text did not fit in ASize bytes.
    StringToMeterText(ATyped, AField, ASize, cut);
    if (!cut) return true;
    // The box shows what the field now decodes to, so the user sees the kept text beside what was
    // typed.
    const QString kept = MeterTextToString(AField, ASize);
    const QString text =
        fLangText(QStringLiteral("%1[%2]超过仪表的%3个字节,保存为[%4]."),
                  QStringLiteral("The %1 [%2] is longer than the meter's %3 bytes; saved as [%4]."),
                  QStringLiteral("Le champ « %1 » [%2] dépasse les %3 octets de l'appareil ; "
                                 "enregistré comme [%4]."))
            .arg(AName.fText(), ATyped)
            .arg(ASize)
            .arg(kept);
    Prompter().Information(AParent, QStringLiteral("提示"), text);
    // A cut text still counts as stored and returns true.
    return true;
}

void pTellNotANumber(QWidget* AParent, const TFieldName& AName, const QString& ATyped) {
    const QString text = fLangText(QStringLiteral("%1[%2]不是有效的数字,没有保存."),
                                   QStringLiteral("The %1 [%2] is not a valid number; nothing "
                                                  "was saved."),
                                   QStringLiteral("Le champ « %1 » [%2] n'est pas un nombre "
                                                  "valide ; rien n'a été enregistré."))
                             .arg(AName.fText(), ATyped);
    Prompter().Information(AParent, QStringLiteral("提示"), text);
}
