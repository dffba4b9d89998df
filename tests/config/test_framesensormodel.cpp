// The sensor model library page, offscreen: IDs of new models, the factory model shown but locked,
// duplicate names refused, deletion keeping the order, the limit of the library, the factory
// model added once, and the library handed on by "Save To Meter".

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <cstring>
#include <vector>

#include "packed_testutil.h"
#include "sensorlib_testutil.h"
#include "uDictBLL.h"
#include "uFrameZOR8SensorModel.h"
#include "uNumberEdit.h"
#include "uSensorPageCommon.h"
#include "uUICommonFunc.h"

using namespace sltest;

namespace {

// Each test gets a fresh page loaded from SensorMeter(), and every message box goes to Boxes: its
// Asked list records each text shown and its Answer decides each yes/no question.
class FrameSensorModelTest : public ::testing::Test {
protected:
    TFakePrompter Boxes;
    // Scope is declared after Boxes, so it is built from an already constructed Boxes and
    // destroyed before it, since members are built in declaration order and destroyed in reverse.
    TPrompterScope Scope{&Boxes};
    TDictBLL Dict;
    TFrameZOR8SensorModel Frame;
    // Tests change this copy and call pSetMeterControl again to reload the page from it. The
    // page's own working library is read through Lib().
    TMeterControl Meter = SensorMeter();
    // Events counts calls of OnSensorModelLibModifyEvent and Handed keeps the last library passed,
    // so a test sees what "Save To Meter" handed on.
    int Events = 0;
    TSensorModelLibSumData Handed{};

    void SetUp() override {
        Dict.ReloadAllData();
        Frame.SetDictBLL(&Dict);
        Frame.SetLanguageID(alEnglish);
        // Each call must carry kMeter as the meter's ID. The library is copied into Handed by
        // value, so later edits on the page do not change it.
        Frame.OnSensorModelLibModifyEvent = [this](const QString& AID,
                                                   const TSensorModelLibSumData& A) {
            EXPECT_EQ(AID, kMeter);
            ++Events;
            Handed = A;
        };
        // The meter is set after the dictionary, language and handler, so the first load already
        // has them.
        Frame.pSetMeterControl(Meter);
    }
    // A negative row means the ID is not in the grid; the deletion tests rely on that, as in
    // RowOf(1001) < 0.
    int RowOf(uint16_t AID) const { return Frame.GridModel()->fFindRow(AID); }
    // A new own model with a name, type and limits, saved.
    void AddOwn(const QString& AName, uint8_t AType = sensortype::HeatFlux) {
        // Every own model gets upper 100 and lower -100. Whether it was added or refused is read
        // afterwards from Boxes and Lib().
        Frame.BtnNew()->click();
        Frame.NameEdit()->setText(AName);
        pSelectItemByInt(Frame.SensorTypeBox(), AType);
        Frame.UpperEdit()->setText(QStringLiteral("100"));
        Frame.LowerEdit()->setText(QStringLiteral("-100"));
        Frame.BtnSave()->click();
    }
    const TSensorModelLibSumData& Lib() const { return Frame.SensorModelLibSumData(); }
};

}  // namespace

TEST_F(FrameSensorModelTest, TheGridShowsTheLibraryWithItsLookups) {
    // The fixture meter holds four models. Row 0 is the factory model KPLK-20 with a relation; row
    // 1 has none.
    ASSERT_EQ(Frame.GridModel()->rowCount(), 4);
    const auto cell = [&](int ARow, int ACol) {
        return Frame.GridModel()->index(ARow, ACol).data().toString();
    };
    using M = TSensorModelLibTableModel;
    EXPECT_EQ(cell(0, M::ColModelName), QStringLiteral("KPLK-20"));
    EXPECT_EQ(cell(0, M::ColSensorType), QStringLiteral("HeatFlux"));
    // Limits are shown as "upper ~ lower", so 200 and -200 give "200 ~ -200".
    EXPECT_EQ(cell(0, M::ColSensorLimit), QStringLiteral("200 ~ -200"));
    EXPECT_EQ(cell(0, M::ColRelationSensorType), QStringLiteral("Temperature"));
    EXPECT_EQ(cell(0, M::ColRelationSensor), QStringLiteral("TC-K"));
    EXPECT_EQ(cell(0, M::ColRSensorLimit), QStringLiteral("300 ~ -180"));
    EXPECT_FALSE(cell(0, M::ColMaxRange).isEmpty());
    EXPECT_EQ(cell(1, M::ColRelationSensor), QString());  // no relation
    EXPECT_TRUE(Frame.Grid()->isColumnHidden(M::ColModelID));
    EXPECT_EQ(Frame.EditState(), isNoneNone);
    EXPECT_TRUE(Frame.BtnNew()->isEnabled());
    EXPECT_FALSE(Frame.BtnSave()->isEnabled());
    // The button stays hidden because this meter's library already holds the factory model. The
    // test for new firmware shows it appear once that model is removed.
    EXPECT_FALSE(Frame.BtnAddFactorySensor()->isVisibleTo(&Frame));  // the meter has it
}

TEST_F(FrameSensorModelTest, TheFactoryModelIsShownButCannotBeChanged) {
    // The row is looked up by ID, so the test does not depend on where the factory model sits.
    Frame.OnGridRowClick(RowOf(FACTORY_SENSOR_MODEL_ID));
    EXPECT_EQ(Frame.CurrentID(), FACTORY_SENSOR_MODEL_ID);
    EXPECT_EQ(Frame.SourcePanel()->text(), QStringLiteral("Factory Set"));
    EXPECT_EQ(Frame.NameEdit()->text(), QStringLiteral("KPLK-20"));
    EXPECT_FALSE(Frame.NameEdit()->isEnabled());
    EXPECT_FALSE(Frame.SensorTypeBox()->isEnabled());
    EXPECT_FALSE(Frame.UpperEdit()->isEnabled());
    EXPECT_FALSE(Frame.RelationSensorBox()->isEnabled());
    EXPECT_FALSE(Frame.BtnSave()->isEnabled());
    EXPECT_FALSE(Frame.BtnDel()->isEnabled());
    EXPECT_EQ(Frame.UnitLabel()->Text(), QStringLiteral("kW/M2"));
    // The handlers are called directly, bypassing the disabled buttons, to show that they refuse
    // on their own. The count stays 4 and no box is shown.
    Frame.OnBtnDelClick();  // not even when asked directly
    Frame.OnBtnSaveClick();
    EXPECT_EQ(Copy(Lib().ModelLibNum), 4);
    EXPECT_EQ(Boxes.Asked.size(), 0);
}

TEST_F(FrameSensorModelTest, NewModelsTakeTheirIDsFrom1000) {
    Frame.BtnNew()->click();
    EXPECT_EQ(Frame.EditState(), isNew);
    // New IDs start at 1000 when every ID is below it, and otherwise at the highest ID plus one.
    // The second half of the test, with 1005 giving 1006, shows that rule.
    EXPECT_EQ(Frame.IDPanel()->text(), QStringLiteral("1000"));  // the highest is 301
    EXPECT_EQ(Frame.SourcePanel()->text(), QStringLiteral("Self Def"));
    EXPECT_TRUE(Frame.BtnSave()->isEnabled());
    Frame.BtnCancel()->click();
    EXPECT_EQ(Frame.EditState(), isNoneNone);

    // Raising row 3's ID to 1005 makes it the highest, so the next new model takes 1005 + 1 =
    // 1006.
    Meter.SensorModelLibSumData.SensorModelData[3].ModelID = 1005;
    Frame.pSetMeterControl(Meter);
    Frame.BtnNew()->click();
    EXPECT_EQ(Frame.IDPanel()->text(), QStringLiteral("1006"));
}

TEST_F(FrameSensorModelTest, AnOwnModelIsAddedAndChanged) {
    AddOwn(QStringLiteral("OWN-HF"));
    EXPECT_TRUE(WasTold(Boxes, QStringLiteral("传感器型号[1000]添加成功!")));
    // 4 fixture models + 1 = 5, and the new model is appended at index 4 with the first free ID,
    // 1000.
    ASSERT_EQ(Copy(Lib().ModelLibNum), 5);
    const TSensorModelLibData m = Lib().SensorModelData[4];
    EXPECT_EQ(Copy(m.ModelID), 1000);
    EXPECT_EQ(m.SensorTypeID, sensortype::HeatFlux);
    EXPECT_EQ(Copy(m.UpperLimitValue), 100.0f);
    EXPECT_EQ(Frame.EditState(), isNoneNone);
    // "Save To Meter" becomes available as soon as the library has a saved change.
    EXPECT_TRUE(Frame.BtnSaveToMeter()->isEnabled());

    Frame.OnGridRowClick(RowOf(1000));
    EXPECT_EQ(Frame.SourcePanel()->text(), QStringLiteral("Self Def"));
    EXPECT_TRUE(Frame.BtnDel()->isEnabled());
    EXPECT_TRUE(Frame.RelationSensorBox()->isEnabled());  // a heat-flux model has a relation
    // Only the lower limit is typed over, so the saved model keeps upper 100 and gets lower -50.
    Frame.LowerEdit()->setText(QStringLiteral("-50"));
    Frame.BtnSave()->click();
    EXPECT_TRUE(WasTold(Boxes, QStringLiteral("传感器型号[1000]修改成功!")));
    EXPECT_EQ(Copy(Lib().SensorModelData[4].LowerLimitValue), -50.0f);
    EXPECT_EQ(Copy(Lib().SensorModelData[4].UpperLimitValue), 100.0f);
}

TEST_F(FrameSensorModelTest, ADuplicateNameIsRefusedWithAMessage) {
    // The name clashes with the factory model's name, so the add is refused and the library keeps
    // its four models.
    AddOwn(QStringLiteral("KPLK-20"));
    EXPECT_TRUE(WasTold(Boxes, QStringLiteral("传感器型号[1000]添加失败!")));
    EXPECT_TRUE(WasTold(Boxes, QStringLiteral("KPLK-20")));
    EXPECT_EQ(Copy(Lib().ModelLibNum), 4);
    EXPECT_EQ(Frame.EditState(), isNew);  // the editors stay for another name
    Frame.NameEdit()->setText(QStringLiteral("OWN-1"));
    Frame.BtnSave()->click();
    EXPECT_EQ(Copy(Lib().ModelLibNum), 5);
    // Renaming onto another model's name is refused too.
    Frame.OnGridRowClick(RowOf(1000));
    Frame.NameEdit()->setText(QStringLiteral("HFS-01"));
    Frame.BtnSave()->click();
    EXPECT_TRUE(WasTold(Boxes, QStringLiteral("传感器型号[1000]修改失败!")));
    EXPECT_EQ(fSensorModelName(Lib().SensorModelData[4]), QStringLiteral("OWN-1"));
}

// Why a model was not saved is said in the page's language, after the system's own line.
TEST_F(FrameSensorModelTest, ARefusalSaysWhyInThePagesLanguage) {
    // Each case gives the page language, the name typed and the reason line expected. Three blanks
    // count as an empty name.
    const struct {
        int language;
        const char* name;
        QString why;
    } cases[] = {
        {alEnglish, "KPLK-20", QStringLiteral("A model named [KPLK-20] exists already.")},
        {alFrench, "KPLK-20", QStringLiteral("Un modèle nommé [KPLK-20] existe déjà.")},
        {alChinese, "KPLK-20", QStringLiteral("型号名称[KPLK-20]已存在.")},
        {alEnglish, "   ", QStringLiteral("The model name must not be empty.")},
        {alFrench, "   ", QStringLiteral("Le nom du modèle ne doit pas être vide.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why.toStdString());
        Frame.SetLanguageID(c.language);
        // The meter is reloaded each round, so the library is back at four models and the next new
        // ID is 1000 again.
        Frame.pSetMeterControl(Meter);
        // Clearing Asked leaves the refusal as the only box counted in this round.
        Boxes.Asked.clear();
        AddOwn(QString::fromLatin1(c.name));
        ASSERT_EQ(Boxes.Asked.size(), 1);
        // The single box holds the title and the system's line, separated by '|', then a newline
        // and the reason in the page's language.
        EXPECT_EQ(Boxes.Asked[0], QStringLiteral("提示|传感器型号[1000]添加失败!\n") + c.why);
        EXPECT_EQ(Copy(Lib().ModelLibNum), 4);
    }
}

TEST_F(FrameSensorModelTest, AModelOfAnotherTypeKeepsNoRelationSensor) {
    AddOwn(QStringLiteral("OWN-HF"));
    Frame.OnGridRowClick(RowOf(1000));
    // The relation type and sensor 301 are set while the model is heat flux, whose relation box is
    // enabled.
    pSelectItemByInt(Frame.RelationTypeBox(), relationtype::Forced);
    pSelectItemByInt(Frame.RelationSensorBox(), 301);
    Frame.BtnSave()->click();
    ASSERT_EQ(Copy(Lib().SensorModelData[4].RelationSensorID), 301);
    Frame.OnGridRowClick(RowOf(1000));
    // Switching to Temperature locks the relation box and shows the degree-Celsius sign (U+2103)
    // as the unit.
    pSelectItemByInt(Frame.SensorTypeBox(), sensortype::Temperature);
    EXPECT_FALSE(Frame.RelationSensorBox()->isEnabled());
    EXPECT_EQ(Frame.UnitLabel()->Text(), QString(QChar(0x2103)));
    Frame.BtnSave()->click();
    const TSensorModelLibData m = Lib().SensorModelData[4];
    EXPECT_EQ(m.SensorTypeID, sensortype::Temperature);
    // Saving a non-heat-flux model whose relation was edited clears it: type None and sensor 0.
    EXPECT_EQ(m.RelationType, relationtype::None);
    EXPECT_EQ(Copy(m.RelationSensorID), 0);
}

TEST_F(FrameSensorModelTest, DeletingTheSecondOfThreeKeepsTheOrder) {
    // The three models take IDs 1000, 1001 and 1002 in that order, giving 4 + 3 = 7 models.
    for (const char* n : {"A", "B", "C"}) AddOwn(QString::fromLatin1(n));
    ASSERT_EQ(Copy(Lib().ModelLibNum), 7);
    Frame.OnGridRowClick(RowOf(1001));
    Boxes.Answer = false;  // the question is declined: nothing goes
    Frame.BtnDel()->click();
    // Declining still shows the question, which names the model's ID.
    EXPECT_TRUE(WasTold(Boxes, QStringLiteral("是否执行传感器型号[1001]删除操作?")));
    EXPECT_EQ(Copy(Lib().ModelLibNum), 7);
    Boxes.Answer = true;
    Frame.BtnDel()->click();
    EXPECT_TRUE(WasTold(Boxes, QStringLiteral("传感器型号[1001]删除成功!")));
    ASSERT_EQ(Copy(Lib().ModelLibNum), 6);
    // With 1001 gone, 1000 stays at index 4 and 1002 moves up to index 5: later entries shift down
    // and keep their order.
    EXPECT_EQ(Copy(Lib().SensorModelData[4].ModelID), 1000);
    EXPECT_EQ(Copy(Lib().SensorModelData[5].ModelID), 1002);
    EXPECT_EQ(Frame.GridModel()->rowCount(), 6);
}

TEST_F(FrameSensorModelTest, AFullLibraryOffersNoNewModel) {
    auto& lib = Meter.SensorModelLibSumData;
    // The library is filled from its current count up to SENSOR_MODEL_LIB_MAX_NUM, with IDs 1000 +
    // i so none repeats.
    for (uint16_t i = uint16_t(lib.ModelLibNum); i < SENSOR_MODEL_LIB_MAX_NUM; ++i)
        AddModel(lib, Model(2, uint16_t(1000 + i), ("M" + std::to_string(i)).c_str(), 1, -1));
    Frame.pSetMeterControl(Meter);
    EXPECT_FALSE(Frame.BtnNew()->isEnabled());
    // Called directly, New is still refused: the state stays isNoneNone and the count stays at the
    // maximum.
    Frame.OnBtnNewClick();
    EXPECT_EQ(Frame.EditState(), isNoneNone);
    EXPECT_EQ(Copy(Lib().ModelLibNum), SENSOR_MODEL_LIB_MAX_NUM);
}

TEST_F(FrameSensorModelTest, SaveToMeterHandsTheLibraryOn) {
    AddOwn(QStringLiteral("OWN"));
    Frame.BtnSaveToMeter()->click();
    // A single click hands on the whole library once, with 5 models, and then disables the button
    // until the next change.
    EXPECT_EQ(Events, 1);
    EXPECT_EQ(Copy(Handed.ModelLibNum), 5);
    EXPECT_FALSE(Frame.BtnSaveToMeter()->isEnabled());
}

TEST_F(FrameSensorModelTest, TheFactoryModelIsAddedOnceOnNewFirmware) {
    // With the factory model removed, the firmware version alone decides whether the add button is
    // offered.
    fDeleteSensorModel(Meter.SensorModelLibSumData, FACTORY_SENSOR_MODEL_ID);
    // Version 299 keeps the button hidden and 300 shows it, so the threshold lies between them.
    Meter.MeterSoftVersion = 299;
    Frame.pSetMeterControl(Meter);
    EXPECT_FALSE(Frame.BtnAddFactorySensor()->isVisibleTo(&Frame));
    Meter.MeterSoftVersion = 300;
    Frame.pSetMeterControl(Meter);
    ASSERT_TRUE(Frame.BtnAddFactorySensor()->isVisibleTo(&Frame));
    Frame.BtnAddFactorySensor()->click();
    EXPECT_TRUE(WasTold(Boxes, QStringLiteral("Add [kplk-20] to the instrument successfully .")));
    EXPECT_EQ(Events, 1);
    // The meter held three models after the delete, so the factory model is appended at index 3.
    EXPECT_EQ(FindSensorModelIndex(Handed, FACTORY_SENSOR_MODEL_ID), 3);
    EXPECT_FALSE(Frame.BtnAddFactorySensor()->isVisibleTo(&Frame));
    // The second request is refused with a message, no event follows, and the library stays at
    // four models.
    Frame.OnBtnAddFactorySensorClick();  // a second time: refused, nothing handed on
    EXPECT_TRUE(WasTold(Boxes, QStringLiteral("Failed to add [kplk-20]")));
    EXPECT_EQ(Events, 1);
    EXPECT_EQ(Copy(Lib().ModelLibNum), 4);
}

TEST_F(FrameSensorModelTest, AMeterThatLocksItsLibraryOffersNoEdits) {
    // A zero here hides New and "Save To Meter". Every row then shows as factory-set with locked
    // editors, including own IDs such as 201.
    Meter.ZOR8FactoryData.EM_ModifySensorLib = 0;
    Frame.pSetMeterControl(Meter);
    EXPECT_FALSE(Frame.BtnNew()->isVisibleTo(&Frame));
    EXPECT_FALSE(Frame.BtnSaveToMeter()->isVisibleTo(&Frame));
    Frame.OnGridRowClick(RowOf(201));
    EXPECT_EQ(Frame.SourcePanel()->text(), QStringLiteral("Factory Set"));
    EXPECT_FALSE(Frame.NameEdit()->isEnabled());
}

// A limit typed that is not a number is refused with the field named; the model is not saved,
// rather than saved with a limit of 0.
TEST_F(FrameSensorModelTest, ALimitThatIsNoNumberIsRefusedWithItsField) {
    // English is forced for the scope of the test, so the refusal text can be matched word for
    // word.
    const shelltest::TLanguageScope english(alEnglish);
    Frame.BtnNew()->click();
    Frame.NameEdit()->setText(QStringLiteral("OWN-1"));
    pSelectItemByInt(Frame.SensorTypeBox(), sensortype::HeatFlux);
    Frame.UpperEdit()->setText(QStringLiteral("100"));
    // The three bad entries are letters, nothing at all, and 1e39, which is beyond the range of a
    // float (about 3.4e38).
    for (const char* bad : {"abc", "", "1e39"}) {
        Boxes.Asked.clear();
        Frame.RLowerEdit()->setText(QString::fromLatin1(bad));
        Frame.BtnSave()->click();
        EXPECT_TRUE(WasTold(Boxes, QStringLiteral("The Lower Limit [") + QString::fromLatin1(bad) +
                                       QStringLiteral("] is not a valid number; nothing was "
                                                      "saved.")))
            << bad;
        EXPECT_EQ(Copy(Lib().ModelLibNum), 4) << bad;
        // After each refusal the editors stay in isNew, so the user can correct the field without
        // starting again.
        EXPECT_EQ(Frame.EditState(), isNew);
    }
    // A valid relation lower limit lets the same pending model be saved as the fifth, keeping
    // upper 100.
    Frame.RLowerEdit()->setText(QStringLiteral("-20"));
    Frame.BtnSave()->click();
    ASSERT_EQ(Copy(Lib().ModelLibNum), 5);
    EXPECT_EQ(Copy(Lib().SensorModelData[4].UpperLimitValue), 100.0f);
    EXPECT_EQ(Copy(Lib().SensorModelData[4].RLowerLimitValue), -20.0f);
}

// The model in the editors follows the grid's current row, whether the mouse or the keyboard
// moved it; "Delete" removes that one.
TEST_F(FrameSensorModelTest, TheKeyboardChoosesTheModelTheButtonsActOn) {
    AddOwn(QStringLiteral("OWN-1"));
    AddOwn(QStringLiteral("OWN-2"));
    QTableView* grid = Frame.Grid();
    // The grid needs focus for the simulated arrow key to move its current row.
    grid->setFocus();
    grid->setCurrentIndex(Frame.GridModel()->index(RowOf(1000), 1));
    EXPECT_EQ(Frame.CurrentID(), 1000);
    // Down moves from 1000 to 1001, which was added directly after it. The editors follow, showing
    // OWN-2.
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(Frame.CurrentID(), 1001);
    EXPECT_EQ(Frame.NameEdit()->text(), QStringLiteral("OWN-2"));
    Boxes.Answer = true;
    Frame.BtnDel()->click();
    // Only 1001, the row reached by keyboard, is deleted; 1000 is still in the grid.
    EXPECT_GE(RowOf(1000), 0);
    EXPECT_LT(RowOf(1001), 0);
}

// Models saved in the window but not handed on are dropped only when the user says so; the
// close of the window's host (its meter gone) asks nothing.
TEST(SensorModelWindow, ExitAsksBeforeDroppingModelsThatWereNotHandedOn) {
    const shelltest::TLanguageScope english(alEnglish);
    TFakePrompter boxes;
    TPrompterScope scope{&boxes};
    TDictBLL dict;
    dict.ReloadAllData();
    // The window hosts the frame. Exit and Escape are the window's, while the library's state is
    // the frame's.
    TFormSensorModel form;
    form.Frame()->SetDictBLL(&dict);
    int handed = 0;
    form.Frame()->OnSensorModelLibModifyEvent = [&](const QString&, const TSensorModelLibSumData&) {
        ++handed;
    };
    form.Frame()->pSetMeterControl(SensorMeter());
    form.show();
    // With nothing saved, Exit asks nothing and hides the window.
    form.BtnExit()->click();  // nothing saved: no question
    EXPECT_TRUE(boxes.Asked.isEmpty());
    EXPECT_FALSE(form.isVisible());

    form.show();
    TFrameZOR8SensorModel* f = form.Frame();
    f->BtnNew()->click();
    f->NameEdit()->setText(QStringLiteral("OWN-1"));
    f->BtnSave()->click();
    // One model saved but not handed on is what makes Exit ask.
    ASSERT_TRUE(f->HasUnsentChanges());
    boxes.Asked.clear();
    boxes.Answer = false;  // keep them
    form.BtnExit()->click();
    EXPECT_TRUE(WasTold(boxes, QStringLiteral("Models were saved here but not to the meter")));
    EXPECT_TRUE(form.isVisible());
    // Escape is held back too while the unsent changes are kept.
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible());
    // Once the library is handed on, Exit closes without a question.
    f->BtnSaveToMeter()->click();
    EXPECT_EQ(handed, 1);
    boxes.Asked.clear();
    form.BtnExit()->click();
    EXPECT_TRUE(boxes.Asked.isEmpty());
    EXPECT_FALSE(form.isVisible());

    form.show();
    f->BtnNew()->click();
    f->NameEdit()->setText(QStringLiteral("OWN-2"));
    f->BtnSave()->click();
    boxes.Asked.clear();
    // Dropping closes the window without handing anything on, so handed stays 1.
    boxes.Answer = true;  // drop them
    form.BtnExit()->click();
    EXPECT_FALSE(boxes.Asked.isEmpty());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(handed, 1);
}

namespace {

// A meter in the field with two own models of ID 1000: TC-T (row 3) and TC-K (row 4).
TMeterControl RepeatedIDMeter() {
    TMeterControl m = SensorMeter();
    auto& lib = m.SensorModelLibSumData;
    // Cutting the count to 2 keeps the first two fixture models, so the two added land at indexes
    // 2 and 3, rows 3 and 4 counted from one.
    lib.ModelLibNum = 2;
    // Both models get ID 1000; only their row tells them apart.
    AddModel(lib, Model(sensortype::Temperature, 1000, "TC-T", 400, -270));
    AddModel(lib, Model(sensortype::Temperature, 1000, "TC-K", 1300, -200));
    return m;
}

// The names in library order, for comparing a whole library at once.
std::vector<QString> Names(const TSensorModelLibSumData& ALib) {
    std::vector<QString> out;
    for (const TSensorModelLibData& m : fSensorModelRows(ALib)) out.push_back(fSensorModelName(m));
    return out;
}

}  // namespace

// Save and Delete act on the row the user chose, by mouse or keyboard, when two models share an
// ID; the other one keeps its bytes.
TEST_F(FrameSensorModelTest, SaveAndDeleteActOnTheChosenRowWhenAnIDRepeats) {
    Meter = RepeatedIDMeter();
    // This untouched copy is the reference for the byte comparison of the model that was not
    // chosen.
    const TSensorModelLibSumData loaded = Meter.SensorModelLibSumData;
    const struct {
        const char* what;
        int row;
        bool keyboard;  // reached with the arrow key from the other row of the ID
        bool rename;    // else delete
        std::vector<QString> names;
    } cases[] = {
        {"rename row 4", 3, false, true, {"KPLK-20", "HFS-01", "TC-T", "TC-K2"}},
        {"rename row 3", 2, false, true, {"KPLK-20", "HFS-01", "TC-T2", "TC-K"}},
        {"delete row 4", 3, false, false, {"KPLK-20", "HFS-01", "TC-T"}},
        {"delete row 3", 2, false, false, {"KPLK-20", "HFS-01", "TC-K"}},
        {"rename row 3 by keyboard", 2, true, true, {"KPLK-20", "HFS-01", "TC-T2", "TC-K"}},
        {"delete row 4 by keyboard", 3, true, false, {"KPLK-20", "HFS-01", "TC-T"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Reloading each case restores the library with both 1000 entries.
        Frame.pSetMeterControl(Meter);
        if (c.keyboard) {
            QTableView* grid = Frame.Grid();
            grid->setFocus();
            // The keyboard case starts on the other row of the ID and moves with an arrow: Up from
            // index 3 reaches 2, and Down from 2 reaches 3.
            grid->setCurrentIndex(Frame.GridModel()->index(c.row == 2 ? 3 : 2, 1));
            QTest::keyClick(grid, c.row == 2 ? Qt::Key_Up : Qt::Key_Down);
        } else {
            Frame.OnGridRowClick(c.row);
        }
        // CurrentIndex is checked rather than CurrentID, which is 1000 for both rows.
        ASSERT_EQ(Frame.CurrentIndex(), c.row);
        const QString shown = Frame.NameEdit()->text();
        if (c.rename) {
            Frame.NameEdit()->setText(shown + QLatin1Char('2'));
            Frame.BtnSave()->click();
            EXPECT_TRUE(WasTold(Boxes, QStringLiteral("传感器型号[1000]修改成功!")));
        } else {
            Boxes.Answer = true;
            Frame.BtnDel()->click();
            EXPECT_TRUE(WasTold(Boxes, QStringLiteral("传感器型号[1000]删除成功!")));
        }
        EXPECT_EQ(Names(Lib()), c.names);
        // The model not chosen is the meter's, byte for byte.
        const size_t other = c.row == 2 ? 3 : 2;
        // After a rename the unchosen model keeps its own index. After a delete the survivor sits
        // at index 2: TC-K moves down from 3, or TC-T stays.
        const int at = c.rename ? int(other) : 2;
        EXPECT_EQ(std::memcmp(&Lib().SensorModelData[size_t(at)], &loaded.SensorModelData[other],
                              sizeof(TSensorModelLibData)),
                  0);
    }
}

// An own model that is not heat flux keeps the relation bytes it has (its relation controls are
// locked) when it is renamed or its limit changed: only what the user typed differs. A name of
// the field's full ten bytes stays whole when it was not typed over.
TEST_F(FrameSensorModelTest, AnEditOfAModelChangesOnlyWhatWasTyped) {
    // The ten-letter name fills the name field with no terminator. A rename must replace it whole,
    // and an edit of a limit must keep it whole.
    auto untidy = Model(sensortype::Temperature, 1000, "ABCDEFGHIJ", 500, -50);
    untidy.RelationType = relationtype::Enabled;
    untidy.RelationSensorTypeID = sensortype::Temperature;
    untidy.RelationSensorID = 301;
    untidy.RUpperLimitValue = 5.0f;
    untidy.RLowerLimitValue = -5.0f;
    // The relation fields and Reversed2 are filled so that any byte the edit rewrites shows in the
    // comparison.
    untidy.Reversed2 = 0x77;
    const struct {
        const char* what;
        uint8_t type;
        bool rename;  // else the upper limit
    } cases[] = {
        {"temperature renamed", sensortype::Temperature, true},
        {"none renamed", sensortype::None, true},
        {"unknown renamed", sensortype::Unknown, true},
        {"thermal resistor renamed", sensortype::ThermalResistor, true},
        {"temperature, upper limit", sensortype::Temperature, false},
        {"heat flux, upper limit", sensortype::HeatFlux, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TMeterControl m = SensorMeter();
        TSensorModelLibData model = untidy;
        model.SensorTypeID = c.type;
        // The model is appended after the four fixture models, at index 4, which is the row
        // clicked.
        AddModel(m.SensorModelLibSumData, model);
        Frame.pSetMeterControl(m);
        Frame.OnGridRowClick(4);
        TSensorModelLibData want = model;
        if (c.rename) {
            Frame.NameEdit()->setText(QStringLiteral("NEW-NAME"));
            // The expected name field is zeroed first, so the bytes after "NEW-NAME" must be zero
            // in the saved model too.
            std::memset(want.ModelName, 0, sizeof want.ModelName);
            StringToMeterText(QStringLiteral("NEW-NAME"), want.ModelName);
        } else {
            Frame.UpperEdit()->setText(QStringLiteral("600"));
            want.UpperLimitValue = 600.0f;
        }
        Frame.BtnSave()->click();
        // The whole struct is compared, so a change to any untyped field fails the test.
        EXPECT_EQ(std::memcmp(&Lib().SensorModelData[4], &want, sizeof want), 0)
            << fSensorModelName(Lib().SensorModelData[4]).toStdString();
    }
}

// After "Cancel" (and the "Add" it offers) the row clicked before is no longer the one shown, and
// a delete asked for then removes nothing.
TEST_F(FrameSensorModelTest, AfterCancelTheRowClickedBeforeIsNotDeleted) {
    AddOwn(QStringLiteral("OWN-1"));
    Frame.OnGridRowClick(RowOf(1000));
    Frame.BtnCancel()->click();
    // Cancel clears the chosen row, so CurrentIndex is -1.
    EXPECT_EQ(Frame.CurrentIndex(), -1);
    Frame.BtnNew()->click();
    EXPECT_EQ(Frame.EditState(), isNew);
    Boxes.Asked.clear();
    Boxes.Answer = true;
    // With no row chosen, the handler itself shows no question and deletes nothing; the count
    // stays 5.
    Frame.OnBtnDelClick();  // the button is off; not even when asked directly
    EXPECT_TRUE(Boxes.Asked.isEmpty());
    EXPECT_EQ(Copy(Lib().ModelLibNum), 5);
}
