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
#include <sys/stat.h>
#include <unistd.h>

namespace klt {

namespace {

template <class T>
void put_le(std::byte* at, T value) {
    auto bits = std::bit_cast<std::array<std::byte, sizeof(T)>>(value);
    if constexpr (std::endian::native == std::endian::big) std::reverse(bits.begin(), bits.end());
    std::memcpy(at, bits.data(), sizeof(T));
}

template <class T>
T get_le(const std::byte* at) {
    std::array<std::byte, sizeof(T)> bits;
    std::memcpy(bits.data(), at, sizeof(T));
    if constexpr (std::endian::native == std::endian::big) std::reverse(bits.begin(), bits.end());
    return std::bit_cast<T>(bits);
}

constexpr std::int64_t max_record_bytes = std::numeric_limits<std::int32_t>::max();

std::int64_t checked_bytes(std::size_t count, std::size_t size) {
    if (count > static_cast<std::size_t>(max_record_bytes) / size) return -1;
    return static_cast<std::int64_t>(count * size);
}

template <class T>
std::vector<std::byte> encode(std::span<const T> values) {
    std::vector<std::byte> bytes(values.size() * sizeof(T));
    for (std::size_t i = 0; i < values.size(); ++i) put_le(bytes.data() + i * sizeof(T), values[i]);
    return bytes;
}

template <class T>
void decode(std::span<const std::byte> bytes, std::span<T> values) {
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = get_le<T>(bytes.data() + i * sizeof(T));
}

}  // namespace

void put_i32(std::byte* at, std::int32_t value) { put_le(at, value); }
void put_f32(std::byte* at, float value) { put_le(at, value); }
void put_f64(std::byte* at, double value) { put_le(at, value); }
std::int32_t get_i32(const std::byte* at) { return get_le<std::int32_t>(at); }
float get_f32(const std::byte* at) { return get_le<float>(at); }
double get_f64(const std::byte* at) { return get_le<double>(at); }

RecordFile::RecordFile(std::filesystem::path path, int unit, int fd, std::int64_t record_length)
    : path_(std::move(path)), unit_(unit), fd_(fd), record_length_(record_length) {}

RecordFile::RecordFile(RecordFile&& other) noexcept
    : path_(std::move(other.path_)), unit_(other.unit_), fd_(other.fd_), record_length_(other.record_length_),
      position_(other.position_), end_of_file_(other.end_of_file_) {
    other.fd_ = -1;
}

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        path_ = std::move(other.path_);
        unit_ = other.unit_;
        fd_ = other.fd_;
        record_length_ = other.record_length_;
        position_ = other.position_;
        end_of_file_ = other.end_of_file_;
        other.fd_ = -1;
    }
    return *this;
}

RecordFile::~RecordFile() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {

int open_fd(const std::filesystem::path& path, int unit, FileStatus status) {
    int flags = O_RDWR | O_CLOEXEC;
    switch (status) {
    case FileStatus::old_file: break;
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
    return fd;
}

}  // namespace

RecordFile RecordFile::open_sequential(const std::filesystem::path& path, int unit, FileStatus status) {
    return RecordFile(path, unit, open_fd(path, unit, status), 0);
}

RecordFile RecordFile::open_direct(const std::filesystem::path& path, int unit, std::int64_t record_length,
                                   FileStatus status) {
    if (record_length <= 0) throw IoError(path.string(), unit, "apertura", "lunghezza record non valida");
    return RecordFile(path, unit, open_fd(path, unit, status), record_length);
}

void RecordFile::fail(const char* operation, const std::string& reason) const {
    throw IoError(path_.string(), unit_, operation, reason);
}

std::int64_t RecordFile::size() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) fail("stat", std::strerror(errno));
    return st.st_size;
}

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
    if (::ftruncate(fd_, at) != 0) fail(operation, std::strerror(errno));
}

void RecordFile::write_framed(const std::byte* data, std::int64_t bytes) {
    if (record_length_ != 0) fail("scrittura", "file ad accesso diretto");
    if (bytes < 0 || bytes > max_record_bytes) fail("scrittura", "record troppo lungo");
    std::vector<std::byte> frame(static_cast<std::size_t>(bytes) + 8);
    put_i32(frame.data(), static_cast<std::int32_t>(bytes));
    if (bytes > 0) std::memcpy(frame.data() + 4, data, static_cast<std::size_t>(bytes));
    put_i32(frame.data() + 4 + bytes, static_cast<std::int32_t>(bytes));
    pwrite_all(frame.data(), bytes + 8, position_, "scrittura");
    position_ += bytes + 8;
    truncate_at(position_, "scrittura");
    end_of_file_ = false;
}

void RecordFile::write(std::span<const std::int32_t> values) {
    auto bytes = encode(values);
    write_framed(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

void RecordFile::write(std::span<const double> values) {
    if (checked_bytes(values.size(), 8) < 0) fail("scrittura", "record troppo lungo");
    auto bytes = encode(values);
    write_framed(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

void RecordFile::write(std::span<const float> values) {
    auto bytes = encode(values);
    write_framed(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

void RecordFile::write_bytes(std::span<const std::byte> data) {
    write_framed(data.data(), static_cast<std::int64_t>(data.size()));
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

std::int64_t RecordFile::read_frame(const char* operation) {
    const std::int64_t file_size = size();
    if (position_ + 4 > file_size) fail(operation, "fine del file");
    std::byte count[4];
    pread_all(count, 4, position_, operation);
    const std::int64_t bytes = get_i32(count);
    if (bytes < 0 || position_ + 8 + bytes > file_size) fail(operation, "record danneggiato (lunghezza)");
    pread_all(count, 4, position_ + 4 + bytes, operation);
    if (get_i32(count) != bytes) fail(operation, "record danneggiato (contatori discordi)");
    return bytes;
}

bool RecordFile::try_read_bytes(std::span<std::byte> first_bytes) {
    if (record_length_ != 0) fail("lettura", "file ad accesso diretto");
    if (position_ >= size()) {
        end_of_file_ = true;
        return false;
    }
    const std::int64_t bytes = read_frame("lettura");
    if (static_cast<std::int64_t>(first_bytes.size()) > bytes) fail("lettura", "record piu' corto del richiesto");
    if (!first_bytes.empty())
        pread_all(first_bytes.data(), static_cast<std::int64_t>(first_bytes.size()), position_ + 4, "lettura");
    position_ += bytes + 8;
    return true;
}

void RecordFile::read_bytes(std::span<std::byte> first_bytes) {
    if (!try_read_bytes(first_bytes)) fail("lettura", "fine del file");
}

std::vector<std::byte> RecordFile::read_record() {
    const std::int64_t bytes = next_record_length();
    if (bytes < 0) fail("lettura", "fine del file");
    std::vector<std::byte> data(static_cast<std::size_t>(bytes));
    read_bytes(data);
    return data;
}

std::int64_t RecordFile::next_record_length() {
    if (position_ >= size()) return -1;
    return read_frame("lettura");
}

void RecordFile::read(std::span<std::int32_t> first_values) {
    std::vector<std::byte> bytes(first_values.size() * 4);
    read_bytes(bytes);
    decode<std::int32_t>(bytes, first_values);
}

void RecordFile::read(std::span<double> first_values) {
    if (checked_bytes(first_values.size(), 8) < 0) fail("lettura", "record troppo lungo");
    std::vector<std::byte> bytes(first_values.size() * 8);
    read_bytes(bytes);
    decode<double>(bytes, first_values);
}

void RecordFile::read(std::span<float> first_values) {
    std::vector<std::byte> bytes(first_values.size() * 4);
    read_bytes(bytes);
    decode<float>(bytes, first_values);
}

void RecordFile::skip_record() {
    if (position_ >= size()) fail("salto record", "fine del file");
    position_ += read_frame("salto record") + 8;
}

void RecordFile::skip_records(std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) skip_record();
}

void RecordFile::backspace() {
    if (end_of_file_) {
        end_of_file_ = false;
        return;
    }
    if (position_ == 0) return;
    if (position_ < 8) fail("backspace", "record danneggiato");
    std::byte count[4];
    pread_all(count, 4, position_ - 4, "backspace");
    const std::int64_t bytes = get_i32(count);
    if (bytes < 0 || position_ - 8 - bytes < 0) fail("backspace", "record danneggiato (lunghezza)");
    pread_all(count, 4, position_ - 8 - bytes, "backspace");
    if (get_i32(count) != bytes) fail("backspace", "record danneggiato (contatori discordi)");
    position_ -= bytes + 8;
}

void RecordFile::rewind() {
    position_ = 0;
    end_of_file_ = false;
}

void RecordFile::seek_end() {
    position_ = size();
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
    if (record > std::numeric_limits<std::int64_t>::max() / record_length_)
        fail("scrittura diretta", "numero di record troppo grande");
    std::vector<std::byte> full(static_cast<std::size_t>(record_length_));
    if (!data.empty()) std::memcpy(full.data(), data.data(), data.size());
    pwrite_all(full.data(), record_length_, (record - 1) * record_length_, "scrittura diretta");
}

void RecordFile::read_direct(std::int64_t record, std::span<std::byte> data) {
    if (record_length_ == 0) fail("lettura diretta", "file sequenziale");
    if (record < 1 || static_cast<std::int64_t>(data.size()) > record_length_ || record > direct_record_count())
        fail("lettura diretta", "record " + std::to_string(record) + " non presente");
    if (!data.empty())
        pread_all(data.data(), static_cast<std::int64_t>(data.size()), (record - 1) * record_length_,
                  "lettura diretta");
}

std::int64_t RecordFile::direct_record_count() const { return size() / record_length_; }

void RecordFile::flush() {
    // Writes go straight to the kernel; nothing is buffered here.
}

void RecordFile::close() {
    if (fd_ >= 0) {
        int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) fail("chiusura", std::strerror(errno));
    }
}

void UnitTable::check_not_guarded(int unit, const std::filesystem::path& path) const {
    if (guarded_ && file_identity(path) == guarded_)
        throw IoError(path.string(), unit, "apertura", "e' il file di input del lavoro");
}

RecordFile& UnitTable::open_sequential(int unit, const std::filesystem::path& path, FileStatus status) {
    check_not_guarded(unit, path);
    close(unit);
    auto file = RecordFile::open_sequential(path, unit, status);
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
    RecordFile file = std::move(it->second);
    files_.erase(it);
    file.close();
}

void UnitTable::close_all() noexcept {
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
