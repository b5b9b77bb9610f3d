/*
 * Turns an errno value into a German sentence through one switch over constant texts. It keeps no
 * state, and a number without a case goes to the C library.
 */
#include "Platform/SystemError.h"

#include <cerrno>
#include <cstring>

namespace SystemError {

QString describe(int code) {
    switch (code) {
    case ENOENT:
        return QStringLiteral("Die Datei oder der Ordner existiert nicht.");
    case EEXIST:
        return QStringLiteral("Dort liegt schon etwas mit diesem Namen.");
    case EACCES:
    case EPERM:
        return QStringLiteral("Dafür fehlen die Zugriffsrechte.");
    case ENOSPC:
        return QStringLiteral("Auf dem Laufwerk ist kein Platz mehr.");
    case EDQUOT:
        return QStringLiteral("Das Speicherkontingent ist ausgeschöpft.");
    case EROFS:
        return QStringLiteral("Das Laufwerk ist nur lesbar.");
    case ENOTDIR:
        return QStringLiteral("Ein Teil des Pfades ist kein Ordner.");
    case EISDIR:
        return QStringLiteral("Das Ziel ist ein Ordner.");
    case ENOTEMPTY:
        return QStringLiteral("Der Ordner ist nicht leer.");
    case ENAMETOOLONG:
        return QStringLiteral("Der Name ist zu lang.");
    case ELOOP:
        return QStringLiteral("Zu viele verkettete Verknüpfungen.");
    case EBUSY:
        return QStringLiteral("Die Datei oder der Ordner wird gerade benutzt.");
    case EXDEV:
        return QStringLiteral("Ziel und Quelle liegen auf verschiedenen Laufwerken.");
    case EINVAL:
        return QStringLiteral("Der Vorgang ist hier nicht möglich.");
    case EIO:
        return QStringLiteral("Beim Lesen oder Schreiben trat ein Ein-/Ausgabefehler auf.");
    // On Linux ENOTSUP and EOPNOTSUPP are the same number, so this case answers both, and a second
    // label for EOPNOTSUPP would not compile.
    case ENOTSUP:
        return QStringLiteral("Diese Art von Datei lässt sich nicht kopieren.");
    default:
        // strerror answers in the locale's encoding, hence the local 8-bit decoding. Zero has no
        // case either and gives the library's text for success, not an empty string.
        return QString::fromLocal8Bit(std::strerror(code));
    }
}

} // namespace SystemError
