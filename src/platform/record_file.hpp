// Record files by unit number: framed sequential records and fixed-length direct records.
#pragma once
#include "platform/file_identity.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace klt {

// How an open treats the file on disk.
enum class FileStatus {
    old_file,  // must exist
    new_file,  // must not exist
    replace,   // created empty, whatever was there
    unknown,   // opened when it exists, created empty otherwise
};

// Sequential unformatted file: each record is an int32 byte count, the data, the same count,
// little-endian, no padding. Direct file: fixed-length records of `record_length` bytes, record r
// at byte (r - 1) * length, no framing. Every failure throws IoError naming file, unit and operation.
// While open, the file belongs to this object: it keeps the size it knows, reads ahead, and holds
// the sequential records it writes (a run of up to 256 KiB) or a few runs of consecutive direct
// records until a read, a cut, flush or close writes them out.
class RecordFile {
public:
    static RecordFile open_sequential(const std::filesystem::path& path, int unit, FileStatus status);
    static RecordFile open_direct(const std::filesystem::path& path, int unit, std::int64_t record_length,
                                  FileStatus status);

    RecordFile(RecordFile&& other) noexcept;
    RecordFile& operator=(RecordFile&& other) noexcept;
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;
    ~RecordFile();

    // Sequential access. A write lands at the current position and the file ends after it.
    void write(std::span<const std::int32_t> values);
    void write(std::span<const double> values);
    void write(std::span<const float> values);
    void write_bytes(std::span<const std::byte> data);
    void write_repeated(std::int32_t value, std::size_t count);
    void write_repeated(double value, std::size_t count);

    // Reads the first values of the next record and passes over the rest; a shorter record is an error.
    void read(std::span<std::int32_t> first_values);
    void read(std::span<double> first_values);
    void read(std::span<float> first_values);
    void read_bytes(std::span<std::byte> first_bytes);
    std::vector<std::byte> read_record();   // the whole next record
    void read_record(std::vector<std::byte>& into);  // the same, into a buffer kept by the caller
    // As read, but false at the end of the file (sets the end-of-file condition).
    bool try_read_bytes(std::span<std::byte> first_bytes);
    std::int64_t next_record_length();       // byte count of the next record; -1 at the end

    void skip_record();
    void skip_records(std::int64_t count);
    void backspace();  // after the end-of-file condition it only clears it and stays at the end
    void rewind();
    void seek_end();   // for appending
    void end_file();   // the file ends at the current position
    bool at_end() const;

    // Direct access.
    void write_direct(std::int64_t record, std::span<const std::byte> data);
    void read_direct(std::int64_t record, std::span<std::byte> data);
    std::int64_t direct_record_count() const;  // whole records in the file
    std::int64_t record_length() const { return record_length_; }

    void flush();  // writes out the records held back
    void close();
    bool is_open() const { return fd_ >= 0; }
    const std::filesystem::path& path() const { return path_; }
    int unit() const { return unit_; }
    std::int64_t position() const { return position_; }
    std::int64_t size() const;  // asks the system, so a change made elsewhere shows

private:
    RecordFile(std::filesystem::path path, int unit, int fd, std::int64_t record_length, std::int64_t size);
    [[noreturn]] void fail(const char* operation, const std::string& reason) const;
    template <class T> void write_values(std::span<const T> values);
    template <class T> void read_values(std::span<T> first_values);
    // Room for a record of `bytes` data bytes at the current position; end_record frames it.
    std::byte* begin_record(std::int64_t bytes);
    void end_record(std::byte* data, std::int64_t bytes);
    std::int64_t read_frame(const char* operation);  // checks both counts; returns the data length
    bool beyond_end(std::int64_t end);               // past the known size, even after asking again
    void read_at(std::byte* to, std::int64_t bytes, std::int64_t at, const char* operation);
    void flush_pending();
    void pread_all(std::byte* to, std::int64_t bytes, std::int64_t at, const char* operation) const;
    void pwrite_all(const std::byte* from, std::int64_t bytes, std::int64_t at, const char* operation);
    void truncate_at(std::int64_t at, const char* operation);

    std::filesystem::path path_;
    int unit_ = 0;
    int fd_ = -1;
    std::int64_t record_length_ = 0;  // 0 for sequential files
    std::int64_t position_ = 0;
    bool end_of_file_ = false;
    std::int64_t size_ = 0;              // as this object left it, held-back records included
    std::vector<std::byte> window_;      // read ahead: the file's bytes from window_at_
    std::int64_t window_at_ = 0;
    // Held bytes grow without being cleared first: every byte is written before it goes out.
    class HeldBytes {
    public:
        std::byte* data() { return data_.get(); }
        const std::byte* data() const { return data_.get(); }
        std::size_t size() const { return size_; }
        bool empty() const { return size_ == 0; }
        void clear() { size_ = 0; }
        void resize(std::size_t size);

    private:
        std::unique_ptr<std::byte[]> data_;
        std::size_t size_ = 0, capacity_ = 0;
    };
    struct HeldRun {
        std::int64_t at = 0;
        HeldBytes bytes;
        std::int64_t end() const { return at + static_cast<std::int64_t>(bytes.size()); }
    };
    std::vector<HeldRun> held_;          // records not yet written: one run (sequential) or a few (direct)
    std::size_t last_run_ = 0;           // the direct run written last
    std::int64_t held_end_ = 0;          // no held direct record reaches past this
    std::vector<std::byte> scratch_;     // a record too long to hold
};

// The open files of a job by unit number.
class UnitTable {
public:
    RecordFile& open_sequential(int unit, const std::filesystem::path& path, FileStatus status);
    RecordFile& open_direct(int unit, const std::filesystem::path& path, std::int64_t record_length,
                            FileStatus status);
    RecordFile& operator[](int unit);  // the unit must be open (our own invariant)
    bool is_open(int unit) const;
    // A file no unit may open (the job's input): opening it is an IoError, before anything is truncated.
    void guard(std::optional<FileIdentity> file) { guarded_ = file; }
    std::optional<FileIdentity> guarded() const { return guarded_; }
    void close(int unit);
    // Closes every unit; a failure to write held records or to close is raised once all are closed.
    void close_each();
    void close_all() noexcept;  // on the way out after an error: what cannot be written is dropped
    void flush_all();

private:
    void check_not_guarded(int unit, const std::filesystem::path& path) const;

    std::map<int, RecordFile> files_;
    std::optional<FileIdentity> guarded_;
};

// One integer or double array per sequential record: n > 0 values 1..n; n < 0 writes abs(n)
// copies of values[0] and, when reading, passes over one record; n = 0 does nothing.
void write_int_record(RecordFile& file, std::span<const std::int32_t> values, std::int64_t n);
void read_int_record(RecordFile& file, std::span<std::int32_t> values, std::int64_t n);
void write_real_record(RecordFile& file, std::span<const double> values, std::int64_t n);
void read_real_record(RecordFile& file, std::span<double> values, std::int64_t n);

// Little-endian scalars in a byte buffer; inline, since records are packed value by value.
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

inline void put_i32(std::byte* at, std::int32_t value) { put_le(at, value); }
inline void put_f32(std::byte* at, float value) { put_le(at, value); }
inline void put_f64(std::byte* at, double value) { put_le(at, value); }
inline std::int32_t get_i32(const std::byte* at) { return get_le<std::int32_t>(at); }
inline float get_f32(const std::byte* at) { return get_le<float>(at); }
inline double get_f64(const std::byte* at) { return get_le<double>(at); }

}  // namespace klt
