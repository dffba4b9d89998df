// The templet page: building, captions, and showing the templets.
#include "uFrameZOR8SensorTempletData.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cmath>
#include <cstring>

#include "uBaseDefFunc.h"
#include "uCommonSensorFunc.h"
#include "uMeterText.h"
#include "uNumberEdit.h"
#include "uSensorPageCommon.h"
#include "uUICommonFunc.h"

namespace {

// The number of decimals shown for the coefficient and for the sensor and relation limits.
constexpr int kLimitDecimals = 5;
// The number of decimals shown for each calculation parameter, which is twice the limit precision.
constexpr int kParamDecimals = 10;

// A framed label for values the page shows but does not let the user edit. Its text can still be
// selected with the mouse.
QLabel* ValuePanel(QWidget* AParent, const char* AName) {
    auto* l = new QLabel(AParent);
    l->setObjectName(QString::fromLatin1(AName));
    l->setFrameShape(QFrame::StyledPanel);
    l->setMinimumWidth(110);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

}  // namespace

// The titles start as a copy of the program-wide table. The write chain is made and wired before
// any widget exists. pBuild then creates every control that captions and lists need, and pInit
// captions them and empties the list.
TFrameZOR8SensorTempletData::TFrameZOR8SensorTempletData(QWidget* AParent)
    : QWidget(AParent),
      FComponentTitleName(gComponentTitleName),
      FWriteChain(new TSensorLibWriteChain(this)) {
    setObjectName(QStringLiteral("FrameZOR8SensorTempletData"));
    pWireWriteChain();
    pBuild();
    pInit();
}

// The chain is a child of the page unless it has been given another parent. It is cancelled with a
// reason only while the page still owns it, just before Qt deletes it along with the page.
TFrameZOR8SensorTempletData::~TFrameZOR8SensorTempletData() {
    // A chain handed over to wait for its last answer lives on without the page.
    if (FWriteChain && FWriteChain->parent() == this)
        FWriteChain->Cancel(QStringLiteral("The sensor templet page was closed."));
}

// ---------------------------------------------------------------------------------------------
// Building

void TFrameZOR8SensorTempletData::pBuild() {
    // The two sides share one row with stretch 2:3. The write-state label under them stays hidden
    // until pShowWriteState gives it text.
    auto* root = new QVBoxLayout(this);
    auto* sides = new QHBoxLayout;
    sides->addWidget(fBuildListSide(), 2);
    sides->addWidget(fBuildSensorSide(), 3);
    root->addLayout(sides, 1);
    LabelWriteState = new QLabel(this);
    LabelWriteState->setObjectName(QStringLiteral("LabelWriteState"));
    LabelWriteState->setWordWrap(true);
    LabelWriteState->hide();
    root->addWidget(LabelWriteState);
}

QWidget* TFrameZOR8SensorTempletData::fBuildListSide() {
    gbSensorList = new QGroupBox(this);
    gbSensorList->setObjectName(QStringLiteral("gbSensorList"));
    auto* l = new QVBoxLayout(gbSensorList);
    LabelSensorList = new QLabel(gbSensorList);
    l->addWidget(LabelSensorList);
    ListViewSensorList = new QListWidget(gbSensorList);
    ListViewSensorList->setObjectName(QStringLiteral("ListViewSensorList"));
    ListViewSensorList->setSelectionMode(QAbstractItemView::SingleSelection);
    LabelSensorList->setBuddy(ListViewSensorList);
    // The templet shown follows the current row, whether the mouse or the keyboard moved it.
    connect(ListViewSensorList, &QListWidget::currentRowChanged, this,
            [this](int ARow) { OnListItemClick(ARow); });
    // Clicking the row that is already current raises no currentRowChanged, so itemClicked also
    // calls OnListItemClick. A click that moves to another row therefore calls it twice.
    connect(ListViewSensorList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* AItem) { OnListItemClick(ListViewSensorList->row(AItem)); });
    l->addWidget(ListViewSensorList, 1);

    auto* buttons = new QGridLayout;
    auto button = [&](const char* AName, int ARow, int ACol) {
        auto* b = new QPushButton(gbSensorList);
        b->setObjectName(QString::fromLatin1(AName));
        b->setAutoDefault(false);
        buttons->addWidget(b, ARow, ACol);
        return b;
    };
    FBtnAdd = button("BtnAdd", 0, 0);
    FBtnSave = button("BtnSave", 0, 1);
    FBtnDel = button("BtnDel", 1, 0);
    FBtnCancel = button("BtnCancel", 1, 1);
    FBtnViewModel = button("BtnViewModel", 2, 0);
    FBtnSaveToMeter = button("BtnSaveToMeter", 2, 1);
    // The push button starts hidden; SetHostType shows it only for host type 2. Its click reaches
    // the host through OnBtnEnterEvent, and only when that is set.
    FBtnPushTempletData = button("BtnPushTempletData", 3, 1);
    FBtnPushTempletData->hide();
    l->addLayout(buttons);

    connect(FBtnAdd, &QPushButton::clicked, this, &TFrameZOR8SensorTempletData::OnBtnAddClick);
    connect(FBtnSave, &QPushButton::clicked, this, &TFrameZOR8SensorTempletData::OnBtnSaveClick);
    connect(FBtnDel, &QPushButton::clicked, this, &TFrameZOR8SensorTempletData::OnBtnDelClick);
    connect(FBtnCancel, &QPushButton::clicked, this,
            &TFrameZOR8SensorTempletData::OnBtnCancelClick);
    connect(FBtnSaveToMeter, &QPushButton::clicked, this,
            &TFrameZOR8SensorTempletData::OnBtnSaveToMeterClick);
    connect(FBtnViewModel, &QPushButton::clicked, this,
            &TFrameZOR8SensorTempletData::OnBtnViewModelClick);
    connect(FBtnPushTempletData, &QPushButton::clicked, this, [this] {
        if (OnBtnEnterEvent) OnBtnEnterEvent(btnenter::PushTemplets);
    });
    return gbSensorList;
}

QWidget* TFrameZOR8SensorTempletData::fBuildSensorSide() {
    auto* side = new QWidget(this);
    auto* v = new QVBoxLayout(side);
    v->setContentsMargins(0, 0, 0, 0);

    gbSensor = new QGroupBox(side);
    gbSensor->setObjectName(QStringLiteral("gbSensor"));
    auto* g = new QGridLayout(gbSensor);
    // The label goes in column 0 and the field in column 1. An optional third widget goes in
    // column 2, used for the "..." button beside the serial number and for the coefficient's unit.
    auto row = [&](QLabel*& ALabel, QWidget* AField, int ARow, QWidget* AUnit = nullptr) {
        ALabel = new QLabel(gbSensor);
        ALabel->setBuddy(AField);
        g->addWidget(ALabel, ARow, 0);
        g->addWidget(AField, ARow, 1);
        if (AUnit) g->addWidget(AUnit, ARow, 2);
    };
    PanelSelectedSensor = ValuePanel(gbSensor, "PanelSelectedSensor");
    row(LabelSelectedSensor, PanelSelectedSensor, 0);
    cbbSensorType = new QComboBox(gbSensor);
    cbbSensorType->setObjectName(QStringLiteral("cbbSensorType"));
    row(LabelSensorType, cbbSensorType, 1);
    cbbSensorModel = new QComboBox(gbSensor);
    cbbSensorModel->setObjectName(QStringLiteral("cbbSensorModel"));
    row(LabelModel, cbbSensorModel, 2);
    cbbSensorSN = new QComboBox(gbSensor);
    cbbSensorSN->setObjectName(QStringLiteral("cbbSensorSN"));
    FBtnSetCalParam = new QPushButton(QStringLiteral("..."), gbSensor);
    FBtnSetCalParam->setObjectName(QStringLiteral("BtnSetCalParam"));
    FBtnSetCalParam->setAutoDefault(false);
    row(LabelSN, cbbSensorSN, 3, FBtnSetCalParam);
    EditSensorCoefficient = new TNumberEdit(gbSensor);
    EditSensorCoefficient->setObjectName(QStringLiteral("EditSensorCoefficient"));
    FCoefficientUnit = new TUnitLabel(gbSensor);
    row(LabelCoefficient, EditSensorCoefficient, 4, FCoefficientUnit);
    PanelSensorUpperLimit = ValuePanel(gbSensor, "PanelSensorUpperLimit");
    row(LabelSensorUpperLimit, PanelSensorUpperLimit, 5);
    PanelSensorLowerLimit = ValuePanel(gbSensor, "PanelSensorLowerLimit");
    row(LabelSensorLowerLimit, PanelSensorLowerLimit, 6);
    FLimitUnit = new TUnitLabel(gbSensor);
    row(LabelSensorUnit, FLimitUnit, 7);
    g->setColumnStretch(1, 1);
    g->setColumnMinimumWidth(2, 90);
    v->addWidget(gbSensor);

    gbCalParam = new QGroupBox(side);
    gbCalParam->setObjectName(QStringLiteral("gbCalParam"));
    auto* p = new QGridLayout(gbCalParam);
    LabelParameters = new QLabel(gbCalParam);
    p->addWidget(LabelParameters, 0, 0, 1, 4);
    // One letter per parameter value, used for the object name, label and accessible name of each
    // edit.
    const char* names[] = {"A", "B", "C", "D", "E", "F"};
    for (size_t i = 0; i < SENSOR_CAL_PARAM_VALUE_NUM; ++i) {
        auto* e = new QLineEdit(gbCalParam);
        e->setObjectName(QStringLiteral("EditP") + QString::fromLatin1(names[i]));
        e->setReadOnly(true);
        e->setAccessibleName(QString::fromLatin1(names[i]));
        auto* l = new QLabel(QString::fromLatin1(names[i]), gbCalParam);
        l->setBuddy(e);
        // Parameters fill three rows per column pair: i % 3 picks the row below the caption row,
        // and i / 3 picks the pair. For E (i = 4) that gives row 1 + 1 = 2 and columns 2 and 3 for
        // the label and the edit.
        const int r = 1 + static_cast<int>(i % 3), c = static_cast<int>(i / 3) * 2;
        p->addWidget(l, r, c);
        p->addWidget(e, r, c + 1);
        FParamEdits.push_back(e);
    }
    v->addWidget(gbCalParam);

    gbRelationSensor = new QGroupBox(side);
    gbRelationSensor->setObjectName(QStringLiteral("gbRelationSensor"));
    auto* r = new QGridLayout(gbRelationSensor);
    auto rrow = [&](QLabel*& ALabel, QWidget* AField, int ARow) {
        ALabel = new QLabel(gbRelationSensor);
        ALabel->setBuddy(AField);
        r->addWidget(ALabel, ARow, 0);
        r->addWidget(AField, ARow, 1);
    };
    cbbRelationType = new QComboBox(gbRelationSensor);
    cbbRelationType->setObjectName(QStringLiteral("cbbRelationType"));
    // The relation combos only display the templet's relation; nothing in this file enables them.
    cbbRelationType->setEnabled(false);
    rrow(LabelRelationType, cbbRelationType, 0);
    cbbRelationSensorType = new QComboBox(gbRelationSensor);
    cbbRelationSensorType->setObjectName(QStringLiteral("cbbRelationSensorType"));
    cbbRelationSensorType->setEnabled(false);
    rrow(LabelRSensorType, cbbRelationSensorType, 1);
    PanelRelationSensor = ValuePanel(gbRelationSensor, "PanelRelationSensor");
    rrow(LabelRelationSensorModel, PanelRelationSensor, 2);
    PanelRSensorUpperLimit = ValuePanel(gbRelationSensor, "PanelRSensorUpperLimit");
    rrow(LabelRSensorUpperLimit, PanelRSensorUpperLimit, 3);
    PanelRSensorLowerLimit = ValuePanel(gbRelationSensor, "PanelRSensorLowerLimit");
    rrow(LabelRSensorLowerLimit, PanelRSensorLowerLimit, 4);
    FRelationUnit = new TUnitLabel(gbRelationSensor);
    rrow(LabelRelationSensorUnit, FRelationUnit, 5);
    r->setColumnStretch(1, 1);
    v->addWidget(gbRelationSensor);
    v->addStretch(1);

    connect(cbbSensorType, &QComboBox::currentIndexChanged, this,
            &TFrameZOR8SensorTempletData::OnSensorTypeChanged);
    connect(cbbSensorModel, &QComboBox::currentIndexChanged, this,
            &TFrameZOR8SensorTempletData::OnSensorModelChanged);
    // This uses currentTextChanged rather than an index signal, because for an own model the box
    // is editable, and typing changes the text without changing the index.
    connect(cbbSensorSN, &QComboBox::currentTextChanged, this,
            &TFrameZOR8SensorTempletData::OnSensorSNChanged);
    connect(EditSensorCoefficient, &QLineEdit::textChanged, this,
            &TFrameZOR8SensorTempletData::OnCoefficientChanged);
    connect(FBtnSetCalParam, &QPushButton::clicked, this,
            &TFrameZOR8SensorTempletData::OnBtnSetCalParamClick);
    return side;
}

void TFrameZOR8SensorTempletData::pSetCaptions() {
    // The captions are read from the page's own copy of the titles, so SetComponentTitleName can
    // replace them without touching the program-wide table.
    const TComponentTitleName& t = FComponentTitleName;
    gbSensorList->setTitle(t.SetupFormgbSensorList);
    gbSensor->setTitle(t.SetupFormgbThisSensor);
    gbCalParam->setTitle(t.SetupFormgbCalParam);
    gbRelationSensor->setTitle(t.SetupRelationSensor);
    const std::pair<QLabel*, const QString*> labels[] = {
        {LabelSensorList, &t.SetupFormLabelSenSorList},
        {LabelSelectedSensor, &t.SetupFormLabelSelectedSensor},
        {LabelSensorType, &t.SetupFormLabelSensorType},
        {LabelModel, &t.SetupFormLabelModel},
        {LabelSN, &t.SetupFormLabelSN},
        {LabelCoefficient, &t.SetupFormLabelSensitivity},
        {LabelSensorUpperLimit, &t.SetupSensorUpperLimit},
        {LabelSensorLowerLimit, &t.SetupSensorLowerLimit},
        {LabelSensorUnit, &t.SetupSensorUnit},
        {LabelParameters, &t.SetupParameters},
        {LabelRelationType, &t.SetupRelationType},
        {LabelRSensorType, &t.SetupFormLabelRSensorType},
        {LabelRelationSensorModel, &t.SetupRelationSensorModel},
        {LabelRSensorUpperLimit, &t.SetupSensorUpperLimit},
        {LabelRSensorLowerLimit, &t.SetupSensorLowerLimit},
        {LabelRelationSensorUnit, &t.SetupSensorUnit},
    };
    for (const auto& [l, text] : labels) {
        l->setText(*text);
        if (QWidget* buddy = l->buddy()) buddy->setAccessibleName(*text);
    }
    // The serial box has a line edit only while it is editable, and that editor needs its own
    // accessible name.
    if (cbbSensorSN->lineEdit()) cbbSensorSN->lineEdit()->setAccessibleName(t.SetupFormLabelSN);
    FBtnSetCalParam->setAccessibleName(t.SetupFormgbCalParam);
    FBtnSetCalParam->setToolTip(t.SetupFormgbCalParam);
    FBtnAdd->setText(t.bAdd);
    FBtnSave->setText(t.bSave);
    FBtnDel->setText(t.bDelete);
    FBtnCancel->setText(t.bCancel);
    FBtnSaveToMeter->setText(t.bSaveToMeter);
    FBtnViewModel->setText(t.bViewModel);
}

void TFrameZOR8SensorTempletData::SetComponentTitleName(const TComponentTitleName& ATitles) {
    FComponentTitleName = ATitles;
    pSetCaptions();
}

// Refills the combos whose item names depend on the language. When a templet is selected it is
// shown again, so its combos select items in the new lists.
void TFrameZOR8SensorTempletData::SetLanguageID(int ALanguageID) {
    FLanguageID = ALanguageID;
    pFillTypeLists();
    pFillRelationTypeCombo(cbbRelationType, FLanguageID);
    if (FSensorTempletIndex >= 0) pShowTemplet();
}

// Only host type 2 shows the push-templets button; any other value hides it.
void TFrameZOR8SensorTempletData::SetHostType(int AHostType) {
    FBtnPushTempletData->setVisible(AHostType == 2);
}

// ---------------------------------------------------------------------------------------------
// Host calls

void TFrameZOR8SensorTempletData::pInit() {
    // The index is reset first, and the list is cleared with its signals blocked, so clearing does
    // not make currentRowChanged report -1 to OnListItemClick.
    FSensorTempletIndex = -1;
    pSetCaptions();
    {
        const QSignalBlocker block(ListViewSensorList);
        ListViewSensorList->clear();
    }
    pFillRelationTypeCombo(cbbRelationType, FLanguageID);
}

void TFrameZOR8SensorTempletData::pSetMeterControl(const TMeterControl& AMeterControl) {
    pSetLibPart(fSensorLibPart(AMeterControl));
}

void TFrameZOR8SensorTempletData::pSetLibPart(const TSensorLibPart& APart) {
    // The library of the new part is also kept as FLibOnMeter, the baseline IsLibPending compares
    // the page's library against. The waiting, parameter-change and offer flags are cleared. The
    // chain is pointed at the new CommID with its block setting, and the edit state returns to
    // none.
    FPart = APart;
    FLibOnMeter = APart.SensorModelLibSumData;
    FLibWaiting = false;
    FCalParamChanged = false;
    FSaveToMeterOffered = false;
    FWriteChain->SetCommID(FPart.CommID);
    FWriteChain->SetShortBlocks(FPart.ShortBlocks);
    pFillTypeLists();
    pSetEditState(isNoneNone);
}

void TFrameZOR8SensorTempletData::pFillTypeLists() {
    // FIsEnableModified is cleared while the type combos are refilled, so the fill is not taken as
    // an edit. It is then restored to its earlier value rather than set to true, so a caller that
    // had it off keeps it off.
    const bool was = FIsEnableModified;
    FIsEnableModified = false;
    pFillSensorTypeCombo(cbbSensorType, FPart.SensorTypeSumData, FLanguageID);
    // The trailing true is passed only when filling the relation sensor type list.
    pFillSensorTypeCombo(cbbRelationSensorType, FPart.SensorTypeSumData, FLanguageID, true);
    FIsEnableModified = was;
}

void TFrameZOR8SensorTempletData::SetZOR8ArraySensorTempletSumData(
    const TZOR8ArraySensorTempletSumData& AData) {
    // Kept as the meter holds it (a count of 0, numbers other than the places): the table goes
    // back so unless the user edits it. The page addresses templets by their place.
    FPart.ZOR8ArraySensorTempletData = AData;
    // The index is clamped to the new count. No templets gives -1 and the default templet; an
    // index that is unset or outside the list moves to the first. With 3 templets and index 5,
    // templet 0 is shown.
    if (fCount() == 0)
        FSensorTempletIndex = -1;
    else if (FSensorTempletIndex < 0 || size_t(FSensorTempletIndex) >= fCount())
        FSensorTempletIndex = 0;
    FThisZOR8SensorTempletData =
        FSensorTempletIndex < 0
            ? DefaultZOR8SensorTempletData()
            : FPart.ZOR8ArraySensorTempletData.TempletData[size_t(FSensorTempletIndex)];
    pRebuildList();
    pShowTemplet();
}

void TFrameZOR8SensorTempletData::pUpdateSensorType(const TSensorTypeSumData& ASensorTypes) {
    // The old types are kept so that templets can be moved only for types whose unit class
    // changed.
    const TSensorTypeSumData old = FPart.SensorTypeSumData;
    FPart.SensorTypeSumData = ASensorTypes;
    // Only the templets of a type whose unit class changed follow it, and only in their unit
    // classes and the limits expressed in them: nothing is taken from the library.
    pMoveTempletsToChangedUnitClasses(FPart.ZOR8ArraySensorTempletData, old, ASensorTypes);
    pFillTypeLists();
    // The shown templet is reloaded from the table only while its index is still within the count,
    // since the move may have changed it. pRaiseSumChanged runs in either case.
    if (FSensorTempletIndex >= 0 && size_t(FSensorTempletIndex) < fCount()) {
        FThisZOR8SensorTempletData =
            FPart.ZOR8ArraySensorTempletData.TempletData[size_t(FSensorTempletIndex)];
        pShowTemplet();
    }
    pRaiseSumChanged();
}

void TFrameZOR8SensorTempletData::pExit() {
    // Signals are blocked so that clearing the item data of the five combos calls none of their
    // change handlers.
    const QSignalBlocker b1(cbbSensorType), b2(cbbSensorModel), b3(cbbRelationType),
        b4(cbbRelationSensorType), b5(cbbSensorSN);
    for (QComboBox* c :
         {cbbSensorType, cbbSensorModel, cbbRelationType, cbbRelationSensorType, cbbSensorSN})
        pClearItemData(c);
}

// ---------------------------------------------------------------------------------------------
// Showing

size_t TFrameZOR8SensorTempletData::fCount() const {
    // This is the count the page lists and indexes by: the templet table's count clamped by
    // ClampedValidTempletNum, not the raw field.
    return ClampedValidTempletNum(FPart.ZOR8ArraySensorTempletData);
}

bool TFrameZOR8SensorTempletData::fIsFactoryShown() const {
    // The factory model is recognised by its fixed model ID alone.
    return FThisZOR8SensorTempletData.SensorModelID == FACTORY_SENSOR_MODEL_ID;
}

void TFrameZOR8SensorTempletData::pRebuildList() {
    // The list is rebuilt with signals blocked, so adding rows and restoring the current row do
    // not reach OnListItemClick. The row is restored only when the index lies within the new list.
    const QSignalBlocker block(ListViewSensorList);
    ListViewSensorList->clear();
    const size_t n = fCount();
    for (size_t i = 0; i < n; ++i)
        ListViewSensorList->addItem(
            fSensorTempletTitle(FPart.ZOR8ArraySensorTempletData.TempletData[i]));
    if (FSensorTempletIndex >= 0 && FSensorTempletIndex < ListViewSensorList->count())
        ListViewSensorList->setCurrentRow(FSensorTempletIndex);
}

void TFrameZOR8SensorTempletData::pSetTitle(const QString& ATitle) {
    PanelSelectedSensor->setText(ATitle);
    // QListWidget::item returns null for a row outside the list, so with no templet selected (-1)
    // only the panel text changes.
    if (QListWidgetItem* item = ListViewSensorList->item(FSensorTempletIndex))
        item->setText(ATitle);
}

// The templet as it is held: showing derives nothing from the library (an edit of what the
// templet measures does, pRefreshShown), so a meter's templet that differs from its library entry
// is shown, and kept, as the meter holds it.
void TFrameZOR8SensorTempletData::pShowTemplet() {
    // FIsEnableModified stays off while the controls are set, so their change signals are not
    // taken as edits, and it is turned on again at the end. The type is selected before the model
    // list is filled for that type, and only then is the model selected.
    const TZOR8SensorTempletData& t = FThisZOR8SensorTempletData;
    FIsEnableModified = false;
    pSelectItemByInt(cbbSensorType, t.SensorTypeID);
    pFillSensorModelCombo(cbbSensorModel, FPart.SensorModelLibSumData, t.SensorTypeID);
    pSelectItemByInt(cbbSensorModel, t.SensorModelID);
    PanelSelectedSensor->setText(fSensorTempletTitle(t));

    EditSensorCoefficient->pSetValue(t.Coefficient, kLimitDecimals);
    PanelSensorUpperLimit->setText(fFormatEditNumber(t.SensorUpperLimit, kLimitDecimals));
    PanelSensorLowerLimit->setText(fFormatEditNumber(t.SensorLowerLimit, kLimitDecimals));
    FLimitUnit->pSetUnitClass(t.SettingUnitClass);
    FCoefficientUnit->pSetCoefficientUnit(t.SensorTypeID);

    // Only the factory model looks up a parameter set, by its serial number. Any other model
    // passes CAL_PARAM_INDEX_NONE, so pShowCalParam shows the defaults.
    const bool factory = fIsFactoryShown();
    pShowSNList(factory);
    const int at = factory ? FindSensorCalParamIndex(FPart.SensorCalParamSum,
                                                     FACTORY_SENSOR_MODEL_ID, t.SensorSN)
                           : CAL_PARAM_INDEX_NONE;
    pShowCalParam(at);
    pShowRelation();
    FIsEnableModified = true;
}

// The parameter sets are read and written from firmware 3.0.0 on: a meter below it keeps none
// that the program knows of, and none is written to it, so none is offered for editing.
void TFrameZOR8SensorTempletData::pOfferCalParams(bool AFactory) {
    // Firmware below the minimum leaves the button disabled even for the factory model, and the
    // tooltip then explains this instead of naming the group.
    const bool kept = FPart.MeterSoftVersion >= SENSOR_CAL_PARAM_MIN_SOFT_VERSION;
    FBtnSetCalParam->setEnabled(AFactory && kept);
    const TComponentTitleName& t = gComponentTitleName;
    FBtnSetCalParam->setToolTip(
        kept ? t.SetupFormgbCalParam
             : fLangText(QStringLiteral("本仪表的固件低于3.0.0,不保存计算参数:既不读取也不写入."),
                         QStringLiteral("This meter's firmware is below 3.0.0 and keeps no "
                                        "parameter sets: they are neither read nor written."),
                         QStringLiteral("Le micrologiciel de cet appareil est antérieur à 3.0.0 "
                                        "et ne garde aucun jeu de paramètres : ils ne sont ni "
                                        "lus ni écrits.")));
}

void TFrameZOR8SensorTempletData::pRefreshShown() {
    // Unlike pShowTemplet alone, this first fills the templet from the sensor types and the
    // library, then shows the result.
    pRefreshSensorTempletByLib(FThisZOR8SensorTempletData, FPart.SensorTypeSumData,
                               FPart.SensorModelLibSumData);
    pShowTemplet();
}

// The serial number: free text for an own model; for the factory model a pick list of the serial
// numbers that have a parameter set.
void TFrameZOR8SensorTempletData::pShowSNList(bool AFactory) {
    const TZOR8SensorTempletData& t = FThisZOR8SensorTempletData;
    // Blocked so that clearing and refilling the box do not reach OnSensorSNChanged. The
    // coefficient is read-only for the factory model, since its value comes from the chosen
    // parameter set.
    const QSignalBlocker block(cbbSensorSN);
    cbbSensorSN->clear();
    EditSensorCoefficient->setReadOnly(AFactory);
    pOfferCalParams(AFactory);
    const QString sn = MeterTextToString(t.SensorSN);
    if (!AFactory) {
        cbbSensorSN->setEditable(true);
        // An own model's serial number is free text, limited to the byte size of the SensorSN
        // field.
        cbbSensorSN->lineEdit()->setMaxLength(int(sizeof t.SensorSN));
        cbbSensorSN->lineEdit()->setAccessibleName(cbbSensorSN->accessibleName());
        cbbSensorSN->setEditText(sn);
        return;
    }
    cbbSensorSN->setEditable(false);
    const TSensorCalParamSum& sets = FPart.SensorCalParamSum;
    const size_t n = ClampedParamNumber(sets);
    for (size_t i = 0; i < n; ++i) {
        // Only sets saved for the factory model are listed. Each item carries the set's index in
        // the table and a copy of the set.
        if (sets.CalParams[i].SensorModelID != FACTORY_SENSOR_MODEL_ID) continue;
        _SensorSNCbbItemItemData d;
        d.SNName = MeterTextToString(sets.CalParams[i].ParamName);
        d.SNIndex = static_cast<int32_t>(i);
        d.SensorSNData = sets.CalParams[i];
        cbbSensorSN->addItem(d.SNName, QVariant::fromValue(d));
    }
    // findText returns -1 when the templet's serial has no set, which leaves the box with nothing
    // selected.
    cbbSensorSN->setCurrentIndex(cbbSensorSN->findText(sn, Qt::MatchExactly));
}

// The parameters of set AIndex and the sensitivity they give; 1, 0, 0, 0, 0, 0 for none.
void TFrameZOR8SensorTempletData::pShowCalParam(int AIndex) {
    const TSensorCalParamSum& sets = FPart.SensorCalParamSum;
    // An index outside the table, CAL_PARAM_INDEX_NONE included, shows each parameter's default
    // and leaves the coefficient box as it is.
    if (!IsValidCalParamIndex(sets, AIndex)) {
        for (size_t i = 0; i < SENSOR_CAL_PARAM_VALUE_NUM; ++i)
            FParamEdits[i]->setText(fFormatEditNumber(fCalParamDefault(i), kParamDecimals));
        return;
    }
    const TSensorCalParam& set = sets.CalParams[size_t(AIndex)];
    for (size_t i = 0; i < SENSOR_CAL_PARAM_VALUE_NUM; ++i)
        FParamEdits[i]->setText(fFormatEditNumber(set.ParamValues[i], kParamDecimals));
    // A set whose values give no number (a NaN the meter holds) is no sensitivity: the templet
    // keeps its own, as when the sets change (fResolveCalParams).
    if (const float ks = fCalcSensorKs(set); std::isfinite(ks))
        EditSensorCoefficient->pSetFloat(ks);
    else
        EditSensorCoefficient->pSetValue(FThisZOR8SensorTempletData.Coefficient, kLimitDecimals);
}

void TFrameZOR8SensorTempletData::pShowRelation() {
    const TZOR8SensorTempletData& t = FThisZOR8SensorTempletData;
    pSelectItemByInt(cbbRelationType, t.RelationType);
    pSelectItemByInt(cbbRelationSensorType, t.RSensorTypeID);
    // A relation sensor that is not in the library leaves the panel empty. The limits and unit
    // class always come from the templet itself.
    const int at = FindSensorModelIndex(FPart.SensorModelLibSumData, t.RelationSensorID);
    PanelRelationSensor->setText(
        at < 0
            ? QString()
            : MeterTextToString(FPart.SensorModelLibSumData.SensorModelData[size_t(at)].ModelName));
    PanelRSensorUpperLimit->setText(fFormatEditNumber(t.RSensorUpperLimit, kLimitDecimals));
    PanelRSensorLowerLimit->setText(fFormatEditNumber(t.RSensorLowerLimit, kLimitDecimals));
    FRelationUnit->pSetUnitClass(t.RSettingUnitClass);
}

void TFrameZOR8SensorTempletData::pSetEditState(TEditState AState) {
    FEditState = AState;
    // The buttons follow the state, the count and the selected index. SaveToMeter in the result is
    // optional: when it is unset, the earlier offer stands.
    const TEditButtons b = fTempletEditButtons(AState, fCount(), FSensorTempletIndex);
    pApplyEditButtons(b, FBtnSave, FBtnCancel, FBtnAdd, FBtnDel, nullptr);
    if (b.SaveToMeter) FSaveToMeterOffered = *b.SaveToMeter;
    pUpdateSaveToMeter();
}

void TFrameZOR8SensorTempletData::pOfferSaveToMeter(bool AOffered) {
    FSaveToMeterOffered = AOffered;
    pUpdateSaveToMeter();
}

void TFrameZOR8SensorTempletData::pUpdateSaveToMeter() {
    // A blank new templet is never written; a library the meter has not taken always may be.
    const bool offered = FEditState != isNew && (FSaveToMeterOffered || IsLibPending());
    // The write lock disables both Save To Meter and View Model, whatever the offer.
    FBtnSaveToMeter->setEnabled(offered && !FWriteLocked);
    FBtnViewModel->setEnabled(!FWriteLocked);
}

void TFrameZOR8SensorTempletData::SetWriteLocked(bool ALocked) {
    // Each change of the lock updates the buttons first and then gives pWriteWaitingLib its turn
    // under the new lock state.
    FWriteLocked = ALocked;
    pUpdateSaveToMeter();
    pWriteWaitingLib();
}

bool TFrameZOR8SensorTempletData::IsLibPending() const {
    // Only a ZOR8 meter can have a pending library. The comparison is bytewise over the whole
    // struct, so any byte that differs from FLibOnMeter counts, unused entries included.
    return FPart.MeterModel == METER_MODEL_ZOR8 &&
           std::memcmp(&FPart.SensorModelLibSumData, &FLibOnMeter, sizeof FLibOnMeter) != 0;
}

void TFrameZOR8SensorTempletData::pShowWriteState(const QString& AText, bool AIsError) {
    // Errors are shown in dark red; any other text clears the style. Empty text hides the label.
    LabelWriteState->setStyleSheet(AIsError ? QStringLiteral("color: #b00000;") : QString());
    LabelWriteState->setText(AText);
    LabelWriteState->setVisible(!AText.isEmpty());
}
