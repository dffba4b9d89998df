#pragma once
// The windows the program makes at start besides the main window: the window of sensor
// parameter sets (FormSensorSN), made hidden right after the main window and kept until the
// program ends. The templet page opens a window of its own; this one is the program's global.

#include <memory>

class TFormSensorSN;

class TStartForms {
public:
    TStartForms();
    ~TStartForms();
    TStartForms(const TStartForms&) = delete;
    TStartForms& operator=(const TStartForms&) = delete;

private:
    std::unique_ptr<TFormSensorSN> FFormSensorSN;
};
