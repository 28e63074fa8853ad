#pragma once
// Where a program's file dialogs start: the folder last used for the same
// kind of file, kept in the profile; before that the given fallback (the
// project's folder, say) or the user's home. Never the process's working
// directory, which for a program started from the desktop means nothing.
#include <QString>

namespace quenlor {

class ProfileStore;

class DialogFolders {
public:
    // `profile` null: nothing is remembered.
    explicit DialogFolders(ProfileStore* profile) : profile_(profile) {}

    // A folder that exists, as an absolute path.
    QString start(const QString& kind, const QString& fallback = {}) const;
    // `suggested` (a bare file name, or empty) placed in start(kind, fallback);
    // a suggestion that already names a folder stays as it is.
    QString startFile(const QString& kind, const QString& suggested, const QString& fallback = {}) const;
    // Keeps the folder of `chosen`, a file or a folder the user picked.
    void remember(const QString& kind, const QString& chosen);

private:
    ProfileStore* profile_;
};

}  // namespace quenlor
