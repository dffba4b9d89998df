#pragma once
// For the fuzz targets that make widgets (the Setup dialog and its pages): the one QApplication of
// the process, offscreen unless QT_QPA_PLATFORM says otherwise. Made before anything that would
// make a QCoreApplication in its place.

#include <QApplication>

namespace fuzzgui {

inline void EnsureGuiApp(const char* AName) {
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(AName), nullptr};
    static QApplication* app = [] {
        if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);  // never destroyed: widgets may outlive main
    }();
    (void)app;
}

}  // namespace fuzzgui
