#include "drivecaptions.h"

#include <algorithm>

namespace {

bool isDevice(const QString& d) {
    return d.startsWith("/dev/");
}

// The last n parts of a path (all of them when it has fewer).
QString tail(const QStringList& parts, qsizetype n) {
    return parts.mid(std::max<qsizetype>(0, parts.size() - n)).join('/');
}

} // namespace

QStringList driveCaptions(const QStringList& drives) {
    std::vector<QStringList> parts;
    for (const QString& d : drives)
        parts.push_back(d.split('/', Qt::SkipEmptyParts));
    QStringList out;
    for (qsizetype i = 0; i < drives.size(); ++i) {
        const QStringList& mine = parts[size_t(i)];
        auto clashes = [&](qsizetype n) {
            for (qsizetype j = 0; j < drives.size(); ++j)
                if (j != i && !isDevice(drives[j]) && tail(mine, n) == tail(parts[size_t(j)], n))
                    return true;
            return false;
        };
        qsizetype n = 1;
        while (n <= mine.size() && clashes(n))
            ++n;
        // A device, or an image that the folders it has cannot tell apart: the whole path.
        out << (isDevice(drives[i]) || n > mine.size() ? drives[i] : tail(mine, n));
    }
    return out;
}
