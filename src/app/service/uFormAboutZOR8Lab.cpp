#include "uFormAboutZOR8Lab.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "uAppDataDef.h"
#include "uAppIcons.h"
#include "uCommonFunc.h"
#include "uIniFile.h"
#include "uPublic.h"

TFormAboutZOR8Lab::TFormAboutZOR8Lab(QWidget* AOwner) : QDialog(AOwner) {
    setObjectName(QStringLiteral("FormAboutZOR8Lab"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(fAppIcon().pixmap(64, 64));
    Image1->setFixedSize(64, 64);
    auto label = [this](const char* AName) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(AName));
        l->setTextFormat(Qt::PlainText);
        return l;
    };
    auto* title = label("LabelTitle");
    title->setText(QStringLiteral("ZOR8-Lab"));
    QFont tf = title->font();
    // The title is six points larger than the default font and bold.
    tf.setPointSize(tf.pointSize() + 6);
    tf.setBold(true);
    title->setFont(tf);
    LabelVersion = label("LabelVersion");
    LabelZOR8Version = label("LabelZOR8Version");
    LabelCopyRight = label("LabelCopyRight");
    LabelCopyRight->setText(QStringLiteral("Copyright © ZOR8-Lab. All rights reserved."));
    LinkLabelForHarbent = new QLabel(this);
    LinkLabelForHarbent->setObjectName(QStringLiteral("LinkLabelForHarbent"));
    LinkLabelForHarbent->setTextFormat(Qt::RichText);
    // Qt does not open the link itself; it emits linkActivated, so every click passes the scheme
    // check in the handler.
    LinkLabelForHarbent->setOpenExternalLinks(false);
    LinkLabelForHarbent->setTextInteractionFlags(Qt::LinksAccessibleByMouse |
                                                 Qt::LinksAccessibleByKeyboard);
    BtnOK = new QPushButton(this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);

    auto* version = new QHBoxLayout;
    version->addWidget(LabelVersion);
    version->addWidget(LabelZOR8Version);
    version->addStretch(1);
    auto* text = new QVBoxLayout;
    text->addWidget(title);
    text->addLayout(version);
    text->addWidget(LabelCopyRight);
    text->addWidget(LinkLabelForHarbent);
    auto* top = new QHBoxLayout;
    top->addWidget(Image1, 0, Qt::AlignTop);
    top->addSpacing(16);
    top->addLayout(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnOK);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(20, 20, 20, 14);
    lay->addLayout(top);
    lay->addSpacing(14);
    lay->addLayout(buttons);

    connect(BtnOK, &QPushButton::clicked, this, &TFormAboutZOR8Lab::BtnOKClick);
    connect(LinkLabelForHarbent, &QLabel::linkActivated, this,
            &TFormAboutZOR8Lab::LinkLabelForHarbentLinkClick);
    FormCreate();
}

void TFormAboutZOR8Lab::FormCreate() {
    const TComponentTitleName& t = gComponentTitleName;
    setWindowTitle(t.FormTitleAboutLab);
    const QString link = fMakeLinkText(fMakerWebAddress(), t.LinkToHarbent);
    LinkLabelForHarbent->setText(link);
    // With no usable address, the label is hidden and takes no space.
    LinkLabelForHarbent->setVisible(!link.isEmpty());
    BtnOK->setText(t.bOK);
    LabelVersion->setText(t.Version);
    GetExeFileVersion(gAppVersion);
    LabelZOR8Version->setText(QStringLiteral("%1.%2.%3.%4")
                                  .arg(gAppVersion[0])
                                  .arg(gAppVersion[1])
                                  .arg(gAppVersion[2])
                                  .arg(gAppVersion[3]));
}

void TFormAboutZOR8Lab::BtnOKClick() {
    accept();
}

void TFormAboutZOR8Lab::LinkLabelForHarbentLinkClick(const QString& ALink) {
    // StrictMode rejects malformed text. Any scheme other than http or https is ignored without a
    // message.
    const QUrl url(ALink, QUrl::StrictMode);
    if (url.isValid() &&
        (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")))
        QDesktopServices::openUrl(url);
}

QString TFormAboutZOR8Lab::fMakerWebAddress() {
    // The value is trimmed, so spaces around the address in the file do not fail the check.
    return SettingsFile()
        .ReadString(QStringLiteral("System"), QStringLiteral("MakerWebAddress"), QString())
        .trimmed();
}

QString TFormAboutZOR8Lab::fMakeLinkText(const QString& AAddress, const QString& ACaption) {
    const QUrl url(AAddress, QUrl::StrictMode);
    if (AAddress.isEmpty() || !url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return QString();
    // With no caption, the address itself is the link text.
    const QString caption = ACaption.isEmpty() ? AAddress : ACaption;
    return QStringLiteral("<a href=\"%1\">%2</a>")
        .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), caption.toHtmlEscaped());
}
