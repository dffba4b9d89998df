// Small dialogs: exit confirmation, about boxes, meter identity with its battery gauge, channel
// colours.
#include <gtest/gtest.h>

#include <QColorDialog>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <cstring>
#include <limits>

#include "shell_testutil.h"
#include "uAppDataDef.h"
#include "uFormAboutZOR8.h"
#include "uFormAboutZOR8Lab.h"
#include "uFormCloseQuery.h"
#include "uFormSetColor.h"
#include "uIniFile.h"
#include "uProtocolDef.h"

using namespace shelltest;

TEST(CloseQuery, OnlyOKAnswersOne) {
    struct TCase {
        const char* how;
        std::function<void(TFormCloseQuery&)> act;
        int expected;
    };
    const TCase cases[] = {
        {"OK button", [](TFormCloseQuery& d) { d.BtnOK->click(); }, 1},
        {"Cancel button", [](TFormCloseQuery& d) { d.BtnCancel->click(); }, 2},
        {"close box", [](TFormCloseQuery& d) { d.close(); }, 2},
        {"Escape", [](TFormCloseQuery& d) { d.reject(); }, 2},
        {"accept from outside", [](TFormCloseQuery& d) { d.accept(); }, 2},
    };
    for (const TCase& tc : cases) {
        TFormCloseQuery dlg;
        EXPECT_EQ(dlg.FModalResult, 2);
        QTimer::singleShot(0, &dlg, [&] { tc.act(dlg); });
        EXPECT_EQ(dlg.exec(), tc.expected) << tc.how;
    }
}

TEST(CloseQuery, CaptionsFollowTheLanguage) {
    for (int lang : {alChinese, alEnglish, alFrench}) {
        const TComponentTitleName& t = fGetComponentTitleName(lang);
        TFormCloseQuery dlg;
        dlg.pSetName(t);
        EXPECT_EQ(dlg.windowTitle(), t.CloseQueryPrompt);
        EXPECT_EQ(dlg.LabelContent->text(), t.CloseQueryContent);
        EXPECT_EQ(dlg.BtnOK->text(), t.bOK);
        EXPECT_EQ(dlg.BtnCancel->text(), t.bCancel);
    }
    EXPECT_EQ(fGetComponentTitleName(alEnglish).CloseQueryContent, "are you sure ?");
}

TEST(AboutLab, VersionFromTheProgramOrTheInitialOne) {
    struct TCase {
        const char* appVersion;
        const char* shown;
    };
    const TCase cases[] = {
        {"1.3.1.0", "1.3.1.0"}, {"2.10.0.7", "2.10.0.7"},
        {"4.5", "4.5.0.0"},     {"", "1.3.1.0"},  // no version: the initial one
        {"x.y", "1.3.1.0"},                       // not numbers
        {"70000.1", "1.3.1.0"},                   // out of a 16-bit number
    };
    const QString old = QCoreApplication::applicationVersion();
    const auto oldVersion = gAppVersion;
    for (const TCase& tc : cases) {
        gAppVersion = {1, 3, 1, 0};
        QCoreApplication::setApplicationVersion(tc.appVersion);
        TFormAboutZOR8Lab dlg;
        EXPECT_EQ(dlg.LabelZOR8Version->text(), tc.shown) << tc.appVersion;
    }
    QCoreApplication::setApplicationVersion(old);
    gAppVersion = oldVersion;
}

TEST(AboutLab, LinkOnlyForAConfiguredWebAddress) {
    struct TCase {
        const char* address;
        bool link;
    };
    const TCase cases[] = {
        {"", false},
        {"https://maker.example/zor8", true},
        {"http://maker.example", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"ftp://maker.example/", false},
        {"https:///nohost", false},
    };
    for (const TCase& tc : cases) {
        const QString text = TFormAboutZOR8Lab::fMakeLinkText(tc.address, "Site <b>&</b>");
        EXPECT_EQ(!text.isEmpty(), tc.link) << tc.address;
        if (tc.link) {
            EXPECT_TRUE(text.startsWith(QString("<a href=\"") + tc.address)) << text.toStdString();
            EXPECT_TRUE(text.contains("Site &lt;b&gt;&amp;&lt;/b&gt;</a>"));  // caption as text
        }
    }
    // The address comes from the settings file; without it the label stays hidden.
    TWorkDirScope dir;
    {
        TFormAboutZOR8Lab dlg;
        EXPECT_TRUE(dlg.LinkLabelForHarbent->isHidden());
    }
    TIniFile ini(dir.Path("ZOR8-Lab.ini"));
    ini.WriteString("System", "MakerWebAddress", "https://maker.example/");
    ASSERT_TRUE(ini.UpdateFile());
    TFormAboutZOR8Lab dlg;
    EXPECT_FALSE(dlg.LinkLabelForHarbent->isHidden());
    EXPECT_TRUE(dlg.LinkLabelForHarbent->text().contains("href=\"https://maker.example/\""));
}

TEST(AboutMeter, BatteryGauge) {
    struct TCase {
        float current, full;
        int percent;
        TColor color;
    };
    const TCase cases[] = {
        {85, 100, 85, 0x0000FF},
        {59.9f, 100, 59, 0xFFFF00},
        {80, 100, 80, 0x0000FF},
        {20, 100, 20, 0xFFA500},
        {9.99f, 100, 9, 0xFF0000},
        {150, 100, 100, 0x0000FF},
        {-5, 100, 0, 0xFF0000},
        {50, 0, 0, 0x000000},
        {60, 100, 60, 0x008000},
        {10, 100, 10, 0x800000},
        {40, 100, 40, 0xFFFF00},
        {3.3f, 4.2f, 78, 0x008000},
        {std::numeric_limits<float>::quiet_NaN(), 100, 0, 0xFF0000},
    };
    for (const TCase& tc : cases) {
        TMeterBattaryLevel b{};
        b.CurrentLevel = tc.current;
        b.FullLevel = tc.full;
        int percent = -1;
        TColor color = 1;
        TFormAboutZOR8::fBatteryGauge(b, percent, color);
        EXPECT_EQ(percent, tc.percent) << tc.current << "/" << tc.full;
        EXPECT_EQ(color, tc.color) << tc.current << "/" << tc.full;
    }
}

TEST(AboutMeter, IdentityFromTheCopyOfTheRecord) {
    gComponentTitleName = fGetComponentTitleName(alEnglish);
    TMeterControl m = DefaultMeterControl();
    m.MeterModel = 30;
    std::memcpy(m.MeterOriginalInfo.MeterSN, "ZS12345678", 10);  // all ten bytes used
    m.MeterOriginalInfo.BoardVersion1 = 2;
    m.MeterOriginalInfo.BoardVersion2 = 0;
    m.MeterOriginalInfo.BoardVersion3 = 11;
    m.ZOR8FactoryData.SoftVersion1 = 3;
    m.ZOR8FactoryData.SoftVersion2 = 1;
    m.ZOR8FactoryData.SoftVersion3 = 0;
    std::memset(m.ZOR8MeterCurrentState.OrgName, 0, sizeof m.ZOR8MeterCurrentState.OrgName);
    std::memcpy(m.ZOR8MeterCurrentState.OrgName, "<b>Lab</b>", 10);
    m.MeterBattary.FullLevel = 100;
    m.MeterBattary.CurrentLevel = 85;

    TFormAboutZOR8 dlg;
    EXPECT_EQ(dlg.windowTitle(), "About Meter");
    EXPECT_EQ(dlg.LabelBattaryLevel->text(), "Battary Level");
    dlg.pSetMeterControl(m);
    EXPECT_EQ(dlg.PanelFirmwareSN->text(), "ZS12345678");
    EXPECT_EQ(dlg.PanelHardwareVersion->text(), "2.0.11");
    EXPECT_EQ(dlg.PanelFirmwareVersion->text(), "3.1.0");
    EXPECT_EQ(dlg.PanelMeterModel->text(), MeterModelToStr(30));
    EXPECT_EQ(dlg.PanelOrganizationName->text(), "<b>Lab</b>");
    EXPECT_EQ(dlg.PanelOrganizationName->textFormat(), Qt::PlainText);
    EXPECT_EQ(dlg.GaugeBattaryLevel->value(), 85);
    EXPECT_EQ(dlg.GaugeBattaryLevel->text(), "85%");
    EXPECT_EQ(dlg.GaugeColor(), 0x0000FFu);

    m.MeterOriginalInfo.MeterSN[4] = 0;  // a shorter number ends at its first zero byte
    dlg.pSetMeterControl(m);
    EXPECT_EQ(dlg.PanelFirmwareSN->text(), "ZS12");
}

namespace {
TChanelColorDef SomeColors() {
    return {0x0000FF, 0xFF0000, 0x000080, 0x800000, 0xA6CAF0, 0xFF00FF, 0x00FFFF, 0x800080};
}
}  // namespace

TEST(SetColor, PicksLiveInTheLabelsUntilSaved) {
    TWorkDirScope dir;
    TFakePrompter prompter;
    TPrompterScope scope(&prompter);
    const auto before = gChannelTextColor;

    TFormSetColor dlg;
    dlg.pInit(SomeColors());
    dlg.show();
    for (int ch = 1; ch <= 8; ++ch) EXPECT_EQ(dlg.fLabelColor(ch), SomeColors()[ch - 1]);

    // A confirmed pick changes the label; a cancelled one leaves it.
    prompter.FOnDialog = [](QDialog* d) {
        auto* c = qobject_cast<QColorDialog*>(d);
        if (!c) return int(QDialog::Rejected);
        EXPECT_EQ(c->currentColor(), QColor(255, 0, 0));  // preset with the channel's colour
        c->setCurrentColor(QColor(0x12, 0x34, 0x56));
        c->accept();
        return int(QDialog::Accepted);
    };
    dlg.PickButton[1]->click();
    EXPECT_EQ(dlg.fLabelColor(2), 0x123456u);
    prompter.FOnDialog = nullptr;
    prompter.DialogResult = QDialog::Rejected;
    dlg.PickButton[2]->click();
    EXPECT_EQ(dlg.fLabelColor(3), 0x000080u);

    // Cancel: nothing is kept anywhere.
    dlg.BtnCancel->click();
    EXPECT_EQ(gChannelTextColor, before);
    EXPECT_FALSE(QFile::exists(dir.Path("ZOR8-Lab.ini")));
}

TEST(SetColor, ConfirmWritesColoursAndSettings) {
    TWorkDirScope dir;
    TFakePrompter prompter;
    TPrompterScope scope(&prompter);
    const auto before = gChannelTextColor;

    TFormSetColor dlg;
    dlg.pInit(SomeColors());
    dlg.show();
    prompter.FOnDialog = [](QDialog* d) {
        auto* c = qobject_cast<QColorDialog*>(d);
        c->setCurrentColor(QColor(0x12, 0x34, 0x56));
        c->accept();
        return int(QDialog::Accepted);
    };
    dlg.PickButton[7]->click();
    dlg.BtnExit->click();
    EXPECT_EQ(gChannelTextColor[7], 0x123456u);
    EXPECT_EQ(gChannelTextColor[0], 0x0000FFu);
    EXPECT_EQ(gIniDef.TextColor8, 0x123456u);
    const TIniFile ini(dir.Path("ZOR8-Lab.ini"));
    // The file keeps Windows colour values: blue * 65536 + green * 256 + red.
    EXPECT_EQ(ini.ReadInteger("Channel8", "TextColor", -1), 0x563412);
    EXPECT_EQ(ini.ReadInteger("Channel1", "TextColor", -1), 0xFF0000);
    gChannelTextColor = before;
}

TEST(SetColor, FirstTimerTickShowsThePresetAgain) {
    TFormSetColor dlg;
    dlg.pInit(SomeColors());
    dlg.show();
    ASSERT_TRUE(dlg.Timer1->isActive());
    // A pick before the first tick is overwritten by it (the tick fires once).
    dlg.LabelChannel[0]->setPalette(QPalette(QColor(1, 2, 3)));
    ASSERT_TRUE(WaitFor([&] { return !dlg.Timer1->isActive(); }));
    EXPECT_EQ(dlg.fLabelColor(1), 0x0000FFu);
}
