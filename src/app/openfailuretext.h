#pragma once

#include <QString>

// The box shown when an entry cannot be opened or started: "ГЛЮК!", a carriage
// return, "Помилка відкриття." and, when there is one, the address to write to.
QString OpenFailureText(const QString &supportAddress);

// The support address this build was configured with; empty when none was.
QString ConfiguredSupportAddress();
