// Record files by unit number: framing, positioning and the fatal error path.
#include "platform/record_file.hpp"

#include "platform/io_error.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace klt {

namespace {

// Keeps numbered files of framed sequential or fixed-length direct records, with its own buffering
// over positioned system reads and writes. A sequential write gets framed room from begin_record,
// fills it, and lets end_record add the counts and move the position; a direct write goes into one
// of a few held runs. Reads pass through read_at, which first writes out held records and then
// uses the read-ahead window or reads straight into place. Record writes clear that window, so it
// cannot serve old bytes. UnitTable owns the open files and closes a unit's former file before
// opening another on it.
constexpr std::int64_t max_record_bytes = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t window_bytes = 64 * 1024;   // read ahead at most this much
constexpr std::size_t held_run_bytes = 64 * 1024;  // direct records held back per run
constexpr std::size_t held_run_count = 8;          // runs held at once: one per case written node by node
constexpr std::size_t write_behind_bytes = 256 * 1024;  // sequential records held before one write

// Returns count * size, or -1 when it would not fit the int32 count of a record. The test divides,
// so the product cannot overflow: for 8-byte values the largest count is 2147483647 / 8 =
// 268435455.
std::int64_t checked_bytes(std::size_t count, std::size_t size) {
    if (count > static_cast<std::size_t>(max_record_bytes) / size) return -1;
    return static_cast<std::int64_t>(count * size);
}

}  // namespace

RecordFile::RecordFile(std::filesystem::path path, int unit, int fd, std::int64_t record_length, std::int64_t size)
    : path_(std::move(path)), unit_(unit), fd_(fd), record_length_(record_length), size_(size) {}

RecordFile::RecordFile(RecordFile&& other) noexcept
    : path_(std::move(other.path_)), unit_(other.unit_), fd_(other.fd_), record_length_(other.record_length_),
      position_(other.position_), end_of_file_(other.end_of_file_), size_(other.size_),
      window_(std::move(other.window_)), window_at_(other.window_at_), held_(std::move(other.held_)),
      scratch_(std::move(other.scratch_)) {
    // The source gives up the descriptor; otherwise both destructors would close it.
    other.fd_ = -1;
    other.window_.clear();
    other.held_.clear();
}

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
    if (this != &other) {
        // Moving the old state into a local lets the destructor flush and close the former file,
        // and leaves this object free to take over the new one.
        RecordFile old(std::move(*this));  // written out and closed on leaving
        path_ = std::move(other.path_);
        unit_ = other.unit_;
        fd_ = std::exchange(other.fd_, -1);
        record_length_ = other.record_length_;
        position_ = other.position_;
        end_of_file_ = other.end_of_file_;
        size_ = other.size_;
        window_ = std::exchange(other.window_, {});
        window_at_ = other.window_at_;
        held_ = std::exchange(other.held_, {});
        scratch_ = std::move(other.scratch_);
    }
    return *this;
}

RecordFile::~RecordFile() {
    if (fd_ < 0) return;
    try {
        flush_pending();  // close() reports a failure; here there is no one left to tell
    } catch (const IoError&) {
    }
    ::close(fd_);
}

namespace {

struct OpenFile {
    int fd;
    std::int64_t size;
};

OpenFile open_fd(const std::filesystem::path& path, int unit, FileStatus status) {
    // Every status opens for reading and writing, so a file without write permission is refused
    // even when the caller only means to read it.
    int flags = O_RDWR | O_CLOEXEC;
    switch (status) {
    case FileStatus::old_file: break;
    // O_EXCL makes the open itself fail when the path exists, with no gap between a check and the
    // creation.
    case FileStatus::new_file: flags |= O_CREAT | O_EXCL; break;
    case FileStatus::replace: flags |= O_CREAT | O_TRUNC; break;
    case FileStatus::unknown: flags |= O_CREAT; break;
    }
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) throw IoError(path.string(), unit, "apertura", std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw IoError(path.string(), unit, "apertura", "non e' un file regolare");
    }
    return {fd, static_cast<std::int64_t>(st.st_size)};
}

}  // namespace

RecordFile RecordFile::open_sequential(const std::filesystem::path& path, int unit, FileStatus status) {
    const OpenFile f = open_fd(path, unit, status);
    return RecordFile(path, unit, f.fd, 0, f.size);
}

RecordFile RecordFile::open_direct(const std::filesystem::path& path, int unit, std::int64_t record_length,
                                   FileStatus status) {
    if (record_length <= 0) throw IoError(path.string(), unit, "apertura", "lunghezza record non valida");
    const OpenFile f = open_fd(path, unit, status);
    return RecordFile(path, unit, f.fd, record_length, f.size);
}

void RecordFile::fail(const char* operation, const std::string& reason) const {
    throw IoError(path_.string(), unit_, operation, reason);
}

std::int64_t RecordFile::size() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) fail("stat", std::strerror(errno));
    std::int64_t size = st.st_size;
    // The system does not know of records still held here, so the size is the farther of the
    // file's end and the end of any held run.
    for (const HeldRun& run : held_)
        if (!run.bytes.empty()) size = std::max(size, run.end());
    return size;
}

// Trusts the known size while `end` lies within it and asks the system only when it seems
// exceeded. Ordinary reads thus cost no extra call, yet growth made elsewhere is still noticed.
bool RecordFile::beyond_end(std::int64_t end) {
    if (end <= size_) return false;
    size_ = size();
    return end > size_;
}

void RecordFile::read_at(std::byte* to, std::int64_t bytes, std::int64_t at, const char* operation) {
    // Held records must reach the file first, or the pread below would miss them.
    flush_pending();
    const auto window_end = window_at_ + static_cast<std::int64_t>(window_.size());
    if (at < window_at_ || at + bytes > window_end) {
        if (bytes >= window_bytes / 2) {  // a long record goes straight to its place
            pread_all(to, bytes, at, operation);
            return;
        }
        // Reads ahead up to 64 KiB but not past the known end: 4 bytes asked at 0 of a 100-byte
        // file load all 100. The larger of the two is taken so that the request itself is always
        // covered.
        const std::int64_t ahead = std::max(bytes, std::min(window_bytes, size_ - at));
        window_.resize(static_cast<std::size_t>(ahead));
        window_at_ = at;
        try {
            pread_all(window_.data(), ahead, at, operation);
        } catch (const IoError&) {
            // The resized window holds no valid bytes after a failed read; emptying it keeps a
            // later read from being served from it.
            window_.clear();
            throw;
        }
    }
    std::memcpy(to, window_.data() + (at - window_at_), static_cast<std::size_t>(bytes));
}

// Grows to at least double, so adding many small records copies little: from a capacity of 100,
// asking for 120 allocates 200, asking for 300 allocates 300. Only the bytes in use are copied,
// and new ones are left unset for the caller to fill.
void RecordFile::HeldBytes::resize(std::size_t size) {
    if (size > capacity_) {
        const std::size_t capacity = std::max(size, 2 * capacity_);
        auto grown = std::make_unique_for_overwrite<std::byte[]>(capacity);
        if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
        data_ = std::move(grown);
        capacity_ = capacity;
    }
    size_ = size;
}

void RecordFile::flush_pending() {
    // Emptied runs keep their buffers for the next records; on failure nothing is written twice.
    try {
        for (HeldRun& run : held_) {
            if (run.bytes.empty()) continue;
            pwrite_all(run.bytes.data(), static_cast<std::int64_t>(run.bytes.size()), run.at, "scrittura diretta");
            run.bytes.clear();
        }
    } catch (const IoError&) {
        held_.clear();
        throw;
    }
}

// Loops because one pread may return fewer bytes than asked. Getting zero bytes before the request
// is complete means that the file ended inside the record, which is an error here.
void RecordFile::pread_all(std::byte* to, std::int64_t bytes, std::int64_t at, const char* operation) const {
    while (bytes > 0) {
        ssize_t got = ::pread(fd_, to, static_cast<std::size_t>(bytes), at);
        if (got < 0) {
            if (errno == EINTR) continue;
            fail(operation, std::strerror(errno));
        }
        if (got == 0) fail(operation, "record oltre la fine del file");
        to += got;
        at += got;
        bytes -= got;
    }
}

// Continues after a partial write from where it stopped, and retries when a signal interrupts the
// call.
void RecordFile::pwrite_all(const std::byte* from, std::int64_t bytes, std::int64_t at, const char* operation) {
    while (bytes > 0) {
        ssize_t put = ::pwrite(fd_, from, static_cast<std::size_t>(bytes), at);
        if (put < 0) {
            if (errno == EINTR) continue;
            fail(operation, std::strerror(errno));
        }
        from += put;
        at += put;
        bytes -= put;
    }
}

void RecordFile::truncate_at(std::int64_t at, const char* operation) {
    // Held records go out before the cut, since some may lie before `at` and must survive. Any
    // held past `at` are cut with the rest; if they stayed held, a later flush would make the file
    // grow again.
    flush_pending();
    window_.clear();
    if (::ftruncate(fd_, at) != 0) fail(operation, std::strerror(errno));
    size_ = at;
}

std::byte* RecordFile::begin_record(std::int64_t bytes) {
    if (record_length_ != 0) fail("scrittura", "file ad accesso diretto");
    if (bytes < 0 || bytes > max_record_bytes) fail("scrittura", "record troppo lungo");
    window_.clear();
    // The file ends after the record: cut what lies beyond first.
    if (position_ < size_) truncate_at(position_, "scrittura");
    // The 8 extra bytes are the two counts: 12 data bytes take 20 bytes in the file.
    const auto framed = static_cast<std::size_t>(bytes) + 8;
    if (held_.empty()) held_.emplace_back();
    HeldRun& run = held_.front();
    // The held run must stay contiguous and within its limit, so it goes out when the position is
    // not its end or the new record would overfill it. This also puts earlier records in the file
    // before a long one is written on its own.
    if (!run.bytes.empty() && (run.end() != position_ || run.bytes.size() + framed > write_behind_bytes))
        flush_pending();
    if (framed > write_behind_bytes) {  // a long record goes out on its own
        scratch_.resize(framed);
        return scratch_.data() + 4;
    }
    if (run.bytes.empty()) run.at = position_;
    const std::size_t at = run.bytes.size();
    run.bytes.resize(at + framed);
    // The pointer leads past the leading count. It is good only until the buffer is resized, so
    // the caller fills it and calls end_record at once.
    return run.bytes.data() + at + 4;
}

// `data` must be the pointer begin_record gave, with the same byte count, because the counts are
// placed just before and just after it.
void RecordFile::end_record(std::byte* data, std::int64_t bytes) {
    put_i32(data - 4, static_cast<std::int32_t>(bytes));
    put_i32(data + bytes, static_cast<std::int32_t>(bytes));
    // The address tells where the record was built. One in scratch_ is written now; one in the
    // held run waits for a flush.
    if (data == scratch_.data() + 4) pwrite_all(scratch_.data(), bytes + 8, position_, "scrittura");
    position_ += bytes + 8;
    size_ = position_;
    end_of_file_ = false;
}

template <class T>
void RecordFile::write_values(std::span<const T> values) {
    const std::int64_t bytes = checked_bytes(values.size(), sizeof(T));
    if (bytes < 0) fail("scrittura", "record troppo lungo");
    std::byte* data = begin_record(bytes);
    if constexpr (std::endian::native == std::endian::little) {
        if (!values.empty()) std::memcpy(data, values.data(), static_cast<std::size_t>(bytes));
    } else {
        for (std::size_t i = 0; i < values.size(); ++i) put_le(data + i * sizeof(T), values[i]);
    }
    end_record(data, bytes);
}

void RecordFile::write(std::span<const std::int32_t> values) { write_values(values); }
void RecordFile::write(std::span<const double> values) { write_values(values); }
void RecordFile::write(std::span<const float> values) { write_values(values); }

void RecordFile::write_bytes(std::span<const std::byte> data) {
    if (checked_bytes(data.size(), 1) < 0) fail("scrittura", "record troppo lungo");
    std::byte* to = begin_record(static_cast<std::int64_t>(data.size()));
    if (!data.empty()) std::memcpy(to, data.data(), data.size());
    end_record(to, static_cast<std::int64_t>(data.size()));
}

void RecordFile::write_repeated(std::int32_t value, std::size_t count) {
    if (checked_bytes(count, 4) < 0) fail("scrittura", "record troppo lungo");
    std::vector<std::int32_t> values(count, value);
    write(std::span<const std::int32_t>(values));
}

void RecordFile::write_repeated(double value, std::size_t count) {
    if (checked_bytes(count, 8) < 0) fail("scrittura", "record troppo lungo");
    std::vector<double> values(count, value);
    write(std::span<const double>(values));
}

// Checks the record at the current position without moving it. With a leading count of 12 at
// position 0, the trailing count is read at byte 16 and the file must reach byte 20. The length is
// tested against the file's end before it is used to find the second count.
std::int64_t RecordFile::read_frame(const char* operation) {
    if (beyond_end(position_ + 4)) fail(operation, "fine del file");
    std::byte count[4];
    read_at(count, 4, position_, operation);
    const std::int64_t bytes = get_i32(count);
    if (bytes < 0 || beyond_end(position_ + 8 + bytes)) fail(operation, "record danneggiato (lunghezza)");
    read_at(count, 4, position_ + 4 + bytes, operation);
    if (get_i32(count) != bytes) fail(operation, "record danneggiato (contatori discordi)");
    return bytes;
}

bool RecordFile::try_read_bytes(std::span<std::byte> first_bytes) {
    if (record_length_ != 0) fail("lettura", "file ad accesso diretto");
    // Not one byte left is a normal end of file. With one to three bytes left, read_frame fails
    // instead, since a count cannot fit.
    if (beyond_end(position_ + 1)) {
        end_of_file_ = true;
        return false;
    }
    const std::int64_t bytes = read_frame("lettura");
    if (static_cast<std::int64_t>(first_bytes.size()) > bytes) fail("lettura", "record piu' corto del richiesto");
    if (!first_bytes.empty())
        read_at(first_bytes.data(), static_cast<std::int64_t>(first_bytes.size()), position_ + 4, "lettura");
    // The position moves only after everything succeeded, and by the whole record, so data beyond
    // the requested part is passed over.
    position_ += bytes + 8;
    return true;
}

void RecordFile::read_bytes(std::span<std::byte> first_bytes) {
    // The end-of-file condition stays set when this throws, because try_read_bytes set it.
    if (!try_read_bytes(first_bytes)) fail("lettura", "fine del file");
}

std::vector<std::byte> RecordFile::read_record() {
    std::vector<std::byte> data;
    read_record(data);
    return data;
}

void RecordFile::read_record(std::vector<std::byte>& into) {
    if (record_length_ != 0) fail("lettura", "file ad accesso diretto");
    if (beyond_end(position_ + 1)) fail("lettura", "fine del file");
    const std::int64_t bytes = read_frame("lettura");  // the counts are checked once
    // The vector takes the record's exact length. A caller that passes the same one again reuses
    // its storage when the capacity is enough.
    into.resize(static_cast<std::size_t>(bytes));
    if (bytes > 0) read_at(into.data(), bytes, position_ + 4, "lettura");
    position_ += bytes + 8;
}

// Leaves the position alone, so the same record can be read next. A damaged record still throws;
// -1 is only for the end of the file.
std::int64_t RecordFile::next_record_length() {
    if (beyond_end(position_ + 1)) return -1;
    return read_frame("lettura");
}

// Read in place: the file's bytes are the values' bytes once put in host order.
template <class T>
void RecordFile::read_values(std::span<T> first_values) {
    if (checked_bytes(first_values.size(), sizeof(T)) < 0) fail("lettura", "record troppo lungo");
    // The values' own storage receives the bytes, so no second buffer is needed. On a big-endian
    // machine each value is then swapped in place.
    read_bytes(std::as_writable_bytes(first_values));
    if constexpr (std::endian::native == std::endian::big)
        for (T& v : first_values) v = get_le<T>(reinterpret_cast<const std::byte*>(&v));
}

void RecordFile::read(std::span<std::int32_t> first_values) { read_values(first_values); }
void RecordFile::read(std::span<double> first_values) { read_values(first_values); }
void RecordFile::read(std::span<float> first_values) { read_values(first_values); }

void RecordFile::skip_record() {
    if (beyond_end(position_ + 1)) fail("salto record", "fine del file");
    // Skipping still checks both counts, so a damaged record is reported here and not passed over.
    position_ += read_frame("salto record") + 8;
}

void RecordFile::skip_records(std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) skip_record();
}

void RecordFile::backspace() {
    // The failed read at the end did not move the position, so clearing the condition is the whole
    // step back.
    if (end_of_file_) {
        end_of_file_ = false;
        return;
    }
    if (position_ == 0) return;
    if (position_ < 8) fail("backspace", "record danneggiato");
    std::byte count[4];
    // Works back from the trailing count: at position 20, the count at byte 16 says 12, so the
    // record starts at 20 - 8 - 12 = 0, where the leading count must agree.
    read_at(count, 4, position_ - 4, "backspace");
    const std::int64_t bytes = get_i32(count);
    if (bytes < 0 || position_ - 8 - bytes < 0) fail("backspace", "record danneggiato (lunghezza)");
    read_at(count, 4, position_ - 8 - bytes, "backspace");
    if (get_i32(count) != bytes) fail("backspace", "record danneggiato (contatori discordi)");
    position_ -= bytes + 8;
}

void RecordFile::rewind() {
    position_ = 0;
    end_of_file_ = false;
}

void RecordFile::seek_end() {
    // The size is asked for again, so appending starts after anything added to the file elsewhere.
    size_ = size();
    position_ = size_;
    end_of_file_ = false;
}

void RecordFile::end_file() {
    truncate_at(position_, "fine file");
    end_of_file_ = false;
}

bool RecordFile::at_end() const { return position_ >= size(); }

void RecordFile::write_direct(std::int64_t record, std::span<const std::byte> data) {
    if (record_length_ == 0) fail("scrittura diretta", "file sequenziale");
    if (record < 1 || static_cast<std::int64_t>(data.size()) > record_length_)
        fail("scrittura diretta", "record " + std::to_string(record) + " non valido");
    std::int64_t end = 0;
    // `end` is the byte just after the record: for length 100, record 3 ends at 300 and starts at
    // 200. The checked product refuses record numbers whose offset would not fit 64 bits.
    if (__builtin_mul_overflow(record, record_length_, &end)) fail("scrittura diretta", "numero di record troppo grande");
    const std::int64_t at = end - record_length_;
    const auto length = static_cast<std::size_t>(record_length_);
    window_.clear();
    // Runs of consecutive records go out together; a record already held is rewritten in place.
    // Records never straddle, so a record is inside one run, or else it may extend one. One look
    // over the runs finds the first of each kind, and the first empty run.
    HeldRun* inside = nullptr;
    HeldRun* extended = nullptr;
    HeldRun* empty = nullptr;
    // The scan goes on after finding a run to extend, because a later run may already hold the
    // record. If one run ends with record 4 and another holds record 5, rewriting 5 must go to the
    // second; otherwise two versions would be held, and the order of flushing would decide which
    // one stays.
    for (HeldRun& r : held_) {
        if (r.bytes.empty()) {
            if (!empty) empty = &r;
        } else if (at >= r.at && at < r.end()) {
            inside = &r;
            break;
        } else if (!extended && at == r.end() && r.bytes.size() + length <= held_run_bytes) {
            extended = &r;
        }
    }
    if (!inside) inside = extended;
    if (!inside) {
        inside = empty;
        if (!inside && held_.size() < held_run_count) inside = &held_.emplace_back();
        // With all 8 runs in use and none fitting, everything is written out. The runs remain, now
        // empty, so the first can be taken.
        if (!inside) {
            flush_pending();
            inside = &held_.front();
        }
        inside->at = at;
    }
    HeldRun* run = inside;
    const auto offset = static_cast<std::size_t>(at - run->at);
    // Rewriting a held record needs no growth; a new record lengthens the run by one full record.
    if (offset + length > run->bytes.size()) run->bytes.resize(offset + length);
    std::byte* to = run->bytes.data() + offset;
    if (!data.empty()) std::memcpy(to, data.data(), data.size());
    // Held buffers are not cleared, so the unused tail must be zeroed or leftover bytes would
    // reach the file. For 60 bytes in a 100-byte record, 40 zeros follow.
    if (data.size() < length) std::memset(to + data.size(), 0, length - data.size());
    size_ = std::max(size_, at + record_length_);
}

void RecordFile::read_direct(std::int64_t record, std::span<std::byte> data) {
    if (record_length_ == 0) fail("lettura diretta", "file sequenziale");
    // The order of the tests matters: the division rules out overflow before record *
    // record_length_ is formed. The whole record must lie in the file even when `data` asks for
    // only its first bytes.
    if (record < 1 || static_cast<std::int64_t>(data.size()) > record_length_ ||
        record > std::numeric_limits<std::int64_t>::max() / record_length_ || beyond_end(record * record_length_))
        fail("lettura diretta", "record " + std::to_string(record) + " non presente");
    if (!data.empty())
        read_at(data.data(), static_cast<std::int64_t>(data.size()), (record - 1) * record_length_,
                "lettura diretta");
}

// A partial record at the end is not counted: 250 bytes at length 100 give 2.
std::int64_t RecordFile::direct_record_count() const { return size() / record_length_; }

// Hands the held records to the system but does not force them onto the disk.
void RecordFile::flush() { flush_pending(); }

void RecordFile::close() {
    if (fd_ >= 0) {
        flush_pending();
        int fd = fd_;
        // The descriptor is forgotten before the system call, so if that fails and throws, the
        // destructor does not close it a second time. If the flush throws instead, fd_ is still
        // set and the destructor closes it.
        fd_ = -1;
        if (::close(fd) != 0) fail("chiusura", std::strerror(errno));
    }
}

void UnitTable::check_not_guarded(int unit, const std::filesystem::path& path) const {
    if (guarded_ && file_identity(path) == guarded_)
        throw IoError(path.string(), unit, "apertura", "e' il file di input del lavoro");
}

RecordFile& UnitTable::open_sequential(int unit, const std::filesystem::path& path, FileStatus status) {
    // The guard comes first, so a refused open leaves the unit's former file as it was. The close
    // then writes out that file's held records before the new open, which matters when both are
    // the same path. If the open itself fails, the unit stays closed.
    check_not_guarded(unit, path);
    close(unit);
    auto file = RecordFile::open_sequential(path, unit, status);
    // Map nodes do not move, so the reference holds while other units open and close. It ends when
    // this unit is closed or opened again.
    return files_.insert_or_assign(unit, std::move(file)).first->second;
}

RecordFile& UnitTable::open_direct(int unit, const std::filesystem::path& path, std::int64_t record_length,
                                   FileStatus status) {
    check_not_guarded(unit, path);
    close(unit);
    auto file = RecordFile::open_direct(path, unit, record_length, status);
    return files_.insert_or_assign(unit, std::move(file)).first->second;
}

RecordFile& UnitTable::operator[](int unit) {
    auto it = files_.find(unit);
    if (it == files_.end()) throw IoError("?", unit, "accesso", "unita' non aperta");
    return it->second;
}

bool UnitTable::is_open(int unit) const { return files_.contains(unit); }

void UnitTable::close(int unit) {
    auto it = files_.find(unit);
    if (it == files_.end()) return;
    // The unit leaves the table before closing, so it counts as not open even when close throws.
    RecordFile file = std::move(it->second);
    files_.erase(it);
    file.close();
}

void UnitTable::close_each() {
    std::optional<IoError> failure;
    while (!files_.empty()) {
        // Taking the node out first makes the loop advance even when a close fails. The first
        // failure is kept and raised after the last file.
        auto node = files_.extract(files_.begin());
        try {
            node.mapped().close();
        } catch (const IoError& e) {
            if (!failure) failure = e;
        }
    }
    if (failure) throw *failure;
}

void UnitTable::close_all() noexcept {
    // Each destructor still tries to write its held records and swallows the IoError if that
    // fails.
    files_.clear();
}

void UnitTable::flush_all() {
    for (auto& [unit, file] : files_) file.flush();
}

void write_int_record(RecordFile& file, std::span<const std::int32_t> values, std::int64_t n) {
    if (n > 0) file.write(values.first(static_cast<std::size_t>(n)));
    else if (n < 0) file.write_repeated(values[0], static_cast<std::size_t>(-n));
}

void read_int_record(RecordFile& file, std::span<std::int32_t> values, std::int64_t n) {
    // Reading with the n used for writing keeps the file in step: zero touches no record, and a
    // negative n passes over one and leaves `values` unchanged.
    if (n > 0) file.read(values.first(static_cast<std::size_t>(n)));
    else if (n < 0) file.skip_record();
}

void write_real_record(RecordFile& file, std::span<const double> values, std::int64_t n) {
    if (n > 0) file.write(values.first(static_cast<std::size_t>(n)));
    else if (n < 0) file.write_repeated(values[0], static_cast<std::size_t>(-n));
}

void read_real_record(RecordFile& file, std::span<double> values, std::int64_t n) {
    if (n > 0) file.read(values.first(static_cast<std::size_t>(n)));
    else if (n < 0) file.skip_record();
}

}  // namespace klt
