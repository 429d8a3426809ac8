#pragma once

#include "audioreader.h"
#include "cdiodrive.h"

#include <atomic>
#include <memory>
#include <mutex>

// A reader of a real disc in a drive: reads may wait long behind a slow drive, may fail on
// a scratch, and stop for good when the disc goes.
class DiscReader : public AudioReader {
public:
    // Gives up a read in progress and every later one, from another thread.
    virtual void cancel() = 0;
    // The disc is no longer there (the tray opened, the drive went): failures are not
    // damage to read around.
    virtual bool gone() const = 0;
};

// A drive's sectors for the reader thread, each read queued on the drive's own thread.
class DriveReader : public DiscReader {
public:
    explicit DriveReader(std::shared_ptr<CdioDrive> drive);
    bool read(qint64 sector, int count, char* out) override;
    void cancel() override;
    bool gone() const override;

private:
    const std::shared_ptr<CdioDrive> m_keep;
    CdioDrive& m_drive;
    mutable std::mutex m_mutex;
    std::shared_ptr<CdioDrive::Read> m_current;
    bool m_cancelled = false;
    std::atomic<bool> m_lost = false;
};
