/*
 * Owns the hidden sensor-set window and publishes its pointer globally.
 */
#include "uStartForms.h"

#include "uFormSensorSN.h"

TStartForms::TStartForms() : FFormSensorSN(std::make_unique<TFormSensorSN>()) {
    FormSensorSN = FFormSensorSN.get();
}

TStartForms::~TStartForms() = default;
