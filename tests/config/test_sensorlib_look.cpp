// The sensor-library windows as a person sees them, offscreen at their opening size (the templet
// page on its tab of the setup dialog), in each language: no caption or button text is cut,
// every field shows something. With ZOR8_SHOT_DIR set
// the windows are also saved there as PNG files, to be looked at.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include "sensorlib_testutil.h"
#include "uDictBLL.h"
#include "uFormSensorSN.h"
#include "uFormZOR8Setup.h"
#include "uFrameZOR8SensorModel.h"
#include "uFrameZOR8SensorTempletData.h"

using namespace sltest;

namespace {

// Texts that need more room than their control has.
QStringList CutTexts(QWidget* ARoot) {
    QStringList out;
    for (QAbstractButton* b : ARoot->findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(ARoot) || b->text().isEmpty()) continue;
        if (b->width() < b->minimumSizeHint().width())
            out << b->objectName() + QLatin1Char('=') + b->text();
    }
    for (QLabel* l : ARoot->findChildren<QLabel*>()) {
        if (!l->isVisibleTo(ARoot) || l->text().isEmpty() || l->wordWrap()) continue;
        if (l->width() < l->fontMetrics().horizontalAdvance(l->text()))
            out << l->objectName() + QLatin1Char('=') + l->text();
    }
    for (QGroupBox* g : ARoot->findChildren<QGroupBox*>())
        if (g->isVisibleTo(ARoot) && g->width() < g->fontMetrics().horizontalAdvance(g->title()))
            out << g->objectName() + QLatin1Char('=') + g->title();
    return out;
}

void Shoot(QWidget* AWidget, const QString& AName) {
    const QString dir = qEnvironmentVariable("ZOR8_SHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    AWidget->grab().save(QDir(dir).filePath(AName + QStringLiteral(".png")));
}

void ShowAndSettle(QWidget* AWidget) {
    AWidget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(AWidget));
    QCoreApplication::processEvents();
}

class SensorLibLook : public ::testing::TestWithParam<int> {
protected:
    TFakePrompter Boxes;
    TPrompterScope Scope{&Boxes};
    TDictBLL Dict;
    void SetUp() override { Dict.ReloadAllData(); }
    QString Suffix() const { return QStringLiteral("-%1").arg(GetParam()); }
};

}  // namespace

// The page where it lives: on its tab of the setup dialog, at the size the dialog opens with.
TEST_P(SensorLibLook, TheTempletPageShowsEveryTextWholeInTheSetupDialog) {
    const int lang = GetParam();
    const shelltest::TLanguageScope language(lang);
    TDictBLL* const oldDict = gDictBLL;
    gDictBLL = &Dict;
    TReplyChannel channel;
    const TMeterControl meter = SensorMeter();
    {
        TFormZOR8Setup form(nullptr, meter, &channel);
        form.SetSendFunc([](const QString&, const TChainRequest&) { return true; });
        form.pInit();
        form.pSetMeterControl(meter);
        TFrameZOR8SensorTempletData* page = form.Frame()->FrameZOR8SensorTempletData1;
        form.Frame()->SetCurrentTab(TFrameConfig::tabTemplet);
        page->OnListItemClick(2);  // the factory sensor: every group has something to show
        ShowAndSettle(&form);
        // The size the dialog opens with, grown only to what its pages need at least.
        EXPECT_EQ(form.size(), QSize(820, 640).expandedTo(form.minimumSizeHint()));
        EXPECT_LE(form.height(), 700);
        EXPECT_TRUE(CutTexts(page).isEmpty()) << CutTexts(page).join(", ").toStdString();
        EXPECT_FALSE(page->UpperLimitPanel()->text().isEmpty());
        EXPECT_FALSE(page->RelationSensorPanel()->text().isEmpty());
        Shoot(&form, QStringLiteral("templet-page") + Suffix());
    }
    gDictBLL = oldDict;
}

TEST_P(SensorLibLook, TheModelWindowShowsEveryTextWhole) {
    const int lang = GetParam();
    TFormSensorModel form;
    form.SetLanguageID(lang);
    form.Frame()->SetDictBLL(&Dict);
    form.Frame()->pSetMeterControl(SensorMeter());
    form.Frame()->OnGridRowClick(0);
    ShowAndSettle(&form);
    EXPECT_TRUE(CutTexts(&form).isEmpty()) << CutTexts(&form).join(", ").toStdString();
    // Every column of the grid is wide enough for its header.
    QTableView* grid = form.Frame()->Grid();
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
        if (grid->isColumnHidden(c)) continue;
        const QString h = grid->model()->headerData(c, Qt::Horizontal).toString();
        EXPECT_GE(grid->columnWidth(c), grid->fontMetrics().horizontalAdvance(h))
            << h.toStdString();
    }
    Shoot(&form, QStringLiteral("model-window") + Suffix());
}

// The parameter-set window has one set of texts whatever the language.
TEST(ParameterSetLook, TheParameterSetWindowShowsEveryTextWhole) {
    TFakePrompter boxes;
    TPrompterScope scope{&boxes};
    TFormSensorSN form;
    form.SetSensorCalParamSum(SensorMeter().SensorCalParamSum);
    form.OnGridRowClick(0);
    ShowAndSettle(&form);
    EXPECT_TRUE(CutTexts(&form).isEmpty()) << CutTexts(&form).join(", ").toStdString();
    Shoot(&form, QStringLiteral("parameter-sets"));
}

INSTANTIATE_TEST_SUITE_P(Languages, SensorLibLook,
                         ::testing::Values(int(alChinese), int(alEnglish), int(alFrench)));
