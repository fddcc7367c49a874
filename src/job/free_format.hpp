// List-directed reading of values from a text buffer, as every module reads its cards.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace klt {

enum class ReadStatus { ok, conversion_error };

// One list of items over `text`; successive read calls continue the same list, so a count and
// the array it sizes can be read in two steps. Items are separated by blanks, TABs or one comma
// (with blanks around it); ",," or a leading comma is a null item; `r*c` repeats c r times and
// `r*` is r null items; "/" ends the list. Null items and items missing at the end leave their
// targets unchanged. After a conversion error nothing more is assigned.
class FreeFormat {
public:
    explicit FreeFormat(std::string_view text) noexcept : text_(text) {}

    // Targets: int32_t, int16_t, double, float, std::string, or a std::span of any of them.
    template <class... T>
    ReadStatus read(T&&... targets) {
        static_assert(((std::is_lvalue_reference_v<T> || is_span<std::remove_cvref_t<T>>::value) && ...),
                      "read targets must be variables or spans");
        if (failed_) return ReadStatus::conversion_error;
        (void)(read_one(targets) && ...);  // stops at the first failure
        return failed_ ? ReadStatus::conversion_error : ReadStatus::ok;
    }

    bool ended() const noexcept { return ended_; }  // "/" or the end of the text was reached

private:
    template <class S>
    struct is_span : std::false_type {};
    template <class E, std::size_t N>
    struct is_span<std::span<E, N>> : std::true_type {};

    enum class ItemKind { value, null, end, bad };
    struct Item {
        ItemKind kind = ItemKind::end;
        std::string_view text;  // quoted: the text between the quotes, doubled quotes still doubled
        char quote = 0;         // 0 for an unquoted value
    };

    Item next_item();
    bool take_value(Item& item);  // value at pos_, leaves pos_ after the item and its separator
    void skip_separator();

    bool assign(const Item& item, std::int32_t& target);
    bool assign(const Item& item, std::int16_t& target);
    bool assign(const Item& item, double& target);
    bool assign(const Item& item, float& target);
    bool assign(const Item& item, std::string& target);

    template <class Target>
    bool read_one(Target& target) {
        const Item item = next_item();
        if (item.kind == ItemKind::bad || (item.kind == ItemKind::value && !assign(item, target))) failed_ = true;
        return !failed_;
    }
    template <class E, std::size_t N>
    bool read_one(std::span<E, N> targets) {
        for (E& target : targets)
            if (!read_one(target) || ended()) break;
        return !failed_;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    bool ended_ = false;
    bool failed_ = false;
    std::size_t repeat_left_ = 0;  // items still to hand out from `repeated_`
    Item repeated_;
};

}  // namespace klt
