#pragma once
// The program's about box: version, copyright line and, when an address is set in the settings,
// a link to the maker's web site.

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

class TFormAboutZOR8Lab : public QDialog {
    Q_OBJECT
public:
    explicit TFormAboutZOR8Lab(QWidget* AOwner = nullptr);

    void BtnOKClick();
    // Opens the link's target with the desktop's default handler.
    void LinkLabelForHarbentLinkClick(const QString& ALink);

    // The maker's web address: [System] MakerWebAddress of the settings file, empty by default.
    // Only http and https addresses are used.
    static QString fMakerWebAddress();
    // The link label's text: an anchor with the caption when the address is usable, else empty.
    static QString fMakeLinkText(const QString& AAddress, const QString& ACaption);

    QLabel* Image1 = nullptr;
    QLabel* LabelVersion = nullptr;
    QLabel* LabelZOR8Version = nullptr;
    QLabel* LabelCopyRight = nullptr;
    QLabel* LinkLabelForHarbent = nullptr;
    QPushButton* BtnOK = nullptr;

private:
    void FormCreate();
};
