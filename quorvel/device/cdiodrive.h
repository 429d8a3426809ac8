#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

typedef struct _CdIo CdIo_t;

// One CD drive, driven from a thread of its own through one libcdio handle, kept open
// while the drive is there. A drive carries out one command at a time, so every command
// goes through this thread: reads for the player in the order they come, and once a second
// one status question (tray, disc), which is how a disc put in or changed is noticed and
// its table of contents and CD-Text read, before anything of it is played. The window's
// thread only ever reads what the drive last reported.
class CdioDrive {
public:
    struct Track {
        qint64 start = 0; // first sector
        qint64 count = 0; // sectors
        bool audio = true;
        QString title, performer;
    };
    struct Report {
        bool known = false;   // asked at least once
        bool present = false; // the device opens
        bool trayOpen = false;
        bool disc = false;       // a disc in the closed tray
        bool tocPending = false; // a disc is there, its table not read yet
        quint64 serial = 0;      // one more for each disc read: a swap shows as a new number
        std::shared_ptr<const std::vector<Track>> tracks; // of disc serial; null without
        qint64 discEnd = 0;
    };
    static constexpr int kStatusMs = 1000;

    // Starts the drive's thread, which keeps the drive alive as long as it runs.
    static std::shared_ptr<CdioDrive> start(const QString& path);
    ~CdioDrive();
    CdioDrive(const CdioDrive&) = delete;
    CdioDrive& operator=(const CdioDrive&) = delete;
    // Ends the thread after the command under way, without waiting for it: a scratched
    // disc's read may take many seconds more.
    void shut();

    const QString& path() const { return m_path; }
    Report report() const;
    // Waits at most ms for the drive to have been asked and a disc's table to be read.
    Report settled(int ms) const;

    // A read for the player, served in turn. Another thread may cancel it while it waits.
    class Read;
    std::shared_ptr<Read> read(qint64 sector, int count);
    // Waits for the read; false when it failed or was cancelled.
    bool wait(Read& r, char* out);
    void cancel(Read& r);
    // The last read failed because no disc was there to read.
    bool lost(const Read& r) const;

private:
    explicit CdioDrive(const QString& path) : m_path(path) {}
    void run();
    void askStatus();
    void readDisc();
    void serve(const Read& r, std::vector<char>& data, bool& ok, bool& noDisc);
    void publish();

    const QString m_path;
    CdIo_t* m_cdio = nullptr; // the drive thread's alone
    bool m_tocRead = false;   // m_cdio has read a table, which libcdio keeps
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_wake;
    Report m_report;
    std::deque<std::shared_ptr<Read>> m_queue;
    bool m_quit = false;
};
