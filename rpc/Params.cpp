#include "rpc/Params.h"

#include "platform/convert.h"
#include "platform/exception.h"
#include "platform/textcase.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <climits>

namespace rpc {

namespace {

std::string NameOr(const platform::TComponent& component, const char* fallback) {
    return component.Name().empty() ? std::string(fallback) : component.Name();
}

}  // namespace

// ---- TMult -------------------------------------------------------------------

namespace {

// The number of a decimal subscript without leading zeros ("0", "7", "1002")
// below `limit`, or -1 for any other text. Digits have no other letter case, so
// such a subscript equals no other text without regard to case, and its number
// alone finds it.
[[gnu::always_inline]] inline long SubscriptNumber(std::string_view subscript, std::uint32_t limit) {
    if (subscript.empty() || subscript.size() > 5 || (subscript[0] == '0' && subscript.size() > 1)) return -1;
    long n = 0;
    for (char c : subscript) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n < static_cast<long>(limit) ? n : -1;
}

// The slot a hash starts at in a table of 2^bits slots (Fibonacci hashing spreads
// the hash's bits over the slot number).
std::size_t HomeSlot(std::uint64_t hash, std::size_t tableSize) {
    const int bits = std::countr_zero(static_cast<std::uint64_t>(tableSize));
    return bits == 0 ? 0 : static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

}  // namespace

// The entry's own memory is used again when the text fits in it.
void TMult::AssignValue(std::string& held, std::string_view value) {
    if (value.empty()) held.clear();
    else held.assign(value);
}

void TMult::Storage::Empty() {
    count = 0;
    std::fill(byNumber.begin(), byNumber.end(), 0u);
    std::fill(byHash.begin(), byHash.end(), 0u);
    hashed = 0;
}

TMult::TMult(platform::TComponent* owner) : TComponent(owner) {}

TMult::~TMult() = default;

// Inlined into the lookups: they run for every entry of a batch.
[[gnu::always_inline]] inline TMult::Key TMult::KeyOf(std::string_view subscript) {
    Key key{SubscriptNumber(subscript, kNumbered), 0};
    // Subscripts compare without regard to letter case, by the workstation's fold.
    if (key.number < 0) key.hash = platform::HashFolded(subscript);
    return key;
}

[[gnu::always_inline]] inline long TMult::Find(std::string_view subscript, const Key& key) const {
    if (key.number >= 0) {
        const auto n = static_cast<std::size_t>(key.number);
        return n < s_.byNumber.size() ? static_cast<long>(s_.byNumber[n]) - 1 : -1;
    }
    if (s_.byHash.empty()) return -1;
    const std::size_t mask = s_.byHash.size() - 1;
    for (std::size_t slot = HomeSlot(key.hash, s_.byHash.size());; slot = (slot + 1) & mask) {
        const std::uint32_t held = s_.byHash[slot];
        if (held == 0) return -1;
        if (platform::SameText(s_.entries[held - 1].subscript, subscript)) return static_cast<long>(held) - 1;
    }
}

long TMult::Find(std::string_view subscript) const { return Find(subscript, KeyOf(subscript)); }

void TMult::IndexHashed(std::uint32_t position, std::uint64_t hash) {
    const std::size_t mask = s_.byHash.size() - 1;
    std::size_t slot = HomeSlot(hash, s_.byHash.size());
    while (s_.byHash[slot] != 0) slot = (slot + 1) & mask;
    s_.byHash[slot] = position + 1;
}

void TMult::Append(std::string_view subscript, std::string_view value, const Key& key) {
    const auto position = static_cast<std::uint32_t>(s_.count);
    const long number = key.number;
    // Room in the index first, then the entry's texts: whatever fails on the way
    // leaves the list as it was (a free entry's texts are nobody's).
    if (number >= 0) {
        if (static_cast<std::size_t>(number) >= s_.byNumber.size())
            s_.byNumber.resize(static_cast<std::size_t>(number) + 1, 0u);
    } else {
        // At most half the slots in use, so a search soon meets a free one.
        if (2 * (s_.hashed + 1) > s_.byHash.size()) {
            std::vector<std::uint32_t> larger(std::max<std::size_t>(16, 2 * s_.byHash.size()), 0u);
            larger.swap(s_.byHash);
            for (std::size_t i = 0; i < s_.count; ++i) {
                const std::string& held = s_.entries[i].subscript;
                if (SubscriptNumber(held, kNumbered) < 0)
                    IndexHashed(static_cast<std::uint32_t>(i), platform::HashFolded(held));
            }
        }
    }
    if (s_.count < s_.entries.size()) {
        // A list filled again the same way finds its subscripts where they were.
        Entry& entry = s_.entries[s_.count];
        if (entry.subscript != subscript) {
            s_.decimalTexts = std::min(s_.decimalTexts, s_.count);
            entry.subscript.assign(subscript);
        }
        AssignValue(entry.value, value);
    } else {
        s_.entries.push_back({std::string(subscript), std::string(value)});
    }
    if (number >= 0) {
        s_.byNumber[static_cast<std::size_t>(number)] = position + 1;
    } else {
        IndexHashed(position, key.hash);
        ++s_.hashed;
    }
    ++s_.count;
}

void TMult::SetValue(std::string_view subscript, std::string_view value) {
    const Key key = KeyOf(subscript);
    const long position = Find(subscript, key);
    if (position < 0) {
        Append(subscript, value, key);
        return;
    }
    AssignValue(s_.entries[static_cast<std::size_t>(position)].value, value);
}

void TMult::SetValue(std::string_view subscript, std::initializer_list<std::string_view> pieces) {
    const Key key = KeyOf(subscript);
    const long position = Find(subscript, key);
    std::size_t size = 0;
    for (std::string_view piece : pieces) size += piece.size();
    if (position < 0) {
        std::string value;
        value.reserve(size);
        for (std::string_view piece : pieces) value.append(piece);
        Append(subscript, value, key);
        return;
    }
    std::string& held = s_.entries[static_cast<std::size_t>(position)].value;
    if (held.capacity() < size) {
        // Made aside first: running out of memory leaves the old value.
        std::string value;
        value.reserve(size);
        for (std::string_view piece : pieces) value.append(piece);
        held.swap(value);
        return;
    }
    held.clear();
    for (std::string_view piece : pieces) held.append(piece);
}

void TMult::SetValue(std::uint32_t number, std::initializer_list<std::string_view> pieces) {
    if (number < s_.byNumber.size() && s_.byNumber[number] != 0) {
        std::string& held = s_.entries[s_.byNumber[number] - 1].value;
        std::size_t size = 0;
        for (std::string_view piece : pieces) size += piece.size();
        if (held.capacity() >= size) {
            held.clear();
            for (std::string_view piece : pieces) held.append(piece);
            return;
        }
    }
    char digits[16];
    const char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    SetValue(std::string_view(digits, static_cast<std::size_t>(end - digits)), pieces);
}

void TMult::SetEmptyDecimals(std::uint32_t count) {
    if (s_.count != 0 || count > kNumbered) {
        // Subscripts already there keep their places: one at a time.
        static const std::string empty;
        for (std::uint32_t k = 0; k < count; ++k) SetValue(k, {std::string_view(empty)});
        return;
    }
    // An empty list (as after every call): entries 0..count-1 in order, in the
    // memory of the entries before them, which mostly held these subscripts.
    // The index entries past `count` are all 0 in an empty list.
    if (s_.byNumber.size() < count) s_.byNumber.resize(count, 0u);
    if (s_.entries.size() < count) s_.entries.resize(count);
    char digits[16];
    for (std::uint32_t k = 0; k < count; ++k) {
        Entry& entry = s_.entries[k];
        if (k >= s_.decimalTexts) {
            const char* end = std::to_chars(digits, digits + sizeof digits, k).ptr;
            entry.subscript.assign(digits, static_cast<std::size_t>(end - digits));
            s_.decimalTexts = k + 1;
        }
        entry.value.clear();
        s_.byNumber[k] = k + 1;
        s_.count = k + 1;  // running out of memory leaves the entries made so far
    }
}

const std::string& TMult::GetValue(std::string_view subscript) const {
    const long position = Find(subscript);
    if (position < 0) throw platform::Exception(UndefinedMessage(subscript));
    return s_.entries[static_cast<std::size_t>(position)].value;
}

std::string TMult::UndefinedMessage(std::string_view subscript) const {
    std::string message =
        NameOr(*this, "TMult_instance") + "[" + std::string(subscript) + "]\r\nis undefined";
    // When this list is a parameter of a client component, say which one. The
    // component is recognised by its class name, so this unit needs no more of it
    // than its being the TParams' owner.
    const auto* record = dynamic_cast<const TParamRecord*>(Owner());
    const auto* params = record ? dynamic_cast<const TParams*>(record->Owner()) : nullptr;
    const platform::TComponent* component = params ? params->Owner() : nullptr;
    if (component && component->InheritsFrom("TRPCKavro")) {
        const int index = params->IndexOfRecord(record);
        if (index >= 0) {
            message = NameOr(*component, "TRPCKavro_instance") + ".Param[" + std::to_string(index) +
                      "]." + message;
        }
    }
    return message;
}

std::string TMult::FirstSubscript() const {
    return s_.count == 0 ? std::string() : s_.entries.front().subscript;
}

std::string TMult::LastSubscript() const {
    return s_.count == 0 ? std::string() : s_.entries[s_.count - 1].subscript;
}

std::string TMult::NextSubscript(std::string_view start, int direction) const {
    if (start.empty()) return direction > 0 ? FirstSubscript() : LastSubscript();
    const long position = Find(start);
    if (position < 0) return {};
    const auto at = static_cast<std::size_t>(position);
    if (direction > 0 && at + 1 < s_.count) return s_.entries[at + 1].subscript;
    if (direction < 0 && at > 0) return s_.entries[at - 1].subscript;
    return {};
}

int TMult::IndexOfSubscript(std::string_view subscript) const { return static_cast<int>(Find(subscript)); }

void TMult::Clear() { s_.Empty(); }

void TMult::Assign(const TMult& source) {
    if (&source == this) return;  // clearing first would lose the entries to copy
    Clear();
    // The source's subscripts are unique already. Running out of memory half-way
    // leaves the entries copied so far, whole.
    for (std::size_t i = 0; i < source.s_.count; ++i) {
        const Entry& entry = source.s_.entries[i];
        Append(entry.subscript, entry.value, KeyOf(entry.subscript));
    }
}

void TMult::Assign(const std::vector<std::string>& lines) {
    Clear();
    for (std::size_t i = 0; i < lines.size(); ++i) SetValue(std::to_string(i), lines[i]);
}

void TMult::Assign(const platform::TComponent* source) {
    if (const auto* mult = dynamic_cast<const TMult*>(source)) {
        Assign(*mult);
        return;
    }
    Clear();
    throw platform::EConvertError(std::string("Cannot assign a ") +
                                  (source ? std::string(source->ClassName()) : std::string("nil")) + " to a TMult");
}

// ---- TParamRecord --------------------------------------------------------------

TParamRecord::TParamRecord(platform::TComponent* owner) : TComponent(owner), mult_(new TMult(this)) {
    mult_->SetName("Mult");
}

// ---- TParams -------------------------------------------------------------------

TParams::TParams(platform::TComponent* owner) : TComponent(owner) {}

TParams::~TParams() { FreeRecords(false); }

TParamRecord& TParams::Item(int index) {
    if (index < 0) throw platform::EListError(index);
    const auto slot = static_cast<std::size_t>(index);
    if (slot >= slots_.size()) slots_.resize(slot + 1, nullptr);
    if (!slots_[slot]) {
        auto* record = new TParamRecord(this);
        record->SetKind(pkUndefined);
        if (!spareLists_.empty()) {
            // Its list starts empty, in the memory a freed list left.
            record->Mult().s_ = std::move(spareLists_.back());
            spareLists_.pop_back();
        }
        slots_[slot] = record;
    }
    return *slots_[slot];
}

void TParams::FreeRecords(bool keepListMemory) {
    for (TParamRecord*& record : slots_) {
        if (!record) continue;
        if (keepListMemory) {
            TMult::Storage& list = record->Mult().s_;
            list.Empty();
            try {
                spareLists_.push_back(std::move(list));
            } catch (const std::bad_alloc&) {
                // Then it goes with its record.
            }
        }
        delete record;  // its Mult goes with it
        record = nullptr;
    }
    slots_.clear();
}

void TParams::Clear() { FreeRecords(true); }

void TParams::Assign(TParams& source) {
    if (&source == this) return;
    Clear();
    const int count = source.Count();
    for (int i = 0; i < count; ++i) {
        TParamRecord& from = source.Item(i);
        TParamRecord& to = Item(i);
        to.SetValue(from.Value());
        to.SetKind(from.Kind());
        to.Mult().Assign(from.Mult());
    }
}

void TParams::Assign(platform::TComponent* source) {
    if (auto* params = dynamic_cast<TParams*>(source)) {
        Assign(*params);
        return;
    }
    Clear();
    throw platform::EConvertError(std::string("Cannot assign a ") +
                                  (source ? std::string(source->ClassName()) : std::string("nil")) + " to a TParams");
}

int TParams::IndexOfRecord(const TParamRecord* record) const {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i] == record) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace rpc
