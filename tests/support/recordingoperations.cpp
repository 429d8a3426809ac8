#include "recordingoperations.h"

bool RecordingOperations::handOn(const QString& name, const QString& argument) {
    const QString call = argument.isNull() ? name : name + ' ' + argument;
    calls << call;
    if (const auto it = instead.constFind(name); it != instead.cend()) {
        it.value()(call);
        return false;
    }
    return next != nullptr;
}

void RecordingOperations::OpenAndFollow(const QString& path) {
    if (handOn("OpenAndFollow", path))
        next->OpenAndFollow(path);
}

void RecordingOperations::FileStateSet(const QString& path) {
    if (handOn("FileStateSet", path))
        next->FileStateSet(path);
}

void RecordingOperations::FileMPSet(const QString& path) {
    if (handOn("FileMPSet", path))
        next->FileMPSet(path);
}

void RecordingOperations::PathMove(const QString& path) {
    if (handOn("PathMove", path))
        next->PathMove(path);
}

void RecordingOperations::startDirectory(const QString& dir) {
    if (handOn("startDirectory", dir))
        next->startDirectory(dir);
}

void RecordingOperations::RReload() {
    if (handOn("RReload"))
        next->RReload();
}

void RecordingOperations::copyToBookmark(int n) {
    if (handOn("copyToBookmark", QString::number(n)))
        next->copyToBookmark(n);
}

void RecordingOperations::stateChanged() {
    if (handOn("stateChanged"))
        next->stateChanged();
}

void RecordingOperations::unloading() {
    if (handOn("unloading"))
        next->unloading();
}
