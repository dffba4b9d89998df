// The parameter sets by serial number, offscreen: loading with the display rule, add, change,
// delete, discard and save, and the one event that hands the table back.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <cstring>
#include <limits>
#include <vector>

#include "packed_testutil.h"
#include "sensorlib_testutil.h"
#include "uFormSensorSN.h"
#include "uNumberEdit.h"

using namespace sltest;

namespace {

class FormSensorSNTest : public ::testing::Test {
protected:
    shelltest::TLanguageScope English{alEnglish};
    TFakePrompter Boxes;
    TPrompterScope Scope{&Boxes};
    TFormSensorSN Form;
    TSensorCalParamSum Loaded = SensorMeter().SensorCalParamSum;
    int Events = 0;
    QString EventCommID;
    TSensorCalParamSum Handed{};

    void SetUp() override {
        Loaded.DataIndex = 5;
        Form.pInit();
        Form.OnSensorCalParamModifyEvent = [this](const QString& AID, const TSensorCalParamSum& A) {
            ++Events;
            EventCommID = AID;
            Handed = A;
        };
        Form.SetSensorCalParamSum(Loaded);
        Form.SetCommID(kMeter);
    }
    QString Cell(int ARow, int ACol) const {
        return Form.Grid()->model()->index(ARow, ACol).data().toString();
    }
    // Typed as a user types: the edit's text selected and replaced key by key.
    void Type(size_t AParam, const QString& AText) {
        TNumberEdit* e = Form.ParamEdit(AParam);
        e->selectAll();
        if (AText.isEmpty())
            QTest::keyClick(e, Qt::Key_Backspace);
        else
            QTest::keyClicks(e, AText);
    }
};

}  // namespace

TEST_F(FormSensorSNTest, LoadedSetsPassTheDisplayRule) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Loaded.CalParams[1] = CalSet("HF00002", {nan, 20000.0f, -20000.0f, 0, 0, 10000.0f});
    Form.SetSensorCalParamSum(Loaded);
    ASSERT_EQ(Form.Grid()->model()->rowCount(), 2);
    EXPECT_EQ(Cell(0, 0), QStringLiteral("HF00001"));
    EXPECT_EQ(Cell(0, 1), QStringLiteral("KPLK-20"));
    EXPECT_EQ(Cell(0, 2), QStringLiteral("10"));
    EXPECT_EQ(Cell(0, 3), QStringLiteral("0.1"));
    EXPECT_EQ(Cell(1, 2), QStringLiteral("1"));
    EXPECT_EQ(Cell(1, 3), QStringLiteral("0"));
    EXPECT_EQ(Cell(1, 4), QStringLiteral("-20000"));
    EXPECT_EQ(Cell(1, 7), QStringLiteral("10000"));
    EXPECT_TRUE(Form.Grid()->isColumnHidden(TSensorCalParamTableModel::ColID));
    EXPECT_EQ(Form.EditState(), isNoneNone);
    EXPECT_TRUE(Form.BtnAdd()->isEnabled());
    EXPECT_FALSE(Form.BtnModify()->isEnabled());
    EXPECT_FALSE(Form.BtnSave()->isEnabled());
    EXPECT_FALSE(Form.SNEdit()->isEnabled());
}

TEST_F(FormSensorSNTest, AnAddedSetIsStoredAndHandedBackOnce) {
    Form.BtnAdd()->click();
    EXPECT_EQ(Form.EditState(), isNew);
    EXPECT_EQ(Form.SNEdit()->text(), QStringLiteral("00000"));
    EXPECT_EQ(Form.ParamEdit(0)->text(), QStringLiteral("1"));
    for (size_t i = 1; i < 6; ++i) EXPECT_EQ(Form.ParamEdit(i)->text(), QStringLiteral("0"));
    EXPECT_EQ(Form.ModelBox()->currentText(), QStringLiteral("KPLK-20"));
    EXPECT_FALSE(Form.IDPanel()->text().isEmpty());
    Form.SNEdit()->setText(QStringLiteral("HF00003"));
    Type(0, QStringLiteral("3.5"));
    Type(1, QStringLiteral("zwei"));  // not a number: refused, nothing stored
    Form.BtnModify()->click();
    EXPECT_TRUE(WasTold(Boxes, QStringLiteral("Parameter B [zwei] is not a number")));
    EXPECT_EQ(Form.EditState(), isNew);
    EXPECT_EQ(Form.Grid()->model()->rowCount(), 2);
    EXPECT_FALSE(Form.BtnSave()->isEnabled());
    Type(1, QStringLiteral("0"));
    Form.BtnModify()->click();
    EXPECT_EQ(Form.EditState(), isEdit);
    EXPECT_TRUE(Form.BtnSave()->isEnabled());
    EXPECT_EQ(Events, 0);  // nothing leaves before the dialog is confirmed

    QSignalSpy closed(&Form, &QDialog::finished);
    Form.BtnSave()->click();
    EXPECT_EQ(Events, 1);
    EXPECT_EQ(EventCommID, kMeter);
    EXPECT_EQ(Handed.ParamNumber, 3);
    EXPECT_EQ(Handed.DataIndex, 5);
    EXPECT_EQ(MeterTextToString(Handed.CalParams[2].ParamName), QStringLiteral("HF00003"));
    EXPECT_EQ(Copy(Handed.CalParams[2].SensorModelID), FACTORY_SENSOR_MODEL_ID);
    EXPECT_EQ(ParamOf(Handed.CalParams[2], 0), 3.5f);
    EXPECT_EQ(ParamOf(Handed.CalParams[2], 1), 0.0f);
    EXPECT_EQ(SensorCalParamSetLength(Handed), 10u + 3 * 40);
    ASSERT_EQ(closed.count(), 1);
    EXPECT_EQ(closed[0][0].toInt(), QDialog::Accepted);
}

TEST_F(FormSensorSNTest, AChangedSetKeepsTheValuesItWasNotTypedOver) {
    Loaded.CalParams[0] = CalSet("HF00001", {10.0f, 3e-11f, 0.123456789012f, 0, 0, 0});
    Form.SetSensorCalParamSum(Loaded);
    Form.OnGridRowClick(0);
    EXPECT_EQ(Form.EditState(), isEdit);
    EXPECT_EQ(Form.ParamEdit(1)->text(), QStringLiteral("0"));  // 3e-11 at 10 decimals
    Type(0, QStringLiteral("11"));
    Form.BtnModify()->click();
    Form.BtnSave()->click();
    ASSERT_EQ(Events, 1);
    EXPECT_EQ(ParamOf(Handed.CalParams[0], 0), 11.0f);
    EXPECT_EQ(ParamOf(Handed.CalParams[0], 1), 3e-11f);
    EXPECT_EQ(ParamOf(Handed.CalParams[0], 2), 0.123456789012f);
}

// The display rule shows 20000 as 0 and NaN as the default, but what the meter holds is its
// calibration: an edit of one value leaves every other value of every set with the meter's
// bytes, a NaN's bits included. A value typed is the user's, even typed as the rule showed it.
TEST_F(FormSensorSNTest, AnEditLeavesEveryValueNotTypedOverWithTheMetersBytes) {
    float nan = 0.0f;
    const uint32_t bits = 0x7fc01234u;  // a NaN with a payload
    std::memcpy(&nan, &bits, sizeof nan);
    Loaded.CalParams[0] = CalSet("HF00001", {10.0f, 20000.0f, nan, 0, 0, 10000.5f});
    Loaded.CalParams[1] = CalSet("HF00002", {nan, 20000.0f, nan, -20000.0f, 0, 1e30f});
    Loaded.CalParams[1].Reversed[3] = 0x5A;
    const struct {
        const char* what;
        int row;
        size_t param;
        const char* typed;
        float stored;  // what the typed value becomes; the shown text stays the meter's bytes
    } cases[] = {
        {"A of the first set", 0, 0, "11", 11.0f},
        {"D of the second set", 1, 3, "-5", -5.0f},
        {"B typed as shown", 1, 1, "0", 0.0f},
        {"A typed as its default shows", 1, 0, "1", 1.0f},
        {"F typed as shown", 0, 5, "0", 0.0f},
        {"C typed over its default", 1, 2, "0.5", 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Events = 0;
        Form.SetSensorCalParamSum(Loaded);
        Form.OnGridRowClick(c.row);
        EXPECT_EQ(Form.ParamEdit(1)->text(), QStringLiteral("0"));  // 20000 shown by the rule
        Type(c.param, QString::fromLatin1(c.typed));
        Form.BtnModify()->click();
        Form.BtnSave()->click();
        TSensorCalParamSum want = Loaded;
        want.CalParams[size_t(c.row)].ParamValues[c.param] = c.stored;
        if (std::memcmp(&want, &Loaded, sizeof want) == 0) {
            EXPECT_EQ(Events, 0);  // nothing changed, nothing handed back
            continue;
        }
        ASSERT_EQ(Events, 1);
        EXPECT_EQ(std::memcmp(&Handed, &want, sizeof want), 0);
    }
}

TEST_F(FormSensorSNTest, ACommaLocaleReadsWhatItShows) {
    TLocaleScope de(QLocale(QLocale::German, QLocale::Germany));
    Form.OnGridRowClick(0);
    EXPECT_EQ(Form.ParamEdit(1)->text(), QStringLiteral("0,1"));
    Type(2, QStringLiteral("0,25"));
    Form.BtnModify()->click();
    Form.BtnSave()->click();
    ASSERT_EQ(Events, 1);
    EXPECT_EQ(ParamOf(Handed.CalParams[0], 1), 0.1f);
    EXPECT_EQ(ParamOf(Handed.CalParams[0], 2), 0.25f);
}

TEST_F(FormSensorSNTest, ALongSerialNumberIsCutToSevenBytesAndTheUserIsTold) {
    Form.OnGridRowClick(1);
    Form.SNEdit()->setText(QStringLiteral("ABCDEFGHIJ"));
    Form.BtnModify()->click();
    EXPECT_TRUE(WasTold(Boxes, QStringLiteral("ABCDEFG")));
    EXPECT_EQ(Cell(1, 0), QStringLiteral("ABCDEFG"));
    Form.BtnSave()->click();
    EXPECT_EQ(MeterTextToString(Handed.CalParams[1].ParamName), QStringLiteral("ABCDEFG"));
}

TEST_F(FormSensorSNTest, ASerialNumberTheCodePageCannotHoldIsRefused) {
    Form.OnGridRowClick(1);
    const QString was = Cell(1, 0);
    Form.SNEdit()->setText(QStringLiteral("HF😀"));
    Form.BtnModify()->click();
    EXPECT_TRUE(WasTold(Boxes, QStringLiteral("serial number [HF😀]: the meter's character set "
                                              "has no [😀]. Nothing was saved.")));
    EXPECT_EQ(Cell(1, 0), was);
    EXPECT_FALSE(Form.BtnSave()->isEnabled());
}

TEST_F(FormSensorSNTest, ADeletionEnablesSaveAndIsHandedBack) {
    Form.OnGridRowClick(0);
    Form.BtnDel()->click();
    EXPECT_EQ(Form.EditState(), isNoneNone);
    EXPECT_TRUE(Form.BtnSave()->isEnabled());
    EXPECT_EQ(Form.Grid()->model()->rowCount(), 1);
    Form.BtnSave()->click();
    ASSERT_EQ(Events, 1);
    EXPECT_EQ(Handed.ParamNumber, 1);
    EXPECT_EQ(MeterTextToString(Handed.CalParams[0].ParamName), QStringLiteral("HF00002"));
}

TEST_F(FormSensorSNTest, DiscardingAllChangesHandsNothingBack) {
    Form.OnGridRowClick(0);
    Form.BtnDel()->click();
    QSignalSpy closed(&Form, &QDialog::finished);
    EXPECT_EQ(Form.BtnClose()->text(), QStringLiteral("放弃所有修改"));
    Form.BtnClose()->click();
    EXPECT_EQ(Events, 0);
    ASSERT_EQ(closed.count(), 1);
    EXPECT_EQ(closed[0][0].toInt(), QDialog::Rejected);
}

// A set stored again as it was is no change: "确认所有修改" stays off, and the dialog's handler
// hands nothing back.
TEST_F(FormSensorSNTest, NoChangeNoEvent) {
    Form.OnGridRowClick(0);
    Form.BtnModify()->click();  // nothing typed
    EXPECT_FALSE(Form.IsChanged());
    EXPECT_FALSE(Form.BtnSave()->isEnabled());
    Form.BtnCancel()->click();
    EXPECT_EQ(Form.EditState(), isNoneNone);
    EXPECT_FALSE(Form.BtnSave()->isEnabled());
    QSignalSpy closed(&Form, &QDialog::finished);
    Form.OnBtnSaveClick();  // the handler the button would run
    EXPECT_EQ(Events, 0);
    ASSERT_EQ(closed.count(), 1);
    // One value typed over makes it a change.
    Form.OnGridRowClick(0);
    Type(2, QStringLiteral("0.5"));
    Form.BtnModify()->click();
    EXPECT_TRUE(Form.BtnSave()->isEnabled());
}

// Parameters feed the sensitivity: a typed one that is no number or above 10000 is refused with
// the parameter named, never stored as a default.
TEST_F(FormSensorSNTest, ATypedParameterThatCannotBeOneIsRefused) {
    Form.OnGridRowClick(1);
    for (const char* bad : {"abc", "10000.5", "1e39", ""}) {
        Boxes.Asked.clear();
        Type(5, QString::fromLatin1(bad));
        Form.BtnModify()->click();
        EXPECT_TRUE(WasTold(Boxes, QStringLiteral("Parameter F ["))) << bad;
        EXPECT_FALSE(Form.IsChanged()) << bad;
    }
    Type(5, QStringLiteral("10000"));
    Form.BtnModify()->click();
    Form.BtnSave()->click();
    ASSERT_EQ(Events, 1);
    EXPECT_EQ(ParamOf(Handed.CalParams[1], 5), 10000.0f);
}

// The set in the editors follows the grid's current row, whether the mouse or the keyboard
// moved it; "删除" deletes that one.
TEST_F(FormSensorSNTest, TheKeyboardChoosesTheSetTheButtonsActOn) {
    QTableView* grid = Form.Grid();
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, 0));
    EXPECT_EQ(Form.SNEdit()->text(), QStringLiteral("HF00001"));
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(Form.SNEdit()->text(), QStringLiteral("HF00002"));
    EXPECT_EQ(Form.EditState(), isEdit);
    Form.BtnDel()->click();
    ASSERT_EQ(Form.Grid()->model()->rowCount(), 1);
    EXPECT_EQ(Cell(0, 0), QStringLiteral("HF00001"));
}

TEST_F(FormSensorSNTest, AddIsOfferedUntilTheTableHoldsTwenty) {
    auto sum = ZeroWireRecord<TSensorCalParamSum>();
    for (size_t i = 0; i < 19; ++i)
        sum.CalParams[i] = CalSet(("S" + std::to_string(i)).c_str(), {1});
    sum.ParamNumber = 19;
    Form.SetSensorCalParamSum(sum);
    ASSERT_TRUE(Form.BtnAdd()->isEnabled());
    Form.BtnAdd()->click();
    Form.BtnModify()->click();
    EXPECT_EQ(Form.Grid()->model()->rowCount(), 20);
    Form.BtnCancel()->click();
    EXPECT_FALSE(Form.BtnAdd()->isEnabled());
    Form.OnBtnAddClick();  // not even when asked directly
    EXPECT_EQ(Form.EditState(), isNoneNone);
    Form.BtnSave()->click();
    EXPECT_EQ(Handed.ParamNumber, 20);
    // A table that claims more than it holds shows the twenty it holds.
    sum.ParamNumber = 30;
    Form.SetSensorCalParamSum(sum);
    EXPECT_EQ(Form.Grid()->model()->rowCount(), 20);
}

// Deleting a set moves the ones after it up whole: each keeps its own reserved bytes, model and
// values, and the set before it is untouched.
TEST_F(FormSensorSNTest, SetsAfterADeletedOneMoveUpWhole) {
    Loaded.CalParams[2] = CalSet("HF00003", {2.0f, 0, 0, 0, 0, 0});
    Loaded.ParamNumber = 3;
    for (size_t i = 0; i < 3; ++i)
        for (size_t b = 0; b < sizeof Loaded.CalParams[i].Reversed; ++b)
            Loaded.CalParams[i].Reversed[b] = uint8_t(0x10 * (i + 1) + b);
    const struct {
        int deleted;
        std::vector<size_t> kept;  // the loaded sets that remain, in order
    } cases[] = {{1, {0, 2}}, {0, {1, 2}}, {2, {0, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deleted);
        Events = 0;
        Form.SetSensorCalParamSum(Loaded);
        Form.OnGridRowClick(c.deleted);
        Form.BtnDel()->click();
        Form.BtnSave()->click();
        ASSERT_EQ(Events, 1);
        ASSERT_EQ(Handed.ParamNumber, 2);
        for (size_t i = 0; i < c.kept.size(); ++i)
            EXPECT_EQ(std::memcmp(&Handed.CalParams[i], &Loaded.CalParams[c.kept[i]],
                                  sizeof(TSensorCalParam)),
                      0)
                << i;
        EXPECT_EQ(SensorCalParamSetLength(Handed), 10u + 2 * 40);
    }
}

// The model list names the factory model only. A set of another model keeps its model when a
// value of it is typed over; a new set takes the factory model.
TEST_F(FormSensorSNTest, AnEditedSetKeepsItsModelAndANewOneTakesTheFactoryModel) {
    Loaded.CalParams[1].SensorModelID = 1000;
    const struct {
        const char* what;
        int row;  // -1: a new set
        uint16_t model;
    } cases[] = {
        {"a set of model 1000", 1, 1000},
        {"a set of the factory model", 0, FACTORY_SENSOR_MODEL_ID},
        {"a new set", -1, FACTORY_SENSOR_MODEL_ID},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Events = 0;
        Form.SetSensorCalParamSum(Loaded);
        EXPECT_EQ(Cell(1, 1), QStringLiteral("1000"));  // a model the list does not name
        if (c.row >= 0)
            Form.OnGridRowClick(c.row);
        else
            Form.BtnAdd()->click();
        Type(2, QStringLiteral("0.5"));
        Form.BtnModify()->click();
        Form.BtnSave()->click();
        ASSERT_EQ(Events, 1);
        const size_t at = c.row >= 0 ? size_t(c.row) : 2;
        EXPECT_EQ(Copy(Handed.CalParams[at].SensorModelID), c.model);
        EXPECT_EQ(ParamOf(Handed.CalParams[at], 2), 0.5f);
        if (c.row < 0) continue;
        // Nothing else of the edited set changed.
        TSensorCalParam want = Loaded.CalParams[at];
        want.ParamValues[2] = 0.5f;
        EXPECT_EQ(std::memcmp(&Handed.CalParams[at], &want, sizeof want), 0);
    }
}
