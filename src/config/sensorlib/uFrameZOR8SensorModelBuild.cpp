// The model library page's widgets and captions, and the modal window that hosts it.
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
#include <QVBoxLayout>

#include "uFrameZOR8SensorModel.h"
#include "uNumberEdit.h"
#include "uPrompter.h"
#include "uSensorPageCommon.h"
#include "uUICommonFunc.h"

namespace {

constexpr int kNameEditChars = 9;

}  // namespace

// The table model is made in the initializer list, before pBuild, because pBuild hands it to the
// grid with setModel and then connects to the grid's selection model. pSetCaptions needs every
// label and button to exist, so it runs after pBuild. pClearEditors then leaves the editors empty
// until a library is set.
TFrameZOR8SensorModel::TFrameZOR8SensorModel(QWidget* AParent)
    : QWidget(AParent), FLibModel(new TSensorModelLibTableModel(this)) {
    setObjectName(QStringLiteral("FrameZOR8SensorModel"));
    pBuild();
    // The lambda reads FLanguageID each time the model asks for a type name, not once when it is
    // installed, so the grid's type names follow later SetLanguageID calls without installing it
    // again.
    FLibModel->SetSensorTypeNames(
        [this](uint8_t AType) { return fGetSensorTypeName(FLanguageID, AType); });
    pSetCaptions();
    pClearEditors();
}

void TFrameZOR8SensorModel::pBuild() {
    auto* root = new QVBoxLayout(this);
    LabelSensorModelLib = new QLabel(this);
    root->addWidget(LabelSensorModelLib);
    cxGridSensorLibtList = new QTableView(this);
    cxGridSensorLibtList->setObjectName(QStringLiteral("cxGridSensorLibtList"));
    cxGridSensorLibtList->setModel(FLibModel);
    cxGridSensorLibtList->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGridSensorLibtList->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGridSensorLibtList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGridSensorLibtList->verticalHeader()->hide();
    cxGridSensorLibtList->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    cxGridSensorLibtList->horizontalHeader()->setStretchLastSection(true);
    // The model ID and max range columns stay in the table model and are only hidden in the grid.
    cxGridSensorLibtList->setColumnHidden(TSensorModelLibTableModel::ColModelID, true);
    cxGridSensorLibtList->setColumnHidden(TSensorModelLibTableModel::ColMaxRange, true);
    // The model shown follows the current row, whether the mouse or the keyboard moved it.
    connect(cxGridSensorLibtList, &QTableView::clicked, this,
            [this](const QModelIndex& AIndex) { OnGridRowClick(AIndex.row()); });
    // This must come after setModel: setModel gives the view a new selection model, and one taken
    // before it would not report rows of FLibModel.
    connect(cxGridSensorLibtList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& ACurrent) {
                // Skips an invalid index, such as the one reported when the model is reset, and
                // the row already shown in FCurrentIndex.
                if (ACurrent.isValid() && ACurrent.row() != FCurrentIndex)
                    OnGridRowClick(ACurrent.row());
            });
    LabelSensorModelLib->setBuddy(cxGridSensorLibtList);
    root->addWidget(cxGridSensorLibtList, 1);

    gbModel = new QGroupBox(this);
    gbModel->setObjectName(QStringLiteral("gbModel"));
    auto* g = new QGridLayout(gbModel);
    // Puts the label in column ACol and its buddy in ACol+1, so the left half uses columns 0 and 1
    // and the right half columns 2 and 3. The buddy link is also what lets pSetCaptions give each
    // field its label's text as accessible name.
    auto label = [&](QLabel*& ALabel, QWidget* ABuddy, int ARow, int ACol) {
        ALabel = new QLabel(gbModel);
        ALabel->setBuddy(ABuddy);
        g->addWidget(ALabel, ARow, ACol);
        g->addWidget(ABuddy, ARow, ACol + 1);
    };
    auto combo = [&](const char* AName) {
        auto* c = new QComboBox(gbModel);
        c->setObjectName(QString::fromLatin1(AName));
        return c;
    };
    auto number = [&](const char* AName) {
        auto* e = new TNumberEdit(gbModel);
        e->setObjectName(QString::fromLatin1(AName));
        return e;
    };
    PanelModelID = new QLabel(gbModel);
    PanelModelID->setObjectName(QStringLiteral("PanelModelID"));
    label(LabelModelID, PanelModelID, 0, 0);
    EditSensorModuleName = new QLineEdit(gbModel);
    EditSensorModuleName->setObjectName(QStringLiteral("EditSensorModuleName"));
    EditSensorModuleName->setMaxLength(kNameEditChars);
    label(LabelSensorModel, EditSensorModuleName, 1, 0);
    cbbSensorType = combo("cbbSensorType");
    label(LabelSensorType, cbbSensorType, 2, 0);
    cbbMaxRange = combo("cbbMaxRange");
    label(LabelMaxRange, cbbMaxRange, 3, 0);
    EditSensorUpperLimit = number("EditSensorUpperLimit");
    label(LabelUpper, EditSensorUpperLimit, 4, 0);
    EditSensorLowerLimit = number("EditSensorLowerLimit");
    label(LabelLower, EditSensorLowerLimit, 5, 0);
    FUnit = new TUnitLabel(gbModel);
    label(LabelUnit, FUnit, 6, 0);

    cbbRelationType = combo("cbbRelationType");
    label(LabelRelationType, cbbRelationType, 0, 2);
    cbbRelationSensorType = combo("cbbRelationSensorType");
    label(LabelRelationSensorType, cbbRelationSensorType, 1, 2);
    cbbRelationSensor = combo("cbbRelationSensor");
    label(LabelRelationSensor, cbbRelationSensor, 2, 2);
    EditRSensorUpperLimit = number("EditRSensorUpperLimit");
    label(LabelRUpper, EditRSensorUpperLimit, 3, 2);
    EditRSensorLowerLimit = number("EditRSensorLowerLimit");
    label(LabelRLower, EditRSensorLowerLimit, 4, 2);
    FRUnit = new TUnitLabel(gbModel);
    label(LabelRUnit, FRUnit, 5, 2);
    PanelSensorModelSource = new QLabel(gbModel);
    PanelSensorModelSource->setObjectName(QStringLiteral("PanelSensorModelSource"));
    label(LabelSource, PanelSensorModelSource, 6, 2);
    // Only the field columns 1 and 3 stretch, each at least 160 pixels wide, so the label columns
    // keep their natural width.
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    g->setColumnMinimumWidth(1, 160);
    g->setColumnMinimumWidth(3, 160);
    root->addWidget(gbModel);

    connect(cbbSensorType, &QComboBox::currentIndexChanged, this,
            &TFrameZOR8SensorModel::OnSensorTypeChanged);
    connect(cbbRelationSensorType, &QComboBox::currentIndexChanged, this,
            &TFrameZOR8SensorModel::OnRelationSensorTypeChanged);
    // The relation unit is redrawn only while FIsEnableModified is set, so index changes made
    // while the flag is cleared do not redraw it.
    connect(cbbRelationType, &QComboBox::currentIndexChanged, this, [this] {
        if (FIsEnableModified) pShowRelationUnit();
    });

    auto* buttons = new QHBoxLayout;
    // Each button is wired to a member handler. autoDefault is off, so Enter typed in an editor of
    // the hosting dialog does not press one of them.
    auto button = [&](const char* AName, void (TFrameZOR8SensorModel::*AOn)()) {
        auto* b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(AName));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, AOn);
        buttons->addWidget(b);
        return b;
    };
    FBtnNew = button("BtnNew", &TFrameZOR8SensorModel::OnBtnNewClick);
    FBtnSave = button("BtnSave", &TFrameZOR8SensorModel::OnBtnSaveClick);
    FBtnDel = button("BtnDel", &TFrameZOR8SensorModel::OnBtnDelClick);
    FBtnCancel = button("BtnCancel", &TFrameZOR8SensorModel::OnBtnCancelClick);
    buttons->addStretch(1);
    FBtnAddFactorySensor =
        button("BtnAddFactorySensor", &TFrameZOR8SensorModel::OnBtnAddFactorySensorClick);
    FBtnSaveToMeter = button("BtnSaveToMeter", &TFrameZOR8SensorModel::OnBtnSaveToMeterClick);
    // Save To Meter is the only button that is built disabled.
    FBtnSaveToMeter->setEnabled(false);
    root->addLayout(buttons);
}

void TFrameZOR8SensorModel::pSetCaptions() {
    const TComponentTitleName& t = fGetComponentTitleName(FLanguageID);
    // Pairs each label with its caption, so one loop sets both the label text and, through the
    // buddy, the accessible name of the field it labels. A label without a buddy only gets its
    // text.
    const std::pair<QLabel*, const QString*> labels[] = {
        {LabelSensorModelLib, &t.SLIB_LabelSensorModelLib},
        {LabelModelID, &t.SLIB_LabelSensorModelID},
        {LabelSensorModel, &t.SLIB_LabelSensorModel},
        {LabelSensorType, &t.SLIB_LabelSensorType},
        {LabelMaxRange, &t.SLIB_LabelSensorRange},
        {LabelUpper, &t.SLIB_LabelSensorUpperLimit},
        {LabelLower, &t.SLIB_LabelSensorLowerLimit},
        {LabelUnit, &t.SLIB_LabelSensorUnit},
        {LabelRelationType, &t.SLIB_LabelRelationType},
        {LabelRelationSensorType, &t.SLIB_RelationSensorType},
        {LabelRelationSensor, &t.SLIB_RelationSensorModel},
        {LabelRUpper, &t.SLIB_LabelRSensorUpperLimit},
        {LabelRLower, &t.SLIB_LabelRSensorLowerLimit},
        {LabelRUnit, &t.SLIB_LabelRelationSensorUnit},
        {LabelSource, &t.SLIB_LabelSensorModelSource},
    };
    for (const auto& [l, text] : labels) {
        l->setText(*text);
        if (QWidget* buddy = l->buddy()) buddy->setAccessibleName(*text);
    }
    FBtnNew->setText(t.bAdd);
    FBtnSave->setText(t.bSave);
    FBtnDel->setText(t.bDelete);
    FBtnCancel->setText(t.bCancel);
    FBtnSaveToMeter->setText(t.bSaveToMeter);
    FBtnAddFactorySensor->setText(t.bAddFactorySensor);
    // Header texts are matched to columns by position, so their order must follow the table
    // model's columns, the two hidden ones included. The range caption appears twice in the list.
    QStringList headers;
    headers << t.SLIB_LabelSensorModelID << t.SLIB_LabelSensorModel << t.SLIB_LabelSensorType
            << t.SLIB_LabelSensorRange << t.SLIB_RelationSensorType << t.SLIB_RelationSensorModel
            << t.SLIB_RelationSensorRange << t.SLIB_LabelSensorRange;
    FLibModel->SetHeaders(headers);
}

void TFrameZOR8SensorModel::SetLanguageID(int ALanguageID) {
    FLanguageID = ALanguageID;
    pSetCaptions();
}

TFormSensorModel::TFormSensorModel(QWidget* AParent)
    : QDialog(AParent), FFrame(new TFrameZOR8SensorModel(this)), FBtnExit(new QPushButton(this)) {
    setObjectName(QStringLiteral("FormSensorModel"));
    auto* root = new QVBoxLayout(this);
    root->addWidget(FFrame, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    FBtnExit->setObjectName(QStringLiteral("BtnExit"));
    FBtnExit->setAutoDefault(false);
    bottom->addWidget(FBtnExit);
    root->addLayout(bottom);
    // With nothing unsent, Exit closes at once through accept. Otherwise it goes through reject,
    // so the user gets the same question as with Esc and the close box.
    connect(FBtnExit, &QPushButton::clicked, this, [this] {
        if (!FFrame->HasUnsentChanges()) return accept();
        reject();  // asks first
    });
    // The title and captions start in the frame's language, which is 1 unless it was changed.
    SetLanguageID(FFrame->LanguageID());
    resize(960, 640);
}

// QDialog routes Esc and the close box here as well. If the frame has unsent models and the user
// does not confirm, the early return keeps the dialog open and the models kept. QDialog::reject
// closes it only after confirmation or when nothing is unsent.
void TFormSensorModel::reject() {
    if (FFrame->HasUnsentChanges() &&
        !Prompter().Question(
            this, QStringLiteral("提示"),
            fLangText(QStringLiteral("已保存的传感器型号还没有保存到仪表,放弃这些修改吗?"),
                      QStringLiteral("Models were saved here but not to the meter. Discard "
                                     "these changes?"),
                      QStringLiteral("Des modèles ont été enregistrés ici mais pas dans "
                                     "l'appareil. Abandonner ces modifications ?")),
            TPromptButtons::OkCancel))
        return;
    QDialog::reject();
}

// The frame's captions are set first; the window title and Exit text then come from the same
// language table.
void TFormSensorModel::SetLanguageID(int ALanguageID) {
    FFrame->SetLanguageID(ALanguageID);
    const TComponentTitleName& t = fGetComponentTitleName(ALanguageID);
    setWindowTitle(t.SLIB_FormTitle);
    FBtnExit->setText(t.bExit);
}
