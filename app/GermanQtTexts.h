#pragma once

class QCoreApplication;

// Qt's own texts (the save dialog, the edit and page view menus, key names) in German, as every
// other text of the program is, whatever language the user's locale names. Returns false when
// Qt's German translations are not installed; those texts then stay English.
bool useGermanQtTexts(QCoreApplication& application);
