#pragma once
// The GPS map window: shows where a recording was made as a marker on the map provider's web map.
//
// The page is made by a pure function (fMakeGPSHtmlPage) and loaded into a web view with an
// off-the-record profile. Before it, the provider's home page is asked whether the network is
// there, asynchronously and with a time-out, through a replaceable checker.

#include <QDialog>
#include <QString>
#include <QUrl>
#include <functional>

#include "uBaseDef.h"
#include "uGPSSettings.h"

class QLabel;
class QVBoxLayout;
class QWebEngineProfile;
class QWebEngineView;

// ---------------------------------------------------------------------------------------------
// Network check

class TConnectionChecker {
public:
    virtual ~TConnectionChecker() = default;
    // Calls ADone exactly once, later, on the main thread: true when AUrl answered within
    // ATimeoutMs (any answer of the server counts).
    virtual void Check(const QUrl& AUrl, int ATimeoutMs, std::function<void(bool)> ADone) = 0;
};

// The check over the network: a HEAD request that is abandoned after the time-out.
class TNetworkConnectionChecker : public TConnectionChecker {
public:
    void Check(const QUrl& AUrl, int ATimeoutMs, std::function<void(bool)> ADone) override;
};

// The checker in force: the network one unless another was installed.
TConnectionChecker& GPSConnectionChecker();
// Installs AChecker (not owned; nullptr restores the network one); returns the one it replaces.
TConnectionChecker* SetGPSConnectionChecker(TConnectionChecker* AChecker);

// ---------------------------------------------------------------------------------------------
// Page and texts

// The file name of a program path without folder and extension.
QString fGetProgramName(const QString& AProgramPath);
// The access key of the first row of the key table whose program name equals AProgramName
// exactly (case-sensitive); false when there is none.
bool fFindBaiDuAppKey(const QString& AProgramName, QString& AAppKey);
// A coordinate as written into the page and the caption: the general form with up to 15
// significant digits of the value widened to double, always with "." (116.39f ->
// "116.389999389648").
QString fGPSCoordText(float AValue);
// The map page: the API loader AApiUrl + "?v=2.0&ak=" + AKey, a full-window map centred on the
// point "ALon,ALat" at zoom 17 with one marker. Lines end in CR LF.
QString fMakeGPSHtmlPage(const QString& AApiUrl, const QString& AKey, const QString& ALon,
                         const QString& ALat);
// The window caption for a language (1, 2, 3); false (no caption) for any other language.
bool fGetGPSCaption(int ALanguageID, const QString& ALon, const QString& ALat, QString& ACaption);

// ---------------------------------------------------------------------------------------------

class TFormGPS : public QDialog {
    Q_OBJECT
public:
    explicit TFormGPS(QWidget* AParent = nullptr);
    ~TFormGPS() override;

    void SetLanguageID(int ALanguageID) { FLanguageID = ALanguageID; }
    int LanguageID() const { return FLanguageID; }
    void SetOnShowDebugMsg(TShowMsgEvent AHandler) { FOnShowDebugMsg = std::move(AHandler); }
    // Name by which the key is chosen; the running program's file name unless set.
    void SetProgramName(const QString& AName) { FProgramName = AName; }

    // Checks the network, then builds and loads the page and sets the caption. The valid flag is
    // the caller's business (it chose the position); a position that is not finite, a program
    // without a key, or a key or address that may not go into the page loads nothing.
    void pShowGPSData(bool AValid, float ALongitude, float ALatitude);
    // Shows AHtml in the web view (created on first use).
    virtual void pLoadHTMLPage(const QString& AHtml);

    // The page loaded last (empty when none).
    const QString& LoadedPage() const { return FLoadedPage; }

signals:
    // After the network check and what followed it.
    void GPSDataHandled(bool APageLoaded);

private:
    void pContinueShowGPSData(bool AConnected, float ALongitude, float ALatitude);
    void pShowDebugMsg(TColor AColor, const QString& AText);

    int FLanguageID = 0;
    QString FProgramName;
    QString FLoadedPage;
    TShowMsgEvent FOnShowDebugMsg;
    QVBoxLayout* FLayout = nullptr;
    QLabel* FFallbackLabel = nullptr;
    QWebEngineView* WebBrowserGPS = nullptr;
    QWebEngineProfile* FProfile = nullptr;
};
