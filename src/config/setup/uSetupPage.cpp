/*
 * Implements what all setup pages share: the Enter and push buttons, which raise an identifier
 * through the page's event only while writing is allowed, and the host type that decides which
 * button is visible. Free helpers copy a meter's read-only facts and sensor tables into plain
 * structs. SetPageShown places a tab among those currently shown. TFitNote watches a line edit and
 * shows, in red under it, the characters the meter's field cannot hold, staying hidden while the
 * text is the meter's own.
 */
#include "uSetupPage.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "uAppDataDef.h"
#include "uMeterText.h"

void TSetupPage::SetHostType(int AHostType) {
    FHostType = AHostType;
    // Pages with FEnterUnlessPush show Enter for every host but 2; other pages show it only for
    // hosts 1, 3 and 6. On a page without FEnterUnlessPush, host 4 therefore shows neither button.
    const bool enter =
        FEnterUnlessPush ? AHostType != 2 : AHostType == 1 || AHostType == 3 || AHostType == 6;
    // The buttons exist only after pAddButtons, so before that only FHostType is stored;
    // pAddButtons applies it.
    if (FBtnEnter) FBtnEnter->setVisible(enter);
    if (FBtnPush) FBtnPush->setVisible(AHostType == 2);
}

void TSetupPage::SetWriteEnabled(bool AEnabled) {
    // The click handlers check FWriteEnabled as well, so disabling also covers a click already on
    // its way.
    FWriteEnabled = AEnabled;
    if (FBtnEnter) FBtnEnter->setEnabled(AEnabled);
    if (FBtnPush) FBtnPush->setEnabled(AEnabled);
}

void TSetupPage::pAddButtons(QBoxLayout* ALayout, int32_t AEnterID, int32_t APushID) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    FBtnPush = new QPushButton(this);
    FBtnPush->setObjectName(QStringLiteral("BtnPush"));
    // Without auto-default, pressing Return in a field of a dialog does not press these buttons
    // and start a write.
    FBtnPush->setAutoDefault(false);
    FBtnEnter = new QPushButton(this);
    FBtnEnter->setObjectName(QStringLiteral("BtnEnter"));
    FBtnEnter->setAutoDefault(false);
    FBtnEnter->setMinimumWidth(96);
    row->addWidget(FBtnPush);
    row->addWidget(FBtnEnter);
    ALayout->addLayout(row);
    // The identifiers are captured by value, so each button raises the identifier it was added
    // with.
    connect(FBtnEnter, &QPushButton::clicked, this, [this, AEnterID] {
        if (FWriteEnabled) pRaise(AEnterID);
    });
    connect(FBtnPush, &QPushButton::clicked, this, [this, APushID] {
        if (FWriteEnabled) pRaise(APushID);
    });
    pSetButtonCaptions();
    // Applies a host type set before the buttons existed.
    SetHostType(FHostType);
}

void TSetupPage::pSetButtonCaptions() {
    if (FBtnEnter) FBtnEnter->setText(gComponentTitleName.bEnter);
    // Another host's button: named after what it does, though this program never shows it.
    if (FBtnPush) FBtnPush->setText(gComponentTitleName.bSet);
}

void SetPageShown(QTabWidget* ATabs, const std::vector<QWidget*>& AOrder, QWidget* APage,
                  bool AShown, const QString& ACaption) {
    // If the page is a tab and must be hidden, it is removed. If it is a tab and must be shown, or
    // is not a tab and must be hidden, nothing changes.
    const int at = ATabs->indexOf(APage);
    if (at >= 0 && !AShown) ATabs->removeTab(at);
    if (at >= 0 || !AShown) return;
    // The position counts the pages that come before APage in AOrder and are tabs now. Example:
    // for the order A, B, C with A and C shown, B is inserted at position 1. A page missing from
    // AOrder goes after all the ordered pages shown.
    int position = 0;
    for (QWidget* w : AOrder) {
        if (w == APage) break;
        if (ATabs->indexOf(w) >= 0) ++position;
    }
    ATabs->insertTab(position, APage, ACaption);
}

TSetupFacts fSetupFacts(const TMeterControl& AMeter) {
    TSetupFacts f;
    f.CommID = AMeter.CommID;
    f.MeterModel = AMeter.MeterModel;
    f.ChannelNumber = AMeter.MeterOriginalInfo.ChannelNumber;
    f.Factory = AMeter.ZOR8FactoryData;
    f.UnitClasses = AMeter.SensorUnitClassSumData;
    return f;
}

TSetupSensorTables fSetupSensorTables(const TMeterControl& AMeter) {
    TSetupSensorTables t;
    t.Types = AMeter.SensorTypeSumData;
    t.Templets = AMeter.ZOR8ArraySensorTempletData;
    t.Lib = AMeter.SensorModelLibSumData;
    t.CalParams = AMeter.SensorCalParamSum;
    return t;
}

TFitNote::TFitNote(QWidget* AParent, QLineEdit* AEdit, size_t ABytes)
    : QLabel(AParent), FEdit(AEdit), FBytes(ABytes) {
    // The note's object name is derived from the edit's, so each note can be found next to its
    // edit.
    setObjectName(AEdit->objectName() + QStringLiteral("FitNote"));
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setStyleSheet(QStringLiteral("color: #a00000;"));
    hide();
    // Every edit of the text, whether typed or set by code, re-evaluates the note.
    connect(AEdit, &QLineEdit::textChanged, this, [this] { pUpdate(); });
}

void TFitNote::pSetMeterText(const QString& AText) {
    FMeterText = AText;
    pUpdate();
}

QString TFitNote::fLeftOut() const {
    const QString text = FEdit->text();
    // The meter's own text is never noted, even when it is longer than the field.
    if (text == FMeterText) return QString();
    bool cut = false;
    // What follows the part fFitMeterText keeps for FBytes bytes is the part left out.
    return text.mid(fFitMeterText(text, FBytes, cut).size());
}

void TFitNote::pUpdate() {
    const QString out = fLeftOut();
    setVisible(!out.isEmpty());
    if (out.isEmpty()) return;
    // The field name (trimmed), the byte count and the left-out characters fill the note in the
    // language fLangText picks.
    setText(fLangText(QStringLiteral("%1:仪表的字段只有%2个字节,[%3]放不下,不会写入。"),
                      QStringLiteral("%1: the meter's field holds %2 bytes; [%3] does not fit and "
                                     "is not written."),
                      QStringLiteral("%1 : le champ de l'appareil tient %2 octets ; [%3] n'y "
                                     "tient pas et n'est pas écrit."))
                .arg(FField.trimmed())
                .arg(FBytes)
                .arg(out));
}
