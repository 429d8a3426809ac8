#pragma once

class QCoreApplication;

// The toolkit's own texts (standard buttons, context menus) in Japanese, as the rest of the
// interface is, whatever the system's language: Qt's qtbase_ja catalogue. False where it is not
// installed (qt6-translations-l10n); the texts stay English then.
bool installQtTranslations(QCoreApplication& app);
