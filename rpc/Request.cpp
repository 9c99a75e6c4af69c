#include "rpc/Request.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "rpc/Params.h"
#include "rpc/Rpckerr.h"
#include "rpc/WireFormat.h"

namespace rpc {

namespace {

// Writes into memory sized for it beforehand. Every piece of every message is
// written by this one writer, the pieces of a request by the functions below it:
// the small pieces the handshake and the tests ask for, and a whole request of a
// batch in one pass.
class Writer {
public:
    explicit Writer(char* at) : at_(at) {}

    // `number` in exactly `width` decimal digits: zero-padded, or its last digits.
    // Two digits at a time from a table: this runs twice for every entry of a batch.
    [[gnu::always_inline]] void Digits(std::size_t number, int width) {
        static constexpr auto kPairs = [] {
            std::array<char, 200> pairs{};
            for (int i = 0; i < 100; ++i) {
                pairs[2 * i] = static_cast<char>('0' + i / 10);
                pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
            }
            return pairs;
        }();
        int pos = width;
        for (; pos >= 2; pos -= 2, number /= 100) std::memcpy(at_ + pos - 2, &kPairs[2 * (number % 100)], 2);
        if (pos == 1) at_[0] = static_cast<char>('0' + number % 10);
        at_ += width;
    }
    void Text(std::string_view text) {
        std::memcpy(at_, text.data(), text.size());
        at_ += text.size();
    }
    void Char(char c) { *at_++ = c; }
    // PackField(text, width).
    [[gnu::always_inline]] void Packed(std::string_view text, int width) {
        Digits(text.size(), width);
        Text(text);
    }

private:
    char* at_;
};

// A piece on its own, as a text.
template <typename Write>
std::string Written(std::size_t size, Write&& write) {
    std::string out(size, '\0');
    Writer writer(out.data());
    write(writer);
    return out;
}

// The version piece; `version` is not empty.
std::size_t VersionSize(std::string_view version) { return 2 + version.size(); }
void WriteVersion(Writer& out, std::string_view version) {
    out.Char(wire::kVersionMark);
    out.Char(static_cast<char>(static_cast<unsigned char>(version.size() % 256)));
    out.Text(version);
}

using HeaderFields = std::array<std::string_view, 4>;
std::size_t HeaderInner(const HeaderFields& fields) {
    std::size_t inner = fields.size();  // a ";" behind each
    for (std::string_view field : fields) inner += field.size();
    return inner;
}
void WriteHeader(Writer& out, const HeaderFields& fields) {
    out.Digits(HeaderInner(fields), 3);
    for (std::string_view field : fields) {
        out.Text(field);
        out.Char(';');
    }
}
constexpr HeaderFields kRequestHeader = {wire::kHeaderName, "", "", ""};

// What the call part's length counts: list flag, name, "^", the parameter text packed.
std::size_t CallInner(std::string_view procedureName, std::size_t parameterBytes) {
    return 2 + procedureName.size() + 5 + parameterBytes;
}
// The call part; `writeParameters` writes the parameter text of `parameterBytes`.
template <typename WriteParameters>
void WriteCallPart(Writer& out, std::string_view procedureName, std::size_t parameterBytes, bool hasList,
                   WriteParameters&& writeParameters) {
    out.Digits(CallInner(procedureName, parameterBytes), 5);
    out.Char(hasList ? '1' : '0');
    out.Text(procedureName);
    out.Char(wire::kNameEnd);
    out.Digits(parameterBytes, 5);
    writeParameters(out);
}

// One parameter item: PackField(kind digit + value, 3).
std::size_t ItemSize(std::string_view value) { return 3 + 1 + value.size(); }
void WriteItem(Writer& out, char kindDigit, std::string_view value) {
    out.Digits(1 + value.size(), 3);
    out.Char(kindDigit);
    out.Text(value);
}
char KindDigit(TParamKind kind) { return kind == pkLiteral ? '0' : kind == pkReference ? '1' : '2'; }

// The field is refused rather than sent with a cut prefix that would make the
// server misread the rest of the message. The field's name is only worked out
// when it is needed, since this runs for every entry of a batch.
template <typename Name>
void CheckLength(std::size_t length, std::size_t limit, Name&& name) {
    if (length <= limit) return;
    RaiseNetError(std::string(name()) + ": " + std::to_string(length) + " characters, " +
                      std::to_string(length - limit) + " over the limit of " + std::to_string(limit),
                  kErrRequestTooLong);
}

std::string ParamName(int index) { return "Param[" + std::to_string(index) + "]"; }

}  // namespace

std::string PackField(std::string_view text, int width) {
    width = std::max(width, 0);
    return Written(static_cast<std::size_t>(width) + text.size(), [&](Writer& out) { out.Packed(text, width); });
}

std::string PackVersion(std::string_view version) {
    if (version.empty()) version = "0";
    return Written(VersionSize(version), [&](Writer& out) { WriteVersion(out, version); });
}

std::string BuildHeader(std::string_view first, std::string_view second, std::string_view third,
                        std::string_view fourth) {
    const HeaderFields fields = {first, second, third, fourth};
    return Written(3 + HeaderInner(fields), [&](Writer& out) { WriteHeader(out, fields); });
}

std::string BuildCallPart(std::string_view procedureName, std::string_view parameterText, bool hasList) {
    return Written(5 + CallInner(procedureName, parameterText.size()), [&](Writer& out) {
        WriteCallPart(out, procedureName, parameterText.size(), hasList, [&](Writer& w) { w.Text(parameterText); });
    });
}

char* RequestBuffer::Room(std::size_t size) {
    if (size > capacity_) {
        // Nothing held needs keeping: the next request overwrites it all.
        data_.reset();
        data_ = std::make_unique_for_overwrite<char[]>(size);
        capacity_ = size;
    }
    return data_.get();
}

void RequestBuffer::Release(std::size_t keepAtMost) {
    if (capacity_ <= keepAtMost) return;
    data_.reset();
    capacity_ = 0;
}

std::string BuildRequest(std::string_view procedureName, std::string_view version, TParams* params) {
    RequestBuffer buffer;
    return std::string(WriteRequest(buffer, "", procedureName, version, params));
}

std::string_view WriteRequest(RequestBuffer& buffer, std::string_view prefix, std::string_view procedureName,
                              std::string_view version, TParams* params) {
    if (procedureName.find(wire::kNameEnd) != std::string_view::npos)
        RaiseNetError("procedure name " + std::string(procedureName), kErrCaretInName);
    CheckLength(version.size(), wire::kVersionField, [] { return "RpcVersion"; });

    // First the parameters are checked and changed as the server reads them back,
    // and the parameter text and list section measured; then the request is
    // written in one pass.
    std::size_t parameterBytes = 0;
    std::size_t listBytes = 0;
    bool hasList = false;
    const int count = params ? params->Count() : 0;
    for (int i = 0; i < count; ++i) {
        TParamRecord& param = params->Item(i);
        switch (param.Kind()) {
        case pkUndefined:
            break;
        case pkLiteral:
        case pkReference:
            // The kind digit counts in the item's length.
            CheckLength(param.Value().size(), wire::kShortField - 1, [&] { return ParamName(i) + " value"; });
            parameterBytes += ItemSize(param.Value());
            break;
        case pkList: {
            param.SetValue(std::string(wire::kListValue));
            parameterBytes += ItemSize(param.Value());
            std::size_t entry = 0;
            // The empty value is replaced in the caller's list, where it stays.
            param.Mult().WalkEntries([&](const std::string& sub, std::string& value) {
                if (value.empty()) value.assign(1, wire::kEmptyListValue);
                CheckLength(sub.size(), wire::kShortField, [&] {
                    return ParamName(i) + ".Mult entry " + std::to_string(entry) + " subscript";
                });
                CheckLength(value.size(), wire::kShortField, [&] { return ParamName(i) + ".Mult[" + sub + "] value"; });
                listBytes += 6 + sub.size() + value.size();
                ++entry;
            });
            listBytes += wire::kEndOfList.size();
            hasList = true;
            break;
        }
        }
    }

    CheckLength(parameterBytes, wire::kLongField, [] { return "parameter text"; });
    const std::size_t callInner = CallInner(procedureName, parameterBytes);
    CheckLength(callInner, wire::kLongField, [] { return "call part"; });
    const std::size_t mainInner = 3 + HeaderInner(kRequestHeader) + 5 + callInner;
    CheckLength(mainInner, wire::kLongField, [] { return "main part"; });
    if (version.empty()) version = "0";

    // The total counts everything behind its own field and keeps only its last
    // five digits: long list sections are normal and the server reads on to the end.
    const std::size_t total = VersionSize(version) + 5 + mainInner + listBytes;
    const std::size_t size = prefix.size() + 5 + total;
    char* const request = buffer.Room(size);
    Writer out(request);
    out.Text(prefix);
    out.Digits(total, 5);
    WriteVersion(out, version);
    out.Digits(mainInner, 5);
    WriteHeader(out, kRequestHeader);
    WriteCallPart(out, procedureName, parameterBytes, hasList, [&](Writer& w) {
        for (int i = 0; i < count; ++i) {
            const TParamRecord& param = params->Item(i);
            if (param.Kind() != pkUndefined) WriteItem(w, KindDigit(param.Kind()), param.Value());
        }
    });
    for (int i = 0; i < count && hasList; ++i) {
        TParamRecord& param = params->Item(i);
        if (param.Kind() != pkList) continue;
        param.Mult().WalkEntries([&](const std::string& sub, const std::string& value) {
            out.Packed(sub, 3);
            out.Packed(value, 3);
        });
        out.Text(wire::kEndOfList);
    }
    return {request, size};
}

}  // namespace rpc
