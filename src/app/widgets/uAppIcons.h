#pragma once
// Pictures of the main window, drawn in code: the tab images of the meter states and the tool
// button images.

#include <QIcon>
#include <QList>
#include <QString>

class QPainter;

// Tab images by index: 0 update mode, 1 ready, 2 acquiring, 3 run state 2, 4 acquiring at high
// speed, 5 unused, 6 the CSV-file page.
QList<QIcon> fMeterStateImages();

// Image of a tool button by its name ("sbRun", "sbSave", ...); an empty icon for other names.
QIcon fToolButtonImage(const QString& AName);

// A tool button's picture drawn by APicture on a 24 x 24 grid (a view's, uRunDataViewKinds.h);
// an empty icon without one.
QIcon fPictureIcon(void (*APicture)(QPainter&));

// The program's icon.
QIcon fAppIcon();
