#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

/// Telling a file in code page 866, as the exchange and user data files must be, from one
/// in another code page that a text editor or another program may have left: read as 866,
/// such a file loads with every Russian letter garbled.
namespace CodePage {

enum class Guess
{
    Cp866,       ///< code page 866, or only ASCII: readable as it is
    Utf8,        ///< UTF-8, with or without its byte order mark
    Utf16,       ///< UTF-16, little or big endian
    Windows1251, ///< the Windows Cyrillic code page
};

/// How many bytes from a file's start guess() needs at most: enough lines to tell.
inline constexpr qsizetype SampleBytes = 64 * 1024;

/// What the bytes of a file's start (`sample`, up to SampleBytes, possibly cut inside a
/// character) seem to be written in. Only a clear sign of another code page counts: the
/// letters of a genuine 866 file never form one, so such a file is never taken for another.
Guess guess(const QByteArray& sample);

/// The code page's name for the operator: "UTF-8", "UTF-16", "Windows-1251".
QString name(Guess guess);

/// The refusal of a file in another code page: "Файл\r\n<path>\r\nпо-видимому, в кодировке
/// UTF-8, а нужна 866."
QString wrongCodePageMessage(const QString& path, Guess guess);

/// Reads the start of the file at `path` and guesses its code page; Cp866 also when the
/// file cannot be read (its reader then tells why).
Guess guessFile(const QString& path);

} // namespace CodePage
