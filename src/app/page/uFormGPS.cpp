/*
 * Shows a recording's position as a marker on a web map in a dialog, after checking that the map
 * provider's home page answers. pShowGPSData asks the checker in force (the network one, or one
 * installed through SetGPSConnectionChecker), and its answer arrives later in
 * pContinueShowGPSData. That method checks the position, the program's key and the API address,
 * builds the page with fMakeGPSHtmlPage and loads it through pLoadHTMLPage. Every path through
 * pContinueShowGPSData ends by emitting GPSDataHandled once.
 */
#include "uFormGPS.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

#if defined(ZOR8_HAVE_WEBENGINE)
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#endif

#include "uPrompter.h"
#include "uViewText.h"

// ---------------------------------------------------------------------------------------------
// Network check

namespace {

// The installed checker, not owned; while it is null GPSConnectionChecker falls back to the
// network one.
TConnectionChecker* gChecker = nullptr;

}  // namespace

void TNetworkConnectionChecker::Check(const QUrl& AUrl, int ATimeoutMs,
                                      std::function<void(bool)> ADone) {
    // The callback lives in shared storage so that each copy of finish sees it emptied after the
    // first call, which keeps ADone to one call.
    auto done = std::make_shared<std::function<void(bool)>>(std::move(ADone));
    auto finish = [done](bool AOk) {
        if (!*done) return;
        // The callback is moved out and cleared before it runs, so a second call to finish, even
        // one made from inside ADone, finds it empty and returns.
        auto f = std::move(*done);
        *done = nullptr;
        f(AOk);
    };
    if (!AUrl.isValid() ||
        (AUrl.scheme() != QLatin1String("http") && AUrl.scheme() != QLatin1String("https"))) {
        // A bad address is still answered later through the event loop, never from inside Check,
        // as the interface promises.
        QTimer::singleShot(0, QCoreApplication::instance(), [finish] { finish(false); });
        return;
    }
    QNetworkRequest request(AUrl);
    // With manual redirects a redirect is itself the server's answer: it carries a status code and
    // so counts as connected.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // If no data moves for ATimeoutMs the reply is aborted with an error and no status, which
    // gives false.
    request.setTransferTimeout(ATimeoutMs);
    // A manager of its own per check, gone when the check has its answer: its network thread
    // is stopped then, with every connection it held (one to a silent server included), rather
    // than left running with them until the program ends. A check is rare (the map page).
    auto* manager = new QNetworkAccessManager(QCoreApplication::instance());
    // HEAD asks only for headers, so no page body is downloaded.
    QNetworkReply* reply = manager->head(request);
    // The manager is the connection's context, so the handler cannot run once the manager is gone.
    QObject::connect(reply, &QNetworkReply::finished, manager, [manager, reply, finish] {
        // Any answer of the server means the network is there, whatever its status.
        const bool ok = reply->error() == QNetworkReply::NoError ||
                        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        // The reply is the manager's child; deleteLater waits until the handler has returned, so
        // reply is still usable in it.
        manager->deleteLater();  // the reply with it
        finish(ok);
    });
}

TConnectionChecker& GPSConnectionChecker() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static TNetworkConnectionChecker network;
    return gChecker ? *gChecker : network;
}

TConnectionChecker* SetGPSConnectionChecker(TConnectionChecker* AChecker) {
    // The caller keeps the returned pointer to put the old checker back later.
    TConnectionChecker* old = gChecker;
    gChecker = AChecker;
    return old;
}

// ---------------------------------------------------------------------------------------------
// Page and texts

QString fGetProgramName(const QString& AProgramPath) {
    // Only the last suffix is dropped: "tool.exe" gives "tool" and "a.b.exe" gives "a.b".
    return QFileInfo(AProgramPath).completeBaseName();
}

// AAppKey keeps its old value when no row matches.
bool fFindBaiDuAppKey(const QString& AProgramName, QString& AAppKey) {
    for (const TBaiDuAppKey& k : BaiDuAppKeys())
        if (k.AppName == AProgramName) {
            AAppKey = k.AppKey;
            return true;
        }
    return false;
}

QString fGPSCoordText(float AValue) {
    return fFormatG15(double(AValue), QLatin1Char('.'));
}

// The key and address go into the page as they are, without escaping, which is why
// pContinueShowGPSData checks both before calling this.
QString fMakeGPSHtmlPage(const QString& AApiUrl, const QString& AKey, const QString& ALon,
                         const QString& ALat) {
    // Longitude comes first, the order the map's Point constructor takes.
    const QString point = ALon + QLatin1Char(',') + ALat;
    const QStringList lines = {
        QStringLiteral("<html>"),
        QStringLiteral("<head>"),
        QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />"),
        QStringLiteral(
            "<meta name=\"viewport\" content=\"initial-scale=1.0, user-scalable=no\" />"),
        QStringLiteral("<script type=\"text/javascript\" src=\"") + AApiUrl +
            QStringLiteral("?v=2.0&ak=") + AKey + QStringLiteral("\"></script>"),
        QStringLiteral("<title>百度地图显示采集地点</title>"),
        QStringLiteral("<style type=\"text/css\">"),
        QStringLiteral("body, html,#allmap {width: 100%;height: 100%;overflow: hidden;margin:0;}"),
        QStringLiteral("</style>"),
        QStringLiteral("</head>"),
        QStringLiteral("<body>"),
        QStringLiteral("<div id=\"allmap\"> </div>"),
        QStringLiteral("</body>"),
        QStringLiteral("</html>"),
        QStringLiteral("<script type=\"text/javascript\">"),
        QStringLiteral("var map = new BMap.Map(\"allmap\");"),
        QStringLiteral("map.enableScrollWheelZoom();"),
        QStringLiteral("map.addControl(new BMap.MapTypeControl());"),
        QStringLiteral("map.centerAndZoom(new BMap.Point(") + point + QStringLiteral("),17);"),
        QStringLiteral("map.addControl(new BMap.NavigationControl());"),
        QStringLiteral("map.clearOverlays();"),
        QStringLiteral("var marker = new BMap.Marker(new BMap.Point(") + point +
            QStringLiteral("));"),
        QStringLiteral("map.addOverlay(marker);"),
        QStringLiteral("</script>"),
    };
    // The trailing CR LF ends the last line as well.
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// Cases 2 and 3 end the caption with a space and case 1 does not; ACaption is left untouched for
// any other language.
bool fGetGPSCaption(int ALanguageID, const QString& ALon, const QString& ALat, QString& ACaption) {
    switch (ALanguageID) {
        case 1:
            ACaption = QStringLiteral("仪表数据采集地点：经度(") + ALon + QStringLiteral(")纬度(") +
                       ALat + QStringLiteral(")");
            return true;
        case 2:
            ACaption = QStringLiteral("Instrument data acquisition location: longitude(") + ALon +
                       QStringLiteral(")latitude(") + ALat + QStringLiteral(") ");
            return true;
        case 3:
            ACaption = QStringLiteral("Lieu de collecte de données de compteur: Longitude(") +
                       ALon + QStringLiteral(") Latitude(") + ALat + QStringLiteral(") ");
            return true;
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------------------------
// TFormGPS

TFormGPS::TFormGPS(QWidget* AParent) : QDialog(AParent) {
    setWindowTitle(QStringLiteral("FormGPS"));
    resize(920, 606);
    // The dialog is deleted when it is closed, so a network answer may arrive after it is gone;
    // pShowGPSData guards against that.
    setAttribute(Qt::WA_DeleteOnClose);
    FLayout = new QVBoxLayout(this);
    FLayout->setContentsMargins(0, 0, 0, 0);
    const QStringList args = QCoreApplication::arguments();
    // The first argument is used when present, and otherwise the executable's own path.
    FProgramName =
        fGetProgramName(args.isEmpty() ? QCoreApplication::applicationFilePath() : args.first());
}

// Both objects are children of the dialog, but they are deleted here in this order so that the
// page, a child of the view, goes before the profile it uses. Both are null if no page was loaded,
// and deleting null does nothing.
TFormGPS::~TFormGPS() {
#if defined(ZOR8_HAVE_WEBENGINE)
    // The page must go before its profile.
    delete WebBrowserGPS;
    WebBrowserGPS = nullptr;
    delete FProfile;
    FProfile = nullptr;
#endif
}

void TFormGPS::pShowDebugMsg(TColor AColor, const QString& AText) {
    // Every message carries the same code, whichever step sent it.
    if (FOnShowDebugMsg) FOnShowDebugMsg(AColor, QStringLiteral("FormGPS.pShowGPSData"), AText);
}

// The valid flag is ignored here.
void TFormGPS::pShowGPSData(bool, float ALongitude, float ALatitude) {
    // If the dialog is closed and deleted before the check answers, the guard turns null and the
    // answer is dropped without touching the dialog.
    QPointer<TFormGPS> self(this);
    GPSConnectionChecker().Check(QUrl(MapHomePageUrl()), MapCheckTimeoutMs(),
                                 [self, ALongitude, ALatitude](bool AConnected) {
                                     if (self)
                                         self->pContinueShowGPSData(AConnected, ALongitude,
                                                                    ALatitude);
                                 });
}

void TFormGPS::pContinueShowGPSData(bool AConnected, float ALongitude, float ALatitude) {
    // Each language prompts in its own words; any other language gets no prompt but still reports
    // false.
    if (!AConnected) {
        switch (FLanguageID) {
            case 1:
                Prompter().Information(
                    this, QStringLiteral("提示"),
                    QStringLiteral("调用百度地图API需联网，网络未连接，请检查网络后重试！"));
                break;
            case 2:
                Prompter().Information(this, QStringLiteral("Prompt"),
                                       QStringLiteral("Calling Baidu maps, API needs networking, "
                                                      "the network is disconnected, please check "
                                                      "the network and try again!"));
                break;
            case 3:
                Prompter().Information(
                    this, QStringLiteral("Pointe"),
                    QStringLiteral("Carte d'appel API de réseau pour réseau n'est pas connecté, "
                                   "veuillez vérifier le réseau Réessayez! "));
                break;
            default:
                break;
        }
        emit GPSDataHandled(false);
        return;
    }
    // NaN or infinite coordinates would give text that is no number in the page script, so they
    // stop here.
    if (!std::isfinite(ALongitude) || !std::isfinite(ALatitude)) {
        emit GPSDataHandled(false);
        return;
    }
    QString key;
    if (!fFindBaiDuAppKey(FProgramName, key)) {
        pShowDebugMsg(clr::Maroon, QStringLiteral("程序名称[") + FProgramName +
                                       QStringLiteral("]没有地图访问密钥."));
        emit GPSDataHandled(false);
        return;
    }
    if (!fIsValidMapKey(key)) {
        pShowDebugMsg(clr::Red,
                      QStringLiteral("程序名称[") + FProgramName +
                          QStringLiteral("]的地图访问密钥含有字母和数字以外的字符,不使用."));
        emit GPSDataHandled(false);
        return;
    }
    const QString api = MapApiUrl();
    if (!fIsValidMapUrl(api)) {
        pShowDebugMsg(clr::Red, QStringLiteral("地图API地址[") + api + QStringLiteral("]无效."));
        emit GPSDataHandled(false);
        return;
    }
    // The coordinates are formatted once, so the page and the caption show the same digits.
    const QString lon = fGPSCoordText(ALongitude);
    const QString lat = fGPSCoordText(ALatitude);
    pLoadHTMLPage(fMakeGPSHtmlPage(api, key, lon, lat));
    QString caption;
    // For an unknown language the title stays as it was.
    if (fGetGPSCaption(FLanguageID, lon, lat, caption)) setWindowTitle(caption);
    emit GPSDataHandled(true);
}

void TFormGPS::pLoadHTMLPage(const QString& AHtml) {
    // Kept even in a build without a web view, so LoadedPage shows what would have been displayed.
    FLoadedPage = AHtml;
#if defined(ZOR8_HAVE_WEBENGINE)
    // The view and its profile are made once; later calls only replace the HTML in the same view.
    if (!WebBrowserGPS) {
        WebBrowserGPS = new QWebEngineView(this);
        // No storage name: an off-the-record profile keeps nothing on disk.
        FProfile = new QWebEngineProfile(this);
        WebBrowserGPS->setPage(new QWebEnginePage(FProfile, WebBrowserGPS));
        FLayout->addWidget(WebBrowserGPS);
    }
    WebBrowserGPS->setHtml(AHtml);
#else
    if (!FFallbackLabel) {
        FFallbackLabel = new QLabel(this);
        // Plain text, so the message is never read as markup.
        FFallbackLabel->setTextFormat(Qt::PlainText);
        FFallbackLabel->setAlignment(Qt::AlignCenter);
        FFallbackLabel->setWordWrap(true);
        FLayout->addWidget(FFallbackLabel);
    }
    FFallbackLabel->setText(QStringLiteral("This build has no web view; the map cannot be shown."));
#endif
}
