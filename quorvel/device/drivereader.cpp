#include "drivereader.h"

DriveReader::DriveReader(std::shared_ptr<CdioDrive> drive)
    : m_keep(std::move(drive)), m_drive(*m_keep) {}

bool DriveReader::read(qint64 sector, int count, char* out) {
    std::shared_ptr<CdioDrive::Read> r;
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled)
            return false;
        r = m_current = m_drive.read(sector, count);
    }
    const bool ok = m_drive.wait(*r, out);
    m_lost = !ok && m_drive.lost(*r);
    std::lock_guard lock(m_mutex);
    m_current.reset();
    return ok;
}

void DriveReader::cancel() {
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    if (m_current)
        m_drive.cancel(*m_current);
}

bool DriveReader::gone() const {
    std::lock_guard lock(m_mutex);
    return m_cancelled || m_lost;
}
