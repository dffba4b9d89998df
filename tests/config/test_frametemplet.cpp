// The sensor templet page, offscreen, hosted as a meter dialog hosts it: the list and the shown
// templet, add, edit, cancel after add, delete, the limits of the table, the sensitivity of a
// factory sensor, the model and parameter-set dialogs, and the writes to a meter that answers.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <limits>

#include "accepted_testutil.h"
#include "packed_testutil.h"
#include "sensorlib_testutil.h"
#include "uDictBLL.h"
#include "uFormSensorSN.h"
#include "uFrameZOR8SensorModel.h"
#include "uFrameZOR8SensorTempletData.h"
#include "uMeterDialog.h"
#include "uNumberEdit.h"
#include "uSensorPageCommon.h"

using namespace sltest;

namespace {

class FrameTempletTest : public ::testing::Test {
protected:
    shelltest::TLanguageScope English{alEnglish};
    TFakePrompter Boxes;
    TPrompterScope Scope{&Boxes};
    TReplyChannel Channel;
    TFakeSensorMeter Fake;
    TMeterControl Meter = SensorMeter();
    std::unique_ptr<TMeterDialog> Host;
    TFrameZOR8SensorTempletData* Page = nullptr;
    // What the channel pages hold: every templet event applied to a copy of the table.
    TZOR8ArraySensorTempletSumData Channels{};
    std::vector<TZOR8SensorTempletChangedData> Changes;
    int SumChanged = 0;
    int LibEvents = 0;
    int SetEvents = 0;
    std::vector<int> Enter;
    int TempletsWritten = 0;
    TAcceptedInto Program;

    void SetUp() override { Open(Meter); }

    void Open(const TMeterControl& AMeter) {
        Page = nullptr;
        Host = std::make_unique<TMeterDialog>(nullptr, AMeter, &Channel);
        Page = new TFrameZOR8SensorTempletData(Host.get());
        Host->pAddChain(Page->WriteChain());
        Page->WriteChain()->SetSendFunc(Fake.Sender(Channel, Page));
        Page->WriteChain()->FTimeoutMs = 2000;
        Page->SetLanguageID(alEnglish);
        Page->SetComponentTitleName(fGetComponentTitleName(alEnglish));
        Page->pInit();
        Page->pSetMeterControl(AMeter);
        Channels = AMeter.ZOR8ArraySensorTempletData;
        Page->SetZOR8ArraySensorTempletSumData(AMeter.ZOR8ArraySensorTempletData);
        Page->OnZOR8SensorTempletModifyEvent = [this](const TZOR8SensorTempletChangedData& C) {
            Changes.push_back(C);
            EXPECT_TRUE(fModifySensorTempletSum(Channels, C)) << C.ChangedType;
        };
        Page->OnZOR8SensorTempletSumDataChangedEvent =
            [this](const TZOR8ArraySensorTempletSumData& A) {
                ++SumChanged;
                Channels = A;
            };
        Page->OnSensorModelLibModifyEvent = [this](const QString&, const TSensorModelLibSumData&) {
            ++LibEvents;
        };
        Page->OnSensorCalParamModifyEvent = [this](const QString&, const TSensorCalParamSum&) {
            ++SetEvents;
        };
        // The templets the page's write tells the meter's record it left.
        Page->WriteChain()->SetAcceptedBlocks(&Program);
        Program.OnTold = [this](uint8_t ACmd, const TMeterMirror&) {
            if (ACmd != ZOR_8_SENSOR_TEMPLET_DATA) return;
            EXPECT_EQ(Program.Told.back().first, kMeter);
            ++TempletsWritten;
        };
    }
    const TZOR8ArraySensorTempletSumData& Table() const {
        return Page->ZOR8ArraySensorTempletSumData();
    }
    // The channel pages hold what the page holds.
    void ExpectChannelsInStep() const {
        ASSERT_EQ(Copy(Channels.ValidTempletNum), Copy(Table().ValidTempletNum));
        for (size_t i = 0; i < Table().ValidTempletNum; ++i)
            EXPECT_EQ(std::memcmp(&Channels.TempletData[i], &Table().TempletData[i],
                                  sizeof(TZOR8SensorTempletData)),
                      0)
                << "templet " << i + 1;
    }
    void WaitWrite() {
        QSignalSpy done(Page->WriteChain(), &TRequestChain::Finished);
        if (Page->WriteChain()->IsRunning()) ASSERT_TRUE(done.wait(5000));
    }
    QStringList ListTitles() const {
        QStringList out;
        for (int i = 0; i < Page->SensorList()->count(); ++i)
            out << Page->SensorList()->item(i)->text();
        return out;
    }
};

}  // namespace

TEST_F(FrameTempletTest, TheListAndTheFirstTempletAreShown) {
    EXPECT_EQ(ListTitles(), (QStringList{QStringLiteral("HFS-01(HS00001)"), QStringLiteral("TC-K"),
                                         QStringLiteral("KPLK-20(HF00001)")}));
    EXPECT_EQ(Page->SensorTempletIndex(), 0);
    EXPECT_EQ(Page->SelectedSensorPanel()->text(), QStringLiteral("HFS-01(HS00001)"));
    EXPECT_EQ(Page->SensorTypeBox()->currentText(), QStringLiteral("HeatFlux"));
    EXPECT_EQ(Page->SensorModelBox()->currentText(), QStringLiteral("HFS-01"));
    EXPECT_EQ(Page->SensorSNBox()->currentText(), QStringLiteral("HS00001"));
    EXPECT_TRUE(Page->SensorSNBox()->isEditable());
    EXPECT_EQ(Page->CoefficientEdit()->text(), QStringLiteral("1"));
    EXPECT_EQ(Page->CoefficientUnit()->Text(), QStringLiteral("uV/(W/m2)"));
    // Model limits of 2000 kW/m2 are capped at 1080 / coefficient.
    EXPECT_EQ(Page->UpperLimitPanel()->text(), QStringLiteral("1080"));
    EXPECT_EQ(Page->LimitUnit()->Text(), QStringLiteral("kW/M2"));
    EXPECT_EQ(Page->ParamEdit(0)->text(), QStringLiteral("1"));
    EXPECT_EQ(Page->EditState(), isNoneNone);
    EXPECT_TRUE(Page->BtnAdd()->isEnabled());
    EXPECT_FALSE(Page->BtnDel()->isEnabled());
    EXPECT_FALSE(Page->BtnSave()->isEnabled());
    EXPECT_FALSE(Page->BtnPushTempletData()->isVisibleTo(Page));
}

TEST_F(FrameTempletTest, CancelRightAfterAddTakesTheNewTempletBackEverywhere) {
    Page->BtnAdd()->click();
    ASSERT_EQ(Changes.size(), 1u);
    EXPECT_EQ(Changes[0].ChangedType, templetchange::Added);
    EXPECT_EQ(Changes[0].NewTempletID, 4);
    EXPECT_EQ(Changes[0].newName, QStringLiteral("New Sensor"));
    EXPECT_EQ(Page->EditState(), isNew);
    EXPECT_EQ(Copy(Table().ValidTempletNum), 4);
    EXPECT_EQ(ListTitles().last(), QStringLiteral("New Sensor"));
    EXPECT_FALSE(Page->BtnAdd()->isEnabled());
    EXPECT_TRUE(Page->BtnCancel()->isEnabled());
    ExpectChannelsInStep();

    Page->BtnCancel()->click();
    ASSERT_EQ(Changes.size(), 2u);
    EXPECT_EQ(Changes[1].ChangedType, templetchange::Deleted);
    EXPECT_EQ(Changes[1].DeletedTempletID, 4);
    EXPECT_EQ(Copy(Table().ValidTempletNum), 3);
    EXPECT_EQ(ListTitles().size(), 3);
    EXPECT_EQ(Page->SensorTempletIndex(), 0);
    EXPECT_EQ(Page->EditState(), isNoneNone);
    EXPECT_TRUE(Page->BtnAdd()->isEnabled());
    ExpectChannelsInStep();  // no channel page offers templet 4 any more
}

TEST_F(FrameTempletTest, ATemperatureTypeOffersItsModelsAndAppliesTheFirst) {
    Page->OnListItemClick(1);
    Page->OnListItemClick(0);
    EXPECT_EQ(Page->EditState(), isEdit);
    pSelectItemByInt(Page->SensorTypeBox(), sensortype::Temperature);
    QStringList models;
    for (int i = 0; i < Page->SensorModelBox()->count(); ++i)
        models << Page->SensorModelBox()->itemText(i);
    EXPECT_EQ(models, (QStringList{QStringLiteral("TC-T"), QStringLiteral("TC-K")}));
    EXPECT_EQ(Page->SensorModelBox()->currentText(), QStringLiteral("TC-T"));
    EXPECT_EQ(Page->SensorSNBox()->currentText(), QString());
    EXPECT_EQ(Page->CoefficientEdit()->text(), QStringLiteral("1"));
    EXPECT_EQ(Page->SensorList()->item(0)->text(), QStringLiteral("TC-T"));
    EXPECT_TRUE(Page->BtnSave()->isEnabled());

    Page->SensorSNBox()->setEditText(QStringLiteral("T-9"));
    Page->BtnSave()->click();
    EXPECT_TRUE(WasTold(Boxes, QStringLiteral("传感器模板ID[1]修改成功!")));
    ASSERT_EQ(Changes.size(), 1u);
    EXPECT_EQ(Changes[0].ChangedType, templetchange::Modified);
    EXPECT_EQ(Changes[0].newName, QStringLiteral("TC-T(T-9)"));
    const TZOR8SensorTempletData t = Table().TempletData[0];
    EXPECT_EQ(t.SensorTypeID, sensortype::Temperature);
    EXPECT_EQ(Copy(t.SensorModelID), 300);
    EXPECT_EQ(t.SettingUnitClass, UnitClass::DegC);
    EXPECT_EQ(Copy(t.SensorUpperLimit), 400.0f);
    EXPECT_TRUE(Page->BtnSaveToMeter()->isEnabled());
    ExpectChannelsInStep();
}

TEST_F(FrameTempletTest, ASensitivityThatIsNoNumberIsRefusedWithAMessage) {
    Page->OnListItemClick(1);
    Page->OnListItemClick(0);
    const TZOR8SensorTempletData before = Table().TempletData[0];
    for (const char* bad : {"abc", "", "inf", "1e39"}) {
        Page->CoefficientEdit()->setText(QString::fromLatin1(bad));
        Page->BtnSave()->click();
        EXPECT_TRUE(WasTold(Boxes, QStringLiteral("is not a valid number"))) << bad;
        Boxes.Asked.clear();
    }
    EXPECT_TRUE(Changes.empty());
    EXPECT_EQ(std::memcmp(&before, &Table().TempletData[0], sizeof before), 0);
    Page->CoefficientEdit()->setText(QStringLiteral("2"));
    Page->BtnSave()->click();
    EXPECT_EQ(Copy(Table().TempletData[0].Coefficient), 2.0f);
    EXPECT_EQ(Copy(Table().TempletData[0].SensorUpperLimit), 540.0f);
}

// A serial number with a character the meter's code page lacks is refused with the field named;
// the templet stays as it was.
TEST_F(FrameTempletTest, ASerialNumberTheCodePageCannotHoldIsRefused) {
    Page->OnListItemClick(1);
    Page->OnListItemClick(0);
    const TZOR8SensorTempletData before = Table().TempletData[0];
    Page->SensorSNBox()->setEditText(QStringLiteral("HS😀1"));
    Page->BtnSave()->click();
    EXPECT_TRUE(WasTold(Boxes, QStringLiteral("the meter's character set has no [😀]")));
    EXPECT_TRUE(Changes.empty());
    EXPECT_EQ(std::memcmp(&before, &Table().TempletData[0], sizeof before), 0);
}

TEST_F(FrameTempletTest, ACommaLocaleReadsTheSensitivityItShows) {
    TLocaleScope de(QLocale(QLocale::German, QLocale::Germany));
    Page->SetZOR8ArraySensorTempletSumData(Table());
    Page->OnListItemClick(1);
    Page->OnListItemClick(0);
    Page->CoefficientEdit()->setText(QStringLiteral("2,5"));
    Page->BtnSave()->click();
    EXPECT_EQ(Copy(Table().TempletData[0].Coefficient), 2.5f);
    EXPECT_EQ(Page->UpperLimitPanel()->text(), QStringLiteral("432"));
    EXPECT_EQ(Page->CoefficientEdit()->text(), QStringLiteral("2,5"));
}

TEST_F(FrameTempletTest, OnlyTheLastOfTwoOrMoreCanBeDeleted) {
    Page->OnListItemClick(1);
    EXPECT_FALSE(Page->BtnDel()->isEnabled());
    Page->OnBtnDelClick();
    EXPECT_EQ(Copy(Table().ValidTempletNum), 3);
    Page->OnListItemClick(2);
    ASSERT_TRUE(Page->BtnDel()->isEnabled());
    Page->BtnDel()->click();
    ASSERT_EQ(Changes.size(), 1u);
    EXPECT_EQ(Changes[0].ChangedType, templetchange::Deleted);
    EXPECT_EQ(Changes[0].DeletedTempletID, 3);
    EXPECT_EQ(Copy(Table().ValidTempletNum), 2);
    EXPECT_EQ(Page->SensorTempletIndex(), 0);
    EXPECT_TRUE(Page->BtnSaveToMeter()->isEnabled());
    ExpectChannelsInStep();

    Page->OnListItemClick(1);
    Page->BtnDel()->click();
    EXPECT_EQ(Copy(Table().ValidTempletNum), 1);
    Page->OnListItemClick(0);
    EXPECT_FALSE(Page->BtnDel()->isEnabled());  // the only templet stays
}

TEST_F(FrameTempletTest, AFullTableTakesNoMoreTemplets) {
    auto& t = Meter.ZOR8ArraySensorTempletData;
    for (size_t i = 3; i < SENSOR_TEMPLET_MAX_NUM; ++i)
        t.TempletData[i] = Templet(uint8_t(i + 1), sensortype::Temperature, 301, "TC-K", "");
    t.ValidTempletNum = SENSOR_TEMPLET_MAX_NUM;
    Open(Meter);
    EXPECT_FALSE(Page->BtnAdd()->isEnabled());
    Page->OnBtnAddClick();
    EXPECT_EQ(Copy(Table().ValidTempletNum), SENSOR_TEMPLET_MAX_NUM);
    EXPECT_TRUE(Changes.empty());
    // The last of a full table shows its new title as soon as it is edited.
    Page->OnListItemClick(20);
    Page->SensorSNBox()->setEditText(QStringLiteral("X21"));
    EXPECT_EQ(Page->SensorList()->item(20)->text(), QStringLiteral("TC-K(X21)"));
}

TEST_F(FrameTempletTest, AFactorySensorTakesItsSensitivityFromItsSet) {
    Page->OnListItemClick(2);
    EXPECT_FALSE(Page->SensorSNBox()->isEditable());
    ASSERT_EQ(Page->SensorSNBox()->count(), 2);
    EXPECT_EQ(Page->SensorSNBox()->currentText(), QStringLiteral("HF00001"));
    EXPECT_EQ(Page->ParamEdit(0)->text(), QStringLiteral("10"));
    EXPECT_EQ(Page->ParamEdit(1)->text(), QStringLiteral("0.1"));
    EXPECT_EQ(Page->CoefficientEdit()->text(), QStringLiteral("12.5"));  // 10 + 0.1 x 25
    EXPECT_TRUE(Page->CoefficientEdit()->isReadOnly());
    EXPECT_TRUE(Page->BtnSetCalParam()->isEnabled());
    EXPECT_EQ(Page->RelationSensorPanel()->text(), QStringLiteral("TC-K"));

    Page->SensorSNBox()->setCurrentIndex(1);
    EXPECT_EQ(Page->CoefficientEdit()->text(), QStringLiteral("2"));
    Page->BtnSave()->click();
    const TZOR8SensorTempletData t = Table().TempletData[2];
    EXPECT_EQ(Copy(t.Coefficient), 2.0f);
    EXPECT_EQ(t.CalParamIndex, 1);
    EXPECT_EQ(MeterTextToString(t.SensorSN), QStringLiteral("HF00002"));
}

TEST_F(FrameTempletTest, SaveToMeterWithoutAHostWritesTheTemplets) {
    Page->OnListItemClick(1);
    Page->SensorSNBox()->setEditText(QStringLiteral("TK-1"));
    Page->BtnSave()->click();
    Page->BtnSaveToMeter()->click();
    EXPECT_FALSE(Page->BtnSaveToMeter()->isEnabled());
    WaitWrite();
    EXPECT_EQ(Fake.Commands(), std::vector<uint8_t>{ZOR_8_SENSOR_TEMPLET_DATA});
    EXPECT_EQ(MeterTextToString(Fake.Templets.TempletData[1].SensorSN), QStringLiteral("TK-1"));
    EXPECT_EQ(TempletsWritten, 1);
    EXPECT_EQ(Page->WriteChain()->State(), TChainState::Done);
    EXPECT_EQ(Page->WriteStatePanel()->text(),
              QStringLiteral("The meter took every setting of this write: the sensor templets "
                             "(0xA7)."));
}

TEST_F(FrameTempletTest, SaveToMeterWithAHostLeavesTheWritingToIt) {
    Page->OnBtnEnterEvent = [this](int AID) { Enter.push_back(AID); };
    Page->OnListItemClick(1);
    Page->CoefficientEdit()->setText(QStringLiteral("1.5"));
    Page->BtnSave()->click();
    Page->BtnSaveToMeter()->click();
    EXPECT_EQ(Enter, std::vector<int>{btnenter::Enter});
    EXPECT_TRUE(Fake.Sent.empty());
    EXPECT_FALSE(Page->BtnSaveToMeter()->isEnabled());
}

TEST_F(FrameTempletTest, ARefusedWriteEndsWithALineAndCanBeTriedAgain) {
    Fake.Refuse = {ZOR_8_SENSOR_TEMPLET_DATA};
    // "Save To Meter" is offered once a templet was saved.
    EXPECT_FALSE(Page->BtnSaveToMeter()->isEnabled());
    Page->OnListItemClick(1);
    Page->SensorSNBox()->setEditText(QStringLiteral("TK-2"));
    Page->BtnSave()->click();
    ASSERT_TRUE(Page->BtnSaveToMeter()->isEnabled());
    Page->BtnSaveToMeter()->click();
    WaitWrite();
    EXPECT_EQ(Page->WriteChain()->State(), TChainState::Failed);
    EXPECT_EQ(Page->WriteStatePanel()->text(),
              QStringLiteral("The meter refused the sensor templets (0xA7). The meter took none "
                             "of the settings."));
    EXPECT_TRUE(Page->BtnSaveToMeter()->isEnabled());
    EXPECT_EQ(TempletsWritten, 0);
    Fake.Refuse.clear();
    Page->BtnSaveToMeter()->click();
    WaitWrite();
    EXPECT_EQ(TempletsWritten, 1);
    EXPECT_EQ(MeterTextToString(Fake.Templets.TempletData[1].SensorSN), QStringLiteral("TK-2"));
    EXPECT_FALSE(Page->BtnSaveToMeter()->isEnabled());
}

TEST_F(FrameTempletTest, ALibrarySavedInItsDialogGoesToTheMeterAtOnce) {
    TSensorModelLibSumData lib = Meter.SensorModelLibSumData;
    ASSERT_EQ(fDeleteSensorModel(lib, 201), TModelLibResult::Ok);
    Boxes.FOnDialog = [&](QDialog* ADialog) {
        auto* d = dynamic_cast<TFormSensorModel*>(ADialog);
        EXPECT_TRUE(d);
        if (!d) return int(QDialog::Rejected);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Sensor Model Config"));
        TFrameZOR8SensorModel* f = d->Frame();
        EXPECT_EQ(f->GridModel()->rowCount(), 4);
        // A new own model, then Save To Meter.
        f->BtnNew()->click();
        f->NameEdit()->setText(QStringLiteral("OWN-1"));
        pSelectItemByInt(f->SensorTypeBox(), sensortype::HeatFlux);
        f->UpperEdit()->setText(QStringLiteral("50"));
        f->BtnSave()->click();
        f->BtnSaveToMeter()->click();
        return int(QDialog::Accepted);
    };
    Page->BtnViewModel()->click();
    EXPECT_EQ(LibEvents, 1);
    EXPECT_EQ(SumChanged, 1);
    EXPECT_TRUE(Page->IsLibPending());
    ASSERT_FALSE(Fake.Sent.empty());
    EXPECT_EQ(Fake.Sent[0].CmdChar, METER_SENSOR_LIB_DATA);
    EXPECT_EQ(Fake.Sent[0].Payload.size(), 10 + 35 * 5);
    WaitWrite();
    EXPECT_FALSE(Page->IsLibPending());
    EXPECT_EQ(Copy(Page->SensorModelLibSumData().ModelLibNum), 5);
    EXPECT_TRUE(Page->BtnSaveToMeter()->isEnabled());

    // A library without the model of templet 1: its limits and relation go.
    Page->OnSensorModelLibModify(kMeter, lib);
    WaitWrite();
    EXPECT_EQ(Copy(Fake.Lib.ModelLibNum), 3);
    const TZOR8SensorTempletData t = Table().TempletData[0];
    EXPECT_EQ(Copy(t.SensorUpperLimit), 0.0f);
    EXPECT_EQ(Copy(t.SensorLowerLimit), 0.0f);
    EXPECT_EQ(Copy(t.RelationSensorID), 0);
    EXPECT_EQ(Page->UpperLimitPanel()->text(), QStringLiteral("0"));
    ExpectChannelsInStep();
}

TEST_F(FrameTempletTest, NewParameterSetsFollowEveryFactoryTemplet) {
    // Templet 3 uses the second set; deleting the first moves it to index 0.
    auto& t3 = Meter.ZOR8ArraySensorTempletData.TempletData[2];
    StringToMeterText(QStringLiteral("HF00002"), t3.SensorSN);
    t3.CalParamIndex = 1;
    t3.Coefficient = 2.0f;
    Open(Meter);
    Boxes.FOnDialog = [&](QDialog* ADialog) {
        auto* d = dynamic_cast<TFormSensorSN*>(ADialog);
        EXPECT_TRUE(d);
        if (!d) return int(QDialog::Rejected);
        EXPECT_EQ(d->CommID(), kMeter);
        EXPECT_EQ(d->Rows().size(), 2u);
        d->OnGridRowClick(0);
        d->BtnDel()->click();
        d->OnGridRowClick(0);  // HF00002
        d->ParamEdit(1)->setText(QStringLiteral("0.2"));
        d->BtnModify()->click();
        d->BtnSave()->click();
        return d->result();
    };
    Page->OnListItemClick(2);
    Page->BtnSetCalParam()->click();
    EXPECT_EQ(SetEvents, 1);
    EXPECT_TRUE(Page->IsCalParamChanged());
    EXPECT_EQ(Page->SensorCalParamSum().ParamNumber, 1);
    EXPECT_EQ(Table().TempletData[2].CalParamIndex, 0);
    EXPECT_EQ(Copy(Table().TempletData[2].Coefficient), 7.0f);  // 2 + 0.2 x 25
    EXPECT_EQ(Page->SensorSNBox()->count(), 1);
    EXPECT_EQ(Page->CoefficientEdit()->text(), QStringLiteral("7"));
    EXPECT_EQ(SumChanged, 1);
    ExpectChannelsInStep();

    Page->BtnSaveToMeter()->click();
    WaitWrite();
    EXPECT_EQ(Fake.Commands(),
              (std::vector<uint8_t>{ZOR_8_SENSOR_CAL_PARAM_DATA, ZOR_8_SENSOR_TEMPLET_DATA}));
    EXPECT_EQ(Fake.CalParams.ParamNumber, 1);
    EXPECT_EQ(Fake.Templets.TempletData[2].CalParamIndex, 0);
    EXPECT_FALSE(Page->IsCalParamChanged());
}

TEST_F(FrameTempletTest, NewSensorTypesReachEveryTempletAndTheHost) {
    TSensorTypeSumData types = Meter.SensorTypeSumData;
    ASSERT_TRUE(fSetSensorTypeDefaultUnitClass(types, sensortype::HeatFlux, UnitClass::BTUft2h));
    Page->pUpdateSensorType(types);
    EXPECT_EQ(SumChanged, 1);
    const TZOR8SensorTempletData t = Table().TempletData[0];
    EXPECT_EQ(t.SettingUnitClass, UnitClass::BTUft2h);
    float converted = 0;
    ASSERT_TRUE(fConvertUnitValue(UnitClass::kWm2, UnitClass::BTUft2h, converted, 1080.0f));
    EXPECT_EQ(Copy(t.SensorUpperLimit), converted);
    EXPECT_EQ(Page->LimitUnit()->Text(), QStringLiteral("BTU/ft2\u2022h"));
    EXPECT_EQ(Table().TempletData[1].SettingUnitClass, UnitClass::DegC);
    ExpectChannelsInStep();
}

// A factory sensor whose serial number has no set shows the default parameters and goes to the
// meter with its serial number and set index as they were.
TEST_F(FrameTempletTest, AFactorySensorWithoutASetKeepsItsSerialNumber) {
    auto& t3 = Meter.ZOR8ArraySensorTempletData.TempletData[2];
    StringToMeterText(QStringLiteral("HF00009"), t3.SensorSN);
    t3.CalParamIndex = 5;
    Open(Meter);
    Page->OnListItemClick(2);
    EXPECT_EQ(Page->SensorSNBox()->currentIndex(), -1);
    EXPECT_EQ(Page->ParamEdit(0)->text(), QStringLiteral("1"));
    EXPECT_FALSE(Page->BtnSave()->isEnabled());  // nothing was edited
    Page->OnListItemClick(0);
    Page->CoefficientEdit()->setText(QStringLiteral("3"));
    Page->BtnSave()->click();
    Page->BtnSaveToMeter()->click();
    WaitWrite();
    ASSERT_EQ(TempletsWritten, 1);
    EXPECT_EQ(MeterTextToString(Fake.Templets.TempletData[2].SensorSN), QStringLiteral("HF00009"));
    EXPECT_EQ(Fake.Templets.TempletData[2].CalParamIndex, 5);
}

TEST_F(FrameTempletTest, ADialogOfThePageEndsWhenItsHostDoes) {
    int result = -1;
    Boxes.FOnDialog = [&](QDialog* ADialog) {
        QTimer::singleShot(0, Host.get(), [this] { Host->pMeterGone(QStringLiteral("gone")); });
        result = ADialog->exec();
        return result;
    };
    Page->BtnViewModel()->click();
    EXPECT_EQ(result, int(QDialog::Rejected));
    EXPECT_TRUE(Host->IsMeterGone());
    Host->show();
    result = -1;
    Boxes.FOnDialog = [&](QDialog* ADialog) {
        QTimer::singleShot(0, Host.get(), [this] { Host->reject(); });
        result = ADialog->exec();
        return result;
    };
    Page->OnListItemClick(2);
    Page->BtnSetCalParam()->click();
    EXPECT_EQ(result, int(QDialog::Rejected));
}

// The buttons act on the templet the list's current row shows, whether the mouse or the keyboard
// chose it.
TEST_F(FrameTempletTest, TheKeyboardChoosesTheTempletTheButtonsActOn) {
    QListWidget* list = Page->SensorList();
    list->setFocus();
    list->setCurrentRow(0);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(Page->SensorTempletIndex(), 1);
    EXPECT_EQ(Page->SelectedSensorPanel()->text(), QStringLiteral("TC-K"));
    EXPECT_FALSE(Page->BtnDel()->isEnabled());
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(Page->SensorTempletIndex(), 2);
    ASSERT_TRUE(Page->BtnDel()->isEnabled());
    Page->BtnDel()->click();
    ASSERT_EQ(Changes.size(), 1u);
    EXPECT_EQ(Changes[0].DeletedTempletID, 3);
    EXPECT_EQ(Copy(Table().ValidTempletNum), 2);
    ExpectChannelsInStep();
}

// A sensor type the library has no model of: the templet keeps no model of another type.
TEST_F(FrameTempletTest, ATypeWithoutLibraryModelsClearsTheModel) {
    Page->OnListItemClick(1);
    Page->OnListItemClick(0);  // HFS-01, a heat-flux model with limits
    pSelectItemByInt(Page->SensorTypeBox(), sensortype::Unknown);
    EXPECT_EQ(Page->SensorModelBox()->count(), 0);
    EXPECT_EQ(Page->UpperLimitPanel()->text(), QStringLiteral("0"));
    ASSERT_TRUE(Page->BtnSave()->isEnabled());
    Page->BtnSave()->click();
    const TZOR8SensorTempletData t = Table().TempletData[0];
    EXPECT_EQ(t.SensorTypeID, sensortype::Unknown);
    EXPECT_EQ(Copy(t.SensorModelID), 0);
    EXPECT_EQ(MeterTextToString(t.ModelName), QString());
    EXPECT_EQ(MeterTextToString(t.SensorSN), QString());
    EXPECT_EQ(Copy(t.SensorUpperLimit), 0.0f);
    EXPECT_EQ(t.RelationType, relationtype::None);
    EXPECT_EQ(Page->SensorList()->item(0)->text(), QStringLiteral("New Sensor"));
    ExpectChannelsInStep();
}

// A meter's templets need not equal what their library models give (written by another program,
// or before the library changed). Editing only a serial number changes the serial number: the
// templet is not derived from the library again, so the channels that use it see nothing else
// change. A new sensitivity is another matter: the limits follow from the library.
TEST_F(FrameTempletTest, ASerialNumberEditedAloneChangesOnlyTheSerialNumber) {
    auto& hf = Meter.ZOR8ArraySensorTempletData.TempletData[0];  // the library gives 1080/-1080
    hf.SensorUpperLimit = 500.0f;
    hf.SensorLowerLimit = -20.0f;
    hf.RelationType = relationtype::Enabled;
    hf.RSensorTypeID = sensortype::Temperature;
    hf.RelationSensorID = 301;
    hf.RSensorUpperLimit = 90.0f;
    hf.CalParamIndex = 4;
    hf.ReversedChar[1] = 0x33;
    auto& tc = Meter.ZOR8ArraySensorTempletData.TempletData[1];  // the library gives 1300/-200
    tc.SensorUpperLimit = 400.0f;
    tc.SettingUnitClass = UnitClass::DegF;
    const struct {
        const char* what;
        int index;
        const char* sn;
        const char* coefficient;  // typed too when not null
    } cases[] = {
        {"heat flux", 0, "HS00042", nullptr},
        {"thermocouple", 1, "TK-7", nullptr},
        {"serial number typed back", 0, "HS00001", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Open(Meter);
        Changes.clear();
        Page->OnListItemClick(c.index == 0 ? 1 : 0);
        Page->OnListItemClick(c.index);
        Page->SensorSNBox()->setEditText(QStringLiteral("X"));
        Page->SensorSNBox()->setEditText(QString::fromLatin1(c.sn));
        Page->BtnSave()->click();
        TZOR8ArraySensorTempletSumData want = Meter.ZOR8ArraySensorTempletData;
        auto& w = want.TempletData[size_t(c.index)];
        std::memset(w.SensorSN, 0, sizeof w.SensorSN);
        StringToMeterText(QString::fromLatin1(c.sn), w.SensorSN);
        EXPECT_EQ(std::memcmp(&Table(), &want, sizeof want), 0);
        ASSERT_EQ(Changes.size(), 1u);
        EXPECT_EQ(std::memcmp(&Changes[0].newData, &w, sizeof w), 0);
        ExpectChannelsInStep();
        Page->BtnSaveToMeter()->click();
        WaitWrite();
        EXPECT_EQ(std::memcmp(&Fake.Templets.TempletData, &want.TempletData,
                              sizeof(TZOR8SensorTempletData) * 3),
                  0);
    }
    // The sensitivity changed: the heat-flux limits follow from the library and the new value.
    Open(Meter);
    Page->OnListItemClick(0);
    Page->CoefficientEdit()->setText(QStringLiteral("4"));
    Page->BtnSave()->click();
    TZOR8SensorTempletData want = Meter.ZOR8ArraySensorTempletData.TempletData[0];
    want.Coefficient = 4.0f;
    pRefreshSensorTempletByLib(want, Meter.SensorTypeSumData, Meter.SensorModelLibSumData);
    EXPECT_EQ(std::memcmp(&Table().TempletData[0], &want, sizeof want), 0);
    EXPECT_EQ(Copy(Table().TempletData[0].SensorUpperLimit), 270.0f);  // 1080 / 4
}

// Parameter sets edited: only a factory templet whose own set changed takes a new sensitivity;
// one whose set is as it was keeps every byte, even when its sensitivity is not its set's.
TEST_F(FrameTempletTest, AnotherSetEditedLeavesAFactoryTempletAsTheMeterHoldsIt) {
    auto& t3 = Meter.ZOR8ArraySensorTempletData.TempletData[2];  // HF00001: Ks 12.5
    t3.Coefficient = 12.0f;
    t3.SensorUpperLimit = 77.0f;
    Open(Meter);
    const TZOR8ArraySensorTempletSumData before = Table();
    Boxes.FOnDialog = [&](QDialog* ADialog) {
        auto* d = dynamic_cast<TFormSensorSN*>(ADialog);
        if (!d) return int(QDialog::Rejected);
        d->OnGridRowClick(1);  // HF00002
        d->ParamEdit(0)->setText(QStringLiteral("3"));
        d->BtnModify()->click();
        d->BtnSave()->click();
        return d->result();
    };
    Page->OnListItemClick(2);
    Page->BtnSetCalParam()->click();
    ASSERT_EQ(SetEvents, 1);
    EXPECT_EQ(std::memcmp(&Table(), &before, sizeof before), 0);
    EXPECT_EQ(SumChanged, 0);
}

// A library acknowledgement that carries another library than the one sent: the user is told
// which models the meter did not take, the user's library stays (and stays to be written), and
// no templet built from it goes to the meter.
TEST_F(FrameTempletTest, ALibraryTheMeterDidNotTakeStaysPendingAndTheUserIsTold) {
    Fake.LibRoom = 4;  // the meter has room for the four models it holds
    Boxes.FOnDialog = [&](QDialog* ADialog) {
        auto* d = dynamic_cast<TFormSensorModel*>(ADialog);
        if (!d) return int(QDialog::Rejected);
        TFrameZOR8SensorModel* f = d->Frame();
        f->BtnNew()->click();
        f->NameEdit()->setText(QStringLiteral("OWN-1"));
        pSelectItemByInt(f->SensorTypeBox(), sensortype::HeatFlux);
        f->UpperEdit()->setText(QStringLiteral("50"));
        f->BtnSave()->click();
        f->BtnSaveToMeter()->click();
        return int(QDialog::Accepted);
    };
    Page->BtnViewModel()->click();
    WaitWrite();
    const QString told = QStringLiteral(
        "The meter did not take the sensor model library (0xA8). It does not hold "
        "these models as they were sent: OWN-1 (1000). The meter took none of the "
        "settings.");
    EXPECT_EQ(Page->WriteChain()->State(), TChainState::Failed);
    EXPECT_EQ(Page->WriteStatePanel()->text(), told);
    EXPECT_TRUE(Page->WriteStatePanel()->isVisibleTo(Page));
    EXPECT_TRUE(Page->IsLibPending());
    EXPECT_EQ(Copy(Page->SensorModelLibSumData().ModelLibNum), 5);
    EXPECT_EQ(Copy(Page->LibOnMeter().ModelLibNum), 4);
    EXPECT_TRUE(Page->BtnSaveToMeter()->isEnabled());

    // A templet that uses the model the meter lacks: "Save To Meter" sends the library first,
    // and the templets do not follow it when the meter again keeps its own.
    Page->OnListItemClick(0);
    pSelectItemByInt(Page->SensorModelBox(), 1000);
    Page->BtnSave()->click();
    const TZOR8ArraySensorTempletSumData onMeter = Fake.Templets;
    Fake.Sent.clear();
    Page->BtnSaveToMeter()->click();
    WaitWrite();
    EXPECT_EQ(Fake.Commands(), std::vector<uint8_t>{METER_SENSOR_LIB_DATA});
    EXPECT_EQ(std::memcmp(&Fake.Templets, &onMeter, sizeof onMeter), 0);
    EXPECT_EQ(TempletsWritten, 0);
    EXPECT_EQ(Page->WriteStatePanel()->text(),
              told + QStringLiteral(" Not sent: the sensor templets (0xA7)."));
    EXPECT_EQ(Copy(Table().TempletData[0].SensorModelID), 1000);
    EXPECT_TRUE(Page->IsLibPending());
    EXPECT_TRUE(Page->BtnSaveToMeter()->isEnabled());

    // Once the meter has room, the same button writes the library and then the templets.
    Fake.LibRoom = SENSOR_MODEL_LIB_MAX_NUM;
    Page->BtnSaveToMeter()->click();
    WaitWrite();
    EXPECT_EQ(Page->WriteChain()->State(), TChainState::Done);
    EXPECT_FALSE(Page->IsLibPending());
    EXPECT_EQ(Copy(Fake.Templets.TempletData[0].SensorModelID), 1000);
}

// A sensitivity the meter holds that no text shows (NaN, infinite) or shows rounded stays as its
// bytes when the user edits only the serial number, and goes to the meter so.
TEST_F(FrameTempletTest, AnUntouchedSensitivityKeepsItsBytesWhateverTheyAre) {
    const uint32_t held[] = {
        0x7fc01234u,  // NaN with a payload
        0xffc00000u,  // negative NaN
        0x7f800000u,  // +inf
        0xff800000u,  // -inf
        0x80000000u,  // -0
        0x00000001u,  // the smallest denormal
        0x3f9e0652u,  // 1.2345678, shown 1.23457
    };
    for (const uint32_t bits : held) {
        SCOPED_TRACE(bits);
        TMeterControl m = Meter;
        auto& t = m.ZOR8ArraySensorTempletData.TempletData[0];  // HFS-01, an own model
        std::memcpy(&t.Coefficient, &bits, sizeof bits);
        Open(m);
        Changes.clear();
        Boxes.Asked.clear();
        Page->OnListItemClick(1);
        Page->OnListItemClick(0);
        Page->SensorSNBox()->setEditText(QStringLiteral("HS00099"));
        Page->BtnSave()->click();
        EXPECT_TRUE(Boxes.Asked.size() == 1 && Boxes.Asked[0].contains(QStringLiteral("修改成功")))
            << Boxes.Asked.join(QLatin1Char('\n')).toStdString();
        TZOR8ArraySensorTempletSumData want = m.ZOR8ArraySensorTempletData;
        std::memset(want.TempletData[0].SensorSN, 0, sizeof want.TempletData[0].SensorSN);
        StringToMeterText(QStringLiteral("HS00099"), want.TempletData[0].SensorSN);
        EXPECT_EQ(std::memcmp(&Table(), &want, sizeof want), 0);
        Page->BtnSaveToMeter()->click();
        WaitWrite();
        EXPECT_EQ(std::memcmp(&Fake.Templets.TempletData, &want.TempletData,
                              sizeof(TZOR8SensorTempletData) * 3),
                  0);
    }
}

// A factory sensor given another serial number takes the sensitivity of its set; a set whose
// values give no number (a NaN or an overflow the meter holds) is no sensitivity, and the templet
// keeps its own.
TEST_F(FrameTempletTest, ASetThatGivesNoSensitivityLeavesTheTempletsOwn) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        TSensorCalParam set;
        float coefficient;
    } cases[] = {
        {"a set of numbers", CalSet("HF00002", {2.0f, 0.04f}), 3.0f},
        {"A is NaN", CalSet("HF00002", {nan, 0.1f}), 12.5f},
        {"F overflows", CalSet("HF00002", {1.0f, 0, 0, 0, 0, 1e35f}), 12.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TMeterControl m = Meter;
        m.SensorCalParamSum.CalParams[1] = c.set;
        Open(m);
        Page->OnListItemClick(2);
        Page->SensorSNBox()->setCurrentIndex(1);
        Page->BtnSave()->click();
        const TZOR8SensorTempletData t = Table().TempletData[2];
        EXPECT_EQ(Copy(t.Coefficient), c.coefficient);
        EXPECT_EQ(MeterTextToString(t.SensorSN), QStringLiteral("HF00002"));
        EXPECT_EQ(t.CalParamIndex, 1);
    }
}

// A table as a meter in the field may hold it (a templet numbered otherwise than its place, no
// templet at all) goes back as it came unless the user edits it; a templet the user edits
// carries the number of its place, which the channels refer to.
TEST_F(FrameTempletTest, ATableNumberedOtherwiseGoesBackAsItCame) {
    TMeterControl m = Meter;
    m.ZOR8ArraySensorTempletData.TempletData[1].SensorTempletID = 5;
    const struct {
        const char* what;
        int edited;  // the templet whose serial number is typed, -1: none
    } cases[] = {{"nothing edited", -1}, {"another templet edited", 0}, {"that templet edited", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Open(m);
        Changes.clear();
        TZOR8ArraySensorTempletSumData want = m.ZOR8ArraySensorTempletData;
        if (c.edited >= 0) {
            Page->OnListItemClick(c.edited == 0 ? 1 : 0);
            Page->OnListItemClick(c.edited);
            Page->SensorSNBox()->setEditText(QStringLiteral("SN-NEW"));
            Page->BtnSave()->click();
            auto& w = want.TempletData[size_t(c.edited)];
            std::memset(w.SensorSN, 0, sizeof w.SensorSN);
            StringToMeterText(QStringLiteral("SN-NEW"), w.SensorSN);
            w.SensorTempletID = uint8_t(c.edited + 1);
            ASSERT_EQ(Changes.size(), 1u);
            EXPECT_EQ(Changes[0].NewTempletID, c.edited + 1);
            ExpectChannelsInStep();
        }
        EXPECT_EQ(std::memcmp(&Table(), &want, sizeof want), 0);
    }
}

TEST_F(FrameTempletTest, ATableWithoutTempletsShowsNoneAndGoesBackEmpty) {
    TMeterControl m = Meter;
    m.ZOR8ArraySensorTempletData.ValidTempletNum = 0;
    Open(m);
    EXPECT_EQ(Page->SensorList()->count(), 0);
    EXPECT_EQ(Page->SensorTempletIndex(), -1);
    EXPECT_FALSE(Page->BtnSave()->isEnabled());
    Page->OnBtnSaveClick();  // nothing shown: nothing saved
    EXPECT_TRUE(Changes.empty());
    EXPECT_EQ(std::memcmp(&Table(), &m.ZOR8ArraySensorTempletData, sizeof Table()), 0);
    ASSERT_TRUE(Page->BtnAdd()->isEnabled());
    Page->BtnAdd()->click();
    EXPECT_EQ(Copy(Table().ValidTempletNum), 1);
    EXPECT_EQ(Table().TempletData[0].SensorTempletID, 1);
    EXPECT_EQ(Page->SensorList()->count(), 1);
}
