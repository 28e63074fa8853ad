/*
 * Keeps, for each kind of dialog, the folder last picked under the profile's "Dialog Folders"
 * section. start tries that folder, then the fallback, then home; startFile builds on start, and
 * remember writes back through the profile.
 */
#include "dialog_folders.h"

#include <QDir>
#include <QFileInfo>

#include "platform/profile_store.h"

namespace quenlor {

namespace {
constexpr const char* kSection = "Dialog Folders";

// A relative path is refused, since QFileInfo would resolve it against the working directory.
bool isFolder(const QString& path) {
    const QFileInfo info(path);
    return !path.isEmpty() && info.isAbsolute() && info.isDir();
}
}  // namespace

QString DialogFolders::start(const QString& kind, const QString& fallback) const {
    if (profile_) {
        const QString kept = QString::fromStdString(profile_->getString(kSection, kind.toStdString()));
        if (isFolder(kept)) return QDir::cleanPath(kept);
    }
    if (isFolder(fallback)) return QDir::cleanPath(fallback);
    return QDir::homePath();
}

QString DialogFolders::startFile(const QString& kind, const QString& suggested, const QString& fallback) const {
    // An absolute suggestion comes back unchanged, even when its folder is gone.
    if (QFileInfo(suggested).isAbsolute()) return suggested;
    const QString folder = start(kind, fallback);
    return suggested.isEmpty() ? folder : QDir(folder).filePath(suggested);
}

void DialogFolders::remember(const QString& kind, const QString& chosen) {
    if (!profile_ || chosen.isEmpty()) return;
    const QFileInfo info(chosen);
    if (!info.isAbsolute()) return;
    // A picked file keeps its containing folder; a picked folder is kept itself.
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    profile_->writeString(kSection, kind.toStdString(), QDir::cleanPath(folder).toStdString());
}

}  // namespace quenlor
