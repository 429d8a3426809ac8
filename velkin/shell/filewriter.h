#pragma once

#include <QString>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

class FileSystem;

// Encodes and writes files on a thread of its own, so the window's thread only hands over the
// content (a shared string, no copy) and goes on. A newer content for a path supersedes one
// still waiting; each write is the file system's own replacement, whole or not at all.
class FileWriter {
public:
    using Encode = QByteArray (*)(const QString&);
    explicit FileWriter(FileSystem& fs) : m_fs(fs) {}
    // Writes what still waits, then ends the thread.
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    void post(const QString& path, const QString& content, Encode encode);
    // Drops what waits for these paths, then waits for the rest and the write under way.
    void finish(const std::set<QString>& drop = {});
    // True once after a write to path failed.
    bool takeFailure(const QString& path);

private:
    struct Job {
        QString path, content;
        Encode encode;
    };
    void run();

    FileSystem& m_fs;
    std::mutex m_lock;
    std::condition_variable m_wake, m_idle;
    std::vector<Job> m_jobs;
    std::set<QString> m_failed;
    bool m_busy = false, m_quit = false;
    std::thread m_thread; // started at the first post
};
