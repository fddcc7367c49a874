// Element records: packing on write, validation and unpacking on read.
#include "common/element_records.hpp"

#include "common/packed_vector.hpp"
#include "platform/io_error.hpp"

#include <algorithm>
#include <cassert>

namespace klt {

namespace {

constexpr std::int64_t max_values = std::int64_t{1} << 28;  // far above any element

[[noreturn]] void damaged(const RecordFile& file, const char* what) {
    throw IoError(file.path().string(), file.unit(), "lettura record elemento", what);
}

// Builds one record in a byte buffer kept by the caller, sized once for the record's bound.
class RecordBuilder {
public:
    RecordBuilder(std::vector<std::byte>& bytes, std::size_t bound) : bytes_(bytes) {
        if (bytes_.size() < bound) bytes_.resize(bound);
    }
    std::size_t i32(std::int32_t v) {
        put_i32(grow(4), v);
        return used_ - 4;
    }
    void i32s(std::span<const std::int32_t> vs) {
        for (auto v : vs) put_i32(grow(4), v);
    }
    // Room for up to n bytes at the end; commit then keeps the first `used` of them.
    std::byte* room([[maybe_unused]] std::size_t n) {
        assert(used_ + n <= bytes_.size());
        return bytes_.data() + used_;
    }
    void commit([[maybe_unused]] const std::byte* at, std::size_t used) {
        assert(at == bytes_.data() + used_);
        used_ += used;
    }
    void i32_at(std::size_t at, std::int32_t v) { put_i32(bytes_.data() + at, v); }
    std::span<const std::byte> bytes() const { return std::span(bytes_).first(used_); }

private:
    std::byte* grow(std::size_t n) {
        assert(used_ + n <= bytes_.size());
        used_ += n;
        return bytes_.data() + used_ - n;
    }
    std::vector<std::byte>& bytes_;
    std::size_t used_ = 0;
};

// A record's bytes before packing: its words, every value, packed or not, and the bitmap.
std::size_t record_bound(std::size_t words, std::size_t values) {
    return 4 * words + 8 * (values + 1) + 4 * (values / 32 + 1);
}

std::size_t value_count(ValuePieces pieces) {
    std::size_t n = 0;
    for (auto piece : pieces) n += piece.size();
    return n;
}

class ByteReader {
public:
    ByteReader(const RecordFile& file, std::span<const std::byte> bytes) : file_(file), bytes_(bytes) {}
    std::int32_t i32() {
        need(4);
        auto v = get_i32(bytes_.data() + at_);
        at_ += 4;
        return v;
    }
    void i32s(std::span<std::int32_t> vs) {
        need(4 * vs.size());
        for (auto& v : vs) v = i32();
    }

    void skip(std::size_t n) {
        need(n);
        at_ += n;
    }
    std::size_t at() const { return at_; }
    const std::byte* data() const { return bytes_.data(); }  // of a place already passed

private:
    void need(std::size_t n) const {
        if (at_ + n > bytes_.size()) damaged(file_, "record troppo corto");
    }
    const RecordFile& file_;
    std::span<const std::byte> bytes_;
    std::size_t at_ = 0;
};

// Writes NV, NW, NNZ, bitmap, location (ND) and the packed values of the pieces taken as one
// vector, packed as pack_nonzeros packs it: entries unequal to 0.0 in order, and the first entry
// alone (0.0 for an empty vector) when none is kept.
void write_packed(RecordBuilder& out, ValuePieces pieces, std::span<const std::int32_t> location) {
    const auto n = static_cast<int>(value_count(pieces));
    out.i32(n);
    out.i32(bitmap_words(n));
    const std::size_t kept_at = out.i32(0);
    std::size_t bits_at = out.i32(0);
    for (int w = 1; w < bitmap_words(n); ++w) out.i32(0);
    out.i32s(location);
    // Every value is written and the count moves on only for a kept one (no branch to mispredict);
    // the builder has room for all of them.
    std::byte* values = out.room(8 * static_cast<std::size_t>(std::max(n, 1)));
    constexpr std::uint32_t first_bit = 0x80000000u;
    int kept = 0;
    std::uint32_t bit = first_bit;  // the entry's bit in its word
    std::uint32_t word = 0;
    for (auto piece : pieces)
        for (double v : piece) {
            const bool keep = v != 0.0;
            put_f64(values + 8 * static_cast<std::size_t>(kept), v);
            kept += keep;
            word |= keep ? bit : 0u;
            bit >>= 1;
            if (bit == 0) {
                out.i32_at(bits_at, static_cast<std::int32_t>(word));
                bits_at += 4;
                word = 0;
                bit = first_bit;
            }
        }
    if (bit != first_bit) out.i32_at(bits_at, static_cast<std::int32_t>(word));
    if (kept == 0) {
        const auto first = std::ranges::find_if(pieces, [](auto piece) { return !piece.empty(); });
        put_f64(values, first == pieces.end() ? 0.0 : first->front());
        kept = 1;
    }
    out.commit(values, 8 * static_cast<std::size_t>(kept));
    out.i32_at(kept_at, kept);
}

// Reads NW, NNZ, bitmap and location (ND) onto the end of `location`, and passes over the NNZ
// kept values; returns NNZ.
std::int32_t read_packed_head(const RecordFile& file, ByteReader& in, int nd, std::int32_t nv,
                              std::vector<std::int32_t>& bits, std::vector<std::int32_t>& location) {
    const std::int32_t nw = in.i32();
    const std::int32_t nnz = in.i32();
    if (nv < 0 || nv > max_values || check_packed_counts(nv, nw, nnz) != PackedStatus::ok)
        damaged(file, "contatori del vettore compattato");
    bits.resize(static_cast<std::size_t>(nw));
    in.i32s(bits);
    if (check_packed_bitmap(nv, bits, nnz) != PackedStatus::ok) damaged(file, "mappa del vettore compattato");
    const std::size_t first_location = location.size();
    location.resize(first_location + static_cast<std::size_t>(nd));
    in.i32s(std::span(location).subspan(first_location));
    in.skip(8 * static_cast<std::size_t>(nnz));
    return nnz;
}

// The NV values whose NNZ kept values start at `from`, unpacked onto the end of `values`
// (nothing for NV 0). The head before them has been read and checked.
void append_packed_values(const std::byte* from, std::int32_t nv, std::int32_t nnz,
                          std::span<const std::int32_t> bits, std::vector<double>& values) {
    if (nv == 0) return;
    const std::size_t first = values.size();
    values.resize(first + static_cast<std::size_t>(nv));  // nnz <= nv: the kept values fit
    const std::span<double> own = std::span(values).subspan(first);
    for (std::size_t k = 0; k < static_cast<std::size_t>(nnz); ++k) own[k] = get_f64(from + 8 * k);
    unpack_nonzeros(own, nv, bits, nnz);
}

// Reads NW, NNZ, bitmap, location (ND) and the values of a vector of NV values onto the ends of
// `location` and `values`; the values are unpacked in place (nothing is added when NV is 0).
void append_packed(const RecordFile& file, ByteReader& in, int nd, std::int32_t nv, std::vector<std::int32_t>& bits,
                   std::vector<std::int32_t>& location, std::vector<double>& values) {
    const std::int32_t nnz = read_packed_head(file, in, nd, nv, bits, location);
    append_packed_values(in.data() + in.at() - 8 * static_cast<std::size_t>(nnz), nv, nnz, bits, values);
}

int checked_nd(const RecordFile& file, std::int32_t nd, const RecordLimits& limits) {
    if (nd < 1 || nd > limits.max_nd) damaged(file, "numero di gradi di liberta'");
    return nd;
}

// A location indexes the solution vector: past the last equation it would read outside it.
void check_locations(const RecordFile& file, std::span<const std::int32_t> location, const RecordLimits& limits) {
    if (limits.equation_count > 0)
        for (std::int32_t e : location)
            if (e > limits.equation_count) damaged(file, "numero di equazione");
}

}  // namespace

void write_stiffness_record(RecordFile& file, std::span<const std::int32_t> location, ValuePieces values,
                            std::int32_t reaction_flag, std::span<const std::int32_t> dof_codes,
                            std::vector<std::byte>& scratch) {
    RecordBuilder out(scratch, record_bound(5 + 2 * location.size(), value_count(values)));
    out.i32(static_cast<std::int32_t>(location.size()));
    write_packed(out, values, location);
    out.i32(reaction_flag);
    out.i32s(dof_codes);
    file.write_bytes(out.bytes());
}

void write_stiffness_record(RecordFile& file, const ElementStiffnessRecord& record) {
    std::vector<std::byte> scratch;
    const std::span<const double> values[] = {record.values};
    write_stiffness_record(file, record.location, values, record.reaction_flag, record.dof_codes, scratch);
}

namespace {

struct StiffnessFields {
    int nd = 0;
    std::int32_t nv = 0;   // 0: an inactive placeholder
    std::int32_t nnz = 0;  // kept values, at values_at in the scratch bytes; the bitmap in scratch.bits
    std::size_t values_at = 0;
};

// Reads and checks the whole record into the scratch buffers, the location onto the end of
// `locations`; the DOF codes are checked, and kept when asked. The values are left packed.
StiffnessFields read_stiffness_fields(RecordFile& file, const RecordLimits& limits, RecordScratch& scratch,
                                      std::vector<std::int32_t>& locations, std::int32_t& reaction_flag,
                                      std::vector<std::int32_t>* dof_codes) {
    file.read_record(scratch.bytes);
    ByteReader in(file, scratch.bytes);
    StiffnessFields f;
    f.nd = checked_nd(file, in.i32(), limits);
    f.nv = in.i32();
    if (f.nv != 0 && f.nv != ElementStiffnessRecord::value_count(f.nd)) damaged(file, "lunghezza del vettore");
    const std::size_t first_location = locations.size();
    f.nnz = read_packed_head(file, in, f.nd, f.nv, scratch.bits, locations);
    f.values_at = in.at() - 8 * static_cast<std::size_t>(f.nnz);
    check_locations(file, std::span(locations).subspan(first_location), limits);
    reaction_flag = in.i32();
    for (int i = 0; i < f.nd; ++i) {
        const std::int32_t code = in.i32();
        if (limits.node_count > 0 && f.nv != 0) {
            const auto node = (code < 0 ? -static_cast<std::int64_t>(code) : code) / 8;
            if (node < 1 || node > limits.node_count) damaged(file, "codice di grado di liberta'");
        }
        if (dof_codes) dof_codes->push_back(code);
    }
    return f;
}

}  // namespace

PackedStiffness append_stiffness_record(RecordFile& file, const RecordLimits& limits, RecordScratch& scratch,
                                        std::vector<std::int32_t>& locations, std::vector<std::int32_t>& bits,
                                        std::vector<double>& kept) {
    std::int32_t reaction_flag = 0;
    const StiffnessFields f = read_stiffness_fields(file, limits, scratch, locations, reaction_flag, nullptr);
    if (f.nv == 0) return {f.nd, 0, 0};
    bits.insert(bits.end(), scratch.bits.begin(), scratch.bits.end());
    const std::byte* from = scratch.bytes.data() + f.values_at;
    for (std::int32_t i = 0; i < f.nnz; ++i) kept.push_back(get_f64(from + 8 * static_cast<std::size_t>(i)));
    return {f.nd, f.nv, f.nnz};
}

void read_stiffness_record(RecordFile& file, const RecordLimits& limits, RecordScratch& scratch,
                           ElementStiffnessRecord& record, StiffnessValuesWanted values_wanted) {
    record.location.clear();
    record.values.clear();
    record.dof_codes.clear();
    const StiffnessFields f =
        read_stiffness_fields(file, limits, scratch, record.location, record.reaction_flag, &record.dof_codes);
    // The values are unpacked last, and only when values_wanted (if given) says so for the DOF codes.
    if (!values_wanted || values_wanted(record.dof_codes))
        append_packed_values(scratch.bytes.data() + f.values_at, f.nv, f.nnz, scratch.bits, record.values);
}

ElementStiffnessRecord read_stiffness_record(RecordFile& file, const RecordLimits& limits) {
    RecordScratch scratch;
    ElementStiffnessRecord r;
    read_stiffness_record(file, limits, scratch, r);
    return r;
}

void write_stress_record(RecordFile& file, std::int32_t stress_rows, std::int32_t material,
                         std::span<const std::int32_t> location, ValuePieces values, std::vector<std::byte>& scratch) {
    RecordBuilder out(scratch, record_bound(6 + location.size(), value_count(values)));
    out.i32(static_cast<std::int32_t>(location.size()));
    out.i32(stress_rows);
    out.i32(material);
    write_packed(out, values, location);
    file.write_bytes(out.bytes());
}

void write_stress_record(RecordFile& file, const ElementStressRecord& record) {
    std::vector<std::byte> scratch;
    const std::span<const double> values[] = {record.values};
    write_stress_record(file, record.stress_rows, record.material, record.location, values, scratch);
}

void read_stress_record(RecordFile& file, const RecordLimits& limits, RecordScratch& scratch,
                        ElementStressRecord& record) {
    file.read_record(scratch.bytes);
    ByteReader in(file, scratch.bytes);
    const int nd = checked_nd(file, in.i32(), limits);
    record.stress_rows = in.i32();
    record.material = in.i32();
    const std::int32_t nv = in.i32();
    if (record.stress_rows < 0 || (nv != 0 && std::int64_t{record.stress_rows} * (nd + 8) > nv))
        damaged(file, "numero di righe di tensione");
    record.location.clear();
    record.values.clear();
    append_packed(file, in, nd, nv, scratch.bits, record.location, record.values);
    check_locations(file, record.location, limits);
}

ElementStressRecord read_stress_record(RecordFile& file, const RecordLimits& limits) {
    RecordScratch scratch;
    ElementStressRecord r;
    read_stress_record(file, limits, scratch, r);
    return r;
}

void write_group_header(RecordFile& file, const GroupHeader& header) {
    file.write(std::span<const std::int32_t>(header));
}

GroupHeader read_group_header(RecordFile& file) {
    GroupHeader header{};
    if (file.next_record_length() != 56)
        throw IoError(file.path().string(), file.unit(), "lettura intestazione gruppo", "record non valido");
    file.read(std::span<std::int32_t>(header));
    return header;
}

void write_inactive_stiffness_placeholder(RecordFile& file) {
    const std::int32_t words[] = {1, 0, 1, 1, 0, 0, 0, 0, 0, 0};
    file.write(std::span<const std::int32_t>(words));
}

void write_inactive_stress_placeholder(RecordFile& file) {
    const std::int32_t words[] = {1, 0, 0, 0, 1, 1, 0, 0, 0, 0};
    file.write(std::span<const std::int32_t>(words));
}

}  // namespace klt
