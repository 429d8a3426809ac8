#include "pathstyle.h"

PathStyle PathStyle::host() {
#ifdef _WIN32
    return windows();
#else
    return posix();
#endif
}

bool PathStyle::isRoot(const QString& dir) const {
    if (isWindows())
        return dir.size() <= 3 && dir.endsWith('\\');
    return dir == "/";
}

QString PathStyle::join(const QString& dir, const QString& name) const {
    if (isWindows())
        return dir.size() > 3 ? dir + '\\' + name : dir + name;
    return dir.endsWith('/') ? dir + name : dir + '/' + name;
}

QString PathStyle::withTrailingSeparator(const QString& dir) const {
    if (isWindows())
        return dir.size() > 3 ? dir + '\\' : dir;
    return dir.endsWith('/') ? dir : dir + '/';
}

QString PathStyle::baseName(const QString& path) const {
    return path.mid(path.lastIndexOf(separator()) + 1);
}

QString PathStyle::driveOf(const QString& path, const QStringList& volumes) const {
    if (isWindows())
        return path.left(3);
    QString best = "/";
    for (const QString& v : volumes) {
        QString root = withTrailingSeparator(v);
        if ((path == v || path.startsWith(root)) && v.size() > best.size())
            best = v;
    }
    return best;
}

QString PathStyle::parentOf(const QString& dir) const {
    if (isRoot(dir))
        return dir;
    int i = dir.lastIndexOf(separator());
    if (i < 0)
        return dir;
    if (isWindows())
        return dir.left(i + 1).size() <= 3 ? dir.left(i + 1) : dir.left(i);
    return i == 0 ? QString("/") : dir.left(i);
}
