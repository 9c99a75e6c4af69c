#include "rpc/Request.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "rpc/Params.h"
#include "rpc/Rpckerr.h"
#include "rpc/WireFormat.h"

namespace {

// `number` in exactly `width` decimal digits: zero-padded, or its last digits.
// Written aside and appended once: this runs twice for every entry of a batch.
void AppendDigits(std::string& out, std::size_t number, int width) {
    constexpr int kMostDigits = 20;  // of any size_t
    if (width > kMostDigits) {
        out.append(static_cast<std::size_t>(width - kMostDigits), '0');
        width = kMostDigits;
    }
    char digits[kMostDigits];
    for (int pos = width; pos > 0; number /= 10) digits[--pos] = static_cast<char>('0' + number % 10);
    out.append(digits, static_cast<std::size_t>(std::max(width, 0)));
}

void AppendPacked(std::string& out, std::string_view text, int width) {
    AppendDigits(out, text.size(), width);
    out.append(text);
}

// One parameter item: PackField(kind digit + value, 3).
void AppendItem(std::string& out, char kindDigit, std::string_view value) {
    AppendDigits(out, 1 + value.size(), 3);
    out += kindDigit;
    out.append(value);
}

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
    std::string out;
    out.reserve(static_cast<std::size_t>(width) + text.size());
    AppendPacked(out, text, width);
    return out;
}

std::string PackVersion(std::string_view version) {
    if (version.empty()) version = "0";
    std::string out;
    out.reserve(2 + version.size());
    out += wire::kVersionMark;
    out += static_cast<char>(static_cast<unsigned char>(version.size() % 256));
    out.append(version);
    return out;
}

std::string BuildHeader(std::string_view first, std::string_view second, std::string_view third,
                        std::string_view fourth) {
    std::string fields;
    for (std::string_view field : {first, second, third, fourth}) {
        fields.append(field);
        fields += ';';
    }
    return PackField(fields, 3);
}

std::string BuildCallPart(std::string_view procedureName, std::string_view parameterText, bool hasList) {
    std::string inner;
    inner.reserve(2 + procedureName.size() + 5 + parameterText.size());
    inner += hasList ? '1' : '0';
    inner.append(procedureName);
    inner += wire::kNameEnd;
    AppendPacked(inner, parameterText, 5);
    return PackField(inner, 5);
}

namespace {

// Writes a request into memory sized for it beforehand.
class RequestWriter {
public:
    explicit RequestWriter(char* at) : at_(at) {}
    template <int Width>
    void Digits(std::size_t number) {
        // Two digits at a time from a table: this runs twice for every entry.
        static constexpr auto kPairs = [] {
            std::array<char, 200> pairs{};
            for (int i = 0; i < 100; ++i) {
                pairs[2 * i] = static_cast<char>('0' + i / 10);
                pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
            }
            return pairs;
        }();
        int pos = Width;
        for (; pos >= 2; pos -= 2, number /= 100) std::memcpy(at_ + pos - 2, &kPairs[2 * (number % 100)], 2);
        if (pos == 1) at_[0] = static_cast<char>('0' + number % 10);
        at_ += Width;
    }
    void Text(std::string_view text) {
        std::memcpy(at_, text.data(), text.size());
        at_ += text.size();
    }
    void Char(char c) { *at_++ = c; }
    template <int Width>
    void Packed(std::string_view text) {
        Digits<Width>(text.size());
        Text(text);
    }

private:
    char* at_;
};

}  // namespace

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
    // and the list section measured; then the request is written in one pass.
    std::string parameterText;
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
            AppendItem(parameterText, param.Kind() == pkLiteral ? '0' : '1', param.Value());
            break;
        case pkList: {
            param.SetValue(std::string(wire::kListValue));
            AppendItem(parameterText, '2', param.Value());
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

    CheckLength(parameterText.size(), wire::kLongField, [] { return "parameter text"; });
    const std::size_t callInner = 2 + procedureName.size() + 5 + parameterText.size();
    CheckLength(callInner, wire::kLongField, [] { return "call part"; });
    const std::string header = BuildHeader(wire::kHeaderName, "", "", "");
    const std::size_t mainInner = header.size() + 5 + callInner;
    CheckLength(mainInner, wire::kLongField, [] { return "main part"; });
    if (version.empty()) version = "0";

    // The total counts everything behind its own field and keeps only its last
    // five digits: long list sections are normal and the server reads on to the end.
    const std::size_t total = 2 + version.size() + 5 + mainInner + listBytes;
    const std::size_t size = prefix.size() + 5 + total;
    char* const request = buffer.Room(size);
    RequestWriter out(request);
    out.Text(prefix);
    out.Digits<5>(total);
    out.Char(wire::kVersionMark);
    out.Char(static_cast<char>(static_cast<unsigned char>(version.size() % 256)));
    out.Text(version);
    out.Digits<5>(mainInner);
    out.Text(header);
    out.Digits<5>(callInner);
    out.Char(hasList ? '1' : '0');
    out.Text(procedureName);
    out.Char(wire::kNameEnd);
    out.Packed<5>(parameterText);
    for (int i = 0; i < count && hasList; ++i) {
        TParamRecord& param = params->Item(i);
        if (param.Kind() != pkList) continue;
        param.Mult().WalkEntries([&](const std::string& sub, const std::string& value) {
            out.Packed<3>(sub);
            out.Packed<3>(value);
        });
        out.Text(wire::kEndOfList);
    }
    return {request, size};
}
