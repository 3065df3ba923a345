#include "store_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace store_file {

std::string Path(const profile_files::Places& places) {
    if (places.stateFolder.empty()) return {};
    const QString settings =
        QDir::cleanPath(QDir::current().absoluteFilePath(
            QFile::decodeName(profile_files::SettingsFilePath(places).c_str())));
    const QByteArray key =
        QCryptographicHash::hash(QFile::encodeName(settings), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    return places.stateFolder + "/morvent-" + key.toStdString() + ".db";
}

}  // namespace store_file
