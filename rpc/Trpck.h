// Remote procedure parameters: the ordered parameter list of one call, each
// parameter a literal, a reference or a subscripted list in the manner of an M
// local array. The client component owns one TParams and offers it as Param;
// callers fill it, the request builder reads it.
//
// Ownership follows the component rule of QObject: a TParams owns its records,
// each record owns its Mult, and freeing an owner frees what it owns.
// Texts are 8-bit strings, one byte a character.
#pragma once

#include <QObject>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

enum TParamKind : std::uint8_t { pkLiteral = 0, pkReference = 1, pkList = 2, pkUndefined = 3 };

// The subscripted values of one list parameter. Entries keep the order in which
// their subscripts were first added (never sorted); subscripts are unique without
// regard to letter case, and an entry keeps the case of its first use.
class TMult : public QObject {
    Q_OBJECT
public:
    explicit TMult(QObject* owner = nullptr);
    ~TMult() override;

    // Replaces the value of a present subscript, or appends a new entry.
    void SetValue(const std::string& subscript, std::string value);
    // Throws platform::Exception "<name>[<subscript>]\r\nis undefined" (with the
    // component and parameter index in front when this list belongs to one) when
    // the subscript is absent.
    const std::string& GetValue(const std::string& subscript) const;

    std::uint16_t Count() const { return static_cast<std::uint16_t>(entries_.size()); }
    std::string FirstSubscript() const;
    std::string LastSubscript() const;
    // The neighbour of `start` in entry order: direction > 0 the next, < 0 the
    // previous. An empty start gives the first (direction > 0) or the last
    // subscript; an absent start, the end of the list or direction 0 give "".
    std::string NextSubscript(const std::string& start, int direction) const;
    // Position from 0, or -1.
    int IndexOfSubscript(const std::string& subscript) const;

    // Calls visit(subscript, value) for the entries a walk from FirstSubscript by
    // NextSubscript(..., 1) reaches, in the same order, without looking each
    // subscript up again: it ends before the first entry whose subscript is
    // empty. The visitor may change the value in place but must not add entries.
    template <typename Visit>
    void WalkEntries(Visit&& visit) {
        for (Entry& entry : entries_) {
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
    void Assign(const QObject* source);

private:
    struct Entry {
        std::string subscript;
        std::string value;
    };

    std::string UndefinedMessage(const std::string& subscript) const;

    std::vector<Entry> entries_;
    // Folded subscript -> position in entries_, so a batch of a thousand lines
    // fills and walks in time proportional to its size.
    std::unordered_map<std::string, std::size_t> index_;
};

// One parameter. Created only by TParams::Item, which starts it as pkUndefined.
class TParamRecord : public QObject {
    Q_OBJECT
public:
    explicit TParamRecord(QObject* owner);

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
class TParams : public QObject {
    Q_OBJECT
public:
    explicit TParams(QObject* owner = nullptr);
    ~TParams() override;

    std::uint16_t Count() const { return static_cast<std::uint16_t>(slots_.size()); }
    // The record at `index`, created as pkUndefined on first access; the slot list
    // grows to reach it. A negative index throws platform::EListError.
    TParamRecord& Item(int index);
    TParamRecord& operator[](int index) { return Item(index); }

    // Frees every record and empties the slot list.
    void Clear();
    // Copies every slot of the source (creating undefined records in the source's
    // empty slots, as Item does).
    void Assign(TParams& source);
    // A TParams is copied; anything else clears this list and throws
    // platform::EConvertError.
    void Assign(QObject* source);

    // Position of a record among the existing slots, or -1.
    int IndexOfRecord(const TParamRecord* record) const;

private:
    std::vector<TParamRecord*> slots_;  // nullptr for a slot not yet used; records are children
};
