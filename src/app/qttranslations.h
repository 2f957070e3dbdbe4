#pragma once

class QCoreApplication;

// Qt's own texts (standard buttons, the folder picker, the progress dialog) in
// Ukrainian, as the rest of the window speaks, whatever the user's locale is.
// Without Qt's translation files installed they stay in English.
void InstallQtTranslations(QCoreApplication &app);
