// Remote procedure parameters: the ordered parameter list of one call, each
// parameter a literal, a reference or a subscripted list in the manner of an M
// local array. The client component owns one TParams and offers it as Param;
// callers fill it, the request builder reads it.
//
// Ownership follows the component rule (platform/component.h): a TParams owns
// its records, each record owns its Mult, and freeing an owner frees what it owns.
// Texts are 8-bit strings, one byte a character.
#pragma once

#include "platform/component.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace rpc {

enum TParamKind : std::uint8_t { pkLiteral = 0, pkReference = 1, pkList = 2, pkUndefined = 3 };

// The subscripted values of one list parameter. Entries keep the order in which
// their subscripts were first added (never sorted); subscripts are unique without
// regard to letter case, and an entry keeps the case of its first use.
//
// A batch of the upload fills a list of 1003 decimal subscripts, overwrites most
// of them and empties it, a thousand times over: decimal subscripts are found by
// their number, others by a hash of their folded text, and emptying keeps the
// memory of the entries for the next filling.
class TMult : public platform::TComponent {
public:
    explicit TMult(platform::TComponent* owner = nullptr);
    ~TMult() override;

    std::string_view ClassName() const override { return "TMult"; }
    bool InheritsFrom(std::string_view className) const override {
        return className == "TMult" || TComponent::InheritsFrom(className);
    }

    // Replaces the value of a present subscript, or appends a new entry.
    void SetValue(std::string_view subscript, std::string_view value);
    // The same with the value given in pieces, joined in the entry's own memory.
    void SetValue(std::string_view subscript, std::initializer_list<std::string_view> pieces);
    // The same for the decimal subscript of `number` (no leading zeros), without
    // its text looked at when the list holds it already.
    void SetValue(std::uint32_t number, std::initializer_list<std::string_view> pieces);
    // What SetValue(decimal k, "") does for k from 0 to count - 1, at once.
    void SetEmptyDecimals(std::uint32_t count);
    // Throws platform::Exception "<name>[<subscript>]\r\nis undefined" (with the
    // component and parameter index in front when this list belongs to one) when
    // the subscript is absent.
    const std::string& GetValue(std::string_view subscript) const;

    std::uint16_t Count() const { return static_cast<std::uint16_t>(s_.count); }
    std::string FirstSubscript() const;
    std::string LastSubscript() const;
    // The neighbour of `start` in entry order: direction > 0 the next, < 0 the
    // previous. An empty start gives the first (direction > 0) or the last
    // subscript; an absent start, the end of the list or direction 0 give "".
    std::string NextSubscript(std::string_view start, int direction) const;
    // Position from 0, or -1.
    int IndexOfSubscript(std::string_view subscript) const;

    // Calls visit(subscript, value) for the entries a walk from FirstSubscript by
    // NextSubscript(..., 1) reaches, in the same order, without looking each
    // subscript up again: it ends before the first entry whose subscript is
    // empty. The visitor may change the value in place but must not add entries.
    template <typename Visit>
    void WalkEntries(Visit&& visit) {
        for (std::size_t i = 0; i < s_.count; ++i) {
            Entry& entry = s_.entries[i];
            if (entry.subscript.empty()) return;
            visit(static_cast<const std::string&>(entry.subscript), entry.value);
        }
    }

    void Clear();
    // Copies the source's entries in its order.
    void Assign(const TMult& source);
    // Line i becomes subscript "i" (decimal, from 0).
    void Assign(const std::vector<std::string>& lines);
    // For callers holding any component: a TMult is copied; anything else clears
    // this list and throws platform::EConvertError.
    void Assign(const platform::TComponent* source);

private:
    friend class TParams;  // keeps the memory of freed records' lists for the next ones

    struct Entry {
        std::string subscript;
        std::string value;
    };
    // The entries and their two indexes. Entries past `count` are free: their
    // texts keep their memory for the next entries.
    struct Storage {
        std::vector<Entry> entries;
        std::size_t count = 0;
        // A decimal subscript without leading zeros below kNumbered -> position + 1.
        std::vector<std::uint32_t> byNumber;
        // Any other subscript, by the hash of its folded text: open addressing,
        // a power of two of slots holding position + 1 (0: free).
        std::vector<std::uint32_t> byHash;
        std::size_t hashed = 0;
        // Entries from the first on whose subscripts are known to read "0", "1",
        // ... in turn (kept through Empty, so a list filled again needs no texts).
        std::size_t decimalTexts = 0;

        void Empty();
    };
    static constexpr std::uint32_t kNumbered = 65536;

    // How a subscript is looked up: by its number (>= 0), else by its hash.
    struct Key {
        long number;
        std::uint64_t hash;
    };
    static Key KeyOf(std::string_view subscript);
    // Position of the subscript, or -1.
    long Find(std::string_view subscript, const Key& key) const;
    long Find(std::string_view subscript) const;
    // Appends an entry for a subscript known to be absent. Whole or not at all:
    // a failure leaves the list as it was.
    void Append(std::string_view subscript, std::string_view value, const Key& key);
    void IndexHashed(std::uint32_t position, std::uint64_t hash);
    static void AssignValue(std::string& held, std::string_view value);
    std::string UndefinedMessage(std::string_view subscript) const;

    Storage s_;
};

// One parameter. Created only by TParams::Item, which starts it as pkUndefined.
class TParamRecord : public platform::TComponent {
public:
    explicit TParamRecord(platform::TComponent* owner);

    std::string_view ClassName() const override { return "TParamRecord"; }
    bool InheritsFrom(std::string_view className) const override {
        return className == "TParamRecord" || TComponent::InheritsFrom(className);
    }

    TMult& Mult() { return *mult_; }
    const TMult& Mult() const { return *mult_; }
    const std::string& Value() const { return value_; }
    void SetValue(std::string value) { value_ = std::move(value); }
    TParamKind Kind() const { return kind_; }
    void SetKind(TParamKind kind) { kind_ = kind; }

private:
    TMult* mult_;  // owned as a child, named "Mult"
    std::string value_;
    TParamKind kind_ = pkUndefined;
};

// The parameter list of one call: a list of slots, each empty until first used.
class TParams : public platform::TComponent {
public:
    explicit TParams(platform::TComponent* owner = nullptr);
    ~TParams() override;

    std::string_view ClassName() const override { return "TParams"; }
    bool InheritsFrom(std::string_view className) const override {
        return className == "TParams" || TComponent::InheritsFrom(className);
    }

    std::uint16_t Count() const { return static_cast<std::uint16_t>(slots_.size()); }
    // The record at `index`, created as pkUndefined on first access; the slot list
    // grows to reach it. A negative index throws platform::EListError.
    TParamRecord& Item(int index);
    TParamRecord& operator[](int index) { return Item(index); }

    // Frees every record (and its list) and empties the slot list; the memory of
    // the lists' entries is kept for the records made next.
    void Clear();
    // Copies every slot of the source (creating undefined records in the source's
    // empty slots, as Item does).
    void Assign(TParams& source);
    // A TParams is copied; anything else clears this list and throws
    // platform::EConvertError.
    void Assign(platform::TComponent* source);

    // Position of a record among the existing slots, or -1.
    int IndexOfRecord(const TParamRecord* record) const;

private:
    void FreeRecords(bool keepListMemory);

    std::vector<TParamRecord*> slots_;  // nullptr for a slot not yet used; records are children
    // The entries' memory of the lists of records freed by Clear, taken up by the
    // records made next, so a list emptied after every call is refilled in place.
    std::vector<TMult::Storage> spareLists_;
};

}  // namespace rpc
