/*
 * A dialog that edits the sensor calibration parameter sets, each a serial number, a model and six
 * values A to F, held as rows of a table model. SetSensorCalParamSum loads the rows. Choosing a
 * row shows its set in the editors (isEdit), and Add prepares a new one (isNew). Modify checks the
 * editors, then appends or replaces the row; Delete removes it. All changes stay in the table
 * model until Save writes the rows back into FSensorCalParamSum and hands them to
 * OnSensorCalParamModifyEvent with FCommID; Close drops them. FSetSensorCalParam is the set shown,
 * and its ID ties the editors to a row.
 */
#include "uFormSensorSN.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QUuid>
#include <QVBoxLayout>
#include <cstring>

#include "uMeterText.h"
#include "uNumberEdit.h"
#include "uPrompter.h"
#include "uSensorPageCommon.h"
#include "uUICommonFunc.h"

// Cleared by the destructor only when it points at the dialog being destroyed.
TFormSensorSN* FormSensorSN = nullptr;

namespace {

// Decimals with which the six parameter values are shown.
constexpr int kParamDecimals = 10;
constexpr int kSNEditChars = 10;  // what the box takes; the meter keeps 7 bytes of it

const QString kPrompt = QStringLiteral("提示");

// The one model a set can be made for.
TArrayDict ModelDict() {
    TBDict d;
    d.ValueInt = FACTORY_SENSOR_MODEL_ID;
    d.Name = QString::fromLatin1(FACTORY_SENSOR_MODEL_NAME);
    // A list of one entry, for the model combo box.
    return {d};
}

}  // namespace

TFormSensorSN::TFormSensorSN(QWidget* AParent)
    : QDialog(AParent), FCalParam(new TSensorCalParamTableModel(this)) {
    setObjectName(QStringLiteral("FormSensorSN"));
    setWindowTitle(QStringLiteral("传感器序列号计算参数"));
    pBuild();
    pInit();
}

TFormSensorSN::~TFormSensorSN() {
    if (FormSensorSN == this) FormSensorSN = nullptr;
}

void TFormSensorSN::pBuild() {
    auto* root = new QVBoxLayout(this);
    cxGridCalParam = new QTableView(this);
    cxGridCalParam->setObjectName(QStringLiteral("cxGridCalParam"));
    cxGridCalParam->setModel(FCalParam);
    cxGridCalParam->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGridCalParam->setSelectionMode(QAbstractItemView::SingleSelection);
    // The grid is read-only with a single selected row; every edit goes through the editors below
    // it.
    cxGridCalParam->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGridCalParam->verticalHeader()->hide();
    // Serial number and model as wide as they need, the six parameters share the rest.
    QHeaderView* header = cxGridCalParam->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setSectionResizeMode(TSensorCalParamTableModel::ColSensorSN,
                                 QHeaderView::ResizeToContents);
    header->setSectionResizeMode(TSensorCalParamTableModel::ColSensorModelName,
                                 QHeaderView::ResizeToContents);
    // The ID column holds the key that fFindRow looks rows up by; it stays hidden.
    cxGridCalParam->setColumnHidden(TSensorCalParamTableModel::ColID, true);
    cxGridCalParam->setAccessibleName(QStringLiteral("传感器序列号计算参数"));
    // Nine labels: serial number, model, A to F, then ID.
    QStringList headers{QStringLiteral("传感器序列号"), QStringLiteral("传感器型号")};
    for (const char* p : {"A", "B", "C", "D", "E", "F"}) headers << QString::fromLatin1(p);
    headers << QStringLiteral("ID");
    FCalParam->SetHeaders(headers);
    FCalParam->SetModelNames(
        {{FACTORY_SENSOR_MODEL_ID, QString::fromLatin1(FACTORY_SENSOR_MODEL_NAME)}});
    // The set shown follows the current row, whether the mouse or the keyboard moved it.
    connect(cxGridCalParam, &QTableView::clicked, this,
            [this](const QModelIndex& AIndex) { OnGridRowClick(AIndex.row()); });
    connect(
        cxGridCalParam->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex& ACurrent) {
            // Skips the row whose set is already shown, so a current-row change onto that row does
            // not load it over what is typed in the editors.
            if (ACurrent.isValid() && ACurrent.row() != FCalParam->fFindRow(FSetSensorCalParam.ID))
                OnGridRowClick(ACurrent.row());
        });
    root->addWidget(cxGridCalParam, 1);

    auto* editors = new QGridLayout;
    // Each editor gets a buddy label and takes the caption as its accessible name.
    auto addRow = [&](int ARow, const QString& ACaption, QWidget* AEditor) {
        auto* l = new QLabel(ACaption, this);
        l->setBuddy(AEditor);
        editors->addWidget(l, ARow, 0);
        editors->addWidget(AEditor, ARow, 1);
        AEditor->setAccessibleName(ACaption);
    };
    cbbSensorModel = new QComboBox(this);
    cbbSensorModel->setObjectName(QStringLiteral("cbbSensorModel"));
    addRow(0, QStringLiteral("传感器型号"), cbbSensorModel);
    EditSensorSN = new QLineEdit(this);
    EditSensorSN->setObjectName(QStringLiteral("EditSensorSN"));
    EditSensorSN->setMaxLength(kSNEditChars);
    addRow(1, QStringLiteral("传感器序列号"), EditSensorSN);
    PanelID = new QLabel(this);
    PanelID->setObjectName(QStringLiteral("PanelID"));
    PanelID->setStyleSheet(QStringLiteral("color: #606060;"));
    editors->addWidget(PanelID, 2, 0, 1, 2);

    gbParams = new QGroupBox(QStringLiteral("对应的计算参数"), this);
    gbParams->setObjectName(QStringLiteral("gbParams"));
    auto* pl = new QGridLayout(gbParams);
    const char* names[] = {"A", "B", "C", "D", "E", "F"};
    // Six editors in 3 rows of label and editor pairs: row i % 3, columns from (i / 3) * 2. So D
    // (i = 3) sits in row 0, columns 2 and 3. FParamEdits[i] matches ParamValues[i].
    for (size_t i = 0; i < SENSOR_CAL_PARAM_VALUE_NUM; ++i) {
        auto* e = new TNumberEdit(gbParams);
        e->setObjectName(QStringLiteral("EditP") + QString::fromLatin1(names[i]));
        e->setAccessibleName(QString::fromLatin1(names[i]));
        auto* l = new QLabel(QString::fromLatin1(names[i]), gbParams);
        l->setBuddy(e);
        const int r = static_cast<int>(i % 3), c = static_cast<int>(i / 3) * 2;
        pl->addWidget(l, r, c);
        pl->addWidget(e, r, c + 1);
        FParamEdits.push_back(e);
    }
    auto* middle = new QHBoxLayout;
    middle->addLayout(editors, 1);
    middle->addWidget(gbParams, 2);
    root->addLayout(middle);

    auto* buttons = new QHBoxLayout;
    auto makeButton = [&](const char* AName, const QString& ACaption,
                          void (TFormSensorSN::*AOn)()) {
        auto* b = new QPushButton(ACaption, this);
        b->setObjectName(QString::fromLatin1(AName));
        // With auto-default off, pressing Enter in an editor does not click the first button of
        // the dialog.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, AOn);
        buttons->addWidget(b);
        return b;
    };
    FBtnAdd = makeButton("BtnAdd", QStringLiteral("增加"), &TFormSensorSN::OnBtnAddClick);
    FBtnModify = makeButton("BtnModify", QStringLiteral("修改"), &TFormSensorSN::OnBtnModifyClick);
    FBtnDel = makeButton("BtnDel", QStringLiteral("删除"), &TFormSensorSN::OnBtnDelClick);
    FBtnCancel = makeButton("BtnCancel", QStringLiteral("取消"), &TFormSensorSN::OnBtnCancelClick);
    buttons->addStretch(1);
    FBtnSave =
        makeButton("BtnSave", QStringLiteral("确认所有修改"), &TFormSensorSN::OnBtnSaveClick);
    FBtnClose =
        makeButton("BtnClose", QStringLiteral("放弃所有修改"), &TFormSensorSN::OnBtnCloseClick);
    root->addLayout(buttons);
    resize(820, 520);
}

// The dialog starts empty and cannot be saved until a sum is loaded and something is changed.
void TFormSensorSN::pInit() {
    FCalParam->SetRows({});
    pFillComboByDictArray(cbbSensorModel, ModelDict(), false);
    FBtnSave->setEnabled(false);
    FIsChanged = false;
    pClearEditors();
    pSetEditState(isNoneNone);
}

void TFormSensorSN::SetSensorCalParamSum(const TSensorCalParamSum& ASum) {
    // The copy is kept because Save writes the edited rows back into it before handing it on.
    FSensorCalParamSum = ASum;
    FIsChanged = false;
    FBtnSave->setEnabled(false);
    pClearEditors();
    FCalParam->SetRows(fLoadCalParamRows(ASum));
    pSetEditState(isNoneNone);
}

void TFormSensorSN::pClearEditors() {
    // Resetting the shown set empties its ID, and Modify and Delete return at once on an empty ID.
    FSetSensorCalParam = TSetSensorCalParam{};
    PanelID->clear();
    EditSensorSN->clear();
    EditSensorSN->setEnabled(false);
    for (TNumberEdit* e : FParamEdits) {
        e->pClearValue();
        e->setEnabled(false);
    }
    cbbSensorModel->setCurrentIndex(-1);
    cbbSensorModel->setEnabled(false);
}

void TFormSensorSN::pEnableEditors() {
    EditSensorSN->setEnabled(true);
    for (TNumberEdit* e : FParamEdits) e->setEnabled(true);
    cbbSensorModel->setEnabled(true);
}

// Add needs the idle state and room below SENSOR_CAL_PARAM_MAX_NUM rows. Delete needs a row shown.
// Modify and Cancel need a set shown, new or existing.
void TFormSensorSN::pSetEditState(TEditState AState) {
    FEditState = AState;
    const bool room = FCalParam->rowCount() < int(SENSOR_CAL_PARAM_MAX_NUM);
    FBtnAdd->setEnabled(AState == isNoneNone && room);
    FBtnDel->setEnabled(AState == isEdit);
    FBtnModify->setEnabled(AState == isNew || AState == isEdit);
    FBtnCancel->setEnabled(AState == isNew || AState == isEdit);
}

void TFormSensorSN::pShowSet(const TSetSensorCalParam& ASet) {
    FSetSensorCalParam = ASet;
    PanelID->setText(ASet.ID);
    EditSensorSN->setText(MeterTextToString(ASet.theData.ParamName));
    cbbSensorModel->setCurrentIndex(fGetItemIndexByInt(cbbSensorModel, ASet.theData.SensorModelID));
    // Each editor keeps the value as the meter sent it beside the text it shows, so fReadEditors
    // can send an untouched value back exactly.
    for (size_t i = 0; i < SENSOR_CAL_PARAM_VALUE_NUM; ++i)
        FParamEdits[i]->pSetKeptValue(ASet.theData.ParamValues[i], fCalParamShown(ASet.theData, i),
                                      kParamDecimals);
}

void TFormSensorSN::OnGridRowClick(int ARow) {
    // A row out of range, such as -1 from an invalid index, changes nothing.
    if (ARow < 0 || ARow >= FCalParam->rowCount()) return;
    pShowSet(FCalParam->Rows()[static_cast<size_t>(ARow)]);
    pEnableEditors();
    pSetEditState(isEdit);
}

// The new set gets a fresh braced UUID as its row key, serial "00000", the factory model and the
// default of each parameter. It enters the table only when Modify is pressed.
void TFormSensorSN::OnBtnAddClick() {
    if (FCalParam->rowCount() >= int(SENSOR_CAL_PARAM_MAX_NUM)) return;
    TSetSensorCalParam s;
    s.ID = QUuid::createUuid().toString(QUuid::WithBraces);
    StringToMeterText(QStringLiteral("00000"), s.theData.ParamName);
    s.theData.SensorModelID = FACTORY_SENSOR_MODEL_ID;
    for (size_t i = 0; i < SENSOR_CAL_PARAM_VALUE_NUM; ++i)
        s.theData.ParamValues[i] = fCalParamDefault(i);
    pShowSet(s);
    if (cbbSensorModel->count() > 0) cbbSensorModel->setCurrentIndex(0);
    pSetEditState(isNew);
    pEnableEditors();
}

// Starts from the shown set, so fields no editor changes keep their bytes. The first value that
// fails stops the read with a message and focus on that editor. The caller then drops ASet, and
// the table is left as it was.
bool TFormSensorSN::fReadEditors(TSetSensorCalParam& ASet) {
    static const char* const names[] = {"A", "B", "C", "D", "E", "F"};
    ASet.ID = FSetSensorCalParam.ID;
    ASet.theData = FSetSensorCalParam.theData;
    for (size_t i = 0; i < SENSOR_CAL_PARAM_VALUE_NUM; ++i) {
        // A value left as shown goes back as the meter sent it, even one the display rule
        // replaces on the screen (above 10000, NaN): it is the meter's calibration. One the user
        // typed is the user's, even typed as the rule showed it.
        if (FParamEdits[i]->fIsUnchanged()) continue;
        float v = 0.0f;
        // A value the sensitivity is computed from: no made-up default takes its place.
        if (fParseEditNumber(FParamEdits[i]->text(), v) && v <= CAL_PARAM_DISPLAY_MAX) {
            ASet.theData.ParamValues[i] = v;
            continue;
        }
        const QString n = QString::fromLatin1(names[i]);
        const QString typed = FParamEdits[i]->text();
        const QString text =
            fLangText(QStringLiteral("参数%1[%2]不是不大于10000的数字,没有保存."),
                      QStringLiteral("Parameter %1 [%2] is not a number of at most 10000; "
                                     "nothing was saved."),
                      QStringLiteral("Le paramètre %1 [%2] n'est pas un nombre d'au plus 10000 "
                                     "; rien n'a été enregistré."))
                .arg(n, typed);
        Prompter().Information(this, kPrompt, text);
        FParamEdits[i]->setFocus();
        return false;
    }
    // On a serial number that cannot be stored, the editor gets the focus and the read fails.
    if (!fStoreMeterText(this, EditSensorSN->text(), ASet.theData.ParamName,
                         {QStringLiteral("传感器序列号"), QStringLiteral("serial number"),
                          QStringLiteral("numéro de série")})) {
        EditSensorSN->setFocus();
        return false;
    }
    // The list offers the factory model only, which a new set takes; a set of another model
    // keeps its model unless the user chooses one.
    if (const int model = fGetSelectedInt(cbbSensorModel); model >= 0)
        ASet.theData.SensorModelID = static_cast<uint16_t>(model);
    return true;
}

void TFormSensorSN::OnBtnModifyClick() {
    if (FSetSensorCalParam.ID.isEmpty()) return;
    TSetSensorCalParam set;
    if (!fReadEditors(set)) return;
    const int row = FCalParam->fFindRow(set.ID);
    // Stored again as it was: nothing changed.
    if (FEditState == isEdit && row >= 0 &&
        std::memcmp(&FCalParam->Rows()[size_t(row)].theData, &set.theData, sizeof set.theData) == 0)
        return;
    // Once a new set is stored, the state turns to isEdit, so pressing Modify again replaces the
    // row instead of appending it a second time.
    if (FEditState == isNew) {
        if (row < 0) {
            if (FCalParam->rowCount() >= int(SENSOR_CAL_PARAM_MAX_NUM)) return;
            FCalParam->pAppend(set);
        }
    } else if (FEditState == isEdit) {
        if (row < 0) return;
        FCalParam->pReplace(row, set);
    } else {
        return;
    }
    pShowSet(set);
    FIsChanged = true;
    FBtnSave->setEnabled(true);
    pSetEditState(isEdit);
}

void TFormSensorSN::OnBtnDelClick() {
    // The editors are cleared even when no row holds the ID, for example a new set that was never
    // stored.
    if (FSetSensorCalParam.ID.isEmpty()) return;
    const int row = FCalParam->fFindRow(FSetSensorCalParam.ID);
    if (row >= 0) {
        FCalParam->pRemove(row);
        FIsChanged = true;
        FBtnSave->setEnabled(true);
    }
    pClearEditors();
    pSetEditState(isNoneNone);
}

void TFormSensorSN::OnBtnCancelClick() {
    pClearEditors();
    pSetEditState(isNoneNone);
}

void TFormSensorSN::OnBtnSaveClick() {
    // The sum is written and handed on only when something changed and a handler is set. The
    // dialog is accepted in every case.
    if (FIsChanged && OnSensorCalParamModifyEvent) {
        pStoreCalParamRows(FSensorCalParamSum, FCalParam->Rows());
        OnSensorCalParamModifyEvent(FCommID, FSensorCalParamSum);
    }
    accept();
}

void TFormSensorSN::OnBtnCloseClick() {
    reject();
}
