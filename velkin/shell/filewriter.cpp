#include "filewriter.h"

#include "filesystem.h"

#include <algorithm>

FileWriter::~FileWriter() {
    finish();
    {
        const std::lock_guard lock(m_lock);
        m_quit = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void FileWriter::post(const QString& path, const QString& content, Encode encode) {
    {
        const std::lock_guard lock(m_lock);
        auto same = std::find_if(m_jobs.begin(), m_jobs.end(),
                                 [&](const Job& j) { return j.path == path; });
        if (same != m_jobs.end())
            *same = Job{path, content, encode};
        else
            m_jobs.push_back(Job{path, content, encode});
        if (!m_thread.joinable())
            m_thread = std::thread(&FileWriter::run, this);
    }
    m_wake.notify_one();
}

void FileWriter::finish(const std::set<QString>& drop) {
    std::unique_lock lock(m_lock);
    std::erase_if(m_jobs, [&](const Job& j) { return drop.count(j.path) > 0; });
    m_idle.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
}

bool FileWriter::takeFailure(const QString& path) {
    const std::lock_guard lock(m_lock);
    return m_failed.erase(path) > 0;
}

void FileWriter::run() {
    std::unique_lock lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_quit || !m_jobs.empty(); });
        if (m_jobs.empty())
            return;
        const Job job = m_jobs.front();
        m_jobs.erase(m_jobs.begin());
        m_busy = true;
        lock.unlock();
        const bool written = m_fs.writeAll(job.path, job.encode(job.content));
        lock.lock();
        m_busy = false;
        if (written)
            m_failed.erase(job.path);
        else
            m_failed.insert(job.path);
        if (m_jobs.empty())
            m_idle.notify_all();
    }
}
