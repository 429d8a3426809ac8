// A CD drive at the system-call boundary, preloaded (LD_PRELOAD) into a program under test:
// stat, open, fstat, close, realpath and the ioctls libcdio's Linux driver sends to a drive
// are answered for one device path from a disc description, every other call goes on to the
// C library. VIRTUAL_DRIVE names a control file that the test rewrites (by rename) to change
// what the drive holds and how it behaves; VIRTUAL_DRIVE_LOG, where each command is logged.
// Commands are served one at a time in the order they arrive, as a drive does.
//
// Control file, one setting a line:
//   path /dev/sr0          the device served (default /dev/sr0)
//   disc FILE.drive|none   the disc in the tray (a description written by the tests)
//   tray open|closed
//   gone 0|1               the drive unplugged: no device at the path, open handles fail
//   read_ms N              each READ CD takes N ms
//   probe_ms N             each status question (GET EVENT STATUS) takes N ms: a drive
//                          spinning a disc up
//   speed X                each READ CD takes as long as playing its sectors at X times
//   bad FIRST LAST         sectors FIRST..LAST cannot be read (any number of lines)
//   bad_ms N               an unreadable read fails after N ms
//
// Disc description (discimage::writeDrive): "data BIN", "mcn DIGITS", "session2 LBA",
// "leadout LBA", "cdtext FILE" (raw READ TOC format 5 packs), and per track
// "track N audio|data LBA SECTORS FILESECTOR".
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// RTLD_NEXT finds the definition after this library's own, so the wrappers below reach the C
// library and not themselves.
template <typename F> F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using OpenFn = int (*)(const char*, int, ...);
using StatFn = int (*)(const char*, struct stat*);
using FstatFn = int (*)(int, struct stat*);
using CloseFn = int (*)(int);
using IoctlFn = int (*)(int, unsigned long, ...);
using RealpathFn = char* (*)(const char*, char*);

// Looked up on first use and kept; a static inside a function is initialised once even when
// several threads arrive together.
OpenFn realOpen() {
    static OpenFn f = next<OpenFn>("open");
    return f;
}
OpenFn realOpen64() {
    static OpenFn f = next<OpenFn>("open64");
    return f;
}
StatFn realStat() {
    static StatFn f = next<StatFn>("stat");
    return f;
}
StatFn realLstat() {
    static StatFn f = next<StatFn>("lstat");
    return f;
}
FstatFn realFstat() {
    static FstatFn f = next<FstatFn>("fstat");
    return f;
}
CloseFn realClose() {
    static CloseFn f = next<CloseFn>("close");
    return f;
}
IoctlFn realIoctl() {
    static IoctlFn f = next<IoctlFn>("ioctl");
    return f;
}
RealpathFn realRealpath() {
    static RealpathFn f = next<RealpathFn>("realpath");
    return f;
}

// A raw audio sector: 44100 samples a second of 4 bytes each, at 75 sectors a second, is 176400 /
// 75 = 2352 bytes.
constexpr int kSectorBytes = 2352;

// lba is where the track starts on the disc, fileSector where it starts in the data file. With lba
// 1000 and fileSector 800, disc sector 1010 is file sector 810, at byte 810 * 2352 = 1905120.
struct Track {
    int number = 0;
    bool audio = true;
    long lba = 0, sectors = 0, fileSector = 0;
};

// No tracks means no disc, see hasDisc(). session2 is 0 on a disc with one session. Tracks must be
// listed in ascending order, because the TOC replies take the first and last numbers from the ends
// of the vector.
struct Disc {
    std::string data;
    std::string mcn;
    long session2 = 0, leadout = 0;
    std::vector<Track> tracks;
    std::vector<unsigned char> cdtext;
};

// refresh() fills a new one each time it reads the control file, so a setting whose line is left
// out goes back to its default here.
struct Settings {
    std::string path = "/dev/sr0";
    std::string disc; // description file, empty for none
    bool trayOpen = false;
    bool gone = false;
    long readMs = 0;
    long probeMs = 0;
    double speed = 0;
    long badMs = 0;
    std::vector<std::pair<long, long>> bad;
};

// Sense keys and codes of the answers that fail.
struct Sense {
    unsigned char key = 0, asc = 0, ascq = 0;
};
constexpr Sense kNotReady{0x02, 0x3A, 0x00};    // medium not present
constexpr Sense kTrayOpen{0x02, 0x3A, 0x02};    // medium not present, tray open
constexpr Sense kMediumError{0x03, 0x11, 0x05}; // L-EC uncorrectable error
constexpr Sense kIllegal{0x05, 0x24, 0x00};     // invalid field in CDB
constexpr Sense kIllegalMode{0x05, 0x64, 0x00}; // illegal mode for this track
constexpr Sense kOutOfRange{0x05, 0x21, 0x00};  // logical block address out of range

// m_ticketMutex orders the commands, m_stateMutex guards the settings and the disc, m_fdMutex the
// set of descriptors. Ioctls take a Turn; open, stat and realpath hold the state lock only
// briefly, so they are answered while a slow read is waiting.
class Drive {
public:
    // Served in arrival order: a ticket each, the lowest ticket goes. The settings' lock is
    // held while a command looks at them, and let go while it waits on the "mechanism".
    struct Turn {
        // With tickets 5, 6 and 7 drawn and m_serving at 5, the holder of 5 runs and the others
        // sleep. The ticket lock is dropped before the state lock is taken, so callers can queue
        // up during a command. refresh() comes last, so that a command sees the settings as they
        // are when its turn comes.
        explicit Turn(Drive& d) : m_d(d) {
            {
                std::unique_lock ticket(d.m_ticketMutex);
                const unsigned long mine = d.m_nextTicket++;
                d.m_turn.wait(ticket, [&] { return d.m_serving == mine; });
            }
            m_state = std::unique_lock(d.m_stateMutex);
            d.m_current = &m_state;
            d.refresh();
        }
        // m_current is cleared before the next ticket is served, since the next Turn points it at
        // its own lock. The waiters look for different numbers, so notify_one could wake one whose
        // number has not come and leave the right one asleep.
        ~Turn() {
            m_d.m_current = nullptr;
            m_state.unlock();
            std::lock_guard ticket(m_d.m_ticketMutex);
            ++m_d.m_serving;
            m_d.m_turn.notify_all();
        }
        Drive& m_d;
        std::unique_lock<std::mutex> m_state;
    };

    bool active() {
        const char* c = std::getenv("VIRTUAL_DRIVE");
        return c && *c;
    }
    // Neither waits for the drive: a program's other files never queue behind a slow read.
    bool isPath(const char* p) {
        if (!p || !active())
            return false;
        std::lock_guard lock(m_stateMutex);
        refresh();
        // Compared as text: another spelling of the path, or a link to it, goes on to the C
        // library.
        return m_s.path == p;
    }
    bool present() {
        std::lock_guard lock(m_stateMutex);
        refresh();
        return !m_s.gone;
    }
    // The descriptors have a lock of their own, so fstat, close and ioctl on other files neither
    // touch the settings nor reread the control file.
    bool isFd(int fd) {
        std::lock_guard lock(m_fdMutex);
        return m_fds.count(fd) != 0;
    }
    void addFd(int fd) {
        std::lock_guard lock(m_fdMutex);
        m_fds.insert(fd);
    }
    void dropFd(int fd) {
        std::lock_guard lock(m_fdMutex);
        m_fds.erase(fd);
    }

    // Called with and without the state lock held, so it takes no lock and builds the line in a
    // local buffer.
    void log(const char* fmt, ...) {
        const char* path = std::getenv("VIRTUAL_DRIVE_LOG");
        if (!path || !*path)
            return;
        char line[256];
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        int n = std::snprintf(line, sizeof line, "%ld.%03ld %ld ", long(ts.tv_sec),
                              long(ts.tv_nsec / 1000000), long(syscall(SYS_gettid)));
        va_list args;
        va_start(args, fmt);
        n += std::vsnprintf(line + n, sizeof line - size_t(n) - 1, fmt, args);
        va_end(args);
        // vsnprintf returns the length it wanted, not what it wrote, so a long text is cut here: n
        // is at most 254, the newline goes to line[254] and 255 bytes are written.
        n = std::min<int>(n, int(sizeof line) - 2);
        line[n++] = '\n';
        // Not plain open(): the wrapper below would go through isPath() and lock m_stateMutex,
        // which a command that logs already holds. O_APPEND and a single write keep the lines of
        // several threads apart.
        const int fd = realOpen()(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            [[maybe_unused]] ssize_t w = write(fd, line, size_t(n));
            realClose()(fd);
        }
    }

    int ioctl(int fd, unsigned long request, void* arg);

private:
    void refresh();
    void loadDisc();
    // An open tray hides the disc without unloading it, so closing it brings the same disc back
    // without parsing the description again.
    bool hasDisc() const { return !m_s.trayOpen && !m_disc.tracks.empty(); }
    int fail(Sense s, unsigned char* sense, int sensLen);
    int packet(const unsigned char* cdb, unsigned char* buf, unsigned len, unsigned char* sense,
               int senseLen);
    int readCd(long lba, long count, unsigned char* out, unsigned char* sense, int senseLen);
    int tocEntry(cdrom_tocentry* e);
    const Track* trackAt(long lba) const;
    void changed(bool trayWas, const std::string& discWas);
    // Anything read from m_s or m_disc before the wait may be replaced during it, so callers must
    // not go on using references into them afterwards.
    void sleepMs(long ms) {
        if (ms <= 0)
            return;
        // The drive is busy the whole time: the others wait their turn, the settings can change.
        if (m_current)
            m_current->unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        if (m_current)
            m_current->lock();
    }

    std::mutex m_ticketMutex;
    std::condition_variable m_turn;
    std::mutex m_stateMutex;
    // The state lock of the Turn being served, for sleepMs() to release; null between commands.
    std::unique_lock<std::mutex>* m_current = nullptr;
    unsigned long m_nextTicket = 0, m_serving = 0;
    std::mutex m_fdMutex;
    std::set<int> m_fds;
    Settings m_s;
    Disc m_disc;
    std::string m_loadedDisc;
    timespec m_mtime{};
    // No file has this size, so the first refresh() that finds the control file reads it.
    off_t m_size = -1;
    // What GET EVENT STATUS has yet to tell: 0 none, 2 new media, 3 media removal.
    int m_event = 0;
    // Kept apart from m_event: CDROM_MEDIA_CHANGED clears this one and GET EVENT STATUS the other,
    // so asking one way does not use up the news for the other.
    bool m_mediaChanged = false;
};

Drive& drive() {
    static Drive* d = new Drive; // never destroyed: calls come in during exit too
    return *d;
}

// Needs m_stateMutex held. Modification time and size tell whether the file is new, so an
// unchanged one costs a single stat. When the control file cannot be found, the settings stay as
// they were.
void Drive::refresh() {
    const char* control = std::getenv("VIRTUAL_DRIVE");
    // The stat wrapper would come back here through isPath() and lock m_stateMutex a second time,
    // hence realStat().
    struct stat st {};
    if (!control || realStat()(control, &st) != 0)
        return;
    if (st.st_mtim.tv_sec == m_mtime.tv_sec && st.st_mtim.tv_nsec == m_mtime.tv_nsec &&
        st.st_size == m_size && st.st_ino != 0)
        return;
    m_mtime = st.st_mtim;
    m_size = st.st_size;
    FILE* f = std::fopen(control, "re");
    if (!f)
        return;
    // Taken before m_s and m_disc are replaced, because changed() compares the old state with the
    // new.
    const bool trayWas = m_s.trayOpen;
    const std::string discWas = hasDisc() ? m_s.disc : std::string();
    Settings s;
    char line[1024];
    while (std::fgets(line, sizeof line, f)) {
        char key[64] = {}, value[960] = {};
        long a = 0, b = 0;
        // A blank line yields EOF and is skipped. A value ends at the first whitespace, and a key
        // alone leaves it empty, so a bare "disc" means no disc.
        if (std::sscanf(line, "%63s %959s", key, value) < 1)
            continue;
        const std::string k = key, v = value;
        if (k == "path")
            s.path = v;
        else if (k == "disc")
            s.disc = v == "none" ? std::string() : v;
        else if (k == "tray")
            s.trayOpen = v == "open";
        else if (k == "gone")
            s.gone = v == "1";
        else if (k == "read_ms")
            s.readMs = std::atol(value);
        else if (k == "probe_ms")
            s.probeMs = std::atol(value);
        else if (k == "speed")
            s.speed = std::atof(value);
        else if (k == "bad_ms")
            s.badMs = std::atol(value);
        else if (k == "bad" && std::sscanf(line, "%*s %ld %ld", &a, &b) == 2)
            s.bad.emplace_back(a, b);
    }
    std::fclose(f);
    // The order matters: loadDisc() takes the name from the new m_s, and changed() asks hasDisc(),
    // which needs both.
    m_s = s;
    loadDisc();
    changed(trayWas, discWas);
}

void Drive::loadDisc() {
    // Only the name is compared. A new speed or a moved tray does not parse the disc again, and
    // neither does a description rewritten under the same name.
    if (m_s.disc == m_loadedDisc)
        return;
    m_loadedDisc = m_s.disc;
    // Emptied first, so that "none" or a description that does not open leaves no tracks, which
    // hasDisc() takes for an empty drive.
    m_disc = Disc();
    FILE* f = m_s.disc.empty() ? nullptr : std::fopen(m_s.disc.c_str(), "re");
    if (!f)
        return;
    char line[1024];
    std::string cdtext;
    while (std::fgets(line, sizeof line, f)) {
        char key[32] = {}, word[960] = {};
        Track t;
        // All five fields must match. A line such as "leadout 20000" fails on the literal word and
        // is tried as key and value instead.
        if (std::sscanf(line, "track %d %15s %ld %ld %ld", &t.number, word, &t.lba, &t.sectors,
                        &t.fileSector) == 5) {
            t.audio = std::strcmp(word, "audio") == 0;
            m_disc.tracks.push_back(t);
        } else if (std::sscanf(line, "%31s %959s", key, word) == 2) {
            const std::string k = key;
            if (k == "data")
                m_disc.data = word;
            else if (k == "mcn")
                m_disc.mcn = word;
            else if (k == "session2")
                m_disc.session2 = std::atol(word);
            else if (k == "leadout")
                m_disc.leadout = std::atol(word);
            else if (k == "cdtext")
                cdtext = word;
        }
    }
    std::fclose(f);
    if (FILE* t = cdtext.empty() ? nullptr : std::fopen(cdtext.c_str(), "rbe")) {
        unsigned char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, t)) > 0)
            m_disc.cdtext.insert(m_disc.cdtext.end(), buf, buf + n);
        std::fclose(t);
    }
}

// An open tray counts as no disc: opening it on a disc gives event 3, closing it again event 2,
// while opening an empty one sets only m_mediaChanged. New settings that leave disc and tray alone
// end at the first test.
void Drive::changed(bool trayWas, const std::string& discWas) {
    const std::string discNow = hasDisc() ? m_s.disc : std::string();
    if (discNow == discWas && trayWas == m_s.trayOpen)
        return;
    m_mediaChanged = true;
    if (!discNow.empty())
        m_event = 2; // new media (a swap between two polls included)
    else if (!discWas.empty())
        m_event = 3;
    log("state tray=%s disc=%s", m_s.trayOpen ? "open" : "closed",
        discNow.empty() ? "none" : discNow.c_str());
}

// Byte 7 counts the sense bytes after it, 10 of 18 in all. Byte 13 is the last one set, hence the
// minimum length of 14. A caller without a sense buffer learns only -1 and EIO.
int Drive::fail(Sense s, unsigned char* sense, int senseLen) {
    if (sense && senseLen >= 14) {
        std::memset(sense, 0, size_t(senseLen));
        sense[0] = 0x70;
        sense[2] = s.key;
        sense[7] = 10;
        sense[12] = s.asc;
        sense[13] = s.ascq;
    }
    errno = EIO;
    return -1;
}

// The end is exclusive: lba 100 with 50 sectors covers 100 to 149. A sector in a gap between
// tracks, or outside them all, gives null.
const Track* Drive::trackAt(long lba) const {
    for (const Track& t : m_disc.tracks)
        if (lba >= t.lba && lba < t.lba + t.sectors)
            return &t;
    return nullptr;
}

// Disc time runs 150 sectors (2 seconds) ahead of the lba, so lba 0 is 0:02:00. Lba 16000 gives
// 16150: 16150 / 4500 = 3 minutes, 215 % 60 = 35 seconds, 16150 % 75 = 25 frames.
void lbaToMsf(long lba, unsigned char* m, unsigned char* s, unsigned char* f) {
    const long a = lba + 150;
    *m = (unsigned char)(a / (60 * 75));
    *s = (unsigned char)(a / 75 % 60);
    *f = (unsigned char)(a % 75);
}

int Drive::tocEntry(cdrom_tocentry* e) {
    if (!hasDisc())
        return errno = ENOMEDIUM, -1;
    long lba = 0;
    bool audio = true;
    // The lead-out is not in the track list; it has its own field and is reported with the audio
    // flags.
    if (e->cdte_track == CDROM_LEADOUT) {
        lba = m_disc.leadout;
    } else {
        const Track* found = nullptr;
        for (const Track& t : m_disc.tracks)
            if (t.number == e->cdte_track)
                found = &t;
        if (!found)
            return errno = EINVAL, -1;
        lba = found->lba;
        audio = found->audio;
    }
    e->cdte_adr = 1;
    e->cdte_ctrl = audio ? 0 : CDROM_DATA_TRACK;
    e->cdte_datamode = audio ? 0 : 1;
    // The caller chooses the address form; whatever is not CDROM_MSF gets the plain sector number.
    if (e->cdte_format == CDROM_MSF)
        lbaToMsf(lba, &e->cdte_addr.msf.minute, &e->cdte_addr.msf.second, &e->cdte_addr.msf.frame);
    else
        e->cdte_addr.lba = int(lba);
    return 0;
}

// The caller must have room for count * 2352 bytes in out. A failure part way leaves the sectors
// before it already written there.
int Drive::readCd(long lba, long count, unsigned char* out, unsigned char* sense, int senseLen) {
    // Logged before the checks, so a refused read shows too. "read failed" and "read of data
    // track" begin with the same word, so VirtualDrive::entries("read") returns those as well.
    log("read %ld %ld", lba, count);
    if (m_s.trayOpen)
        return fail(kTrayOpen, sense, senseLen);
    if (!hasDisc())
        return fail(kNotReady, sense, senseLen);
    // Two ranges overlap when each starts before the other ends: sectors 100 to 109 meet bad 105
    // to 110, as 100 <= 110 and 109 >= 105. One bad sector fails the whole read, which then takes
    // bad_ms in place of the normal time.
    for (const auto& [first, last] : m_s.bad)
        if (lba <= last && lba + count - 1 >= first) {
            // refresh() may replace m_s.bad during the wait; returning straight after it keeps the
            // loop from stepping on through the old list.
            sleepMs(m_s.badMs);
            log("read failed %ld %ld", lba, count);
            return fail(kMediumError, sense, senseLen);
        }
    // The speed is added to read_ms: at speed 4, 27 sectors take 27 * 1000 / (75 * 4) = 90 ms
    // more.
    long ms = m_s.readMs;
    if (m_s.speed > 0)
        ms += long(double(count) * 1000.0 / (75.0 * m_s.speed));
    sleepMs(ms);
    // Opened after the wait, as the disc may have been swapped meanwhile and the data must belong
    // to the same disc as the tracks looked up below.
    FILE* f = std::fopen(m_disc.data.c_str(), "rbe");
    int rc = 0;
    for (long i = 0; i < count && rc == 0; ++i) {
        // Looked up for each sector, because a read may cross into the next track, whose sectors
        // need not follow on in the file.
        const Track* t = trackAt(lba + i);
        if (!t) {
            rc = fail(kOutOfRange, sense, senseLen);
        } else if (!t->audio) {
            log("read of data track %d", t->number);
            rc = fail(kIllegalMode, sense, senseLen);
        } else if (!f ||
                   fseeko(f, off_t(t->fileSector + lba + i - t->lba) * kSectorBytes, SEEK_SET) !=
                       0 ||
                   std::fread(out + i * kSectorBytes, kSectorBytes, 1, f) != 1) {
            rc = fail(kMediumError, sense, senseLen);
        }
    }
    if (f)
        std::fclose(f);
    return rc;
}

// SCSI numbers are big-endian: 20 becomes 00 14.
void put16(unsigned char* p, unsigned v) {
    p[0] = (unsigned char)(v >> 8);
    p[1] = (unsigned char)v;
}
void put32(unsigned char* p, unsigned long v) {
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}

// Serves both CDROM_SEND_PACKET and SG_IO. A case with a small answer builds it in reply and
// breaks to the common copy at the end; a failing one returns through fail() and leaves buf alone.
int Drive::packet(const unsigned char* cdb, unsigned char* buf, unsigned len, unsigned char* sense,
                  int senseLen) {
    std::vector<unsigned char> reply;
    switch (cdb[0]) {
    case 0x00: // TEST UNIT READY
        log("packet test-unit-ready");
        if (m_s.trayOpen)
            return fail(kTrayOpen, sense, senseLen);
        return hasDisc() ? 0 : fail(kNotReady, sense, senseLen);
    case 0x12: { // INQUIRY
        log("packet inquiry");
        reply.assign(36, 0);
        reply[0] = 0x05; // CD/DVD device
        reply[1] = 0x80; // removable
        reply[2] = 0x05;
        // The number of bytes after this one: 36 - 5 = 31.
        reply[4] = 31;
        // Vendor, product and revision are fixed fields of 8, 16 and 4 characters without a
        // terminator; 8 + 28 fills the 36 bytes exactly.
        std::memcpy(&reply[8], "QUORVEL VIRTUAL CD DRIVE1.00", 28);
        break;
    }
    case 0x4A: { // GET EVENT STATUS NOTIFICATION, media class
        log("packet event-status");
        // The wait comes before the reply is built, so a change that another thread's open or stat
        // picks up meanwhile is already in this answer.
        sleepMs(m_s.probeMs);
        reply.assign(8, 0);
        put16(&reply[0], 6);
        reply[2] = 0x04;
        reply[3] = 0x10;
        reply[4] = (unsigned char)m_event;
        // Bit 0 says tray open, bit 1 medium present. hasDisc() is false with the tray open, so
        // the two are never set together.
        reply[5] = (unsigned char)((m_s.trayOpen ? 1 : 0) | (hasDisc() ? 2 : 0));
        // An event is told once; the next poll gets 0 unless something changed in between.
        m_event = 0;
        break;
    }
    case 0x43: { // READ TOC/PMA/ATIP
        const int format = cdb[2] & 0x0F;
        log("packet read-toc format %d", format);
        if (m_s.trayOpen)
            return fail(kTrayOpen, sense, senseLen);
        if (!hasDisc())
            return fail(kNotReady, sense, senseLen);
        if (format == 5) {
            if (m_disc.cdtext.empty())
                return fail(kIllegal, sense, senseLen);
            reply.assign(4, 0);
            // The length leaves out its own two bytes but counts the two after it: 36 bytes of
            // packs give 38, in a reply of 40.
            put16(&reply[0], unsigned(m_disc.cdtext.size() + 2));
            reply.insert(reply.end(), m_disc.cdtext.begin(), m_disc.cdtext.end());
        } else if (format == 0 || format == 1) {
            const bool msf = cdb[1] & 0x02;
            reply.assign(4, 0);
            reply[2] = (unsigned char)m_disc.tracks.front().number;
            reply[3] = (unsigned char)m_disc.tracks.back().number;
            // Appends one 8-byte descriptor. The 4 in byte 1 marks a data track; in MSF form byte
            // 4 stays 0 and the time fills bytes 5 to 7.
            auto entry = [&](int number, bool audio, long lba) {
                unsigned char e[8] = {0, (unsigned char)(0x10 | (audio ? 0 : 4)),
                                      (unsigned char)number};
                if (msf)
                    lbaToMsf(lba, &e[5], &e[6], &e[7]);
                else
                    put32(&e[4], (unsigned long)lba);
                reply.insert(reply.end(), e, e + 8);
            };
            if (format == 1) {
                // The first track of the last session is wanted. A second session is taken to hold
                // a single track, the last on the disc.
                const Track& last = m_disc.session2 ? m_disc.tracks.back() : m_disc.tracks.front();
                entry(last.number, last.audio, last.lba);
            } else {
                // cdb[6] is the first track wanted, and the lead-out follows in any case, so
                // asking from 0xAA returns the lead-out alone.
                for (const Track& t : m_disc.tracks)
                    if (t.number >= cdb[6])
                        entry(t.number, t.audio, t.lba);
                entry(0xAA, true, m_disc.leadout);
            }
            // Filled in last, when the size is known: three tracks and the lead-out make 4 + 4 * 8
            // = 36 bytes, so the field says 34.
            put16(&reply[0], unsigned(reply.size() - 2));
        } else {
            return fail(kIllegal, sense, senseLen);
        }
        break;
    }
    case 0x42: { // READ SUB-CHANNEL: the catalogue number
        log("packet read-subchannel %d", cdb[3]);
        if (!hasDisc())
            return fail(kNotReady, sense, senseLen);
        reply.assign(24, 0);
        put16(&reply[2], 20);
        reply[4] = cdb[3];
        // Unless the number has exactly 13 characters, the valid bit in byte 8 stays clear: the
        // command succeeds but reports no number.
        if (cdb[3] == 2 && m_disc.mcn.size() == 13) {
            reply[8] = 0x80;
            std::memcpy(&reply[9], m_disc.mcn.data(), 13);
        }
        break;
    }
    case 0xBE: { // READ CD
        const long lba = long(cdb[2]) << 24 | long(cdb[3]) << 16 | long(cdb[4]) << 8 | cdb[5];
        const long count = long(cdb[6]) << 16 | long(cdb[7]) << 8 | cdb[8];
        // Checked before anything is written: 27 sectors need 27 * 2352 = 63504 bytes of buffer.
        if (count < 0 || (unsigned long)count * kSectorBytes > len)
            return fail(kIllegal, sense, senseLen);
        // Must return here, as the common end would clear the sectors just read into buf.
        return readCd(lba, count, buf, sense, senseLen);
    }
    default:
        log("packet unknown 0x%02x", cdb[0]);
        return fail(kIllegal, sense, senseLen);
    }
    // Cut to the caller's length, with the rest zeroed. A caller that asks for only 4 bytes of the
    // TOC gets the header, whose length field still tells the full size.
    std::memset(buf, 0, len);
    std::memcpy(buf, reply.data(), std::min<size_t>(len, reply.size()));
    return 0;
}

// The Turn lasts until the return, so no other command starts even while sleepMs() has the state
// unlocked. The descriptor plays no part: all handles share one drive.
int Drive::ioctl(int fd, unsigned long request, void* arg) {
    Turn turn(*this);
    (void)fd;
    if (m_s.gone) {
        log("ioctl 0x%lx on a drive gone", request);
        return errno = ENODEV, -1;
    }
    switch (request) {
    case CDROM_GET_CAPABILITY:
        log("ioctl CDROM_GET_CAPABILITY");
        return CDC_CLOSE_TRAY | CDC_OPEN_TRAY | CDC_LOCK | CDC_SELECT_SPEED | CDC_MULTI_SESSION |
               CDC_MCN | CDC_MEDIA_CHANGED | CDC_PLAY_AUDIO | CDC_DRIVE_STATUS | CDC_GENERIC_PACKET;
    case 0x5382: // SCSI_IOCTL_GET_IDLUN
        log("ioctl SCSI_IOCTL_GET_IDLUN");
        if (arg)
            std::memset(arg, 0, 2 * sizeof(int));
        return 0;
    case 0x5386: // SCSI_IOCTL_GET_BUS_NUMBER
        log("ioctl SCSI_IOCTL_GET_BUS_NUMBER");
        if (arg)
            *static_cast<int*>(arg) = 0;
        return 0;
    case CDROM_DRIVE_STATUS:
        log("ioctl CDROM_DRIVE_STATUS");
        // The tray is asked first, because hasDisc() is false for an open tray as well as for an
        // empty drive.
        return m_s.trayOpen ? CDS_TRAY_OPEN : hasDisc() ? CDS_DISC_OK : CDS_NO_DISC;
    case CDROM_MEDIA_CHANGED: {
        log("ioctl CDROM_MEDIA_CHANGED");
        // One flag for all handles: whoever asks first takes the news, and later callers get 0
        // until the next change.
        const bool was = m_mediaChanged;
        m_mediaChanged = false;
        return was ? 1 : 0;
    }
    case CDROMREADTOCHDR: {
        log("ioctl CDROMREADTOCHDR");
        if (!hasDisc())
            return errno = ENOMEDIUM, -1;
        auto* h = static_cast<cdrom_tochdr*>(arg);
        h->cdth_trk0 = (unsigned char)m_disc.tracks.front().number;
        h->cdth_trk1 = (unsigned char)m_disc.tracks.back().number;
        return 0;
    }
    case CDROMREADTOCENTRY: {
        auto* e = static_cast<cdrom_tocentry*>(arg);
        log("ioctl CDROMREADTOCENTRY %d", e->cdte_track);
        return tocEntry(e);
    }
    case CDROMMULTISESSION: {
        log("ioctl CDROMMULTISESSION");
        if (!hasDisc())
            return errno = ENOMEDIUM, -1;
        auto* m = static_cast<cdrom_multisession*>(arg);
        m->xa_flag = m_disc.session2 ? 1 : 0;
        if (m->addr_format == CDROM_MSF)
            lbaToMsf(m_disc.session2, &m->addr.msf.minute, &m->addr.msf.second, &m->addr.msf.frame);
        else
            m->addr.lba = int(m_disc.session2);
        return 0;
    }
    case CDROM_GET_MCN: {
        log("ioctl CDROM_GET_MCN");
        if (!hasDisc())
            return errno = ENOMEDIUM, -1;
        auto* m = static_cast<cdrom_mcn*>(arg);
        // Clearing first also terminates the text, since at most 13 of the field's 14 bytes are
        // filled. A disc without a number gives an empty string and success.
        std::memset(m, 0, sizeof *m);
        std::memcpy(m->medium_catalog_number, m_disc.mcn.data(),
                    std::min<size_t>(13, m_disc.mcn.size()));
        return 0;
    }
    case CDROMREADAUDIO: {
        auto* r = static_cast<cdrom_read_audio*>(arg);
        long lba = r->addr.lba;
        // The reverse of lbaToMsf(): 3:35:25 is (3 * 60 + 35) * 75 + 25 - 150 = 16000.
        if (r->addr_format == CDROM_MSF)
            lba = (r->addr.msf.minute * 60 + r->addr.msf.second) * 75 + r->addr.msf.frame - 150;
        log("ioctl CDROMREADAUDIO");
        return readCd(lba, r->nframes, r->buf, nullptr, 0);
    }
    case CDROM_SEND_PACKET: {
        auto* c = static_cast<cdrom_generic_command*>(arg);
        return packet(c->cmd, c->buffer, c->buflen, reinterpret_cast<unsigned char*>(c->sense),
                      c->sense ? 18 : 0);
    }
    case SG_IO: {
        auto* h = static_cast<sg_io_hdr_t*>(arg);
        unsigned char sense[18] = {};
        // The ioctl itself succeeds even when the command fails; the caller has to look at status
        // and the sense bytes, not at the return value.
        const int rc = packet(h->cmdp, static_cast<unsigned char*>(h->dxferp), h->dxfer_len, sense,
                              sizeof sense);
        h->status = rc == 0 ? 0 : 2; // check condition
        h->masked_status = rc == 0 ? 0 : 1;
        h->host_status = h->driver_status = 0;
        h->resid = 0;
        h->sb_len_wr = 0;
        if (rc != 0 && h->sbp && h->mx_sb_len > 0) {
            // Never more than the caller's buffer takes, nor more than the 18 bytes there are.
            h->sb_len_wr = (unsigned char)std::min<int>(h->mx_sb_len, sizeof sense);
            std::memcpy(h->sbp, sense, h->sb_len_wr);
        }
        return 0;
    }
    default:
        log("ioctl unknown 0x%lx", request);
        return errno = ENOTTY, -1;
    }
}

// Takes no Turn, so opening does not wait for a slow read. It succeeds with the tray open or empty
// too; only a drive that is gone refuses.
int openDrive(const char* path, int flags) {
    Drive& d = drive();
    if (!d.present()) {
        d.log("open %s: no such device", path);
        return errno = ENOENT, -1;
    }
    // A real descriptor, so that the program's own close and dup work on it.
    const int fd = realOpen()("/dev/null", O_RDONLY | (flags & O_CLOEXEC));
    if (fd >= 0)
        d.addFd(fd);
    d.log("open %s flags 0x%x fd %d", path, flags, fd);
    return fd;
}

// Describes a SCSI CD-ROM block device, major 11, whatever path is configured.
void fillStat(struct stat* st) {
    std::memset(st, 0, sizeof *st);
    st->st_mode = S_IFBLK | 0660;
    st->st_rdev = makedev(11, 0);
    st->st_dev = makedev(0, 5);
    st->st_ino = 4711;
    st->st_nlink = 1;
    st->st_blksize = 2048;
}

int statDrive(const char* path, struct stat* st) {
    Drive& d = drive();
    if (!d.present()) {
        d.log("stat %s: no such device", path);
        return errno = ENOENT, -1;
    }
    d.log("stat %s", path);
    fillStat(st);
    return 0;
}

} // namespace

extern "C" {

// Looked up by the test programs: the drive is there.
__attribute__((visibility("default"))) int virtual_drive_loaded = 1;

// Callers pass a mode only with some flags; for a plain open it stays 0 and the C library ignores
// it.
__attribute__((visibility("default"))) int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list a;
        va_start(a, flags);
        mode = va_arg(a, mode_t);
        va_end(a);
    }
    if (drive().isPath(path))
        return openDrive(path, flags);
    return realOpen()(path, flags, mode);
}

// A symbol of its own in the C library, used by programs built for large files, so wrapping open
// alone would miss them.
__attribute__((visibility("default"))) int open64(const char* path, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list a;
        va_start(a, flags);
        mode = va_arg(a, mode_t);
        va_end(a);
    }
    if (drive().isPath(path))
        return openDrive(path, flags);
    return realOpen64()(path, flags, mode);
}

__attribute__((visibility("default"))) int stat(const char* path, struct stat* st) {
    if (drive().isPath(path))
        return statDrive(path, st);
    return realStat()(path, st);
}

// The same answer as stat, so the device path never looks like a symbolic link.
__attribute__((visibility("default"))) int lstat(const char* path, struct stat* st) {
    if (drive().isPath(path))
        return statDrive(path, st);
    return realLstat()(path, st);
}

// The descriptor is really /dev/null, a character device, so the C library's answer would give the
// drive away as something else.
__attribute__((visibility("default"))) int fstat(int fd, struct stat* st) {
    if (drive().isFd(fd)) {
        drive().log("fstat %d", fd);
        fillStat(st);
        return 0;
    }
    return realFstat()(fd, st);
}

__attribute__((visibility("default"))) int close(int fd) {
    if (drive().isFd(fd)) {
        // Forgotten before the real close: once that returns, another thread may be given the same
        // number for a file of its own, which must not be taken for the drive.
        drive().dropFd(fd);
        drive().log("close %d", fd);
    }
    return realClose()(fd);
}

// The device path resolves to itself, as it need not exist on this machine. A drive that is gone
// still resolves; open and stat report the loss.
__attribute__((visibility("default"))) char* realpath(const char* path, char* resolved) {
    if (drive().isPath(path)) {
        drive().log("realpath %s", path);
        // As with the real function, the caller frees a result it gave no buffer for; a buffer it
        // does give must hold PATH_MAX bytes.
        if (!resolved)
            return strdup(path);
        std::snprintf(resolved, PATH_MAX, "%s", path);
        return resolved;
    }
    return realRealpath()(path, resolved);
}

__attribute__((visibility("default"))) int ioctl(int fd, unsigned long request, ...) {
    va_list a;
    va_start(a, request);
    // Fetched as a pointer whatever the request, and handed on unchanged when the descriptor is
    // not the drive's.
    void* arg = va_arg(a, void*);
    va_end(a);
    if (drive().isFd(fd))
        return drive().ioctl(fd, request, arg);
    return realIoctl()(fd, request, arg);
}

} // extern "C"
