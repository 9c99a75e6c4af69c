#include "rpc/Trpck.h"

#include "platform/exception.h"
#include "platform/textcase.h"


namespace {

// Subscripts compare without regard to letter case, by the workstation's fold.
using platform::FoldCase;

std::string NameOr(const QObject& object, const char* fallback) {
    const QString name = object.objectName();
    return name.isEmpty() ? std::string(fallback) : name.toStdString();
}

}  // namespace

// ---- TMult -------------------------------------------------------------------

TMult::TMult(QObject* owner) : QObject(owner) {}

TMult::~TMult() { Clear(); }

void TMult::SetValue(const std::string& subscript, std::string value) {
    auto [it, added] = index_.try_emplace(FoldCase(subscript), entries_.size());
    if (!added) {
        entries_[it->second].value = std::move(value);
        return;
    }
    try {
        entries_.push_back({subscript, std::move(value)});
    } catch (...) {
        index_.erase(it);  // an index entry with no entry behind it would point past the end
        throw;
    }
}

const std::string& TMult::GetValue(const std::string& subscript) const {
    const int position = IndexOfSubscript(subscript);
    if (position < 0) throw platform::Exception(UndefinedMessage(subscript));
    return entries_[static_cast<std::size_t>(position)].value;
}

std::string TMult::UndefinedMessage(const std::string& subscript) const {
    std::string message = NameOr(*this, "TMult_instance") + "[" + subscript + "]\r\nis undefined";
    // When this list is a parameter of a client component, say which one. The
    // component is recognised by its class name, so this unit needs no more of it
    // than its being the TParams' owner.
    const auto* record = qobject_cast<const TParamRecord*>(parent());
    const auto* params = record ? qobject_cast<const TParams*>(record->parent()) : nullptr;
    const QObject* component = params ? params->parent() : nullptr;
    if (component && component->inherits("TRPCKavro")) {
        const int index = params->IndexOfRecord(record);
        if (index >= 0) {
            message = NameOr(*component, "TRPCKavro_instance") + ".Param[" + std::to_string(index) +
                      "]." + message;
        }
    }
    return message;
}

std::string TMult::FirstSubscript() const {
    return entries_.empty() ? std::string() : entries_.front().subscript;
}

std::string TMult::LastSubscript() const {
    return entries_.empty() ? std::string() : entries_.back().subscript;
}

std::string TMult::NextSubscript(const std::string& start, int direction) const {
    if (start.empty()) return direction > 0 ? FirstSubscript() : LastSubscript();
    const int position = IndexOfSubscript(start);
    if (position < 0) return {};
    if (direction > 0 && position + 1 < static_cast<int>(entries_.size()))
        return entries_[static_cast<std::size_t>(position + 1)].subscript;
    if (direction < 0 && position > 0) return entries_[static_cast<std::size_t>(position - 1)].subscript;
    return {};
}

int TMult::IndexOfSubscript(const std::string& subscript) const {
    const auto it = index_.find(FoldCase(subscript));
    return it == index_.end() ? -1 : static_cast<int>(it->second);
}

void TMult::Clear() {
    entries_.clear();
    index_.clear();
}

void TMult::Assign(const TMult& source) {
    if (&source == this) return;  // clearing first would lose the entries to copy
    Clear();
    // Copied aside and swapped in, so running out of memory half-way leaves this
    // list empty rather than its entries and their index out of step.
    std::vector<Entry> entries = source.entries_;
    std::unordered_map<std::string, std::size_t> index = source.index_;
    entries_.swap(entries);
    index_.swap(index);
}

void TMult::Assign(const std::vector<std::string>& lines) {
    Clear();
    for (std::size_t i = 0; i < lines.size(); ++i) SetValue(std::to_string(i), lines[i]);
}

void TMult::Assign(const QObject* source) {
    if (const auto* mult = qobject_cast<const TMult*>(source)) {
        Assign(*mult);
        return;
    }
    Clear();
    throw platform::EConvertError(std::string("Cannot assign a ") +
                                  (source ? source->metaObject()->className() : "nil") + " to a TMult");
}

// ---- TParamRecord --------------------------------------------------------------

TParamRecord::TParamRecord(QObject* owner) : QObject(owner), mult_(new TMult(this)) {
    mult_->setObjectName(QStringLiteral("Mult"));
}

// ---- TParams -------------------------------------------------------------------

TParams::TParams(QObject* owner) : QObject(owner) {}

TParams::~TParams() { Clear(); }

TParamRecord& TParams::Item(int index) {
    if (index < 0) throw platform::EListError(index);
    const auto slot = static_cast<std::size_t>(index);
    if (slot >= slots_.size()) slots_.resize(slot + 1, nullptr);
    if (!slots_[slot]) {
        slots_[slot] = new TParamRecord(this);
        slots_[slot]->SetKind(pkUndefined);
    }
    return *slots_[slot];
}

void TParams::Clear() {
    for (TParamRecord* record : slots_) delete record;  // its Mult goes with it
    slots_.clear();
}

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

void TParams::Assign(QObject* source) {
    if (auto* params = qobject_cast<TParams*>(source)) {
        Assign(*params);
        return;
    }
    Clear();
    throw platform::EConvertError(std::string("Cannot assign a ") +
                                  (source ? source->metaObject()->className() : "nil") + " to a TParams");
}

int TParams::IndexOfRecord(const TParamRecord* record) const {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i] == record) return static_cast<int>(i);
    }
    return -1;
}
