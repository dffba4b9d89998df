// GPS map window: the page text, coordinates with "." whatever the locale, the key by program
// name and the keys and addresses refused for the page, the network check and its messages.
// No web view is made here: the form's page loading is replaced.
#include <gtest/gtest.h>

#include <QLocale>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <limits>
#include <memory>

#include "uCommonSensorFunc.h"
#include "uFormGPS.h"
#include "uPrompter.h"
#include "views_testutil.h"

using viewtest::TSignalRecorder;

namespace {

// A checker that answers as told, from the event loop.
class TStubChecker : public TConnectionChecker {
public:
    bool Answer = true;
    QUrl AskedUrl;
    int Calls = 0;
    void Check(const QUrl& AUrl, int, std::function<void(bool)> ADone) override {
        AskedUrl = AUrl;
        ++Calls;
        QTimer::singleShot(0, [ADone, a = Answer] { ADone(a); });
    }
};

class TRecordingPrompter : public TPrompter {
public:
    struct TMessage {
        QString Caption, Text;
    };
    std::vector<TMessage> Messages;
    bool Question(QWidget*, const QString&, const QString&, TPromptButtons) override {
        return false;
    }
    void Information(QWidget*, const QString& C, const QString& T) override {
        Messages.push_back({C, T});
    }
    void Warning(QWidget*, const QString& C, const QString& T) override {
        Messages.push_back({C, T});
    }
    void Error(QWidget*, const QString& C, const QString& T) override {
        Messages.push_back({C, T});
    }
    QString OpenFile(QWidget*, const QString&, const QString&, const QString&) override {
        return {};
    }
    QString SaveFile(QWidget*, const QString&, const QString&, const QString&) override {
        return {};
    }
};

class TTestFormGPS : public TFormGPS {
public:
    using TFormGPS::TFormGPS;
    int Loads = 0;
    void pLoadHTMLPage(const QString& AHtml) override {
        ++Loads;
        Html = AHtml;
    }
    QString Html;
};

class GPSFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetGPSSettings();
        FOldChecker = SetGPSConnectionChecker(&Checker);
        FOldPrompter = SetPrompter(&Prompts);
        Form = new TTestFormGPS;
        Form->SetProgramName(QStringLiteral("ZOR8-Lab"));
    }
    void TearDown() override {
        delete Form;
        SetGPSConnectionChecker(FOldChecker);
        SetPrompter(FOldPrompter);
        ResetGPSSettings();
    }
    // Runs pShowGPSData to its end; returns whether a page was loaded.
    bool Show(float ALon, float ALat) {
        TSignalRecorder done(Form, &TFormGPS::GPSDataHandled);
        Form->pShowGPSData(true, ALon, ALat);
        EXPECT_TRUE(done.Wait(5000));
        return !done.Calls.empty() && done.Calls.front().value(0).toBool();
    }
    TStubChecker Checker;
    TRecordingPrompter Prompts;
    TTestFormGPS* Form = nullptr;
    TConnectionChecker* FOldChecker = nullptr;
    TPrompter* FOldPrompter = nullptr;
};

TEST(GPSPage, TextOfThePage) {
    const QString page =
        fMakeGPSHtmlPage(QStringLiteral("http://api.example.test/api"), QStringLiteral("Key123"),
                         QStringLiteral("116.5"), QStringLiteral("39.25"));
    const QString expected = QStringLiteral(
        "<html>\r\n"
        "<head>\r\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\r\n"
        "<meta name=\"viewport\" content=\"initial-scale=1.0, user-scalable=no\" />\r\n"
        "<script type=\"text/javascript\" src=\"http://api.example.test/api?v=2.0&ak=Key123\">"
        "</script>\r\n"
        "<title>百度地图显示采集地点</title>\r\n"
        "<style type=\"text/css\">\r\n"
        "body, html,#allmap {width: 100%;height: 100%;overflow: hidden;margin:0;}\r\n"
        "</style>\r\n"
        "</head>\r\n"
        "<body>\r\n"
        "<div id=\"allmap\"> </div>\r\n"
        "</body>\r\n"
        "</html>\r\n"
        "<script type=\"text/javascript\">\r\n"
        "var map = new BMap.Map(\"allmap\");\r\n"
        "map.enableScrollWheelZoom();\r\n"
        "map.addControl(new BMap.MapTypeControl());\r\n"
        "map.centerAndZoom(new BMap.Point(116.5,39.25),17);\r\n"
        "map.addControl(new BMap.NavigationControl());\r\n"
        "map.clearOverlays();\r\n"
        "var marker = new BMap.Marker(new BMap.Point(116.5,39.25));\r\n"
        "map.addOverlay(marker);\r\n"
        "</script>\r\n");
    EXPECT_EQ(page, expected);
}

TEST(GPSPage, CoordinatesUseAPointUnderAGermanLocale) {
    const QLocale old;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    pRefreshDecimalSeparator();
    EXPECT_EQ(fGPSCoordText(116.39f), QStringLiteral("116.389999389648"));
    EXPECT_EQ(fGPSCoordText(39.9f), QStringLiteral("39.9000015258789"));
    EXPECT_EQ(fGPSCoordText(-0.5f), QStringLiteral("-0.5"));
    QString caption;
    ASSERT_TRUE(fGetGPSCaption(2, fGPSCoordText(116.39f), fGPSCoordText(39.9f), caption));
    EXPECT_EQ(caption, QStringLiteral("Instrument data acquisition location: longitude("
                                      "116.389999389648)latitude(39.9000015258789) "));
    QLocale::setDefault(old);
    pRefreshDecimalSeparator();
}

TEST(GPSPage, CaptionsByLanguage) {
    QString c = QStringLiteral("kept");
    EXPECT_TRUE(fGetGPSCaption(1, QStringLiteral("1"), QStringLiteral("2"), c));
    EXPECT_EQ(c, QStringLiteral("仪表数据采集地点：经度(1)纬度(2)"));
    EXPECT_TRUE(fGetGPSCaption(3, QStringLiteral("1"), QStringLiteral("2"), c));
    EXPECT_EQ(c,
              QStringLiteral("Lieu de collecte de données de compteur: Longitude(1) Latitude(2) "));
    c = QStringLiteral("kept");
    EXPECT_FALSE(fGetGPSCaption(4, QStringLiteral("1"), QStringLiteral("2"), c));
    EXPECT_EQ(c, QStringLiteral("kept"));
}

TEST(GPSKeys, KeyByExactProgramName) {
    ResetGPSSettings();
    const struct {
        const char* Name;
        const char* Key;  // nullptr: no key
    } cases[] = {{"ZOR8-Lab", "Qm3Tr8WkXv2LpYb6Nc4JhZs9Fd7GaE5u"},
                 {"ZOR8_Lab", "Tq7WcR2mKx9VbL4nHs8DjY3pFg6ZaU1e"},
                 {"PRAM_Lab", "Hn4YpK9cWx6TqB2mRv8SzL5dJg3FtA7w"},
                 {"zor8_lab", nullptr},
                 {"ZOR8-Lab ", nullptr},
                 {"", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QString key = QStringLiteral("untouched");
        EXPECT_EQ(fFindBaiDuAppKey(QString::fromUtf8(c.Name), key), c.Key != nullptr);
        if (c.Key) EXPECT_EQ(key, QString::fromUtf8(c.Key));
    }
    EXPECT_EQ(fGetProgramName(QStringLiteral("/opt/zor8/ZOR8_Lab.exe")),
              QStringLiteral("ZOR8_Lab"));
    EXPECT_EQ(fGetProgramName(QStringLiteral("/opt/zor8/ZOR8-Lab")), QStringLiteral("ZOR8-Lab"));
    // A key is a setting: the table can be fed from the settings file.
    SetBaiDuAppKey(QStringLiteral("ZOR8-Lab"), QStringLiteral("Other1"));
    SetBaiDuAppKey(QStringLiteral("Lab2"), QStringLiteral("New2"));
    QString key;
    ASSERT_TRUE(fFindBaiDuAppKey(QStringLiteral("ZOR8-Lab"), key));
    EXPECT_EQ(key, QStringLiteral("Other1"));
    ASSERT_TRUE(fFindBaiDuAppKey(QStringLiteral("Lab2"), key));
    EXPECT_EQ(key, QStringLiteral("New2"));
    ResetGPSSettings();
    ASSERT_TRUE(fFindBaiDuAppKey(QStringLiteral("ZOR8-Lab"), key));
    EXPECT_EQ(key, QStringLiteral("Qm3Tr8WkXv2LpYb6Nc4JhZs9Fd7GaE5u"));
}

TEST(GPSKeys, OnlyLettersAndDigitsMayGoIntoThePage) {
    const struct {
        const char* Key;
        bool Valid;
    } cases[] = {{"Qm3Tr8WkXv2LpYb6Nc4JhZs9Fd7GaE5u", true},
                 {"a", true},
                 {"", false},
                 {"abc\"></script><script>alert(1)</script>", false},
                 {"abc&x=1", false},
                 {"abc def", false},
                 {"abcé", false},
                 {"ａｂｃ", false},  // full-width letters
                 {"A1234567890123456789012345678901234567890123456789012345678901234", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Key);
        EXPECT_EQ(fIsValidMapKey(QString::fromUtf8(c.Key)), c.Valid);
    }
}

TEST(GPSKeys, AddressesForThePage) {
    const struct {
        const char* Url;
        bool Valid;
    } cases[] = {{"http://api.map.baidu.com/api", true},
                 {"https://api.example.test:8443/maps/api", true},
                 {"javascript:alert(1)", false},
                 {"file:///etc/passwd", false},
                 {"http://api.example.test/api?x=1", false},
                 {"http://api.example.test/a\"onload=\"x", false},
                 {"http://user@api.example.test/api", false},
                 {"//api.example.test/api", false},
                 {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Url);
        EXPECT_EQ(fIsValidMapUrl(QString::fromUtf8(c.Url)), c.Valid);
    }
}

TEST_F(GPSFormTest, LoadsThePageWithTheProgramsKeyAndSetsTheCaption) {
    const QLocale old;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    pRefreshDecimalSeparator();
    Form->SetLanguageID(2);
    SetMapHomePageUrl(QStringLiteral("http://home.example.test/"));
    EXPECT_TRUE(Show(116.39f, 39.9f));
    QLocale::setDefault(old);
    pRefreshDecimalSeparator();
    EXPECT_EQ(Checker.AskedUrl, QUrl(QStringLiteral("http://home.example.test/")));
    EXPECT_EQ(Form->Loads, 1);
    EXPECT_TRUE(Form->Html.contains(QStringLiteral(
        "src=\"http://api.map.baidu.com/api?v=2.0&ak=Qm3Tr8WkXv2LpYb6Nc4JhZs9Fd7GaE5u\"")));
    EXPECT_TRUE(Form->Html.contains(QStringLiteral(
        "map.centerAndZoom(new BMap.Point(116.389999389648,39.9000015258789),17);")));
    EXPECT_TRUE(Form->windowTitle().endsWith(QStringLiteral(") ")));
    EXPECT_TRUE(Prompts.Messages.empty());
}

TEST_F(GPSFormTest, NothingIsLoadedWithoutAValidPositionKeyOrAddress) {
    const struct {
        const char* Name;
        float Lon, Lat;
        const char* Program;
        const char* Key;  // replaces the program's key when set
        const char* Api;  // replaces the API address when set
    } cases[] = {
        {"NaNLatitude", 116.0f, std::numeric_limits<float>::quiet_NaN(), "ZOR8-Lab", nullptr,
         nullptr},
        {"InfiniteLongitude", std::numeric_limits<float>::infinity(), 39.0f, "ZOR8-Lab", nullptr,
         nullptr},
        {"LowerCaseProgram", 116.0f, 39.0f, "zor8_lab", nullptr, nullptr},
        {"KeyWithQuote", 116.0f, 39.0f, "ZOR8-Lab", "abc\"+alert(1)+\"", nullptr},
        {"ScriptAddress", 116.0f, 39.0f, "ZOR8-Lab", nullptr, "javascript:alert(1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetGPSSettings();
        if (c.Key) SetBaiDuAppKey(QString::fromUtf8(c.Program), QString::fromUtf8(c.Key));
        if (c.Api) SetMapApiUrl(QString::fromUtf8(c.Api));
        Form->SetProgramName(QString::fromUtf8(c.Program));
        Form->SetLanguageID(2);
        Form->setWindowTitle(QStringLiteral("FormGPS"));
        EXPECT_FALSE(Show(c.Lon, c.Lat));
        EXPECT_EQ(Form->Loads, 0);
        EXPECT_EQ(Form->windowTitle(), QStringLiteral("FormGPS"));
        EXPECT_TRUE(Prompts.Messages.empty());
    }
}

TEST_F(GPSFormTest, WithoutNetworkTheUserIsToldInTheLanguageAndNothingLoads) {
    Checker.Answer = false;
    const struct {
        int Language;
        const char* Caption;  // nullptr: no message
        const char* TextStart;
    } cases[] = {{1, "提示", "调用百度地图API需联网"},
                 {2, "Prompt", "Calling Baidu maps, API needs networking"},
                 {3, "Pointe", "Carte d'appel API"},
                 {0, nullptr, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Language);
        Prompts.Messages.clear();
        Form->SetLanguageID(c.Language);
        EXPECT_FALSE(Show(116.0f, 39.0f));
        EXPECT_EQ(Form->Loads, 0);
        if (!c.Caption) {
            EXPECT_TRUE(Prompts.Messages.empty());
            continue;
        }
        ASSERT_EQ(Prompts.Messages.size(), 1u);
        EXPECT_EQ(Prompts.Messages[0].Caption, QString::fromUtf8(c.Caption));
        EXPECT_TRUE(Prompts.Messages[0].Text.startsWith(QString::fromUtf8(c.TextStart)));
    }
    EXPECT_TRUE(Prompts.Messages.empty());
}

// The network checker against local servers (there is no other network here).
class NetworkCheckerTest : public ::testing::Test {
protected:
    // Runs one check and returns its answer.
    bool Check(const QUrl& AUrl, int ATimeoutMs) {
        TNetworkConnectionChecker checker;
        bool answered = false, result = false;
        QEventLoop loop;
        checker.Check(AUrl, ATimeoutMs, [&](bool AOk) {
            answered = true;
            result = AOk;
            loop.quit();
        });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        guard.start(10000);
        if (!answered) loop.exec();
        EXPECT_TRUE(answered);
        // The check's manager goes once it answered: nothing of it may outlive the check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(QCoreApplication::instance()->findChildren<QNetworkAccessManager*>().isEmpty());
        return result;
    }
};

TEST_F(NetworkCheckerTest, AnyHttpAnswerMeansConnected) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QObject::connect(&server, &QTcpServer::newConnection, [&server] {
        QTcpSocket* s = server.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
            s->readAll();
            s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            s->disconnectFromHost();
        });
    });
    EXPECT_TRUE(Check(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort())), 5000));
}

TEST_F(NetworkCheckerTest, RefusedSilentOrUnusableAddressesMeanNotConnected) {
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    EXPECT_FALSE(Check(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort)), 5000));

    QTcpServer silent;  // accepts and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    EXPECT_FALSE(Check(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort())), 200));

    EXPECT_FALSE(Check(QUrl(QStringLiteral("file:///etc/hostname")), 200));
}

}  // namespace
